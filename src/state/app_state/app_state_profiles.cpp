/*
 * Moves the model between local profiles and a signed-in account, and watches the UTC offset for
 * changes. A move cancels the pending save and clears the selection, then either reloads the
 * stores under the new id or, when linking, keeps the records and stamps them with the new owner;
 * signing out empties the stores instead. The current id, the stored user meta and the stores have
 * to end up on the same profile, which fixes the order of the steps. A switch that fails after the
 * id has changed is rolled back before the error reaches the caller.
 */
#include <QDebug>
#include <exception>

#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "state/rollover_service.h"
#include "state/services/event_service.h"
#include "state/services/project/project_service.h"
#include "util/error.h"

namespace lumenfold {

AppStateProfiles::AppStateProfiles() : timeZoneOffset_(Clock::now().toLocal().utcOffset()) {}

// Coroutine arguments are copied before the first suspension: the caller's
// references need not outlive it.

bool AppStateProfiles::hasAnyRecords() const {
  // Tombstones count as well: with nothing live and one deletion the answer is still true, so
  // linkLocalDataToAccount() carries that deletion over.
  for (const RecordStoreBase* store : allStores()) {
    if (store->liveCount() > 0 || store->tombstoneCount() > 0) return true;
  }
  return false;
}

TouchList AppStateProfiles::allRecordsLiveAndDead() const {
  TouchList all;
  const auto append = [&all](const auto& store) {
    for (const auto& r : store.live()) all.push_back(r);
    for (const auto& r : store.tombstones()) all.push_back(r);
  };
  core_.forEachStore(append);
  return all;
}

// Each coroutine below holds the alive token and stops at the first resume
// that finds the model destroyed.

QCoro::Task<> AppState::becomeOwner(const QString& idArgument) {
  const QString id = idArgument;
  const auto alive = alive_;
  // Kept for restoreOwner(), since uid is overwritten before the later steps that can fail.
  const QString previous = core_.users.uid;
  core_.tracker.cancelPendingSave();
  selection_.clear();
  switchingUser_ = true;
  // Stays false when flush() throws: uid is then untouched, and the error is passed on without a
  // restore.
  bool idChanged = false;
  std::exception_ptr failure;
  try {
    // Has to finish while uid still names the old profile, whose records the stores hold.
    co_await flush();
    if (!*alive) co_return;
    core_.users.uid = id;
    idChanged = true;
    co_await persistence().setCurrentUserMeta(id);
    if (!*alive) co_return;
    co_await persistence().reloadCurrentUser();
    if (!*alive) co_return;
    co_await reloadProjectHeal();
  } catch (...) {
    // Only stored here, because C++ allows no co_await inside a catch block and the restore has to
    // be awaited.
    failure = std::current_exception();
  }
  // A throw jumps past the checks inside the try block, so the token is read again before any
  // member is used.
  if (!*alive) co_return;
  if (failure) {
    // Left as it is, the stores and the current id could name different
    // profiles, and a later save would file records under the wrong one.
    if (idChanged) {
      co_await restoreOwner(previous);
      if (!*alive) co_return;
    }
    switchingUser_ = false;
    std::rethrow_exception(failure);
  }
  switchingUser_ = false;
  notifyAll();
}

// Logs a std::exception instead of passing it on, so that becomeOwner() can still rethrow the
// error that began the rollback.
QCoro::Task<> AppState::restoreOwner(const QString& previousArgument) {
  const QString previous = previousArgument;
  const auto alive = alive_;
  core_.users.uid = previous;
  try {
    co_await persistence().setCurrentUserMeta(previous);
    if (!*alive) co_return;
    co_await persistence().reloadCurrentUser();
    if (!*alive) co_return;
    co_await reloadProjectHeal();
  } catch (const std::exception& e) {
    // A failed reload leaves the stores empty and kept from full saves.
    qWarning().noquote() << QStringLiteral("Failed to restore the previous profile: ") +
                                errorMessage(e);
  }
  if (!*alive) co_return;
  notifyAll();
}

QCoro::Task<> AppState::switchUser(const QString& idArgument) {
  const QString id = idArgument;
  if (id == core_.users.uid) co_return;
  const bool known = std::any_of(core_.users.users.begin(), core_.users.users.end(),
                                 [&](const auto& user) { return user->id == id; });
  // An id outside the local list is ignored here, whereas adoptFirebaseUser() goes ahead without
  // this test.
  if (!known) co_return;
  co_await becomeOwner(id);
}

QCoro::Task<> AppState::adoptFirebaseUser(const QString& uidArgument) {
  const QString uid = uidArgument;
  if (uid == core_.users.uid) co_return;
  co_await becomeOwner(uid);
}

QCoro::Task<> AppState::linkLocalDataToAccount(const QString& uidArgument) {
  const QString uid = uidArgument;
  const auto alive = alive_;
  if (uid == core_.users.uid) co_return;
  // Only records of the default profile are handed to the account. From another profile, or with
  // nothing to carry over, this is a plain switch that reloads the stores.
  if (core_.users.uid != kDefaultProfileId || !hasAnyRecords()) {
    co_await adoptFirebaseUser(uid);
    co_return;
  }
  core_.tracker.cancelPendingSave();
  selection_.clear();
  for (RecordStoreBase* store : allStores()) store->stampOwner(uid);
  core_.users.uid = uid;
  // The stores now hold the account's records without a reload.
  persistence().adoptStores(uid);
  core_.undo.clearHistory();
  // Includes the tombstones, because stampOwner() ran over whole stores and deletions have to move
  // to the account too.
  core_.tracker.touch(allRecordsLiveAndDead());
  co_await save();
  if (!*alive) co_return;
  co_await persistence().setCurrentUserMeta(uid);
}

QCoro::Task<> AppState::deleteUser(const std::shared_ptr<AppUser>& userArgument) {
  const std::shared_ptr<AppUser> user = userArgument;
  const auto alive = alive_;
  // The last profile cannot be deleted: with two in the list, one is left after the erase for
  // front() to return below.
  if (core_.users.users.size() < 2) co_return;
  core_.tracker.cancelPendingSave();
  selection_.clear();
  // Decided before the first suspension, while uid still reflects the state the caller saw.
  const bool wasCurrent = user->id == core_.users.uid;
  std::erase(core_.users.users, user);
  co_await persistence().wipeUser(user->id);
  if (!*alive) co_return;
  co_await core_.users.persist();
  if (!*alive) co_return;
  if (wasCurrent) {
    core_.users.uid = core_.users.users.front()->id;
    co_await persistence().setCurrentUserMeta(core_.users.uid);
    if (!*alive) co_return;
    co_await persistence().reloadCurrentUser();
    if (!*alive) co_return;
    co_await reloadProjectHeal();
    if (!*alive) co_return;
  }
  notifyAll();
}

QCoro::Task<> AppState::clearLocalDataForSignOut() {
  const auto alive = alive_;
  core_.tracker.cancelPendingSave();
  selection_.clear();
  co_await persistence().clearLocalCache();
  if (!*alive) co_return;
  // Emptied only once the cache is cleared: if that step throws, the records in memory are still
  // there.
  for (RecordStoreBase* store : allStores()) store->clear();
  // The setting behind it went with the cache.
  projects().clearProjectStates();
  core_.users.users.clear();
  core_.users.ensureDefault();
  core_.users.uid = kDefaultProfileId;
  // The emptied stores belong to the default profile from now on.
  persistence().adoptStores(core_.users.uid);
  co_await core_.users.persist();
  if (!*alive) co_return;
  co_await persistence().setCurrentUserMeta(core_.users.uid);
  if (!*alive) co_return;
  notifyAll();
}

void AppStateProfiles::startDailyRollover() { rollover().startDailyRollover(); }

void AppStateProfiles::rolloverIncompleteAssignments() {
  rollover().rolloverIncompleteAssignments();
}

bool AppStateProfiles::rebaseTimezoneIfChanged() {
  // Must come before the offset is read, or the comparison would use the zone known so far.
  reloadSystemTimeZone();
  const auto offset = Clock::now().toLocal().utcOffset();
  // Compares offsets, not zone names: going from 3600 to 7200 seconds rebases, while moving to
  // another zone with the same offset does nothing.
  if (offset == timeZoneOffset_) return false;
  timeZoneOffset_ = offset;
  rebaseTimezone();
  return true;
}

void AppStateProfiles::rebaseTimezone() { eventService().rebaseTimezone(); }

}  // namespace lumenfold
