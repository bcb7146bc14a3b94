/*
 * Checks when a rollover pass may move an overdue task on, given the state of the account and its
 * sync. SetUp leaves one task three days in the past, startRollover wires the hold around the
 * start of the daily rollover, and moved() tells whether a pass has run by looking at that task's
 * date.
 */
#include "state/sync/rollover_hold.h"

#include <gtest/gtest.h>

#include "models/task.h"
#include "state/rollover_service.h"
#include "sync_fixture.h"
#include "util/dates.h"

namespace lumenfold::test {
namespace {

// A signed-in account's profile with a task left on a past day, and the
// hold in front of the daily rollover as start-up puts it there.
struct AccountRolloverHoldTest : SignedInDeviceTest {
  std::shared_ptr<Task> late;
  std::unique_ptr<RolloverHold> hold;

  void SetUp() override {
    SignedInDeviceTest::SetUp();
    AppState& app = device->app;
    late = app.addTask(QStringLiteral("Late"), logicalToday(0).addDays(-3));
    late->toNextDay = true;
    app.touch({late});
  }
  void TearDown() override {
    // The app's hook is emptied before the hold goes, while the device both refer to still exists.
    device->app.setHoldRollover({});
    hold.reset();
  }

  void startRollover() {
    hold = std::make_unique<RolloverHold>(device->app, &device->auth, device->sync.get());
    // Installed before the rollover starts, so that the start pass already meets the hold.
    hold->install();
    device->app.startDailyRollover();
    hold->listen();
  }
  bool moved() const { return late->assignedDate == logicalToday(device->app.dayStartMinutes()); }
};

TEST_F(AccountRolloverHoldTest, AnAccountsProfileWaitsForTheAccountAndItsFirstSyncThenCatchesUpOnce) {
  startRollover();
  EXPECT_TRUE(hold->held()) << "before the account is heard from";
  EXPECT_FALSE(moved());
  // The account is verified: the hold stays until a cycle completes.
  emit device->auth.authChanges();
  EXPECT_TRUE(hold->held());
  EXPECT_FALSE(moved());
  device->syncNow();
  QCoreApplication::processEvents();
  EXPECT_FALSE(hold->held());
  EXPECT_TRUE(moved()) << "one pass once the first sync completed";
}

TEST_F(AccountRolloverHoldTest, SigningOutLiftsTheHoldAndRunsAPass) {
  startRollover();
  complete(device->auth.signOut());
  // The pass may come through the event loop after signOut has completed, so the test spins until
  // the date changes.
  ASSERT_TRUE(spinUntil([&] { return moved(); }));
  EXPECT_FALSE(hold->held());
}

TEST_F(AccountRolloverHoldTest, NothingHoldsTheDefaultProfileOrAPlannerWithoutCloud) {
  complete(device->app.switchUser(QStringLiteral("default")));
  // moved() reads `late`, so it must point to a task of the profile now current.
  late = device->app.addTask(QStringLiteral("Late too"), logicalToday(0).addDays(-2));
  late->toNextDay = true;
  device->app.touch({late});
  startRollover();
  EXPECT_FALSE(hold->held());
  EXPECT_TRUE(moved()) << "the start pass moves it at once";

  RolloverHold local(device->app, nullptr, nullptr);
  EXPECT_FALSE(local.held());
}

}  // namespace
}  // namespace lumenfold::test
