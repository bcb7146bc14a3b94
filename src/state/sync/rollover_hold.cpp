/*
 * Holds back the rollover while a signed-in, verified account has neither completed a sync nor
 * gone offline. The app state asks through a callback, while signals from the sync service and the
 * account lead to a comparison with the last known state, which decides whether to run the missed
 * pass.
 */
#include "state/sync/rollover_hold.h"

#include "state/app_state/app_state.h"
#include "state/controllers/sync_status.h"
#include "state/sync/auth_service.h"
#include "state/sync/firestore_sync_service.h"

namespace lumenfold {

RolloverHold::RolloverHold(AppState& app, AuthService* auth, FirestoreSyncService* sync,
                           QObject* parent)
    : QObject(parent),
      app_(app),
      auth_(auth),
      sync_(sync),
      // A start on an account's profile: its records may be stale until the
      // account has been heard from.
      startedOffDefault_(app.users().uid != QStringLiteral("default")) {}

bool RolloverHold::completedSync() const { return sync_ && sync_->lastSyncedAt().has_value(); }

bool RolloverHold::offline() const {
  return sync_ && sync_->status() == FirestoreSyncStatus::Offline;
}

bool RolloverHold::held() const {
  if (!auth_ || !sync_) return false;
  if (completedSync() || offline()) return false;
  // Before the first account event the starting profile decides: "default" is not held, another
  // uid is.
  if (!authEventSeen_) return startedOffDefault_;
  return auth_->uid().has_value() && auth_->emailVerified();
}

void RolloverHold::install() {
  app_.setHoldRollover([this] { return held(); });
}

void RolloverHold::listen() {
  lastHold_ = held();
  hadCompletedSync_ = completedSync();
  if (sync_) connect(sync_, &FirestoreSyncService::changed, this, &RolloverHold::reconcile);
  if (auth_) {
    connect(auth_, &AuthService::authChanges, this, [this] {
      authEventSeen_ = true;
      reconcile();
    });
  }
}

void RolloverHold::reconcile() {
  const bool hold = held();
  const bool completed = completedSync();
  const bool lifted = lastHold_ && !hold;
  // Needed beside lifted: going offline already ends the hold, so a first sync completed
  // afterwards lifts nothing but still calls for a pass.
  const bool firstCompleted = completed && !hadCompletedSync_;
  lastHold_ = hold;
  hadCompletedSync_ = completed;
  if (!hold && (lifted || firstCompleted)) app_.rolloverIncompleteAssignments();
}

}  // namespace lumenfold
