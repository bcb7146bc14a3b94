/*
 * Decides when local stores and cloud collections are synced and what follows a cycle. Timers,
 * state changes, snapshots and direct calls lead to enqueue(), which runs cycle() at once or,
 * while one is running, merges the request into a single pending one that is posted to
 * runPending(). cycle() leaves pulling and pushing to runCycle() and turns its outcome into
 * status, retries and follow-up work. Coroutines that use members after a suspension first check
 * their copy of alive_, because dispose() may have run in the meantime.
 */
#include "state/sync/firestore_sync_service.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdlib>

#include "platform/cloud/cloud_error.h"
#include "state/app_state/app_state.h"
#include "state/sync/cloud_setting_keys.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/sync_completion.h"

namespace lumenfold {

namespace {

const QString kCostTotalsKey = settings::kCostTotals.name();

QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorMessage(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString describe(const std::vector<FirestoreSyncService::ErrorEntry>& entries) {
  QStringList parts;
  for (const auto& entry : entries) parts.append(entry.cursorId + QStringLiteral(": ") + errorText(entry.error));
  return parts.join(QStringLiteral("; "));
}

// A moment that was never recorded counts as old, and so does an age exactly equal to the limit.
bool olderThan(const std::optional<DateTime>& at, std::chrono::seconds age) {
  return !at || Clock::now().difference(*at) >= age;
}

}  // namespace

bool shouldReportSyncError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SyncTimeout&) {
    return false;
  } catch (const CloudError& e) {
    static const QStringList transient = {
        QStringLiteral("unavailable"), QStringLiteral("deadline-exceeded"),
        QStringLiteral("cancelled"), QStringLiteral("unauthenticated"),
        QStringLiteral("resource-exhausted")};
    return !transient.contains(e.code());
  } catch (...) {
    return true;
  }
}

FirestoreSyncService::FirestoreSyncService(std::vector<FirestoreCollection> personal,
                                           UsableUid usableUid, CloudFirestoreGateway& gateway,
                                           CostMeter& meter, AppState& app, bool live,
                                           SyncTimerFactory timers, QObject* parent)
    : QObject(parent),
      personal_(std::move(personal)),
      usableUid_(std::move(usableUid)),
      gateway_(gateway),
      meter_(meter),
      app_(app),
      live_(live),
      timers_(std::move(timers)),
      lastOwner_(app.users().uid) {
  // Retries the collections with unsent changes. With none, the failure may have been in a pull,
  // so the empty set is turned into an unset Scope, which stands for all collections.
  retryTimer_ = timers_(false, [this] {
    const QSet<QString> scope = dirtyScope();
    [[maybe_unused]] auto run = enqueue(scope.isEmpty() ? Scope() : Scope(scope));
  });
  debounce_ = timers_(false, [this] {
    const QSet<QString> scope = dirtyScope();
    if (scope.isEmpty()) return;
    [[maybe_unused]] auto run = enqueue(scope);
  });
  remoteDebounce_ = timers_(false, [this] {
    const QSet<QString> scope = std::exchange(remoteScopes_, {});
    [[maybe_unused]] auto run = enqueue(scope);
  });
  connect(&app_, &AppState::changed, this, &FirestoreSyncService::onStateChanged);
}

FirestoreSyncService::~FirestoreSyncService() { dispose(); }

QString FirestoreSyncService::currentOwner() const { return app_.users().uid; }

bool FirestoreSyncService::accountUsable(const QString& uid) const {
  const auto usable = usableUid_();
  return usable && *usable == uid && uid == currentOwner();
}

std::vector<FirestoreCollection> FirestoreSyncService::activeCollections() const {
  std::vector<FirestoreCollection> out = personal_;
  out.insert(out.end(), shareCollections_.begin(), shareCollections_.end());
  return out;
}

// The bound is exclusive and applies in both directions: a skew of 120000 ms passes, -120001 ms is
// suspect. Without an estimate the answer is false.
bool FirestoreSyncService::clockSuspect() const {
  return skewMs_ && std::abs(*skewMs_) > kSuspectSkewMs;
}

void FirestoreSyncService::setStatus(FirestoreSyncStatus status) {
  status_ = status;
  emit changed();
}

// --- Start and stop.

void FirestoreSyncService::start() { [[maybe_unused]] auto run = bootstrap(); }

// Totals are loaded before the first cycle so that its costs add to them. Watches are attached
// after it, so they start from the cursors as that cycle left them and not from older ones.
QCoro::Task<> FirestoreSyncService::bootstrap() {
  const auto alive = alive_;
  co_await loadPersistedTotals();
  if (!*alive) co_return;
  startTicker();
  co_await syncNow();
  if (!*alive) co_return;
  attachWatches();
}

QCoro::Task<> FirestoreSyncService::resume() {
  attachWatches();
  co_await syncNow();
}

QCoro::Task<> FirestoreSyncService::syncNow() {
  // The full cycle requested here covers what the retry would do, so the waiting timer is dropped.
  cancelRetry();
  co_await enqueue(Scope());
}

QCoro::Task<> FirestoreSyncService::loadPersistedTotals() {
  const auto alive = alive_;
  const std::optional<QString> stored = co_await app_.getSetting(kCostTotalsKey);
  if (!*alive || !stored || stored->isEmpty()) co_return;
  try {
    const Json totals = json::parse(*stored);
    if (!totals.is_object()) co_return;
    meter_.seedTotals(json::integer(totals, "r"), json::integer(totals, "w"),
                      json::integer(totals, "d"));
  } catch (const std::exception&) {
    // An unreadable total starts again from nothing.
  }
}

// Can be called repeatedly; the destructor calls it as well. Suspended coroutines find alive_
// false when they wake and leave the members alone.
void FirestoreSyncService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  disconnect(&app_, nullptr, this, nullptr);
  debounce_->stop();
  ticker_.reset();
  retryTimer_->stop();
  remoteDebounce_->stop();
  ++watchGeneration_;
  detachWatches();
  pending_ = false;
  pendingScope_.reset();
  // Whoever waits for a dropped cycle is let go.
  if (auto done = std::exchange(pendingDone_, nullptr)) done->complete();
  for (const auto& queued : std::exchange(queuedDone_, {})) {
    if (const auto done = queued.lock()) done->complete();
  }
}

// --- Local changes.

FirestoreCollection::Records FirestoreSyncService::dirtyOf(const FirestoreCollection& c) const {
  FirestoreCollection::Records records = c.dirtySource();
  std::erase_if(records, [this](const std::shared_ptr<SyncEntity>& r) {
    return app_.isSyncHeld(r->recordId());
  });
  return records;
}

QSet<QString> FirestoreSyncService::dirtyScope() const {
  QSet<QString> scope;
  for (const FirestoreCollection& c : activeCollections()) {
    if (c.writable && !dirtyOf(c).empty()) scope.insert(c.cursorId());
  }
  return scope;
}

void FirestoreSyncService::onStateChanged() {
  if (disposed_) return;
  const QString owner = currentOwner();
  // What is cleared here belongs to the previous account. It has to be gone before syncNow(),
  // because a cycle can begin inside that call and would otherwise work with the old cursors.
  if (owner != lastOwner_) {
    lastOwner_ = owner;
    lastSyncedAt_.reset();
    echoes_.clear();
    echoOrder_.clear();
    cursors_.clear();
    snapshotDocs_.clear();
    remoteScopes_.clear();
    emit changed();
    [[maybe_unused]] auto run = syncNow();
    attachWatches();
    return;
  }
  const qint64 epoch = app_.markEpoch();
  if (epoch == lastEpoch_) return;
  lastEpoch_ = epoch;
  lastLocalChangeAt_ = Clock::now();
  // The waiting retry picks these changes up through dirtyScope(); starting the debounce would cut
  // its back-off short.
  if (retryTimer_->isActive()) return;
  for (const FirestoreCollection& c : activeCollections()) {
    if (c.writable && !dirtyOf(c).empty()) {
      debounce_->start(kLocalDebounce);
      return;
    }
  }
}

// --- The ticker.

void FirestoreSyncService::startTicker() {
  if (paused_ || ticker_) return;
  ticker_ = timers_(true, [this] { onTick(); });
  ticker_->start(kTickerPeriod);
}

void FirestoreSyncService::onTick() {
  if (running_ || retryTimer_->isActive()) return;
  // With a local change 10 minutes ago and a cycle that ended 200 s ago, the interval is 180 s and
  // this tick syncs. With the last change 40 minutes ago, or none yet, it is 600 s and the tick
  // passes. Before any cycle has ended, the interval is not consulted.
  const std::chrono::seconds interval =
      olderThan(lastLocalChangeAt_, kIdleAfter) ? kIdlePollInterval : kPollInterval;
  if (lastCycleEndedAt_ && !olderThan(lastCycleEndedAt_, interval)) return;
  [[maybe_unused]] auto run = syncNow();
}

// --- One cycle at a time.

QCoro::Task<> FirestoreSyncService::enqueue(const Scope& scopeArgument) {
  // A coroutine keeps only the reference to such a parameter, and the caller's object may be gone
  // after a suspension, so the value is copied first.
  const Scope scope = scopeArgument;
  if (disposed_) co_return;
  if (!running_) {
    co_await cycle(scope);
    co_return;
  }
  // Pending {a} and a new {b} become {a, b}; if either is unset, meaning everything, the result is
  // unset too. pending_ must be tested first, because pendingScope_ is also unset when nothing is
  // pending.
  if (!pending_) {
    pendingScope_ = scope;
  } else if (pendingScope_ && scope) {
    pendingScope_->unite(*scope);
  } else {
    pendingScope_.reset();
  }
  pending_ = true;
  // Callers that join the pending request share one completion and resume together after the
  // merged cycle or on dispose().
  if (!pendingDone_) pendingDone_ = std::make_shared<SyncCompletion>();
  co_await waitFor(pendingDone_);
}

QCoro::Task<> FirestoreSyncService::cycle(const Scope& scopeArgument) {
  const Scope scope = scopeArgument;
  const auto alive = alive_;
  const std::optional<QString> uid = usableUid_();
  // Leaving here changes neither the status nor lastCycleEndedAt_, so an attempt without a usable
  // account does not count towards the poll interval.
  if (!uid || *uid != currentOwner() || app_.switchingUser()) co_return;
  running_ = true;
  setStatus(FirestoreSyncStatus::Syncing);
  try {
    const Outcome outcome = co_await runCycle(*uid, scope);
    if (!*alive) co_return;
    if (outcome.abandoned) {
      setStatus(FirestoreSyncStatus::Idle);
    } else if (outcome.personalErrors.empty()) {
      // Share errors alone do not make a failed cycle: the failure count is reset, no retry is
      // scheduled and the status becomes Degraded. A single personal error is enough for Offline
      // and back-off.
      const bool recovered = failures_ > 0;
      failures_ = 0;
      lastError_ = outcome.shareErrors.empty() ? std::nullopt
                                               : std::optional(describe(outcome.shareErrors));
      if (watchBroken_) attachWatches();
      if (!outcome.continueScope.isEmpty()) {
        // running_ is still true, so this only records a pending request, which is posted further
        // down. Until no scope is left over, the status stays Syncing and lastSyncedAt_ is not
        // renewed.
        [[maybe_unused]] auto more = enqueue(outcome.continueScope);
      } else {
        lastSyncedAt_ = Clock::now();
        setStatus(outcome.shareErrors.empty() ? FirestoreSyncStatus::Idle
                                              : FirestoreSyncStatus::Degraded);
        // A recovery through a scoped cycle is followed by a full one.
        if (recovered && scope) {
          [[maybe_unused]] auto full = enqueue(Scope());
        }
      }
    } else {
      std::vector<ErrorEntry> all = outcome.personalErrors;
      all.insert(all.end(), outcome.shareErrors.begin(), outcome.shareErrors.end());
      lastError_ = QStringLiteral("sync failed for ") + describe(all);
      for (const ErrorEntry& entry : all) report(entry.error, entry.cursorId);
      ++failures_;
      setStatus(FirestoreSyncStatus::Offline);
      if (!paused_) scheduleRetry();
    }
  } catch (...) {
    if (!*alive) co_return;
    const std::exception_ptr error = std::current_exception();
    lastError_ = errorText(error);
    report(error, QStringLiteral("cycle"));
    ++failures_;
    setStatus(FirestoreSyncStatus::Offline);
    if (!paused_) scheduleRetry();
  }
  lastCycleEndedAt_ = Clock::now();
  running_ = false;
  if (pending_) {
    pending_ = false;
    const Scope next = std::exchange(pendingScope_, std::nullopt);
    const auto done = std::exchange(pendingDone_, nullptr);
    std::erase_if(queuedDone_, [](const auto& queued) { return queued.expired(); });
    if (done) queuedDone_.push_back(done);
    // Posting the call lets this coroutine finish and its waiter resume before the follow-up
    // starts, and keeps successive cycles from nesting inside one another.
    QMetaObject::invokeMethod(
        this, [this, next, done] { [[maybe_unused]] auto run = runPending(next, done); },
        Qt::QueuedConnection);
  }
}

QCoro::Task<> FirestoreSyncService::runPending(const Scope& scopeArgument,
                                               const std::shared_ptr<SyncCompletion>& doneArgument) {
  const Scope scope = scopeArgument;
  const auto done = doneArgument;
  if (!disposed_) co_await cycle(scope);
  if (done) done->complete();
}

// --- Retries.

void FirestoreSyncService::cancelRetry() { retryTimer_->stop(); }

void FirestoreSyncService::scheduleRetry() {
  // Failures 1 to 5 in a row give 15, 30, 60, 120 and 180 s, the last capped down from 240 s.
  // Limiting n to 10 keeps the shift in range however long an outage lasts.
  const int n = std::clamp(failures_ - 1, 0, 10);
  const std::chrono::milliseconds delay = std::min(kRetryBase * (1 << n), kRetryMax);
  retryTimer_->start(delay);
}

void FirestoreSyncService::report(const std::exception_ptr& error, const QString& key,
                                  const QString& stack) {
  // A key that was reported before is skipped, so an error that returns with each retry is not
  // sent again and again.
  if (!shouldReportSyncError(error) || reported_.contains(key)) return;
  reported_.insert(key);
  if (reporter_) reporter_(errorText(error), stack, key);
}

// --- Life cycle.

void FirestoreSyncService::onLifecycle(AppLifecycle state) {
  switch (state) {
    case AppLifecycle::Resumed: {
      if (!paused_) return;
      paused_ = false;
      failures_ = 0;
      cancelRetry();
      startTicker();
      attachWatches();
      [[maybe_unused]] auto run = syncNow();
      return;
    }
    case AppLifecycle::Inactive:
      return;
    case AppLifecycle::Paused:
    case AppLifecycle::Hidden:
    case AppLifecycle::Detached:
      if (paused_) return;
      paused_ = true;
      // debounce_ and retryTimer_ are left running, so a local change made just before the pause
      // can still be pushed. cycle() schedules no further retry while paused_ is set.
      ticker_.reset();
      remoteDebounce_->stop();
      ++watchGeneration_;
      detachWatches();
      return;
  }
}

// --- Watches.

void FirestoreSyncService::attachWatches() { [[maybe_unused]] auto run = attachWatchesAsync(); }

void FirestoreSyncService::detachWatches() { watches_.clear(); }

QCoro::Task<> FirestoreSyncService::attachWatchesAsync() {
  // Each call takes a new number. A call that wakes from loadCursor() and finds another one was
  // overtaken by a later attach or a pause, and must not add its watches to the list.
  const int generation = ++watchGeneration_;
  detachWatches();
  watchBroken_ = false;
  watchedUid_.reset();
  if (!live_ || paused_ || disposed_) co_return;
  const std::optional<QString> uid = usableUid_();
  if (!uid || *uid != currentOwner()) co_return;
  watchedUid_ = uid;
  const auto alive = alive_;
  for (const FirestoreCollection& c : activeCollections()) {
    const QString cursorId = c.cursorId();
    const std::optional<FsCursor> cursor = co_await loadCursor(*uid, cursorId);
    if (!*alive || watchGeneration_ != generation) co_return;
    watches_.push_back(gateway_.watch(
        c.pathFor(*uid), cursor,
        [this, cursorId](std::vector<RemoteDoc> docs) { onRemoteChange(cursorId, std::move(docs)); },
        [this](const CloudError&) { watchBroken_ = true; }));
  }
}

void FirestoreSyncService::onRemoteChange(const QString& cursorId, std::vector<RemoteDoc> docs) {
  std::vector<RemoteDoc>& waiting = snapshotDocs_[cursorId];
  std::move(docs.begin(), docs.end(), std::back_inserter(waiting));
  remoteScopes_.insert(cursorId);
  remoteDebounce_->start(kRemoteDebounce);
}

// --- Shares.

void FirestoreSyncService::setShareCollections(
    const std::vector<FirestoreCollection>& collections) {
  const auto signature = [](const std::vector<FirestoreCollection>& list) {
    QStringList out;
    for (const FirestoreCollection& c : list)
      out.append(c.cursorId() + u'/' + (c.writable ? QStringLiteral("true") : QStringLiteral("false")));
    return out;
  };
  // A list rebuilt with the same ids, order and write access keeps the present watches, unless
  // they were attached for a different account.
  const bool same = signature(collections) == signature(shareCollections_);
  shareCollections_ = collections;
  if (same && watchedUid_ == usableUid_()) return;
  attachWatches();
}

QCoro::Task<> FirestoreSyncService::clearShareCursors(const QString& shareIdArgument) {
  const QString shareId = shareIdArgument;
  const std::optional<QString> uid = usableUid_();
  if (!uid) co_return;
  const auto alive = alive_;
  QStringList keys;
  forEachKind([&](auto kind) {
    keys.append(cursorKey(*uid, QStringLiteral("shares:") + shareId + u':' + tableName(kind)));
  });
  for (const QString& key : keys) {
    co_await app_.setSetting(key, QString());
    if (!*alive) co_return;
  }
  // The copies in memory are overwritten as well, or a position loaded earlier would outlive the
  // stored one.
  for (const QString& key : keys) cursors_[key] = std::nullopt;
}

}  // namespace lumenfold
