/*
 * Deletes an account through a chain of awaited steps, with the account itself last, so that a
 * failed cleanup step throws while it still exists. Unset cleanup hooks are skipped. The session
 * or the app may be destroyed while a step is suspended, so both are watched through QPointer and
 * tested before later use. Clearing local settings is a separate coroutine, for a user who keeps
 * the plans.
 */
#include "state/sync/account_deletion.h"

#include <QPointer>

#include "state/app_state/app_state.h"
#include "state/base/setting_keys.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "util/error.h"

namespace lumenfold {

namespace {

// Releases the hold unless the deletion went through.
class CloudHold {
 public:
  explicit CloudHold(CloudSession& session) : session_(&session) { session.holdCloudWork(true); }
  ~CloudHold() {
    if (session_) session_->holdCloudWork(false);
  }
  CloudHold(const CloudHold&) = delete;
  CloudHold& operator=(const CloudHold&) = delete;

 private:
  QPointer<CloudSession> session_;
};

// The account must not go while something it owns is left on the server.
void refuseLeftovers(const QStringList& left, const QString& what) {
  // For "A" and "B" left over, the error reads "These published templates could not be deleted: A,
  // B. Your account was not deleted."
  if (left.isEmpty()) return;
  throw Error(what + QStringLiteral(" could not be deleted: ") + left.join(QStringLiteral(", ")) +
              QStringLiteral(". Your account was not deleted."));
}

}  // namespace

QStringList accountSettingPrefixes(const QString& uid) {
  return {QStringLiteral("shares:") + uid, QStringLiteral("published:") + uid,
          QStringLiteral("profile:") + uid, settings::kCalendarCredPrefix.name()};
}

QCoro::Task<> deleteAccountAndCloudData(std::function<QCoro::Task<>()> preStepArgument,
                                        CloudSession& sessionArgument) {
  // Keeps the closure in the coroutine's frame while its task runs, since a coroutine lambda reads
  // its captures from there.
  const std::function<QCoro::Task<>()> preStep = std::move(preStepArgument);
  const QPointer<CloudSession> session = &sessionArgument;
  if (!session->auth().uid()) throw Error(QStringLiteral("No signed-in account to delete."));
  // Taken after the sign-in check and kept across the awaits, so an exception from a later step
  // lifts the hold on its way out.
  const CloudHold hold(*session);
  co_await preStep();
  if (!session) co_return;
  // A copy, so the hooks stay alive during their own awaits even if the session goes.
  const AccountCleanupHooks hooks = session->cleanupHooks();
  if (hooks.purgeCredentials) {
    try {
      co_await hooks.purgeCredentials();
    } catch (const std::exception& e) {
      throw Error(QStringLiteral("The server still holds your calendar connections (") +
                  errorMessage(e) + QStringLiteral("); your account was not deleted."));
    }
  }
  if (!session) co_return;
  if (hooks.deletePublishedTemplates) {
    const QStringList left = co_await hooks.deletePublishedTemplates();
    refuseLeftovers(left, QStringLiteral("These published templates"));
  }
  if (!session) co_return;
  if (hooks.deleteOrLeaveShares) {
    const QStringList left = co_await hooks.deleteOrLeaveShares();
    refuseLeftovers(left, QStringLiteral("These shares you own"));
  }
  if (!session) co_return;
  co_await session->auth().deleteAccount();
  if (!session) co_return;
  session->resetForSignOut();
}

// uid is taken by value because it is read after the first suspension.
QCoro::Task<> keepLocalDataAfterDeletion(CloudSession& sessionArgument, AppState& appArgument,
                                         QString uid) {
  const QPointer<CloudSession> session = &sessionArgument;
  const QPointer<AppState> app = &appArgument;
  co_await session->purgeSharedRecords();
  if (!app) co_return;
  co_await app->removeSettingsWithPrefixes(accountSettingPrefixes(uid));
  if (!app) co_return;
  app->signOutLocalCleanup();
}

}  // namespace lumenfold
