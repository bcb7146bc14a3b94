// The program started by the service manager to show a reminder while the
// window is closed: against a database of the test's own and a session bus
// of its own with a fake notification service.

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/database/app_database.h"
#include "state/database_test_support.h"
#include "state/notifications/reminder_wake.h"
#include "support/private_session_bus.h"

namespace lumenfold::test {
namespace {

constexpr int kLimitMs = 30000;

class NotifyProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    if (!bus_.start(&why)) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(bus_.serve(desktop_, QStringLiteral("fake-notifications")));
    // Ten minutes from now, reminded ten minutes ahead: due as the program runs.
    start_ = DateTime::fromMillisSinceEpoch(Clock::now().millisSinceEpoch() / 60'000 * 60'000)
                 .add(std::chrono::minutes(10));
    AppState app;
    ASSERT_FALSE(complete(app.load()));
    ModelRecords make{app};
    auto event = make.event("soft", start_, {.durationMinutes = 30, .reminders = QList<Reminder>{{10}}});
    event->name = QStringLiteral("Dentist");
    app.touch({event});
    complete(app.flush());
  }

  void TearDown() override {
    if (program_.state() == QProcess::NotRunning) return;
    program_.kill();
    program_.waitForFinished();
  }

  // Runs `lumenfold --notify payload` without a service manager on its path.
  void notify(const QString& payload) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    environment.insert(QStringLiteral("PATH"), noTools_.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(QStringLiteral(LUMENFOLD_EXECUTABLE), {QStringLiteral("--notify"), payload});
  }
  static QString softWake() {
    return encodeReminderWake({ReminderWake::Kind::event, QStringLiteral("soft"), 10, {}});
  }

  // The event loop runs meanwhile: the fake desktop answers on it.
  bool endsWith(int status) {
    return QTest::qWaitFor([&] { return program_.state() == QProcess::NotRunning; }, kLimitMs) &&
           program_.exitStatus() == QProcess::NormalExit && program_.exitCode() == status;
  }
  bool shown() {
    return QTest::qWaitFor([&] { return !desktop_.notified.isEmpty(); }, kLimitMs);
  }
  std::shared_ptr<Event> eventOnFile() {
    AppState app;
    EXPECT_FALSE(complete(app.load()));
    return app.eventById(QStringLiteral("soft"));
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  QTemporaryDir noTools_;
  PrivateSessionBus bus_;
  FakeNotifications desktop_;
  DateTime start_;
  QProcess program_;
};

TEST_F(NotifyProcessTest, WithTheWindowClosedAButtonActsOnTheDatabase) {
  notify(softWake());
  ASSERT_TRUE(shown());
  const FakeNotifications::Notified& reminder = desktop_.notified.first();
  EXPECT_EQ(reminder.appName, QStringLiteral("Lumenfold"));
  EXPECT_EQ(reminder.title, QStringLiteral("Dentist"));
  EXPECT_EQ(reminder.body, QStringLiteral("Starts at %1:%2 (in 10 min)")
                               .arg(start_.hour(), 2, 10, QLatin1Char('0'))
                               .arg(start_.minute(), 2, 10, QLatin1Char('0')));
  EXPECT_EQ(reminder.actions, (QStringList{"default", "", "ack|soft", "Acknowledge", "snooze|soft",
                                           "Snooze 20m", "cancel|soft", "Cancel"}));

  bus_.emitAction(1, QStringLiteral("snooze|soft"));
  ASSERT_TRUE(endsWith(0));
  EXPECT_EQ(eventOnFile()->start, start_.add(std::chrono::minutes(20)));
}

TEST_F(NotifyProcessTest, WithTheWindowOpenTheWindowRemindsAndTakesTheAnswer) {
  {
    SingleInstance window(AppDatabase::databasePath());
    ASSERT_EQ(window.claim({}), SingleInstance::Claim::Held);
    notify(softWake());
    ASSERT_TRUE(endsWith(0));
    EXPECT_TRUE(desktop_.notified.isEmpty()) << "the window shows its own";
  }

  // Shown while the window was closed, answered once it is open.
  notify(softWake());
  ASSERT_TRUE(shown());
  SingleInstance window(AppDatabase::databasePath());
  ASSERT_EQ(window.claim({}), SingleInstance::Claim::Held);
  QSignalSpy received(&window, &SingleInstance::argumentsReceived);
  bus_.emitAction(1, QStringLiteral("cancel|soft"));
  ASSERT_TRUE(endsWith(0));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(notificationResponseFrom(received.first().first().toStringList()),
            (NotificationResponse{QStringLiteral("cancel|soft"), QStringLiteral(R"({"id":"soft"})")}));
  EXPECT_TRUE(eventOnFile()) << "the window deletes it, not the reminder's program";
}

TEST_F(NotifyProcessTest, AForgedOrStaleReminderShowsNothing) {
  notify(softWake() + QStringLiteral(";touch /tmp/x"));
  EXPECT_TRUE(endsWith(2));
  // Its reminder moved to five minutes ahead since the wake-up was made.
  notify(encodeReminderWake({ReminderWake::Kind::event, QStringLiteral("soft"), 5, {}}));
  EXPECT_TRUE(endsWith(0));
  EXPECT_TRUE(desktop_.notified.isEmpty());
}

}  // namespace
}  // namespace lumenfold::test
