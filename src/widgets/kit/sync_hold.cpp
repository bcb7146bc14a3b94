/*
 * Ties a sync hold in the app state to an object's lifetime; release clears the pointer, so a
 * repeated call, a moved-from object or a destroyed AppState releases nothing.
 */
#include "widgets/kit/sync_hold.h"

#include <utility>

#include "state/app_state/app_state.h"

namespace lumenfold {

SyncHold::SyncHold(AppState& app, QString id) : app_(&app), id_(std::move(id)) {
  app.holdSync(id_);
}

SyncHold::SyncHold(SyncHold&& other) noexcept { *this = std::move(other); }

SyncHold& SyncHold::operator=(SyncHold&& other) noexcept {
  if (this != &other) {
    release();
    app_ = other.app_;
    other.app_ = nullptr;
    id_ = std::move(other.id_);
  }
  return *this;
}

SyncHold::~SyncHold() { release(); }

void SyncHold::release() {
  if (app_) app_->releaseSync(id_);
  app_ = nullptr;
}

}  // namespace lumenfold
