#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/database_test_support.h"
#include "state/notifications/notification_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

DateTime at(int hour, int minute, int second = 0) {
  return DateTime::local(2026, 3, 10, hour, minute, second);
}

class InAppLaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    complete(app.load());
    complete(service.init());
  }

  // An hour-long event at 13:00 that reminds `minutesBefore` ahead.
  void event(const QString& id, int minutesBefore) {
    app.eventStore().add(std::make_shared<Event>(Event::Args{
        .id = id, .name = id, .start = at(13, 0), .durationMinutes = 60,
        .reminders = QList<Reminder>{{minutesBefore}}}));
  }

  // What the 15-second timer does when it fires, at `now`.
  void sweepAt(DateTime now) {
    clock.set(now);
    ASSERT_TRUE(test::fireTimer(service, QStringLiteral("inAppSweep"), std::chrono::seconds(15)));
  }

  static QStringList titles(const QList<InAppAlert>& alerts) {
    QStringList out;
    for (const InAppAlert& a : alerts) out.append(a.title);
    return out;
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{at(11, 0)};
  AppState app;
  NotificationService service{app};
};

TEST_F(InAppLaneTest, AfterALongPauseOnlyTheLastThreeMinutesCount) {
  event("long past", 62);  // 11:58, after the last sweep but long before this one
  event("edge", 59);       // 12:01, exactly three minutes before the sweep
  event("at now", 56);     // 12:04
  QSignalSpy ticks(&service, &NotificationService::inAppTickChanged);

  // The last sweep was at 11:00; the machine slept until 12:04.
  sweepAt(at(12, 4));
  EXPECT_EQ(titles(service.drainInAppAlerts()), QStringList{"at now"});
  ASSERT_EQ(ticks.count(), 1);
  EXPECT_EQ(ticks.at(0).at(0).toInt(), 1);
  EXPECT_EQ(service.inAppTick(), 1);
  EXPECT_TRUE(service.drainInAppAlerts().isEmpty()) << "draining empties the queue";

  // A sweep that finds nothing leaves the tick alone.
  sweepAt(at(12, 4, 15));
  EXPECT_EQ(ticks.count(), 1);
}

TEST_F(InAppLaneTest, QueuedAlertsWaitForTheHostAcrossSweeps) {
  event("first", 5);   // 12:55
  event("second", 4);  // 12:56
  sweepAt(at(12, 54));
  sweepAt(at(12, 55));
  sweepAt(at(12, 55, 15));
  sweepAt(at(12, 56));
  EXPECT_EQ(service.inAppTick(), 2);
  EXPECT_EQ(titles(service.drainInAppAlerts()), (QStringList{"first", "second"}));
}

}  // namespace
}  // namespace lumenfold::test
