#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include "platform/notifications/desktop_notification_client.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_test_model.h"

namespace lumenfold::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The desktop's notification service as far as the reminders use it.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notified {
    QString appName, title, body;
    QStringList actions;
    int timeout;
  };
  QList<Notified> notified;

 public slots:
  uint Notify(const QString& appName, uint, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int timeout) {
    notified.append({appName, summary, body, actions, timeout});
    return uint(notified.size());
  }
};

// A private session bus of our own, so no real desktop sees the tests.
class DesktopRemindersTest : public ::testing::Test, public ReminderTestModel {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--nofork")});
    ASSERT_TRUE(bus_.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus_.canReadLine(); }, 5000));
    address_ = QString::fromUtf8(bus_.readLine().trimmed());
    complete(app.load());
  }

  void TearDown() override {
    for (const QString& name : connected_) QDBusConnection::disconnectFromBus(name);
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      bus_.waitForFinished();
    }
  }

  QDBusConnection connect(const QString& name) {
    connected_.append(name);
    return QDBusConnection::connectToBus(address_, name);
  }

  void emitAction(QDBusConnection& bus, uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus.send(signal);
  }

  QProcess bus_;
  QString address_;
  QStringList connected_;
};

TEST_F(DesktopRemindersTest, RemindersReachTheDesktopAndItsClicksComeBack) {
  QDBusConnection serviceBus = connect(QStringLiteral("fake-notifications"));
  FakeNotifications desktop;
  ASSERT_TRUE(serviceBus.registerObject(kPath, &desktop, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(serviceBus.registerService(kService));

  make.event("soft", DateTime::local(2026, 3, 10, 9),
             {.reminders = QList<Reminder>{{10}}, .location = QStringLiteral("Cafe")});
  auto* client = new DesktopNotificationClient(QStringLiteral("Lumenfold"),
                                               connect(QStringLiteral("planner")));
  NotificationService service(app, client);
  QList<DateTime> days;
  service.openEventDay = [&](DateTime day) { days.append(day); };
  complete(service.init());
  complete(service.setAccountabilityEnabled(true));

  clock.set(DateTime::local(2026, 3, 10, 8, 50));
  client->showDue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.notified.isEmpty(); }, 5000));
  const FakeNotifications::Notified& shown = desktop.notified.first();
  EXPECT_EQ(shown.appName, QStringLiteral("Lumenfold"));
  EXPECT_EQ(shown.title, QStringLiteral("soft"));
  EXPECT_EQ(shown.body, QStringLiteral("Starts at 09:00 (in 10 min)"));
  EXPECT_EQ(shown.actions, (QStringList{"default", "", "ack|soft", "Confirm", "snooze|soft",
                                        "Snooze 20m", "cancel|soft", "Cancel"}));
  EXPECT_EQ(shown.timeout, 30 * 60'000);

  emitAction(serviceBus, 1, QStringLiteral("snooze|soft"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return app.eventById("soft")->start == DateTime::local(2026, 3, 10, 9, 20); }, 5000));
  emitAction(serviceBus, 1, QStringLiteral("ack|soft"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.eventById("soft")->accountabilityConfirmed; }, 5000));
  EXPECT_TRUE(days.isEmpty()) << "a button does not bring the window up";
  // A click on the notification itself.
  emitAction(serviceBus, 1, QStringLiteral("default"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !days.isEmpty(); }, 5000));
  EXPECT_EQ(days, QList<DateTime>{DateTime::local(2026, 3, 10, 9, 20)});
}

TEST_F(DesktopRemindersTest, WithoutANotificationServiceNothingIsScheduled) {
  make.event("soft", DateTime::local(2026, 3, 10, 9), {.reminders = QList<Reminder>{{10}}});
  auto* client = new DesktopNotificationClient(QStringLiteral("Lumenfold"),
                                               connect(QStringLiteral("planner")));
  NotificationService service(app, client);
  complete(service.init());
  EXPECT_TRUE(service.ready());
  EXPECT_TRUE(client->pendingIds().isEmpty());
}

}  // namespace
}  // namespace lumenfold::test

#include "desktop_reminders_test.moc"
