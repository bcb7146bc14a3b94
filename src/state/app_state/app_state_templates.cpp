#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"

namespace lumenfold {

QCoro::Task<std::optional<QString>> AppState::getSetting(const QString& key) {
  return persistence().getSetting(key);
}

QCoro::Task<> AppState::setSetting(const QString& key, const QString& value) {
  return persistence().setSetting(key, value);
}

}  // namespace lumenfold
