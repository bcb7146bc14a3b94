// Reminders kept with the user's service manager, so that they show while
// the window is closed: the wake-ups' names and payloads, and the set a
// pass keeps pending.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "platform/wake/wake_scheduler.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_test_model.h"
#include "state/notifications/reminder_wake.h"

namespace lumenfold::test {
namespace {

using Kind = ReminderWake::Kind;

// None of these characters means anything to a shell or needs quoting, and the dot is free to
// separate the parts of a payload.
const QRegularExpression kPayloadAlphabet(QStringLiteral("^[A-Za-z0-9._-]+$"));

TEST(ReminderWakeCodec, RecordTextNeverShowsInThePayloadAndComesBackWhole) {
  // The ids hold what could go wrong on a command line: shell syntax, quotes, a line break, a
  // percent sign, letters beyond ASCII and leading dashes. Each must pass through the encoding
  // unchanged.
  const ReminderWake wakes[] = {
      {Kind::event, QStringLiteral("plain-id"), 10, {}},
      {Kind::event, QStringLiteral("$(rm -rf ~); `x` --help"), 0, {}},
      {Kind::event, QStringLiteral("a b\n%h \"quoted\" 'single' |pipe"), 1440, {}},
      {Kind::task, QStringLiteral("tâche ✓ 日本"), 0, QStringLiteral("before")},
      {Kind::task, QStringLiteral("--notify"), 0, QStringLiteral("due")},
  };
  for (const ReminderWake& wake : wakes) {
    const QString encoded = encodeReminderWake(wake);
    EXPECT_TRUE(kPayloadAlphabet.match(encoded).hasMatch()) << encoded.toStdString();
    EXPECT_FALSE(encoded.startsWith(u'-')) << "never read as an option";
    // Compares the whole record, so the kind, the lead and the slot must come back as well as the
    // id.
    EXPECT_EQ(decodeReminderWake(encoded), wake) << encoded.toStdString();
  }
}

TEST(ReminderWakeCodec, RefusesWhatItDoesNotMake) {
  // Takes the middle one of the three parts, the encoded id. The cases built with it then have a
  // good id and fail only for what is wrong around it.
  const QString id = encodeReminderWake({Kind::event, QStringLiteral("e1"), 10, {}}).section(u'.', 1, 1);
  // Only the exact form that the encoder writes is accepted. A lead of 10 is "10", so a sign or a
  // leading zero is refused, as are an unknown kind or slot, a fourth part, a lead that is too
  // large, padding and an overlong id.
  const QString cases[] = {
      QString(),
      QStringLiteral("e1"),
      QStringLiteral("e..10"),
      QStringLiteral("x.%1.10").arg(id),
      QStringLiteral("e.%1.-1").arg(id),
      QStringLiteral("e.%1.+1").arg(id),
      QStringLiteral("e.%1.010").arg(id),
      QStringLiteral("e.%1.10.1").arg(id),
      QStringLiteral("e.%1.999999999").arg(id),
      QStringLiteral("e.%1 .10").arg(id),
      QStringLiteral("e.%1=.10").arg(id),
      QStringLiteral("e.%1/.10").arg(id),
      QStringLiteral("t.%1.later").arg(id),
      QStringLiteral("t.%1.").arg(id),
      QStringLiteral("e.%1.10").arg(QString(500, u'A')),
      // Not UTF-8 once decoded.
      QStringLiteral("e.gA.10"),
  };
  for (const QString& text : cases) EXPECT_FALSE(decodeReminderWake(text)) << text.toStdString();
}

TEST(ReminderWakeCodec, TimerNamesAreUnitNamesOfTheirDatabaseAndMoment) {
  // The id holds a space and a slash, which the checks at the end show are not allowed in a name,
  // so it cannot go into the name as it stands.
  const ReminderWake wake{Kind::event, QStringLiteral("x y/z"), 10, {}};
  const DateTime at = DateTime::utc(2026, 3, 10, 7, 50);
  const QString prefix = wakeTimerPrefix(QStringLiteral("/home/a/planner/planner.db"));
  const QString name = wakeTimerName(prefix, wake, at);
  EXPECT_TRUE(wakeTimerNameAllowed(name)) << name.toStdString();
  EXPECT_TRUE(name.startsWith(prefix));
  // The same input must give the same name, as a later pass can only then tell that a wake-up is
  // already in place.
  EXPECT_EQ(wakeTimerName(prefix, wake, at), name);
  // The moment is part of the name, so a reminder that moves gets a new timer and does not pass
  // for the old one.
  EXPECT_NE(wakeTimerName(prefix, wake, at.add(std::chrono::minutes(1))), name);
  EXPECT_NE(wakeTimerName(prefix, {Kind::event, QStringLiteral("x y/z"), 5, {}}, at), name);
  // Two databases get different prefixes, which keeps a pass for one of them off the timers of the
  // other.
  EXPECT_NE(wakeTimerPrefix(QStringLiteral("/home/b/planner/planner.db")), prefix);
  EXPECT_FALSE(wakeTimerNameAllowed(QStringLiteral("a b")));
  EXPECT_FALSE(wakeTimerNameAllowed(QStringLiteral("a/b")));
  EXPECT_FALSE(wakeTimerNameAllowed(QString()));
}

TEST(ReminderWakeCodec, ResponsesTravelAsThreeArguments) {
  const NotificationResponse button{QStringLiteral("snooze|e1"), QStringLiteral(R"({"id":"e1"})")};
  // A click on the reminder itself has no action. That has to come back as no action, not as an
  // empty one, though there are still three arguments.
  const NotificationResponse body{std::nullopt, QStringLiteral(R"({"id":"e1"})")};
  for (const NotificationResponse& response : {button, body}) {
    QStringList arguments = notificationResponseArguments(response);
    EXPECT_EQ(arguments.size(), 3);
    EXPECT_EQ(notificationResponseFrom(arguments), response);
    // With one argument gone the rest must be refused, not read as a response with a part left
    // empty.
    arguments.removeLast();
    EXPECT_FALSE(notificationResponseFrom(arguments));
  }
  // A program argument of another sort, such as a link to open, must not be taken for a response.
  EXPECT_FALSE(notificationResponseFrom({QStringLiteral("lumenfold://task/1")}));
}

class ReminderWakeTest : public ::testing::Test, public ReminderTestModel {
 protected:
  void SetUp() override {
    complete(app.load());
    // Given to the service before init, so that the first pass already adds wake-ups.
    service.setWakeScheduler(wake, QStringLiteral("/opt/lumenfold/lumenfold"), prefix);
  }

  // The pending wake-ups' payloads, sorted.
  QStringList payloads() const {
    QStringList out;
    // Timers under another prefix are passed over, and the payload is the last argument of a
    // timer's command.
    for (const auto& [name, timer] : wake->timers()) {
      if (name.startsWith(prefix)) out << timer.command.last();
    }
    // Sorted, as the timers come in the order of their names, which says nothing about the
    // payloads.
    out.sort();
    return out;
  }
  static QString eventWake(const char* id, int minutes) {
    return encodeReminderWake({Kind::event, QString::fromLatin1(id), minutes, {}});
  }
  static QString taskWake(const char* id, const char* slot) {
    return encodeReminderWake({Kind::task, QString::fromLatin1(id), 0, QString::fromLatin1(slot)});
  }
  // Ends the two-second wait at once and lets one pass run to its end. A failed assertion here
  // leaves only this helper, and the test goes on.
  void runDebounce() {
    ASSERT_TRUE(service.refreshDebounce().isActive());
    service.refreshDebounce().start(0);
    // Creating the spy after the start is soon enough, because the timer can fire only once `wait`
    // runs the event loop.
    QSignalSpy ended(&service, &NotificationService::passEnded);
    ASSERT_TRUE(ended.wait());
  }

  const QString prefix = wakeTimerPrefix(QStringLiteral("/tmp/planner.db"));
  InProcessWakeScheduler* wake = new InProcessWakeScheduler;
  InProcessNotificationClient* client = new InProcessNotificationClient;
  NotificationService service{app, client};
};

TEST_F(ReminderWakeTest, EachUpcomingReminderGetsAWakeUpThatRunsTheProgram) {
  make.event("e1", DateTime::local(2026, 3, 10, 9), {.reminders = QList<Reminder>{{10}, {0}}});
  make.task("t1", {.dueDate = DateTime::local(2026, 3, 11), .dueMinutes = 600});
  complete(service.init());

  // Written in sorted order: the lead 0 comes before 10, and the slots before, day and due are
  // alphabetical already.
  EXPECT_EQ(payloads(), (QStringList{eventWake("e1", 0), eventWake("e1", 10), taskWake("t1", "before"),
                                     taskWake("t1", "day"), taskWake("t1", "due")}));
  // The name is worked out again from payload, prefix and moment. `at` throws if the pass named
  // the timer differently.
  const WakeTimer& ten =
      wake->timers().at(wakeTimerName(prefix, *decodeReminderWake(eventWake("e1", 10)),
                                      DateTime::local(2026, 3, 10, 8, 50)));
  EXPECT_EQ(ten.at, DateTime::local(2026, 3, 10, 8, 50));
  // The payload is an argument of its own, with no command line to be split or quoted.
  EXPECT_EQ(ten.command, (QStringList{"/opt/lumenfold/lumenfold", "--notify", eventWake("e1", 10)}));
  EXPECT_EQ(client->pendingIds().size(), 5) << "the window's own reminders stay";
}

TEST_F(ReminderWakeTest, EditsReplaceOnlyTheWakeUpsThatChangedAndLeaveOthersAlone) {
  make.event("moved", DateTime::local(2026, 3, 10, 9), {.reminders = QList<Reminder>{{10}}});
  make.event("kept", DateTime::local(2026, 3, 10, 11), {.reminders = QList<Reminder>{{10}}});
  // Another database's wake-up.
  complete(wake->add({QStringLiteral("lumenfold-reminder-other-1"), DateTime::local(2026, 3, 11),
                      {QStringLiteral("x")}}));
  complete(service.init());
  // Two for the events and one for the timer added by hand, which the counter includes.
  ASSERT_EQ(wake->added, 3);

  // Moves the start from 09:00 to 09:20, and with it the reminder from 08:50 to 09:10.
  app.snoozeEvent(QStringLiteral("moved"));
  runDebounce();
  // One added and one cancelled: the wake-up of "kept" has the same name as before, so the pass
  // does not touch it.
  EXPECT_EQ(wake->added, 4);
  EXPECT_EQ(wake->cancelled, 1);
  EXPECT_TRUE(wake->timers().contains(wakeTimerName(
      prefix, {Kind::event, QStringLiteral("moved"), 10, {}}, DateTime::local(2026, 3, 10, 9, 10))));
  EXPECT_TRUE(wake->timers().contains(QStringLiteral("lumenfold-reminder-other-1")));
  EXPECT_EQ(payloads().size(), 2);
}

TEST_F(ReminderWakeTest, SwitchedOffOrAnotherProfileCancelsThemAll) {
  for (int i = 0; i < 70; ++i)
    make.event(QStringLiteral("e%1").arg(i), DateTime::local(2026, 3, 10, 9).add(std::chrono::minutes(i)),
               {.reminders = QList<Reminder>{{0}}});
  complete(service.init());
  EXPECT_EQ(payloads().size(), NotificationService::kMaxScheduled);
  // The events start a minute apart, so e59 at 09:59 is the last of the sixty earliest and e60 the
  // first left out.
  EXPECT_TRUE(payloads().contains(eventWake("e59", 0)));
  EXPECT_FALSE(payloads().contains(eventWake("e60", 0)));

  complete(service.setRemindersEnabled(false));
  EXPECT_TRUE(payloads().isEmpty());
  // Filled again first, so that the empty list at the end can only come from the change of
  // profile.
  complete(service.setRemindersEnabled(true));
  ASSERT_EQ(payloads().size(), NotificationService::kMaxScheduled);

  // A profile without events of its own.
  complete(app.switchUser(app.createUser(QStringLiteral("Other"))->id));
  // Changing the profile does not cancel anything by itself; the wake-ups go in the pass that the
  // debounce timer starts.
  runDebounce();
  EXPECT_TRUE(payloads().isEmpty());
}

TEST_F(ReminderWakeTest, WithoutAServiceManagerTheWindowsOwnRemindersStay) {
  // The scheduler now behaves as if no service manager were there, and init must still finish and
  // schedule in the window.
  wake->answers = false;
  make.event("e1", DateTime::local(2026, 3, 10, 9), {.reminders = QList<Reminder>{{10}}});
  complete(service.init());
  EXPECT_EQ(client->pendingIds().size(), 1);
  EXPECT_EQ(wake->added, 0);
}

TEST_F(ReminderWakeTest, AWakeUpShowsTheReminderAsTheDatabaseHoldsItNow) {
  // With a lead of 10 the reminder falls at 08:00, which is exactly now. A pass would leave out
  // such a moment, but a wake-up arriving at it has to show it.
  auto event = make.event("e1", DateTime::local(2026, 3, 10, 8, 10),
                          {.isHard = true, .reminders = QList<Reminder>{{10}}});
  make.event("gone", DateTime::local(2026, 3, 10, 8, 10), {.reminders = QList<Reminder>{{10}}});
  make.task("t1", {.dueDate = DateTime::local(2026, 3, 10), .dueMinutes = 8 * 60});
  make.task("done", {.dueDate = DateTime::local(2026, 3, 10), .dueMinutes = 8 * 60, .isCompleted = true});
  complete(service.init());
  // Changed after the pass and straight on the record, so the new title below shows that the text
  // is built when the wake-up asks for it.
  event->name = QStringLiteral("Renamed since");
  app.deleteEvent(QStringLiteral("gone"));
  const auto due = [&](const QString& encoded) {
    return complete(service.dueReminder(*decodeReminderWake(encoded)));
  };

  const auto shown = due(eventWake("e1", 10));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, QStringLiteral("Renamed since"));
  EXPECT_EQ(shown->body, QStringLiteral("Starts at 08:10 (in 10 min)"));
  // The event is hard, so Acknowledge is its only button, the same as in a reminder from the
  // window.
  EXPECT_EQ(shown->buttons.size(), 1);
  EXPECT_EQ(due(taskWake("t1", "due"))->body, QStringLiteral("Due now"));
  // The event existed when the pass ran and was deleted since; its wake-up may still arrive and
  // must show nothing.
  EXPECT_FALSE(due(eventWake("gone", 10)));
  EXPECT_FALSE(due(eventWake("e1", 5))) << "no such reminder";
  EXPECT_FALSE(due(eventWake("missing", 10)));
  // A completed task stays silent even though its due moment is now.
  EXPECT_FALSE(due(taskWake("done", "due")));
  EXPECT_FALSE(due(taskWake("t1", "day"))) << "the day's reminder is at 09:00, not now";
  // Long after its moment, a late wake-up shows nothing.
  clock.set(DateTime::local(2026, 3, 10, 9));
  EXPECT_FALSE(due(eventWake("e1", 10)));
}

}  // namespace
}  // namespace lumenfold::test
