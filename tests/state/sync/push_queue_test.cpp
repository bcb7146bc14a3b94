/*
 * Follows reminders from the planner's events and tasks to the push queue in the cloud. The first
 * tests cover the pure steps: building a sorted, capped queue and comparing it with a mirror of
 * what was written before. One test then checks how the gateway splits writes into batches, and
 * the last group runs the whole push service on a signed-in device. There the service adopts the
 * uid, looks for registered devices and, after a wait, writes only the differences.
 */
#include "state/push/push_queue.h"

#include <gtest/gtest.h>

#include "models/event.h"
#include "models/task.h"
#include "state/base/setting_keys.h"
#include "state/notifications/reminder_rules.h"
#include "state/push/push_service.h"
#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

const DateTime kNow = DateTime::utc(2026, 3, 10, 12);

// Leads are minutes before the start and are passed on as given, repeats included, so that
// dropping duplicates is left to the queue.
std::shared_ptr<Event> eventAt(const QString& id, DateTime start, QList<int> leads,
                               const QString& name = QStringLiteral("Standup")) {
  Event::Args args;
  args.id = id;
  args.name = name;
  args.start = start;
  args.durationMinutes = 30;
  QList<Reminder> reminders;
  for (int lead : leads) reminders.append(Reminder{lead});
  args.reminders = reminders;
  return std::make_shared<Event>(std::move(args));
}

std::shared_ptr<Task> dueTask(const QString& id, std::optional<DateTime> due, const QString& name,
                              bool completed = false, bool archived = false) {
  Task::Args args;
  args.id = id;
  args.name = name;
  args.dueDate = due;
  args.isCompleted = completed;
  args.archived = archived;
  return std::make_shared<Task>(std::move(args));
}

QStringList idsOf(const std::vector<PushEntry>& entries) {
  QStringList ids;
  for (const PushEntry& e : entries) ids << e.id;
  return ids;
}

TEST(PushQueue, EventRemindersCountOncePerLeadAndOnlyWhileAhead) {
  // Starts in 20 minutes: the 10-minute lead is ahead (twice, kept once),
  // the 30-minute one has passed.
  const auto standup = eventAt(QStringLiteral("ev1"), kNow + std::chrono::minutes(20), {10, 30, 10});
  // Past the 14 days.
  const auto later = eventAt(QStringLiteral("ev2"), kNow.addDays(15), {0});
  const auto unnamed = eventAt(QStringLiteral("ev3"), kNow.addDays(1), {0}, QString());
  // Handed over out of order: the result must follow the time of each reminder, with 12:10 today
  // ahead of noon tomorrow. An id joins the event's id and the lead, as in e:ev1#10.
  const auto queue = buildPushQueue({later, unnamed, standup}, kNow, 540, {});
  ASSERT_EQ(idsOf(queue), (QStringList{"e:ev1#10", "e:ev3#0"}));
  EXPECT_EQ(queue[0].at, kNow + std::chrono::minutes(10));
  EXPECT_EQ(queue[0].title, "Standup");
  EXPECT_EQ(queue[0].tag, "ev1");
  EXPECT_EQ(queue[0].kind, "event");
  EXPECT_EQ(queue[0].body, eventReminderBody(standup->start, 10));
  EXPECT_EQ(queue[1].title, "Event");
}

TEST(PushQueue, TasksGiveTheirDueMomentsWithTitlesCutAndFallbacks) {
  // Three days ahead, so that the day before, the day itself and the due moment are all still to
  // come.
  const DateTime dueIn3Days = DateTime::local(2026, 3, 13);
  // One character over the limit, so the title must come out cut to 120.
  const auto named = dueTask(QStringLiteral("t1"), dueIn3Days, QString(121, QLatin1Char('x')));
  const auto unnamed = dueTask(QStringLiteral("t2"), dueIn3Days, QString());
  const std::vector<std::shared_ptr<Task>> skipped = {
      dueTask(QStringLiteral("s1"), std::nullopt, QStringLiteral("No due")),
      dueTask(QStringLiteral("s2"), dueIn3Days, QStringLiteral("Done"), true),
      dueTask(QStringLiteral("s3"), dueIn3Days, QStringLiteral("Archived"), false, true)};
  std::vector<std::shared_ptr<Task>> tasks = skipped;
  tasks.push_back(named);
  tasks.push_back(unnamed);
  const auto queue = buildPushQueue({}, kNow, 540, tasks);
  // Two open tasks with three moments each; the undated, completed and archived ones add nothing.
  ASSERT_EQ(queue.size(), 6u);
  QStringList named1;
  for (const PushEntry& e : queue) {
    EXPECT_EQ(e.kind, "task");
    if (e.tag == "due:t1") {
      named1 << e.id;
      EXPECT_EQ(e.title, QString(120, QLatin1Char('x')));
    } else {
      EXPECT_EQ(e.tag, "due:t2");
      EXPECT_EQ(e.title, "Task");
    }
  }
  named1.sort();
  EXPECT_EQ(named1, (QStringList{"due:t1:before", "due:t1:day", "due:t1:due"}));
  for (const PushEntry& e : queue) {
    if (e.id.endsWith(":before")) {
      EXPECT_EQ(e.body, "Due tomorrow");
    }
    if (e.id.endsWith(":day")) {
      EXPECT_EQ(e.body, "Due today");
    }
    if (e.id.endsWith(":due")) {
      EXPECT_EQ(e.body, "Due now");
    }
  }
}

TEST(PushQueue, SixtyOneEntriesKeepTheSixtyEarliestInOrder) {
  QList<std::shared_ptr<Event>> events;
  // Given latest first, so that only the sort puts them in order.
  for (int i = 61; i >= 1; --i) {
    events.append(eventAt(QStringLiteral("ev%1").arg(i), kNow + std::chrono::hours(i), {0}));
  }
  const auto queue = buildPushQueue(events, kNow, 540, {});
  // ev61 is the one left out. Cutting before sorting would instead lose ev1, the earliest, because
  // it is given last.
  ASSERT_EQ(queue.size(), 60u);
  EXPECT_EQ(queue.front().id, "e:ev1#0");
  EXPECT_EQ(queue.back().id, "e:ev60#0");
}

TEST(PushQueue, TheDiffWritesChangesAndKeepsJustFiredRowsForTenMinutes) {
  const auto queue =
      buildPushQueue({eventAt(QStringLiteral("a"), kNow + std::chrono::hours(1), {0, 5})}, kNow, 540, {});
  ASSERT_EQ(queue.size(), 2u);
  PushMirror mirror;
  // The mirror maps each entry's id to the signature last written, so the diff needs no read of
  // the cloud.
  for (const PushEntry& e : queue) mirror.insert(e.id, e.signature());
  EXPECT_TRUE(diffPushQueue(queue, mirror, kNow).upserts.empty()) << "nothing changed";

  // Renamed: both leads are written again.
  std::vector<PushEntry> renamed = queue;
  for (PushEntry& e : renamed) e.title = QStringLiteral("Renamed");
  // The title is part of the signature, so a rename alone is enough to mark both rows for writing.
  EXPECT_EQ(diffPushQueue(renamed, mirror, kNow).upserts.size(), 2u);

  struct Case {
    int firedMinutesAgo;
    bool kept;
  };
  // These rows are no longer in the queue. One that fired 0 or 5 minutes ago is kept, and one from
  // 11 minutes ago is deleted. Minus 3 means three minutes ahead: the reminder was withdrawn
  // before it fired, so it goes at once.
  for (const Case c : {Case{5, true}, Case{0, true}, Case{11, false}, Case{-3, false}}) {
    PushEntry gone = queue.front();
    gone.id = QStringLiteral("e:gone#0");
    gone.at = kNow - std::chrono::minutes(c.firedMinutesAgo);
    PushMirror withGone = mirror;
    withGone.insert(gone.id, gone.signature());
    const PushQueueDiff diff = diffPushQueue(queue, withGone, kNow);
    EXPECT_EQ(diff.keep.contains(gone.id), c.kept) << c.firedMinutesAgo;
    EXPECT_EQ(diff.deletes.contains(gone.id), !c.kept) << c.firedMinutesAgo;
  }
  PushMirror unreadable = mirror;
  // The time is read back from the signature. When it cannot be parsed, the row is deleted, as
  // nothing shows that it has just fired.
  unreadable.insert(QStringLiteral("e:odd#0"), QStringLiteral("not a time|event"));
  EXPECT_EQ(diffPushQueue(queue, unreadable, kNow).deletes, QStringList{"e:odd#0"});
}

TEST(PushGateway, WritesInBatchesOf400CountedAfterEachCommit) {
  InProcessCloud cloud;
  InProcessDocumentStore documents(cloud, nullptr);
  ScriptedStore store(documents);
  CostMeter meter;
  CloudPushGateway gateway(meter, store);
  std::vector<qint64> writesAtCommit;
  // Notes the meter just before each commit. Counting ahead of the commit would show 400 and 450
  // here instead of 0 and 400.
  store.beforeCommit = [&](const std::vector<DocumentWrite>&) { writesAtCommit.push_back(meter.runWrites()); };
  std::vector<PushEntry> upserts;
  for (int i = 0; i < 440; ++i) {
    upserts.push_back({QStringLiteral("e:%1#0").arg(i), kNow, QStringLiteral("T"),
                       QStringLiteral("B"), QString::number(i), QStringLiteral("event")});
  }
  QStringList deletes;
  for (int i = 0; i < 10; ++i) deletes << QStringLiteral("old%1").arg(i);
  complete(gateway.writeQueue(QStringLiteral("u1"), deletes, upserts));
  // Deletes and upserts share the batches: 10 + 440 = 450 operations, split into 400 and 50.
  EXPECT_EQ(store.batches, (std::vector<int>{400, 50}));
  EXPECT_EQ(writesAtCommit, (std::vector<qint64>{0, 400}));
  EXPECT_EQ(meter.runWrites(), 450);
}

// A signed-in account whose device list another client filled.
struct PushServiceTest : SignedInDeviceTest {
  CostMeter pushMeter;
  // The push service's own traffic, apart from the sync engine's.
  std::unique_ptr<ScriptedStore> pushStore;
  std::unique_ptr<CloudPushGateway> gateway;
  std::unique_ptr<PushService> push;
  int deviceReads = 0;

  void SetUp() override {
    SignedInDeviceTest::SetUp();
    pushStore = std::make_unique<ScriptedStore>(device->scripted);
    gateway = std::make_unique<CloudPushGateway>(pushMeter, *pushStore);
    AuthService* auth = &device->auth;
    push = std::make_unique<PushService>(
        device->app, [auth]() -> std::optional<QString> { return auth->accountReady() ? auth->uid() : std::nullopt; },
        *gateway, timers.factory());
  }
  // The service holds references to the app, the gateway and the timers, so it goes while they
  // still exist.
  void TearDown() override { push.reset(); }

  void addDeviceFromElsewhere() {
    cloud->commit({DocumentWrite{QStringLiteral("users/%1/devices").arg(uid), QStringLiteral("phone"),
                                 Json{{"token", "t"}, {"platform", "web"}}}});
  }
  // Reads through the device's store and not through pushStore, so looking at the queue does not
  // disturb the query and commit counts under test.
  std::vector<DocumentSnapshot> queueDocs() {
    DocumentQuery q;
    q.collection = QStringLiteral("users/%1/push_queue").arg(uid);
    return complete(device->scripted.query(q));
  }
  void addEvent(const QString& id, const QString& name) {
    // Two hours ahead, so the reminder is still to come and lies within the queue's 14 days.
    const auto e = device->make.event(id, Clock::now() + std::chrono::hours(2));
    e->name = name;
    device->app.touch({e});
    // The model tells its listeners a turn later.
    drain();
  }
  int commits() const { return int(pushStore->batches.size()); }
};

TEST_F(PushServiceTest, WritesTheQueueOnceADeviceExistsAndOnlyItsChangesLater) {
  addDeviceFromElsewhere();
  addEvent(QStringLiteral("ev1"), QStringLiteral("Dentist"));
  // Adopts the uid, finds the device and writes the first queue before it returns.
  complete(push->init());
  EXPECT_EQ(push->adoptedUid(), uid);
  EXPECT_TRUE(push->hasDevice());
  auto docs = queueDocs();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].id, "e:ev1#0");
  EXPECT_EQ(docs[0].data["title"], "Dentist");
  EXPECT_TRUE(cloud_value::timestampOf(docs[0].data["at"]));

  // Unchanged: a sync writes nothing.
  const int before = commits();
  complete(push->syncQueue());
  EXPECT_EQ(commits(), before);

  // An edit is written 15 s after the last change of a burst.
  addEvent(QStringLiteral("ev2"), QStringLiteral("Gym"));
  timers.advance(std::chrono::seconds(10));
  addEvent(QStringLiteral("ev3"), QStringLiteral("Call"));
  // That makes 24 s since ev2 but only 14 s since ev3, so nothing may have been written yet.
  timers.advance(std::chrono::seconds(14));
  EXPECT_EQ(commits(), before) << "the burst restarted the wait";
  // The sync engine's own writes to the settings count as changes too.
  timers.advance(std::chrono::seconds(31));
  ASSERT_TRUE(spinUntil([&] { return !push->syncing() && queueDocs().size() == 3u; }));
  // Both edits go out in a single commit, since the second change restarted the wait of the first.
  EXPECT_EQ(commits(), before + 1);
  // The mirror survives in the settings table.
  EXPECT_TRUE(complete(device->app.getSetting(QStringLiteral("push_queue_mirror:") + uid)));
}

TEST_F(PushServiceTest, AnAccountWithoutDevicesIsAskedAtEachAdoptionAndNothingIsWritten) {
  complete(push->init());
  complete(device->app.setSetting(settings::kPushEnabled.name(), QStringLiteral("1")));
  EXPECT_FALSE(push->hasDevice());
  // The single query so far is the search for devices made by init(); switching push on has not
  // caused another.
  const std::size_t reads = pushStore->queries.size();
  EXPECT_EQ(reads, 1u);
  // Forgets the adopted uid, so the next change has to adopt it afresh and look for devices again.
  push->resetLocal();
  // The next change adopts the uid again 2 s later and asks once more.
  addEvent(QStringLiteral("ev1"), QStringLiteral("Dentist"));
  timers.advance(PushService::kAdoptDelay);
  ASSERT_TRUE(spinUntil([&] { return pushStore->queries.size() == reads + 1; }));
  EXPECT_EQ(push->adoptedUid(), uid);
  EXPECT_TRUE(queueDocs().empty());
  EXPECT_TRUE(complete(device->scripted.query(DocumentQuery{QStringLiteral("users/%1/devices").arg(uid)})).empty())
      << "no token on this build, so no registration";
}

TEST_F(PushServiceTest, AnotherLocalProfilesRecordsNeverReachTheAccountsQueue) {
  addDeviceFromElsewhere();
  complete(push->init());
  ASSERT_TRUE(push->hasDevice());
  // Still signed in and verified, but the planner now shows another profile.
  const auto other = device->app.createUser(QStringLiteral("Other"));
  // Only the local profile changes. The account stays signed in, so the service must itself notice
  // that the planner's records are no longer the account's.
  complete(device->app.switchUser(other->id));
  addEvent(QStringLiteral("ev1"), QStringLiteral("Private"));
  complete(push->syncQueue());
  EXPECT_TRUE(queueDocs().empty());
}

TEST_F(PushServiceTest, ASyncAskedForWhileOneRunsFollowsIt) {
  addDeviceFromElsewhere();
  complete(push->init());
  bool first = true;
  addEvent(QStringLiteral("ev1"), QStringLiteral("First"));
  pushStore->beforeCommit = [&](const std::vector<DocumentWrite>&) {
    // While the first write is out, another change comes in.
    if (!std::exchange(first, false)) return;
    addEvent(QStringLiteral("ev2"), QStringLiteral("During"));
    // The handle may be dropped: a QCoro task has already started at the call and does not need it
    // to carry on.
    [[maybe_unused]] auto again = push->syncQueue();
  };
  complete(push->syncQueue());
  // The follow-up may still be running when the first call returns, so the test waits for the
  // service to go idle before it reads the queue.
  ASSERT_TRUE(spinUntil([&] { return !push->syncing(); }));
  QStringList ids;
  for (const auto& d : queueDocs()) ids << d.id;
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"e:ev1#0", "e:ev2#0"}));
}

}  // namespace
}  // namespace lumenfold::test
