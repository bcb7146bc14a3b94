/*
 * Calls sweepOverdueAccountability directly with a start of the watch and a current time, and
 * checks which event ids it returns and which events are gone from the app. The fixture holds one
 * plain event that must go and a row of others that differ from it in a single trait, so a wrongly
 * kept or deleted id points at the rule that broke.
 */
#include "state/notifications/accountability_sweep.h"

#include <gtest/gtest.h>

#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

DateTime at(int hour, int minute = 0) { return DateTime::local(2026, 3, 10, hour, minute); }

class AccountabilitySweepTest : public ::testing::Test {
 protected:
  AccountabilitySweepTest() {
    app.undo().enable();
    app.calendarStore().add(std::make_shared<Calendar>(
        Calendar::Args{.id = "off", .name = "Off", .enabled = false}));
    make.event("soft", at(9, 5));
    make.event("hard", at(9, 5), {.isHard = true});
    make.event("ghost", at(9, 5), {.ghosted = true});
    make.event("confirmed", at(9, 5), {.accountabilityConfirmed = true});
    make.event("hidden", at(9, 5), {.calendarId = "off"});
    // A calendar id that matches no calendar does not shield an event; a calendar that exists but
    // is disabled does, as "hidden" shows.
    make.event("orphan", at(9, 5), {.calendarId = "gone"});
    make.event("before", at(8, 55));
    app.eventById("soft")->durationMinutes = 30;
  }

  ScopedTimeZone zone{"Europe/Berlin"};
  // At noon every event here would be overdue, so the empty result for 9:25 shows that the sweep
  // goes by the time passed to it.
  FakeClock clock{at(12)};
  AppState app;
  ModelRecords make{app};
  const DateTime enabledAt = at(9);
};

TEST_F(AccountabilitySweepTest, DeletesOnlyWatchedEventsPastTheirGrace) {
  EXPECT_TRUE(sweepOverdueAccountability(app, enabledAt, at(9, 25)).isEmpty())
      << "exactly twenty minutes after the start is not yet overdue";
  EXPECT_TRUE(sweepOverdueAccountability(app, std::nullopt, at(10)).isEmpty())
      << "with the mode off nothing is watched";
  // 9:26 is 21 minutes after the 9:05 start. "before" began at 8:55, ahead of the 9:00 switch-on,
  // and stays although it is older.
  EXPECT_EQ(sweepOverdueAccountability(app, enabledAt, at(9, 26)),
            (QStringList{"soft", "orphan"}));
  EXPECT_FALSE(app.eventById("soft"));
  for (const char* kept : {"hard", "ghost", "confirmed", "hidden", "before"})
    EXPECT_TRUE(app.eventById(QString::fromUtf8(kept))) << kept;
  EXPECT_FALSE(app.undo().canUndo());
}

}  // namespace
}  // namespace lumenfold::test
