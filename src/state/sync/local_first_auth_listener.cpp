#include "state/sync/local_first_auth_listener.h"

#include "state/app_state/app_state.h"
#include "state/sync/auth_service.h"

namespace lumenfold {

namespace {

// The answer comes back as a later auth event; failures change nothing.
QCoro::Task<> refreshQuietly(AuthService& auth) {
  try {
    co_await auth.refreshEmailVerified();
  } catch (const std::exception&) {
  }
}

}  // namespace

LocalFirstAuthListener::LocalFirstAuthListener(AppState& app, AuthService& auth, QObject* parent)
    : QObject(parent), app_(app), auth_(auth) {
  connect(&auth_, &AuthService::authChanges, this, &LocalFirstAuthListener::onAuthChanged);
  onAuthChanged();
}

void LocalFirstAuthListener::onAuthChanged() {
  const std::optional<QString> uid = auth_.uid();
  if (!uid) {
    linked_.reset();
    refreshed_.reset();
    return;
  }
  // A fresh account the user has not confirmed yet is nobody's to link.
  if (auth_.awaitingConfirmation()) return;
  if (auth_.emailVerified()) {
    if (linked_ == uid) return;
    linked_ = uid;
    QMetaObject::invokeMethod(
        this,
        [this, account = *uid] {
          // Signed out or switched meanwhile: that account is not to be linked.
          if (auth_.uid() != account || !auth_.accountReady()) {
            if (linked_ == account) linked_.reset();
            return;
          }
          [[maybe_unused]] auto run = app_.linkLocalDataToAccount(account);
        },
        Qt::QueuedConnection);
    return;
  }
  linked_.reset();
  if (refreshed_ == uid) return;
  refreshed_ = uid;
  QMetaObject::invokeMethod(
      this,
      [this] {
        [[maybe_unused]] auto run = refreshQuietly(auth_);
      },
      Qt::QueuedConnection);
}

}  // namespace lumenfold
