/*
 * Carries records, profiles and settings between the in-memory stores and the database. Reloads
 * and record writes take turns on one chain of futures, so no two of them overlap. A write takes
 * the unsaved records and removed ids out of the stores first and puts them back if it fails. What
 * was loaded, for which profile and what could not be read is remembered, and decides whether a
 * full rewrite is allowed. load() comes first, since it opens the database; before that, saves do
 * nothing. Coroutines hold a copy of `alive_` and check it after an await before they touch
 * members again.
 */
#include "state/persistence_coordinator.h"

#include <QDebug>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <functional>
#include <future>

#include "state/database/app_database.h"
#include "state/database/database_worker.h"
#include "util/heap_advice.h"
#include "util/json.h"

namespace lumenfold {

namespace {

// A DatabaseError is copied so that it keeps its own details; other exceptions pass on just their
// message.
DatabaseError asDatabaseError(const std::exception& e) {
  if (const auto* d = dynamic_cast<const DatabaseError*>(&e)) return *d;
  return DatabaseError(errorMessage(e));
}

// The profile a load starts with: the stored current one, else the first.
QString startingProfile(const std::vector<std::shared_ptr<AppUser>>& users,
                        const std::optional<QString>& current) {
  // `users` must not be empty. An empty stored id counts as none.
  return current && !current->isEmpty() ? *current : users.front()->id;
}

// The same rule for a read ahead of the load; none while there is no
// profile yet, as the load will make one first.
std::optional<QString> startingProfileOf(const std::vector<std::shared_ptr<AppUser>>& users,
                                         const QHash<QString, QString>& meta) {
  if (users.empty()) return std::nullopt;
  const auto current = meta.constFind(settings::kCurrentUser.name());
  return startingProfile(users, current == meta.constEnd() ? std::nullopt
                                                           : std::optional<QString>(*current));
}

// A task of one pointer type does not convert to a task of another, so the result is awaited and
// wrapped again as the base type.
QCoro::Task<std::unique_ptr<RecordDatabase>> openAppDatabase() {
  std::unique_ptr<AppDatabase> db = co_await AppDatabase::open(startingProfileOf);
  co_return std::unique_ptr<RecordDatabase>(std::move(db));
}

using Opening = QCoro::Task<std::unique_ptr<AppDatabase>>;

// The shared pointer sits in the coroutine's frame and keeps the running task alive until it is
// done.
QCoro::Task<std::unique_ptr<RecordDatabase>> awaitOpening(std::shared_ptr<Opening> opening) {
  std::unique_ptr<AppDatabase> db = co_await std::move(*opening);
  co_return std::unique_ptr<RecordDatabase>(std::move(db));
}

void reportSkipped(const std::vector<SkippedRow>& rows) {
  for (const SkippedRow& row : rows) {
    // A row's id may itself be what cannot be shown as text; the row number identifies it then.
    const QString which = row.id.isText() ? QStringLiteral("id \"%1\"").arg(row.id.text())
                                          : QStringLiteral("row %1").arg(row.rowId);
    qWarning().noquote() << QStringLiteral(
                                "Skipped a saved row of %1 that could not be read (%2): %3")
                                .arg(row.table, which, row.reason);
  }
}

// Builds the error without throwing it; the callers throw.
DatabaseError heldBack(const QString& what) {
  return DatabaseError(
      QStringLiteral("%1 was not saved: the saved data could not be read completely, so rewriting "
                     "it could lose what was not read.")
          .arg(what));
}

template <typename T>
void collectUnsaved(const RecordStore<T>& store, std::vector<std::shared_ptr<T>>& out) {
  out = store.unsavedRecords();
}

template <typename T>
void collectAll(const RecordStore<T>& store, std::vector<std::shared_ptr<T>>& out) {
  // Tombstones go along with the live records, since a full save is given the complete contents of
  // the stores.
  out.reserve(store.live().size() + store.tombstones().size());
  for (const auto& r : store.live()) out.push_back(r);
  for (const auto& r : store.tombstones()) out.push_back(r);
}

// Records without a share belong to the profile that saves them, except
// those of `storesOwner`: until the stores are reloaded after a switch of
// profile, the previous profile's records stay its own.
template <typename T>
void markSaved(std::vector<std::shared_ptr<T>>& list, const QString& uid,
               const QString& storesOwner) {
  for (const auto& r : list) {
    // With stores loaded for A and B now current, an unshared record owned by A stays A's, while
    // one with any other owner becomes B's. When both ids are the same, every unshared record ends
    // up with that id.
    if (!r->shareId && r->ownerId != storesOwner) r->ownerId = uid;
    // Cleared before the write starts, so an edit made during the write marks the record again and
    // the next save picks it up.
    r->setUnsaved(false);
  }
}

// Freeing a whole profile's records takes a while and needs nothing of the
// UI thread: the stores have let go of them, and whatever else still holds
// one keeps it alive.
void freeElsewhere(std::vector<std::shared_ptr<void>> replaced) {
  // Copies of the job share one list, and emptying it inside the job makes the releases happen on
  // the pool's thread, not wherever the last copy is destroyed.
  auto held = std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(replaced));
  QThreadPool::globalInstance()->start([held] { held->clear(); });
}

template <typename T>
void markUnsaved(std::vector<std::shared_ptr<T>>& list) {
  for (const auto& r : list) r->setUnsaved(true);
}

}  // namespace

// Both tails start as finished futures, so the first turn on either chain does not wait.
PersistenceCoordinator::PersistenceCoordinator(Core& core, QObject* parent)
    : QObject(parent),
      core_(core),
      users_(core.users),
      opener_(openAppDatabase),
      chainTail_(QtFuture::makeReadyFuture()),
      deviceIdTail_(QtFuture::makeReadyFuture()) {
  safetyNet_.setInterval(kSafetyNetInterval);
  // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
  // Nobody would see an exception from it, and saveFull() logs failed writes rather than passing
  // them on.
  connect(&safetyNet_, &QTimer::timeout, this, [this] { [[maybe_unused]] auto run = saveFull(); });
}

// Begins opening the database right away and returns an opener that hands this opening out once. A
// later call, as after a failed opening, starts a new one.
PersistenceCoordinator::Opener PersistenceCoordinator::openingAhead() {
  auto opening = std::make_shared<Opening>(AppDatabase::open(startingProfileOf));
  return [opening]() mutable {
    if (!opening) return openAppDatabase();
    return awaitOpening(std::exchange(opening, nullptr));
  };
}

// The flag falls first, so a coroutine that resumes during or after the teardown sees it and
// leaves the members alone.
PersistenceCoordinator::~PersistenceCoordinator() {
  *alive_ = false;
  safetyNet_.stop();
  // The database finishes its queued jobs before it closes.
  db_.reset();
}

// Puts this turn's future at the tail and keeps the one that was there. With turns A, B and C, B
// waits for A and C waits for B, in the order they were constructed.
PersistenceCoordinator::ChainTurn::ChainTurn(QFuture<void>& tail)
    : done(std::make_shared<QPromise<void>>()) {
  done->start();
  previous = std::exchange(tail, done->future());
}

// Finishing in the destructor passes the chain on however the holder leaves, by return or by
// exception. A turn that never finished would block all later ones.
PersistenceCoordinator::ChainTurn::~ChainTurn() { done->finish(); }

// Whoever holds a turn must not await something that takes another on the same chain, as it would
// wait for itself. That is why reloadCurrentUser() calls writeChanges() directly and not flush().
QCoro::Task<> PersistenceCoordinator::waitFor(const ChainTurn& turn) {
  if (turn.previous.isFinished()) co_return;
  detail::FutureResult<void> wait(turn.previous);
  co_await wait;
}

// `Lists` is RecordLists, const or not.
template <typename Lists, typename F>
void PersistenceCoordinator::forEachStore(Lists& lists, F&& fn) {
  // Pairs each store with the list of the same kind, so one generic function serves all record
  // types.
  forEachKind([&](auto kind) { fn(core_.storeOf<kind>(), lists.template of<kind>()); });
}

// Leaves the stores' sets empty. The caller has to hand the result to settleWrite(), or the ids
// would be lost after a failed write.
RemovedIds PersistenceCoordinator::takeRemovedIds() {
  RemovedIds removed;
  removed.reserve(kStoredKindCount);
  for (RecordStoreBase* store : core_.stores()) {
    removed.emplace_back(store->kind(), store->removedIds.take());
  }
  return removed;
}

// A written batch forgets the unreadable rows it replaced; a failed one is
// marked unsaved again, its removed ids queued again, and the error passed on.
void PersistenceCoordinator::settleWrite(const std::exception_ptr& failure, RecordLists& records,
                                         const RemovedIds& removed) {
  if (!failure) {
    forgetReplacedRows(records);
    return;
  }
  // The whole batch is restored before the error goes on, so whoever handles it already finds the
  // changes pending again.
  forEachStore(records, [](const auto&, auto& list) { markUnsaved(list); });
  requeueRemovedIds(removed);
  std::rethrow_exception(failure);
}

void PersistenceCoordinator::requeueRemovedIds(const RemovedIds& removed) {
  for (const auto& [kind, ids] : removed) {
    // Inserted into the current set, so ids removed while the write ran stay queued too.
    for (const QString& id : ids) core_.store(kind).removedIds.insert(id);
  }
}

void PersistenceCoordinator::clearStores() {
  for (RecordStoreBase* store : core_.stores()) store->clear();
}

bool PersistenceCoordinator::hasPendingChanges() const {
  // writeChanges() writes nothing in these two states. Reporting changes as pending would keep the
  // loop in reloadCurrentUser() going forever.
  if (storesWiped_ || writesHeld_) return false;
  return std::any_of(core_.stores().begin(), core_.stores().end(),
                     [](const RecordStoreBase* store) {
                       return store->unsavedCount() > 0 || !store->removedIds.isEmpty();
                     });
}

// Declares that the stores now hold this profile's data without reading anything, which makes them
// writable again after a wipe.
void PersistenceCoordinator::adoptStores(const QString& uid) {
  loadedUid_ = uid;
  storesWiped_ = false;
}

// A full save needs stores that were read completely, were not wiped and belong to the current
// profile. With no profile loaded, `loadedUid_` is empty and equals no id, so the answer is false.
bool PersistenceCoordinator::canRewrite() const {
  return !lastLoadFailed() && !storesWiped_ && loadedUid_ == users_.uid;
}

void PersistenceCoordinator::forgetReplacedRows(const RecordLists& written) {
  if (skippedRecords_.empty()) return;
  QSet<QString> keys;
  const auto addKeys = [&](const QString& table, const auto& list, auto keyOf) {
    // The line break keeps table and id apart: table "ab" with id "c" and table "a" with id "bc"
    // give different keys.
    for (const auto& r : list) keys.insert(table + QLatin1Char('\n') + keyOf(*r));
  };
  forEachStore(written, [&](const RecordStoreBase& store, const auto& list) {
    addKeys(store.table(), list, [](const auto& r) { return r.recordId(); });
  });
  // A written weather record replaces its row keyed by owner as well as its
  // row from before rows were keyed so.
  addKeys(tableName(RecordKind::Weather), written.weather,
          [](const WeatherRecord& w) { return detail::weatherRowKey(w.ownerId, w.id); });
  // Rows whose id is not text match no written record and stay listed.
  std::erase_if(skippedRecords_, [&](const SkippedRow& row) {
    return row.id.isText() && keys.contains(row.table + QLatin1Char('\n') + row.id.text());
  });
}

// ---- load ----

QCoro::Task<std::optional<DatabaseError>> PersistenceCoordinator::load() {
  const auto alive = alive_;
  std::optional<DatabaseError> failure;
  // Both are raised before anything is read, so a failure at any later point leaves the unread
  // part protected from being overwritten.
  recordsUnread_ = true;
  usersUnread_ = true;
  try {
    // An opened database is kept, so a load repeated after a failed read does not open it again.
    if (!db_) {
      std::unique_ptr<RecordDatabase> opened = co_await opener_();
      if (!*alive) co_return std::nullopt;
      db_ = std::move(opened);
    }
    LoadedUsers loaded = co_await db_->loadUsers();
    if (!*alive) co_return std::nullopt;
    reportSkipped(loaded.skipped);
    skippedUsers_ = std::move(loaded.skipped);
    // Lowered before the default profile is persisted, since saveUsers() refuses to write while it
    // is set.
    usersUnread_ = false;
    users_.users = std::move(loaded.users);
    // Written back only when the default profile had to be added; otherwise
    // the file holds this very list, and a write would cost a sync to disk
    // at every start.
    if (users_.users.empty()) {
      users_.ensureDefault();
      co_await users_.persist();
      if (!*alive) co_return std::nullopt;
    }

    // The settings come in one read; later reads are answered from it.
    std::optional<QHash<QString, QString>> stored = co_await db_->getAllMeta();
    if (!*alive) co_return std::nullopt;
    settings_ = std::move(stored);
    const std::optional<QString> current = co_await getSetting(settings::kCurrentUser.name());
    if (!*alive) co_return std::nullopt;
    // The list has at least the default profile by now, which startingProfile() needs.
    users_.uid = startingProfile(users_.users, current);

    co_await reloadCurrentUser();
  } catch (const std::exception& e) {
    failure = asDatabaseError(e);
  }
  if (!*alive) co_return std::nullopt;
  if (failure)
    qWarning().noquote() << QStringLiteral("Failed to load saved data: ") + failure->message();
  co_return failure;
}

// Holds one turn from the first write to the moment the stores take the new records, so no queued
// save can run in between. Without a database the stores are just emptied.
QCoro::Task<> PersistenceCoordinator::reloadCurrentUser() {
  if (!db_) {
    clearStores();
    co_return;
  }
  const auto alive = alive_;
  const ChainTurn turn(chainTail_);
  co_await waitFor(turn);
  if (!*alive) co_return;
  // Fixed for the whole run: if the current profile changes during the reading, the stores are
  // still labelled with the profile whose rows they received.
  const QString uid = users_.uid;
  LoadedRecords loaded;
  // An edit made during loadAll() would be lost when the stores take the rows just read. So the
  // round repeats: the edit is written, the rows are read again, and the loop ends after a read
  // during which nothing changed.
  for (;;) {
    // Unsaved changes belong to the profile the stores were loaded for; a
    // failed write leaves them and the stores as they are.
    if (hasPendingChanges()) {
      co_await writeChanges();
      if (!*alive) co_return;
    }
    std::exception_ptr failure;
    try {
      loaded = co_await db_->loadAll(uid);
    } catch (...) {
      // Kept for later so that `alive` can be checked before any member is used to handle it.
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
      // Changes made while reading stay until a save writes them.
      if (hasPendingChanges()) std::rethrow_exception(failure);
      // Whatever the stores hold belongs to the profile loaded before.
      recordsUnread_ = true;
      skippedRecords_.clear();
      clearStores();
      // The emptied stores count as this profile's, so records made from now on can still be
      // written as changes.
      loadedUid_ = uid;
      storesWiped_ = false;
      std::rethrow_exception(failure);
    }
    // Changes made while reading are written, and the rows read again.
    if (!hasPendingChanges()) break;
  }
  // Each store's lists and index are built on a thread of their own, side by
  // side; the stores take them here, in store order.
  // A store's records that a loaded one updates in place change on those
  // threads: every one of them is done before any store takes its lists.
  std::vector<std::function<std::shared_ptr<void>()>> takes;
  std::vector<std::function<void()>> waits;
  forEachStore(loaded.records, [&](auto& store, auto& list) {
    // std::function needs a copyable callable and a std::future can only be moved, hence the
    // shared pointer around it.
    auto prepared = std::make_shared<std::future<typename std::decay_t<decltype(store)>::Prepared>>(
        std::async(std::launch::async,
                   [&store, records = std::move(list)]() mutable {
                     adviseLargeThreadHeapPages();
                     return store.prepare(std::move(records));
                   }));
    waits.push_back([prepared] { prepared->wait(); });
    takes.push_back([&store, prepared] { return store.takePrepared(prepared->get()); });
  });
  // From the last check for pending changes to the takes there is no await, so no edit can slip in
  // on this thread. wait() does not throw; an exception from prepare() comes out of get() when the
  // store takes its lists.
  for (const auto& wait : waits) wait();
  std::vector<std::shared_ptr<void>> replaced;
  for (const auto& take : takes) replaced.push_back(take());
  freeElsewhere(std::move(replaced));
  reportSkipped(loaded.skipped);
  // The bookkeeping changes only after all stores have taken their lists, so it describes what
  // they really hold.
  skippedRecords_ = std::move(loaded.skipped);
  loadedUid_ = uid;
  storesWiped_ = false;
  recordsUnread_ = false;
}

// ---- saves ----

QCoro::Task<> PersistenceCoordinator::save() {
  if (!db_) co_return;
  if (saving_) {
    rerun_ = true;
    co_return;
  }
  saving_ = true;
  const auto alive = alive_;
  std::exception_ptr failure;
  try {
    co_await serialized(SaveKind::Changes, false);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  // Must be lowered before the rerun starts, or the new save() would merely set `rerun_` again and
  // return.
  saving_ = false;
  if (rerun_) {
    rerun_ = false;
    [[maybe_unused]] auto again = save();
  }
  if (failure) std::rethrow_exception(failure);
}

// Waits for its turn even when a save is running, and passes a failed write on to the caller.
QCoro::Task<> PersistenceCoordinator::flush() {
  if (!db_) co_return;
  co_await serialized(SaveKind::Changes, true);
}

// Writes the complete stores where canRewrite() permits it, else only the changes.
QCoro::Task<> PersistenceCoordinator::saveFull() {
  if (!db_) co_return;
  co_await serialized(SaveKind::Full, false);
}

QCoro::Task<> PersistenceCoordinator::serialized(SaveKind kind, bool passOn) {
  const auto alive = alive_;
  const ChainTurn turn(chainTail_);
  co_await waitFor(turn);
  if (!*alive) co_return;
  std::exception_ptr failure;
  try {
    // Asked after the wait, because an earlier turn may have loaded another profile or wiped the
    // stores.
    if (kind == SaveKind::Full && canRewrite()) {
      co_await writeAll();
    } else {
      co_await writeChanges();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !*alive) co_return;
  try {
    // Rethrown just to get at the message for the log; the original exception is what flush()
    // receives.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Failed to save data: ") + errorMessage(e);
  }
  if (passOn) std::rethrow_exception(failure);
}

// The caller must hold a turn on the chain. Collecting the records, taking the removed ids and
// marking the batch saved happen without an await between them, so later edits belong to the next
// batch.
QCoro::Task<> PersistenceCoordinator::writeChanges() {
  if (!db_ || storesWiped_ || writesHeld_) co_return;
  const auto alive = alive_;
  RecordLists records;
  forEachStore(records, [](const auto& store, auto& list) { collectUnsaved(store, list); });
  RemovedIds removed = takeRemovedIds();
  const bool anyRemoved = std::any_of(removed.begin(), removed.end(),
                                      [](const auto& entry) { return !entry.second.isEmpty(); });
  if (records.size() == 0 && !anyRemoved) co_return;

  const QString uid = users_.uid;
  // After a switch of profile and before the reload, the stores still hold the previous profile's
  // records. These are saved under that profile, not under the current one.
  const QString storesOwner = loadedUid_.value_or(uid);
  forEachStore(records, [&](const auto&, auto& list) { markSaved(list, uid, storesOwner); });
  std::exception_ptr failure;
  try {
    co_await db_->saveChanges(storesOwner, records, removed);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  settleWrite(failure, records, removed);
}

// The caller must hold a turn and have checked canRewrite(), so the stores belong to the current
// profile and one id serves as both owner arguments below.
QCoro::Task<> PersistenceCoordinator::writeAll() {
  if (!db_ || writesHeld_) co_return;
  const auto alive = alive_;
  RecordLists records;
  forEachStore(records, [](const auto& store, auto& list) { collectAll(store, list); });
  // The ids are not passed to saveAll(), but they are taken out so that the next save does not
  // handle them again; a failure puts them back.
  RemovedIds removed = takeRemovedIds();
  const QString uid = users_.uid;
  forEachStore(records, [&](const auto&, auto& list) { markSaved(list, uid, uid); });
  std::exception_ptr failure;
  try {
    // The unreadable rows are handed over as well, so the database knows of them when it rewrites.
    co_await db_->saveAll(uid, records, skippedRecords_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  settleWrite(failure, records, removed);
}

// Calling this while the timer runs begins a new full interval.
void PersistenceCoordinator::startSafetyNet() {
  safetyNet_.stop();
  safetyNet_.start();
}

void PersistenceCoordinator::dispose() { safetyNet_.stop(); }

// ---- profiles ----

QCoro::Task<> PersistenceCoordinator::saveUsers(const UserStore::UserList& usersArgument) {
  if (!db_ || writesHeld_) co_return;
  if (usersUnread_) throw heldBack(QStringLiteral("The list of profiles"));
  // Copied before the first await, as the caller's list may change or disappear while the write
  // runs.
  const UserStore::UserList users = usersArgument;
  const auto alive = alive_;
  co_await db_->saveUsers(users, skippedUsers_);
  if (!*alive) co_return;
  // A written profile replaces an unreadable row with the same id, so that row needs no protection
  // any more.
  QSet<QString> written;
  for (const auto& u : users) written.insert(u->id);
  std::erase_if(skippedUsers_, [&](const SkippedRow& row) {
    return row.id.isText() && written.contains(row.id.text());
  });
}

QCoro::Task<> PersistenceCoordinator::setCurrentUserMeta(const QString& uidArgument) {
  const QString uid = uidArgument;
  co_await setSetting(settings::kCurrentUser.name(), uid);
}

QCoro::Task<> PersistenceCoordinator::wipeUser(const QString& uidArgument) {
  if (!db_) co_return;
  if (lastLoadFailed()) throw heldBack(QStringLiteral("The deletion of the profile's data"));
  const QString uid = uidArgument;
  const auto alive = alive_;
  // Waiting for a turn lets writes already under way finish first; otherwise they could put rows
  // back after the deletion.
  const ChainTurn turn(chainTail_);
  co_await waitFor(turn);
  if (!*alive) co_return;
  co_await db_->deleteOwnRows(uid);
  if (!*alive) co_return;
  // The stores still hold the deleted profile's records. Until they are reloaded or adopted, the
  // flag stops saves from writing them again.
  if (loadedUid_ == uid) storesWiped_ = true;
}

QCoro::Task<> PersistenceCoordinator::clearLocalCache() {
  if (!db_) co_return;
  const auto alive = alive_;
  const ChainTurn turn(chainTail_);
  co_await waitFor(turn);
  if (!*alive) co_return;
  co_await db_->clearLocalCache();
  if (!*alive) co_return;
  // The copy in memory has to follow the file, since getSetting() answers from it and would go on
  // returning deleted values.
  if (settings_) {
    // As in the file: the install's configuration stays.
    QHash<QString, QString> kept;
    for (const char* key : settings::kConfigurationKeys) {
      const auto it = settings_->constFind(QString::fromLatin1(key));
      if (it != settings_->cend()) kept.insert(it.key(), it.value());
    }
    settings_ = std::move(kept);
  }
  // Nothing unread is left to protect, and no profile's rows are loaded.
  skippedRecords_.clear();
  skippedUsers_.clear();
  recordsUnread_ = false;
  usersUnread_ = false;
  // With no loaded profile canRewrite() is false, so a full save falls back to writing changes
  // until stores are loaded or adopted.
  loadedUid_.reset();
  storesWiped_ = false;
}

// ---- settings ----

QCoro::Task<std::optional<QString>> PersistenceCoordinator::getSetting(const QString& keyArgument) {
  if (!db_) co_return std::nullopt;
  // Once load() has read the settings, a key missing from the copy is absent, and the database is
  // not asked.
  if (settings_) {
    const auto it = settings_->constFind(keyArgument);
    co_return it == settings_->constEnd() ? std::nullopt : std::optional(*it);
  }
  // The reference may dangle once the coroutine suspends; the branch above does not suspend and
  // can use it as it is.
  const QString key = keyArgument;
  co_return co_await db_->getMeta(key);
}

QCoro::Task<> PersistenceCoordinator::setSetting(const QString& keyArgument,
                                                 const QString& valueArgument) {
  if (!db_) co_return;
  const QString key = keyArgument;
  const QString value = valueArgument;
  if (!settings_) {
    co_await db_->setMeta(key, value);
    co_return;
  }
  // Read back at once; a failed write puts back what was there.
  const std::optional<QString> previous =
      settings_->contains(key) ? std::optional(settings_->value(key)) : std::nullopt;
  settings_->insert(key, value);
  const auto alive = alive_;
  try {
    co_await db_->setMeta(key, value);
  } catch (...) {
    // Undone only if the value is still the one written here. If "2" fails after another call has
    // set "3", the "3" stays.
    if (*alive && settings_ && settings_->value(key) == value) {
      if (previous) {
        settings_->insert(key, *previous);
      } else {
        settings_->remove(key);
      }
    }
    throw;
  }
}

QCoro::Task<> PersistenceCoordinator::removeSettingsWithPrefixes(const QStringList& prefixesArgument) {
  if (!db_) co_return;
  const QStringList prefixes = prefixesArgument;
  if (settings_) {
    for (auto it = settings_->begin(); it != settings_->end();) {
      const QString& key = it.key();
      const bool matches =
          std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return key.startsWith(p); });
      // erase() returns the following entry, so the loop must not advance again after a match.
      it = matches ? settings_->erase(it) : std::next(it);
    }
  }
  co_await db_->deleteMetaWithPrefixes(prefixes);
}

QCoro::Task<QString> PersistenceCoordinator::getDeviceId() {
  if (!db_) co_return QStringLiteral("unknown");
  const auto alive = alive_;
  // One at a time: a second first call must find the id the first stored.
  const ChainTurn turn(deviceIdTail_);
  co_await waitFor(turn);
  if (!*alive) co_return QStringLiteral("unknown");
  const std::optional<QString> stored = co_await getSetting(settings::kDeviceId.name());
  if (stored) co_return *stored;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The id is returned even if the coordinator has gone; it is just not stored.
  if (!*alive) co_return id;
  co_await setSetting(settings::kDeviceId.name(), id);
  co_return id;
}

QCoro::Task<bool> PersistenceCoordinator::readFlag(const FlagSetting& flag) {
  // An absent setting reaches read() as nullopt, so the flag itself decides what a missing value
  // means.
  co_return flag.read(co_await getSetting(flag.name()));
}

QCoro::Task<> PersistenceCoordinator::writeFlag(const FlagSetting& flag, bool on) {
  co_await setSetting(flag.name(), FlagSetting::text(on));
}

QCoro::Task<bool> PersistenceCoordinator::getTapOpensMap() {
  co_return co_await readFlag(settings::kTapOpensMap);
}
QCoro::Task<> PersistenceCoordinator::setTapOpensMap(bool on) {
  co_await writeFlag(settings::kTapOpensMap, on);
}
QCoro::Task<bool> PersistenceCoordinator::getPersistentEnabled() {
  co_return co_await readFlag(settings::kPersistent);
}
QCoro::Task<bool> PersistenceCoordinator::getReminderEnabled() {
  co_return co_await readFlag(settings::kReminders);
}
QCoro::Task<> PersistenceCoordinator::setReminderEnabled(bool on) {
  co_await writeFlag(settings::kReminders, on);
}
QCoro::Task<bool> PersistenceCoordinator::getTaskRemindersEnabled() {
  co_return co_await readFlag(settings::kTaskDue);
}
QCoro::Task<> PersistenceCoordinator::setTaskRemindersEnabled(bool on) {
  co_await writeFlag(settings::kTaskDue, on);
}

QCoro::Task<int> PersistenceCoordinator::getTaskReminderMinutes() {
  // As with the flags, the setting interprets both the stored text and its absence.
  co_return settings::kTaskDueTime.read(co_await getSetting(settings::kTaskDueTime.name()));
}

QCoro::Task<> PersistenceCoordinator::setTaskReminderMinutes(int minutes) {
  co_await setSetting(settings::kTaskDueTime.name(), QString::number(minutes));
}

QCoro::Task<bool> PersistenceCoordinator::getAccountabilityEnabled() {
  co_return co_await readFlag(settings::kAccountability);
}
QCoro::Task<> PersistenceCoordinator::setAccountabilityEnabled(bool on) {
  co_await writeFlag(settings::kAccountability, on);
}

QCoro::Task<std::optional<DateTime>> PersistenceCoordinator::getAccountabilityEnabledAt() {
  const std::optional<QString> v = co_await getSetting(settings::kAccountabilityAt.name());
  // No stored time is a normal answer and stays apart from a stored one, which goes to the ISO
  // 8601 parser.
  if (!v) co_return std::nullopt;
  co_return DateTime::parseIso8601(*v);
}

QCoro::Task<> PersistenceCoordinator::setAccountabilityEnabledAt(DateTime at) {
  co_await setSetting(settings::kAccountabilityAt.name(), at.toIso8601());
}

QCoro::Task<bool> PersistenceCoordinator::getMergeDurationOnDrop() {
  co_return co_await readFlag(settings::kMergeDurationOnDrop);
}
QCoro::Task<> PersistenceCoordinator::setMergeDurationOnDrop(bool on) {
  co_await writeFlag(settings::kMergeDurationOnDrop, on);
}

}  // namespace lumenfold
