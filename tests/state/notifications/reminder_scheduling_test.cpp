/*
 * Runs the notification service on a loaded model with a client that records each request, and
 * checks which reminders are pending and what they carry. A test makes its records, then calls
 * init, which reads the settings and runs the first scheduling pass. Later model changes start a
 * debounce timer, which the tests cut short, while changed settings lead to a pass directly. Time
 * comes from a fake clock that starts at 08:00 on 10 March 2026. The last tests overlap passes by
 * holding the client back, and feed responses into the service.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/notifications/notification_client.h"
#include "state/base/undo_service.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_test_model.h"
#include "state/notifications/reminder_rules.h"
#include "util/map_links.h"

namespace lumenfold::test {
namespace {

using std::chrono::minutes;

// Records every request. Held, it keeps the next request waiting until
// `release`, as a slow desktop service would keep a pass waiting.
class RecordingClient : public InProcessNotificationClient {
 public:
  // Without single shot, the zero interval set by `release` would make the timer fire again on
  // every turn of the event loop.
  RecordingClient() { releaser.setSingleShot(true); }

  QCoro::Task<std::optional<QString>> schedule(ScheduledNotification notification) override {
    if (held) {
      // The timer has to run before it is awaited, because QCoro does not suspend on an inactive
      // timer. The hour only has to outlast the test.
      releaser.start(std::chrono::hours(1));
      co_await releaser;
    }
    // Recorded after the wait, so a request still held back is not in the list yet.
    requests.append(notification);
    auto scheduling = InProcessNotificationClient::schedule(std::move(notification));
    co_return co_await scheduling;
  }

  void release() {
    // Cleared before the timer fires, so that the requests following the waiting one go straight
    // through.
    held = false;
    releaser.start(0);
  }

  // The request last made for `id`.
  std::optional<ScheduledNotification> request(int id) const {
    // Searched from the newest end, because each pass may ask again for the same id with another
    // time or text.
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
      if (it->id == id) return *it;
    return std::nullopt;
  }

  // Grows over all passes and is not emptied when a reminder is cancelled. What still stands is
  // told by `pending`, not by this list.
  QList<ScheduledNotification> requests;
  bool held = false;
  QTimer releaser;
};

QList<Reminder> leads(std::initializer_list<int> minutesBefore) {
  QList<Reminder> out;
  for (int m : minutesBefore) out.append(Reminder{m});
  return out;
}

// Takes its list by value and sorts that copy, so that comparisons do not hang on the order in
// which the client lists its ids.
QList<int> sorted(QList<int> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class ReminderSchedulingTest : public ::testing::Test, public ReminderTestModel {
 protected:
  // Only loads the model. Each test calls init itself, once the records for the first pass are in
  // place.
  void SetUp() override { complete(app.load()); }

  // Pending ids of the client, sorted.
  QList<int> pending() const { return sorted(client->pendingIds()); }
  // An event reminder's key is the event's id, a hash sign and the lead in minutes, as in
  // "soft#10". The pending checks hold only while the service builds its keys the same way.
  static int eventId(const char* key) { return idFor(QString::fromLatin1(key)); }

  // Declared before the service, which takes it when built; members are initialized in the order
  // they are declared.
  RecordingClient* client = new RecordingClient;
  NotificationService service{app, client};
};

TEST_F(ReminderSchedulingTest, EventRemindersCarryTheirButtonsTextsAndExpiry) {
  const DateTime nine = DateTime::local(2026, 3, 10, 9);
  // The lead of 10 is given twice but makes one reminder, since both would have the key "soft#10".
  make.event("soft", nine, {.reminders = leads({10, 10, 0})});
  make.event("hard", nine, {.isHard = true, .reminders = leads({5})});
  // The name is cleared after the event is made, to see the title fall back to "Event".
  make.event("unnamed", nine, {.reminders = leads({30})})->name.clear();
  // Moments at or before now are left out, though the event lies ahead.
  make.event("late", DateTime::local(2026, 3, 10, 8, 5), {.reminders = leads({5, 10})});
  // Fifteen days and an hour ahead, so beyond the 14 days that a pass looks forward.
  make.event("far", DateTime::local(2026, 3, 25, 9), {.reminders = leads({0})});
  complete(service.init());

  // Nothing of "late" is listed: its lead of 5 gives 08:00, which is now, and its lead of 10 gives
  // 07:55.
  EXPECT_EQ(pending(), sorted({eventId("soft#10"), eventId("soft#0"), eventId("hard#5"),
                               eventId("unnamed#30")}));
  // The expiry checked below is counted from fireAt, not from the start: 10 minutes of lead and 20
  // after the start make 30, or 1,800,000 ms.
  const ScheduledNotification ten = *client->request(eventId("soft#10"));
  EXPECT_EQ(ten.title, QStringLiteral("soft"));
  EXPECT_EQ(ten.body, QStringLiteral("Starts at 09:00 (in 10 min)"));
  EXPECT_EQ(ten.fireAt, nine.subtract(minutes(10)));
  EXPECT_EQ(ten.payload, QStringLiteral(R"({"id":"soft"})"));
  EXPECT_EQ(ten.channelId, QStringLiteral("reminders"));
  EXPECT_EQ(ten.buttons, (QList<NotificationButton>{
                             {QStringLiteral("ack|soft"), QStringLiteral("Acknowledge")},
                             {QStringLiteral("snooze|soft"), QStringLiteral("Snooze 20m")},
                             {QStringLiteral("cancel|soft"), QStringLiteral("Cancel")}}));
  // Up until 20 minutes after the start.
  EXPECT_EQ(ten.expiresAfterMs, 30 * 60'000);
  EXPECT_EQ(client->request(eventId("soft#0"))->body, QStringLiteral("Starts at 09:00"));
  // A hard event can be neither snoozed nor cancelled from its reminder, so one button is left.
  EXPECT_EQ(client->request(eventId("hard#5"))->buttons,
            (QList<NotificationButton>{{QStringLiteral("ack|hard"), QStringLiteral("Acknowledge")}}));
  EXPECT_EQ(client->request(eventId("unnamed#30"))->title, QStringLiteral("Event"));
}

TEST_F(ReminderSchedulingTest, TheFirstButtonConfirmsOnlyEventsUnderAccountability) {
  make.event("later", DateTime::local(2026, 3, 10, 9), {.reminders = leads({10})});
  make.event("ghost", DateTime::local(2026, 3, 10, 9), {.reminders = leads({10}), .ghosted = true});
  make.event("hard", DateTime::local(2026, 3, 10, 9), {.isHard = true, .reminders = leads({10})});
  complete(service.init());
  // Switched on at 08:00, before the events begin at 09:00, as an event must start later than that
  // to count. The switch also makes a new pass, whose requests carry the new labels.
  complete(service.setAccountabilityEnabled(true));
  // Reads the newest request for the key, so the labels are those made after the switch and not
  // those from init.
  const auto label = [&](const char* key) {
    return client->request(eventId(key))->buttons.first().label;
  };
  EXPECT_EQ(label("later#10"), QStringLiteral("Confirm"));
  EXPECT_EQ(label("ghost#10"), QStringLiteral("Acknowledge"));
  EXPECT_EQ(label("hard#10"), QStringLiteral("Acknowledge"));
}

TEST_F(ReminderSchedulingTest, TaskRemindersWithinTheLookAhead) {
  make.task("untimed", {.dueDate = DateTime::local(2026, 3, 12)});
  // Its due moment falls exactly 14 days from now, and still counts.
  make.task("edge", {.dueDate = DateTime::local(2026, 3, 24), .dueMinutes = 8 * 60});
  // This task, the archived one and the undated one must add nothing to the pending ids below.
  make.task("done", {.dueDate = DateTime::local(2026, 3, 12), .isCompleted = true});
  make.task("archived", {.dueDate = DateTime::local(2026, 3, 12), .archived = true});
  make.task("undated");
  make.task("unnamed", {.dueDate = DateTime::local(2026, 3, 11), .dueMinutes = 600})->name.clear();
  complete(service.init());

  // Task keys name the slot instead of a lead, as in "due:edge:before", so a task has at most one
  // reminder for each slot.
  const auto key = [](const char* task, const char* slot) {
    return idFor(QStringLiteral("due:%1:%2").arg(QLatin1String(task), QLatin1String(slot)));
  };
  // The edge task's day reminder, at 09:00, lies beyond the look-ahead.
  EXPECT_EQ(pending(), sorted({key("untimed", "before"), key("untimed", "day"),
                               key("untimed", "due"), key("edge", "before"), key("edge", "due"),
                               key("unnamed", "before"), key("unnamed", "day"),
                               key("unnamed", "due")}));
  const struct {
    const char* slot;
    DateTime fireAt;
    const char* body;
  } untimed[] = {
      {"before", DateTime::local(2026, 3, 11, 9), "Due tomorrow"},
      {"day", DateTime::local(2026, 3, 12, 9), "Due today"},
      {"due", DateTime::local(2026, 3, 12, 23, 59), "Due now"},
  };
  for (const auto& c : untimed) {
    const ScheduledNotification n = *client->request(key("untimed", c.slot));
    EXPECT_EQ(n.fireAt, c.fireAt) << c.slot;
    EXPECT_EQ(n.body, QString::fromLatin1(c.body)) << c.slot;
    EXPECT_EQ(n.title, QStringLiteral("untimed"));
    EXPECT_EQ(n.payload, QStringLiteral(R"({"task":"untimed"})"));
    // Unlike an event's reminder, a task's has no buttons and no time limit.
    EXPECT_TRUE(n.buttons.isEmpty());
    EXPECT_FALSE(n.expiresAfterMs);
  }
  EXPECT_EQ(client->request(key("unnamed", "due"))->title, QStringLiteral("Task"));
}

TEST_F(ReminderSchedulingTest, KeepsTheSixtyEarliestAndCancelsWhatWentBefore) {
  // Made latest first, so store order is not what decides.
  for (int i = 69; i >= 0; --i)
    make.event(QStringLiteral("e%1").arg(i), DateTime::local(2026, 3, 10, 9).add(minutes(i)),
               {.reminders = leads({0})});
  // Left by an earlier run of the program.
  ScheduledNotification stale{.id = 42, .fireAt = DateTime::local(2026, 3, 11)};
  // The stale reminder has to be pending before init runs, or its absence afterwards would prove
  // nothing.
  ASSERT_FALSE(QCoro::waitFor(client->schedule(stale)));
  complete(service.init());

  QList<int> earliest;
  // These begin from 09:00 to 09:59; e60, at 10:00, is the first one left out. Id 42 is not in the
  // list either, so the pass also cancels what it did not schedule itself.
  for (int i = 0; i < 60; ++i) earliest.append(idFor(QStringLiteral("e%1#0").arg(i)));
  EXPECT_EQ(pending(), sorted(earliest));

  // Switched off, nothing is left.
  complete(service.setRemindersEnabled(false));
  EXPECT_TRUE(client->pendingIds().isEmpty());
}

TEST_F(ReminderSchedulingTest, NothingIsScheduledBeforeTheSettingsAreRead) {
  make.event("e", DateTime::local(2026, 3, 10, 9), {.reminders = leads({10})});
  // Three ways to set off a pass are tried in turn: asking for one, changing a setting and
  // announcing a model change. Before init none of them may reach the client or start the timer,
  // as the pass would go by settings that have not been read.
  complete(service.reschedule());
  complete(service.setTaskRemindersEnabled(true));
  app.notifyAll();
  EXPECT_FALSE(service.refreshDebounce().isActive());
  EXPECT_TRUE(client->requests.isEmpty());
  complete(service.init());
  // Init makes up for the passes refused above, so nothing needs to be asked for again.
  EXPECT_EQ(pending(), QList<int>{eventId("e#10")});
}

TEST_F(ReminderSchedulingTest, ModelChangesRescheduleAfterTwoQuietSeconds) {
  auto calendar = std::make_shared<Calendar>(Calendar::Args{.id = "cal", .name = "Cal"});
  app.calendarStore().add(calendar);
  make.event("mine", DateTime::local(2026, 3, 10, 9), {.reminders = leads({10})});
  make.event("feed", DateTime::local(2026, 3, 10, 10),
             {.reminders = leads({10}), .calendarId = QStringLiteral("cal")});
  complete(service.init());
  ASSERT_EQ(pending(), sorted({eventId("mine#10"), eventId("feed#10")}));
  // The service's own timer, by reference, so that a test can shorten the wait.
  QTimer& debounce = service.refreshDebounce();

  // The items bus: a snoozed event's reminder moves with it.
  app.snoozeEvent(QStringLiteral("mine"));
  ASSERT_TRUE(debounce.isActive());
  // Checked before the timer is restarted below, because start(0) also sets the interval to 0.
  EXPECT_EQ(debounce.interval(), 2000);
  EXPECT_EQ(client->request(eventId("mine#10"))->fireAt, DateTime::local(2026, 3, 10, 8, 50))
      << "not before the two seconds";
  debounce.start(0);  // as if they had passed
  // The pass runs from the event loop, so its result has to be waited for. Snoozing moves the
  // start by 20 minutes to 09:20, and the lead of 10 then gives 09:10.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return client->request(eventId("mine#10"))->fireAt == DateTime::local(2026, 3, 10, 9, 10);
  }));

  // The calendars bus: a hidden calendar's events are reminded of no more.
  app.setCalendarEnabled(calendar, false);
  ASSERT_TRUE(debounce.isActive());
  debounce.start(0);
  // Here the sign of a finished pass is an id that is gone, as a cancelled reminder makes no new
  // request.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pending() == QList<int>{eventId("mine#10")}; }));
}

TEST_F(ReminderSchedulingTest, APassBegunBeforeSwitchingOffSchedulesNothingAfter) {
  for (int i = 0; i < 5; ++i)
    make.event(QStringLiteral("e%1").arg(i), DateTime::local(2026, 3, 10, 9 + i),
               {.reminders = leads({10})});
  complete(service.init());
  ASSERT_EQ(client->pendingIds().size(), 5);

  // A pass is under way, waiting on the desktop, when the user switches
  // reminders off; it goes on once the switch-off's own pass has begun.
  client->held = true;
  // The task runs at once up to its first wait, so this pass is already stopped in the client when
  // the next lines run.
  QCoro::Task<> running = service.reschedule();
  // Made before the switch, so that the signal cannot be missed.
  QSignalSpy stored(&service, &NotificationService::changed);
  QCoro::Task<> off = service.setRemindersEnabled(false);
  // Told once stored; its pass follows at once.
  ASSERT_TRUE(stored.wait());
  // Let go only after the setting is stored. Released earlier, the first pass could end before the
  // switch, and the two would not overlap.
  client->release();
  complete(std::move(running));
  complete(std::move(off));
  EXPECT_TRUE(client->pendingIds().isEmpty());
  // A day later all five moments, from 08:50 to 12:50, have passed, so any reminder the older pass
  // had put back would now be shown.
  clock.advance(std::chrono::hours(24));
  client->showDue();
  EXPECT_TRUE(client->shown().isEmpty());

  // Overlapping passes the other way end with every reminder in place.
  clock.set(DateTime::local(2026, 3, 10, 8));
  // Holds the client again, so that the pass from switching on and the one asked for directly are
  // both under way before either can end.
  client->held = true;
  QCoro::Task<> on = service.setRemindersEnabled(true);
  QCoro::Task<> again = service.reschedule();
  client->release();
  complete(std::move(on));
  complete(std::move(again));
  EXPECT_EQ(client->pendingIds().size(), 5);
}

TEST_F(ReminderSchedulingTest, ResponsesActWithoutUndoAndOpenTheDayOrTheMap) {
  // The spaces around the location are there on purpose: the map search below is expected without
  // them.
  make.event("soft", DateTime::local(2026, 3, 10, 9),
             {.reminders = leads({10}), .location = QStringLiteral("  Cafe Luna ")});
  make.event("keep", DateTime::local(2026, 3, 11, 14), {.reminders = leads({10})});
  make.task("done", {.isCompleted = true});
  make.task("open");
  make.task("sub", {.parentId = "open"});
  complete(service.init());
  complete(service.setTapOpensMap(true));
  complete(service.setAccountabilityEnabled(true));
  // Undo is switched on so that the last check means something: nothing to undo then shows that
  // responses record no step.
  app.undo().enable();
  QList<QUrl> opened;
  QList<DateTime> days;
  // Both hooks only collect what they are given, so the test can count what a response opened.
  service.openUrl = [&](const QUrl& url) { opened.append(url); };
  service.openEventDay = [&](DateTime day) { days.append(day); };

  // Five minutes after the reminder of "soft" at 08:50; that of "keep" is due the next day, so
  // exactly one is shown.
  clock.set(DateTime::local(2026, 3, 10, 8, 55));
  client->showDue();
  ASSERT_EQ(client->shown().size(), 1);
  // A copy, so the same notification can be answered three times whatever the client lists by
  // then.
  const ScheduledNotification shown = client->shown().first();

  // A button: acted on, no map, no window.
  client->click(shown, QStringLiteral("snooze|soft"));
  EXPECT_EQ(app.eventById("soft")->start, DateTime::local(2026, 3, 10, 9, 20));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(days.isEmpty());
  // A third piece is no button: the payload's event is acknowledged.
  client->click(shown, QStringLiteral("snooze|soft|x"));
  EXPECT_TRUE(app.eventById("soft")->accountabilityConfirmed);
  // Still 09:20: had the text been read as a snooze, the start would have moved on to 09:40.
  EXPECT_EQ(app.eventById("soft")->start, DateTime::local(2026, 3, 10, 9, 20));
  // The reminder itself: the map search and the event's day.
  client->click(shown);
  EXPECT_EQ(opened, QList<QUrl>{mapsUri(QStringLiteral("Cafe Luna"))});
  // The day comes from the event as it is now, after the snooze, not from the 09:00 it had when
  // the reminder was made.
  EXPECT_EQ(days, QList<DateTime>{DateTime::local(2026, 3, 10, 9, 20)});
  // A task reminder's payload opens nothing.
  service.handleAction(std::nullopt, QStringLiteral(R"({"task":"open"})"));
  EXPECT_EQ(days.size(), 1);
  EXPECT_EQ(opened.size(), 1);

  service.handleAction(QStringLiteral("checkT|done"), std::nullopt);
  // The task was complete already and stays so: this response sets the state and does not toggle
  // it.
  EXPECT_TRUE(app.taskById("done")->isCompleted);
  // A subtask's response carries two ids, the parent first and then the subtask.
  service.handleAction(QStringLiteral("checkS|open|sub"), std::nullopt);
  EXPECT_TRUE(app.taskById("sub")->isCompleted);
  service.handleAction(QStringLiteral("cancel|keep"), std::nullopt);
  EXPECT_FALSE(app.eventById("keep"));
  EXPECT_FALSE(app.undo().canUndo());
}

}  // namespace
}  // namespace lumenfold::test
