/*
 * Runs the notification service with a real desktop client on a private session bus, where a fake
 * notification server records what is shown and sends clicks back. The path goes from a stored
 * event through the client to the fake desktop, and from an emitted action back into the event or
 * the openEventDay callback. Replies cross the bus asynchronously, so the checks wait for a
 * condition instead of testing it at once.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "platform/notifications/desktop_notification_client.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_test_model.h"
#include "support/private_session_bus.h"

namespace lumenfold::test {
namespace {

class DesktopRemindersTest : public ::testing::Test, public ReminderTestModel {
 protected:
  void SetUp() override {
    QString why;
    // Without a bus the tests are skipped, not failed.
    if (!bus.start(&why)) GTEST_SKIP() << why.toStdString();
    complete(app.load());
  }

  PrivateSessionBus bus;
};

TEST_F(DesktopRemindersTest, RemindersReachTheDesktopAndItsClicksComeBack) {
  FakeNotifications desktop;
  // The fake has to be on the bus before the client looks for a server; the second test leaves it
  // out to get the opposite result.
  ASSERT_TRUE(bus.serve(desktop, QStringLiteral("fake-notifications")));

  make.event("soft", DateTime::local(2026, 3, 10, 9),
             {.reminders = QList<Reminder>{{10}}, .location = QStringLiteral("Cafe")});
  auto* client = new DesktopNotificationClient(QStringLiteral("Lumenfold"),
                                               bus.connect(QStringLiteral("planner")));
  NotificationService service(app, client);
  QList<DateTime> days;
  service.openEventDay = [&](DateTime day) { days.append(day); };
  complete(service.init());
  // Confirming through the "ack" button takes effect only while accountability is on.
  complete(service.setAccountabilityEnabled(true));

  // Ten minutes before the 9:00 start is when the reminder falls due; showDue() then shows it
  // without waiting for a timer.
  clock.set(DateTime::local(2026, 3, 10, 8, 50));
  client->showDue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.notified.isEmpty(); }, 5000));
  const FakeNotifications::Notified& shown = desktop.notified.first();
  EXPECT_EQ(shown.appName, QStringLiteral("Lumenfold"));
  EXPECT_EQ(shown.title, QStringLiteral("soft"));
  EXPECT_EQ(shown.body, QStringLiteral("Starts at 09:00 (in 10 min)"));
  // The list alternates key and label. "default" stands for a click on the notification itself and
  // has an empty label, and the button keys carry the event id behind the kind.
  EXPECT_EQ(shown.actions, (QStringList{"default", "", "ack|soft", "Confirm", "snooze|soft",
                                        "Snooze 20m", "cancel|soft", "Cancel"}));
  // In milliseconds: 30 minutes make 1,800,000.
  EXPECT_EQ(shown.timeout, 30 * 60'000);

  bus.emitAction(1, QStringLiteral("snooze|soft"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return app.eventById("soft")->start == DateTime::local(2026, 3, 10, 9, 20); }, 5000));
  bus.emitAction(1, QStringLiteral("ack|soft"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.eventById("soft")->accountabilityConfirmed; }, 5000));
  EXPECT_TRUE(days.isEmpty()) << "a button does not bring the window up";
  // A click on the notification itself.
  bus.emitAction(1, QStringLiteral("default"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !days.isEmpty(); }, 5000));
  // The day handed over is the snoozed start of 9:20, not the 9:00 the notification was shown for.
  EXPECT_EQ(days, QList<DateTime>{DateTime::local(2026, 3, 10, 9, 20)});
}

TEST_F(DesktopRemindersTest, WithoutANotificationServiceNothingIsScheduled) {
  make.event("soft", DateTime::local(2026, 3, 10, 9), {.reminders = QList<Reminder>{{10}}});
  auto* client = new DesktopNotificationClient(QStringLiteral("Lumenfold"),
                                               bus.connect(QStringLiteral("planner")));
  NotificationService service(app, client);
  complete(service.init());
  EXPECT_TRUE(service.ready());
  // With no server on the bus the service still becomes ready, but the client keeps nothing
  // pending.
  EXPECT_TRUE(client->pendingIds().isEmpty());
}

}  // namespace
}  // namespace lumenfold::test
