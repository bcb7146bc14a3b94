#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../app_state/app_state_fixture.h"
#include "../database_test_support.h"
#include "platform/cloud/in_process_cloud.h"
#include "state/persistence_coordinator.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/sync_completion.h"
#include "util/date_time.h"

namespace lumenfold::test {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds (or five seconds pass: a hang
// fails the test rather than blocking it).
inline bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Database calls of the models opened through `countedOpener` that have not
// answered yet.
inline int& databaseCallsInFlight() {
  static int calls = 0;
  return calls;
}

// Counts a database call from its start until it answers or is dropped.
template <typename T>
QCoro::Task<T> counted(QCoro::Task<T>&& callArgument) {
  QCoro::Task<T> call = std::move(callArgument);
  struct InFlight {
    InFlight() { ++databaseCallsInFlight(); }
    ~InFlight() { --databaseCallsInFlight(); }
  } inFlight;
  co_return co_await call;
}

// A database file whose calls are counted while they run on its worker.
class CountedDatabase : public ForwardingDatabase {
 public:
  using ForwardingDatabase::ForwardingDatabase;

  QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) override {
    return counted(ForwardingDatabase::loadAll(ownerId));
  }
  QCoro::Task<LoadedUsers> loadUsers() override { return counted(ForwardingDatabase::loadUsers()); }
  QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                            const RemovedIds& removed) override {
    return counted(ForwardingDatabase::saveChanges(ownerId, records, removed));
  }
  QCoro::Task<> saveAll(const QString& ownerId, const RecordLists& records,
                        const std::vector<SkippedRow>& keep) override {
    return counted(ForwardingDatabase::saveAll(ownerId, records, keep));
  }
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                          const std::vector<SkippedRow>& keep) override {
    return counted(ForwardingDatabase::saveUsers(users, keep));
  }
  QCoro::Task<> deleteOwnRows(const QString& ownerId) override {
    return counted(ForwardingDatabase::deleteOwnRows(ownerId));
  }
  QCoro::Task<> clearLocalCache() override { return counted(ForwardingDatabase::clearLocalCache()); }
  QCoro::Task<> setMeta(const QString& key, const QString& value) override {
    return counted(ForwardingDatabase::setMeta(key, value));
  }
  QCoro::Task<std::optional<QString>> getMeta(const QString& key) override {
    return counted(ForwardingDatabase::getMeta(key));
  }
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixes) override {
    return counted(ForwardingDatabase::deleteMetaWithPrefixes(prefixes));
  }
  QCoro::Task<std::optional<QHash<QString, QString>>> getAllMeta() override {
    return counted(real().getAllMeta());
  }
};

// Opens the file at `path` as a CountedDatabase.
inline PersistenceCoordinator::Opener countedOpener(const QString& path) {
  return [path]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
    QCoro::Task<std::unique_ptr<AppDatabase>> opening = counted(AppDatabase::openFile(path));
    std::unique_ptr<AppDatabase> real = co_await opening;
    co_return std::make_unique<CountedDatabase>(std::move(real));
  };
}

// Counts the events this thread's event loop delivers while it lives.
class EventTally : public QObject {
 public:
  EventTally() { QCoreApplication::instance()->installEventFilter(this); }
  int events = 0;

 protected:
  bool eventFilter(QObject*, QEvent*) override {
    ++events;
    return false;
  }
};

// Runs the event loop until nothing is left to run: two passes in a row
// deliver no event while no counted database call and nothing `busy` names
// is under way. Work held until the test lets it go does not count. Rest
// that never comes fails the test.
inline void drain(const std::function<bool()>& busy = {}) {
  EventTally tally;
  QElapsedTimer waited;
  waited.start();
  for (int quiet = 0; quiet < 2;) {
    if (waited.elapsed() > 10'000) {
      ADD_FAILURE() << "the event loop never came to rest; database calls unanswered: "
                    << databaseCallsInFlight();
      return;
    }
    const int before = tally.events;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const bool idle = tally.events == before && databaseCallsInFlight() == 0 && !(busy && busy());
    quiet = idle ? quiet + 1 : 0;
  }
}

// Sync timers on a hand-stepped clock that also moves the fake "now".
class ManualTimers {
 public:
  explicit ManualTimers(FakeClock& clock) : clock_(clock), start_(clock.now()) {}

  SyncTimerFactory factory() {
    return [this](bool periodic, std::function<void()> onFire) -> std::unique_ptr<SyncTimer> {
      return std::make_unique<Timer>(*this, periodic, std::move(onFire));
    };
  }

  // Moves time on, firing each timer that runs out on the way in order;
  // after each, `settle` lets the work it started finish.
  void advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds target = now_ + by;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : timers_) {
        if (t->active && t->due <= target && (!next || t->due < next->due)) next = t;
      }
      if (!next) break;
      setNow(next->due);
      if (next->periodic) {
        next->due += next->interval;
      } else {
        next->active = false;
      }
      // The callback may end the timer's owner, and the timer with it.
      const std::function<void()> fire = next->onFire;
      fire();
      if (settle) settle();
    }
    setNow(target);
  }

  std::chrono::milliseconds now() const { return now_; }
  // Intervals of the running one-shot timers of exactly this length.
  bool hasOneShot(std::chrono::milliseconds interval) const {
    for (const Timer* t : timers_) {
      if (t->active && !t->periodic && t->interval == interval) return true;
    }
    return false;
  }
  bool hasOneShot() const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [](const Timer* t) { return t->active && !t->periodic; });
  }
  // How many times a one-shot timer was started with exactly this length.
  int oneShotStarts(std::chrono::milliseconds interval) const {
    return int(std::count(oneShotsStarted_.begin(), oneShotsStarted_.end(), interval));
  }

  std::function<void()> settle;

 private:
  struct Timer : SyncTimer {
    Timer(ManualTimers& owner, bool periodic, std::function<void()> onFire)
        : owner(owner), periodic(periodic), onFire(std::move(onFire)) {
      owner.timers_.push_back(this);
    }
    ~Timer() override { std::erase(owner.timers_, this); }
    void start(std::chrono::milliseconds ms) override {
      interval = ms;
      due = owner.now_ + ms;
      active = true;
      if (!periodic) owner.oneShotsStarted_.push_back(ms);
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    ManualTimers& owner;
    bool periodic;
    std::function<void()> onFire;
    std::chrono::milliseconds interval{0};
    std::chrono::milliseconds due{0};
    bool active = false;
  };

  void setNow(std::chrono::milliseconds at) {
    now_ = at;
    clock_.set(start_ + std::chrono::duration_cast<Duration>(at));
  }

  FakeClock& clock_;
  DateTime start_;
  std::chrono::milliseconds now_{0};
  std::vector<Timer*> timers_;
  std::vector<std::chrono::milliseconds> oneShotsStarted_;
};

// A document store in front of another that a test can fail, hold and
// watch: batch sizes, queries, and snapshots it hands to listeners itself.
class ScriptedStore : public DocumentStore {
 public:
  explicit ScriptedStore(DocumentStore& inner) : inner_(inner) {}

  QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery& queryArgument) override {
    const DocumentQuery q = queryArgument;
    queries.push_back(q);
    if (failQueries) throw CloudError(*failQueries);
    if (holdQueries) co_await waitFor(holdQueries);
    co_return co_await inner_.query(q);
  }
  QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString& collection,
                                                           const QString& id) override {
    return inner_.getDocument(collection, id);
  }
  QCoro::Task<> commit(const std::vector<DocumentWrite>& writesArgument) override {
    const std::vector<DocumentWrite> writes = writesArgument;
    batches.push_back(int(writes.size()));
    if (beforeCommit) beforeCommit(writes);
    if (failCommitNumber && int(batches.size()) == *failCommitNumber)
      throw CloudError(QStringLiteral("unavailable"));
    if (failCommits) throw CloudError(*failCommits);
    co_await inner_.commit(writes);
  }
  std::unique_ptr<ListenerRegistration> listen(const DocumentQuery& query,
                                               SnapshotHandler onSnapshot,
                                               ErrorHandler onError) override {
    handlers.push_back({query, onSnapshot, onError});
    return inner_.listen(query, std::move(onSnapshot), std::move(onError));
  }

  struct Handlers {
    DocumentQuery query;
    SnapshotHandler onSnapshot;
    ErrorHandler onError;
  };

  std::optional<QString> failQueries;
  std::optional<QString> failCommits;
  std::optional<int> failCommitNumber;
  std::shared_ptr<SyncCompletion> holdQueries;
  std::function<void(const std::vector<DocumentWrite>&)> beforeCommit;
  std::vector<int> batches;
  std::vector<DocumentQuery> queries;
  std::vector<Handlers> handlers;

 private:
  DocumentStore& inner_;
};

// One application model with its own database file and its own cloud
// clients, signed in to an account of a shared in-process cloud.
class SyncDevice {
 public:
  SyncDevice(const std::shared_ptr<InProcessCloud>& cloud, ManualTimers& timers)
      : SyncDevice(CloudClients::inProcess(cloud), timers) {}
  SyncDevice(CloudClients clients, ManualTimers& timers)
      : clients_(std::move(clients)),
        scripted(*clients_.documents),
        auth(*clients_.auth),
        gateway(meter, scripted),
        timers_(timers) {
    const QString path = dir_.filePath(QStringLiteral("planner.db"));
    app.persistence().setOpener(countedOpener(path));
    complete(app.load());
  }
  ~SyncDevice() {
    if (sync) sync->dispose();
    complete(app.flush());
  }

  // Signs in (making the account when it is new), follows the verification
  // link, and makes the account the current local profile; the engine
  // comes after, so it starts on that profile.
  QString signIn(InProcessCloud& cloud, const QString& email, bool live = false) {
    return signIn(email, [&cloud](const QString& uid) { cloud.confirmEmail(uid); }, live);
  }
  // `confirm` follows the verification link for the account's uid.
  QString signIn(const QString& email, const std::function<void(const QString&)>& confirm,
                 bool live = false) {
    try {
      complete(auth.signIn(email, QStringLiteral("secret-1")));
    } catch (const CloudError&) {
      complete(auth.signUp(email, QStringLiteral("secret-1"), {}));
    }
    const QString uid = *auth.uid();
    confirm(uid);
    complete(auth.refreshEmailVerified());
    complete(app.adoptFirebaseUser(uid));
    makeEngine(live);
    return uid;
  }

  void makeEngine(bool live = false) {
    AuthService* a = &auth;
    sync = std::make_unique<FirestoreSyncService>(
        firestoreCollectionsFor(app),
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; },
        gateway, meter, app, live, timers_.factory());
  }

  void syncNow() { complete(sync->syncNow()); }

  std::shared_ptr<Task> task(const QString& id) const { return app.taskStore().anyById(id); }

 private:
  QTemporaryDir dir_;
  CloudClients clients_;

 public:
  AppState app;
  ModelRecords make{app};
  ScriptedStore scripted;
  AuthService auth;
  CostMeter meter;
  CloudFirestoreGateway gateway;
  std::unique_ptr<FirestoreSyncService> sync;

 private:
  ManualTimers& timers_;
};

// Renames a task as a user's edit does, five seconds after the last one:
// the record is stamped.
inline void renameTask(SyncDevice& device, FakeClock& clock, const QString& id,
                       const QString& name) {
  clock.advance(std::chrono::seconds(5));
  const auto task = device.app.taskStore().byId(id);
  task->name = name;
  device.app.touch({task});
}

// The names of the device's live tasks, sorted.
inline QStringList liveTaskNames(SyncDevice& device) {
  QStringList out;
  for (const auto& t : device.app.taskStore().live()) out.append(t->name);
  out.sort();
  return out;
}

// A task document as another device would have written it.
inline Json taskDocument(const QString& id, DateTime updatedAt, const QString& owner,
                         std::optional<QString> shareId = std::nullopt) {
  Task::Args args;
  args.id = id;
  args.name = id;
  args.estimatedMinutes = 30;
  args.sync.ownerId = owner;
  args.sync.updatedAt = updatedAt;
  args.sync.shareId = std::move(shareId);
  Json doc = Task(std::move(args)).toJson();
  doc["serverSeq"] = 1;
  return doc;
}

}  // namespace lumenfold::test

namespace lumenfold::test {

// Lets every cycle the engine has started or queued run to its end.
inline void settle(FirestoreSyncService& sync) {
  for (int round = 0; round < 50; ++round) {
    spinUntil([&] { return !sync.running(); });
    QCoreApplication::processEvents();
    if (!sync.running()) return;
  }
}

// Lets listeners, debounced cycles and list applications of several
// devices run until `done` holds: each round drains while `calling` says a
// call is out, steps the timers 300 ms and settles every engine. When a
// round finds nothing to do and no timer to run out, the next step can
// only come from the server: it waits for that message rather than moving
// the clock on.
inline bool untilAnswered(const std::function<bool()>& done, const std::function<bool()>& calling,
                          ManualTimers& timers, const std::vector<FirestoreSyncService*>& engines) {
  using namespace std::chrono_literals;
  for (int round = 0; round < 200; ++round) {
    if (done()) return true;
    EventTally tally;
    drain(calling);
    timers.advance(300ms);
    for (FirestoreSyncService* engine : engines) settle(*engine);
    if (done()) return true;
    if (tally.events == 0 && !timers.hasOneShot()) {
      EventTally message;
      if (!spinUntil([&] { return message.events > 0; })) return false;
    }
  }
  return done();
}

// The same for people who each hold a `network` cloud and a `device`
// with its engine.
template <class Person>
bool untilAnswered(const std::function<bool()>& done, const std::vector<Person*>& people,
                   ManualTimers& timers) {
  std::vector<FirestoreSyncService*> engines;
  for (Person* p : people) engines.push_back(p->device->sync.get());
  return untilAnswered(
      done,
      [&people] {
        return std::any_of(people.begin(), people.end(),
                           [](Person* p) { return p->network->callsInFlight() > 0; });
      },
      timers, engines);
}

// Counts cycle starts: each cycle sets the status to syncing as it starts
// (and nothing else notifies while a cycle runs, with the clocks agreeing).
struct CycleCounter {
  explicit CycleCounter(FirestoreSyncService& sync, std::function<void()> atStart = {}) {
    QObject::connect(&sync, &FirestoreSyncService::changed, &guard, [this, &sync, atStart] {
      if (sync.status() != FirestoreSyncStatus::Syncing || !sync.running()) return;
      ++cycles;
      if (atStart) atStart();
    });
  }
  int cycles = 0;
  QObject guard;
};

// One device signed in to an account of a cloud whose server clock is the
// fake "now"; its timers let each cycle they start run to its end.
struct SignedInDeviceTest : ::testing::Test {
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>();
  std::unique_ptr<SyncDevice> device;
  QString uid;

  void SetUp() override {
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    device = std::make_unique<SyncDevice>(cloud, timers);
    uid = device->signIn(*cloud, QStringLiteral("ada@example.com"));
    timers.settle = [this] { settle(*device->sync); };
  }
  FirestoreSyncService& sync() { return *device->sync; }
};

}  // namespace lumenfold::test
