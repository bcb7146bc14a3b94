/*
 * Moves a fake clock, fires the service's sweep timer by hand and checks which events were asked
 * about, deleted or remembered as prompted. The router's handler writes each question into a list,
 * and a flag behind the callback given to the service lets a test hold it back. Set-up loads the
 * app, switches the mode on at 9:00 through the notification service and then initialises the
 * service, so its watch counts from 9:00.
 */
#include "state/notifications/accountability_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/base/undo_service.h"
#include "state/controllers/app_router.h"
#include "state/database_test_support.h"
#include "state/notifications/notification_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

DateTime at(int hour, int minute, int second = 0) {
  return DateTime::local(2026, 3, 10, hour, minute, second);
}

class AccountabilityServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    complete(app.load());
    // Recording has to be on, or the later check for a missing undo entry would pass for the wrong
    // reason.
    app.undo().enable();
    // Registered under this fixture as owner, which is what lets a test take it away again with
    // clearIfOwnedBy(this).
    router.accountabilityHandler.set(this, [this](const std::shared_ptr<Event>& event) {
      asked.append(event->id);
    });
    complete(notifications.init());
    complete(notifications.setAccountabilityEnabled(true));
    complete(service.init());
  }

  // A soft half-hour event.
  void event(const QString& id, DateTime start) {
    app.eventStore().add(std::make_shared<Event>(
        Event::Args{.id = id, .name = id, .start = start, .durationMinutes = 30}));
  }

  // What the 30-second timer does when it fires, at `now`.
  void sweepAt(DateTime now) {
    // The clock moves first because the sweep judges events by the time it finds when the timer
    // fires.
    clock.set(now);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(
        test::fireTimer(service, QStringLiteral("accountabilitySweep"), std::chrono::seconds(30)));
  }

  // Members are built from top to bottom, so the folder, APPDATA, time zone and clock are in place
  // before AppState. The service comes last because it is given the app, the notifications, the
  // flag and the router, and so it is also destroyed first.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{at(9, 0)};
  AppState app;
  NotificationService notifications{app};
  AppRouter router;
  bool held = false;
  QStringList asked;
  AccountabilityService service{app, notifications, [this] { return held; }, &router};
};

// Both events start at 9:05. The question comes at 9:05:00 but not at 9:04:59, and the deletion
// comes after 9:25:00, here at 9:25:30.
TEST_F(AccountabilityServiceTest, AsksOnceAtTheStartAndDeletesAfterTwentyMinutes) {
  EXPECT_EQ(service.enabledAt(), at(9, 0));
  event("run", at(9, 5));
  event("confirmed", at(9, 5));
  sweepAt(at(9, 4, 59));
  EXPECT_TRUE(asked.isEmpty()) << "not begun";

  sweepAt(at(9, 5));
  app.confirmAccountability(QStringLiteral("confirmed"));
  sweepAt(at(9, 5, 30));
  EXPECT_EQ(asked, (QStringList{"run", "confirmed"}));
  // Drops whatever entry the confirmation may have made, so that the check further down speaks for
  // the deletion alone.
  app.undo().clearHistory();

  sweepAt(at(9, 25));
  EXPECT_TRUE(app.eventById(QStringLiteral("run"))) << "exactly twenty minutes is kept";
  sweepAt(at(9, 25, 30));
  EXPECT_FALSE(app.eventById(QStringLiteral("run")));
  EXPECT_TRUE(app.eventById(QStringLiteral("confirmed")));
  EXPECT_FALSE(app.undo().canUndo()) << "the deletion leaves no undo entry";
  // A deleted event also leaves the prompted set, so no stale id stays behind.
  EXPECT_FALSE(service.prompted().contains(QStringLiteral("run")));
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(AccountabilityServiceTest, NothingHappensWhileHeld) {
  event("run", at(9, 5));
  held = true;
  sweepAt(at(9, 6));
  // At 9:40 the event is 35 minutes past its start, well beyond the twenty, yet the hold keeps it.
  sweepAt(at(9, 40));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(app.eventById(QStringLiteral("run")));
  held = false;
  sweepAt(at(9, 40, 30));
  EXPECT_FALSE(app.eventById(QStringLiteral("run")))
      << "overdue once the hold ends, without being asked first";
  EXPECT_TRUE(asked.isEmpty());
}

// The id is marked as prompted even though nobody could show the question.
TEST_F(AccountabilityServiceTest, WithoutAHandlerTheEventStillCountsAsAsked) {
  router.accountabilityHandler.clearIfOwnedBy(this);
  event("run", at(9, 5));
  sweepAt(at(9, 6));
  EXPECT_TRUE(service.prompted().contains(QStringLiteral("run")));
}

TEST_F(AccountabilityServiceTest, OffAndOnForgetsThePromptsAndMovesTheStart) {
  event("run", at(9, 5));
  sweepAt(at(9, 6));
  ASSERT_TRUE(service.prompted().contains(QStringLiteral("run")));

  clock.set(at(9, 7));
  complete(notifications.setAccountabilityEnabled(false));
  // The service reads the stored switch again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.enabled(); }));
  EXPECT_TRUE(service.prompted().isEmpty());
  // Switching off stops the timer as well, not just the work done in it.
  EXPECT_FALSE(service.findChild<QTimer*>(QStringLiteral("accountabilitySweep"))->isActive());

  complete(notifications.setAccountabilityEnabled(true));
  // The new start is read asynchronously, so the sweep must wait until the service has it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return service.enabledAt() == at(9, 7); }));
  // The event is 35 minutes old by now, but its 9:05 start lies before the new 9:07 and is no
  // longer watched.
  sweepAt(at(9, 40));
  EXPECT_TRUE(app.eventById(QStringLiteral("run"))) << "it began before the mode came back on";
  EXPECT_EQ(asked, QStringList{"run"});
}

}  // namespace
}  // namespace lumenfold::test
