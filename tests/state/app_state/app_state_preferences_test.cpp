/*
 * Runs AppState and its persistence coordinator on a database in a temporary APPDATA directory and
 * checks preferences as they are stored and read back. The tests write through one route, the raw
 * setting or the typed setter, and often read through the other, so key and text format are pinned
 * too. A second AppState on the same directory stands for a restart. The last test never calls
 * load() and checks the answers given without a database.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../database_test_support.h"
#include "app_state_fixture.h"
#include "state/persistence_coordinator.h"
#include "state/services/task/task_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class AppStatePreferencesTest : public ::testing::Test {
 protected:
  // load() has to finish first: without it writes are dropped and getters answer with their
  // defaults.
  void SetUp() override { complete(app.load()); }

  QTemporaryDir dir_;
  // Member order matters: the variable needs the directory's path, and app is destroyed before the
  // variable and the directory.
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  AppState app;
};

TEST_F(AppStatePreferencesTest, ReminderMinutesAreClampedOrDefaulted) {
  // Values are limited to the minutes of one day, 0 to 1439 (24 * 60 - 1), so "2000" gives 1439
  // and "-5" gives 0. Text that is no number gives the default 540.
  const std::pair<const char*, int> cases[] = {
      {"2000", 1439}, {"abc", 540}, {"-5", 0}, {"600", 600}};
  for (const auto& [stored, expected] : cases) {
    complete(app.setSetting("notif_task_due_time", stored));
    EXPECT_EQ(complete(app.persistence().getTaskReminderMinutes()), expected) << stored;
  }
  complete(app.persistence().setTaskReminderMinutes(75));
  EXPECT_EQ(complete(app.getSetting("notif_task_due_time")), "75");
}

TEST_F(AppStatePreferencesTest, FlagsDefaultAndRoundTrip) {
  EXPECT_TRUE(complete(app.persistence().getPersistentEnabled()));
  EXPECT_FALSE(complete(app.persistence().getTapOpensMap()));
  EXPECT_TRUE(complete(app.persistence().getReminderEnabled()));
  EXPECT_FALSE(complete(app.persistence().getAccountabilityEnabled()));
  EXPECT_FALSE(complete(app.persistence().getAccountabilityEnabledAt()));

  complete(app.persistence().setTapOpensMap(true));
  complete(app.persistence().setReminderEnabled(false));
  complete(app.persistence().setTaskRemindersEnabled(false));
  complete(app.persistence().setAccountabilityEnabled(true));
  const DateTime at = DateTime::local(2026, 3, 2, 8, 15);
  complete(app.persistence().setAccountabilityEnabledAt(at));
  EXPECT_TRUE(complete(app.persistence().getTapOpensMap()));
  EXPECT_FALSE(complete(app.persistence().getReminderEnabled()));
  EXPECT_FALSE(complete(app.persistence().getTaskRemindersEnabled()));
  EXPECT_TRUE(complete(app.persistence().getAccountabilityEnabled()));
  EXPECT_EQ(complete(app.persistence().getAccountabilityEnabledAt()), at);
  EXPECT_EQ(complete(app.getSetting("notif_reminders")), "0");
  EXPECT_TRUE(app.undo().undoStack().empty());
}

TEST_F(AppStatePreferencesTest, DeviceIdIsStableAcrossCallsAndRestarts) {
  const QString first = complete(app.getDeviceId());
  EXPECT_EQ(first.size(), 36);
  EXPECT_EQ(complete(app.getDeviceId()), first);
  EXPECT_EQ(complete(app.getSetting("device_id")), first);

  // Opened while the first AppState still exists, so the id can only match if it was read from the
  // file.
  AppState restarted;
  complete(restarted.load());
  EXPECT_EQ(complete(restarted.getDeviceId()), first);
}

TEST_F(AppStatePreferencesTest, MergeOnDropTakesEffectAtOnceThenNotifiesAfterWriting) {
  int notified = 0;
  QObject::connect(&app, &AppState::changed, [&] { ++notified; });
  // The task is held, not completed, so the next check sees the in-memory flag without having
  // waited for the write.
  auto write = app.setMergeDurationOnDrop(true);
  EXPECT_TRUE(app.mergeDurationOnDrop()) << "the next drop already uses it";
  complete(std::move(write));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(complete(app.getSetting("merge_duration_on_drop")), "1");

  AppState restarted;
  complete(restarted.load());
  EXPECT_TRUE(restarted.mergeDurationOnDrop());
}

TEST(AppStatePreferencesNoDatabaseTest, AnswersAsIfMissing) {
  AppState app;
  EXPECT_EQ(complete(app.getDeviceId()), "unknown");
  EXPECT_EQ(complete(app.persistence().getTaskReminderMinutes()), 540);
  // The write is accepted without an error but has no effect, so the default true comes back.
  complete(app.persistence().setReminderEnabled(false));
  EXPECT_TRUE(complete(app.persistence().getReminderEnabled()));
}

}  // namespace
}  // namespace lumenfold::test
