/*
 * Checks how the notification service reads its settings from the app's store, writes them back
 * and tells listeners. The store lives in the AppState, so a second service built on the same app
 * sees what the first one saved, and the tests use this to imitate a restart. Accountability has
 * two ways in: the user's setter, which also calls onAccountabilityChanged, and
 * adoptAccountability, which does not.
 */
#include "state/notifications/notification_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "state/app_state/app_state.h"
#include "state/database_test_support.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class NotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { complete(app.load()); }

  // Waits for the asynchronous read and goes to the store itself, so it can differ from what a
  // service holds in memory.
  std::optional<QString> stored(const QString& key) { return complete(app.getSetting(key)); }
  void store(const QString& key, const QString& value) { complete(app.setSetting(key, value)); }

  QTemporaryDir dir_;
  // Has to precede the app member, which is built after it and should find APPDATA pointing at the
  // temporary folder.
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  FakeClock clock{DateTime::local(2026, 3, 10, 12, 30)};
  AppState app;
};

// Stored text other than "0" or "1" leaves a flag at its default: "yes" keeps reminders on and
// accountability off. The time is clamped to 0..1439, so "2000" reads as 1439 and "-5" as 0, while
// "nine" is no number and falls back to 540.
TEST_F(NotificationServiceTest, InitReadsTheStoredTextsByEachFlagsRule) {
  struct Flags {
    bool reminders, persistent, accountability, tapOpensMap, taskReminders;
    int minutes;
  };
  // Reminder flags are on unless "0"; accountability and the map tap only at "1".
  const struct {
    // Written to all five flag keys at once; null writes nothing.
    const char* text;
    const char* minutes;
    Flags expected;
  } cases[] = {
      {nullptr, nullptr, {true, true, false, false, true, 540}},
      {"0", "0", {false, false, false, false, false, 0}},
      {"1", "1439", {true, true, true, true, true, 1439}},
      {"yes", "2000", {true, true, false, false, true, 1439}},
      {"", "-5", {true, true, false, false, true, 0}},
      {"true", "nine", {true, true, false, false, true, 540}},
  };
  const char* flagKeys[] = {"notif_reminders", "notif_persistent", "accountability_enabled",
                            "notif_tap_map", "notif_task_due"};
  for (const auto& c : cases) {
    // Settings stay in the store from case to case, so the unset case works only as the first one.
    if (c.text)
      for (const char* key : flagKeys) store(QString::fromLatin1(key), QString::fromLatin1(c.text));
    if (c.minutes) store(QStringLiteral("notif_task_due_time"), QString::fromLatin1(c.minutes));
    // A new service per case, since the stored values are read in init().
    NotificationService service(app);
    QSignalSpy notified(&service, &NotificationService::changed);
    EXPECT_FALSE(service.ready());
    complete(service.init());
    const std::string label = c.text ? c.text : "(unset)";
    EXPECT_TRUE(service.ready()) << label;
    // One signal for the whole load, not one per setting.
    EXPECT_EQ(notified.count(), 1) << label;
    EXPECT_EQ(service.remindersEnabled(), c.expected.reminders) << label;
    EXPECT_EQ(service.persistentEnabled(), c.expected.persistent) << label;
    EXPECT_EQ(service.accountabilityEnabled(), c.expected.accountability) << label;
    EXPECT_EQ(service.tapOpensMap(), c.expected.tapOpensMap) << label;
    EXPECT_EQ(service.taskRemindersEnabled(), c.expected.taskReminders) << label;
    EXPECT_EQ(service.taskReminderMinutes(), c.expected.minutes) << label;
  }
}

TEST_F(NotificationServiceTest, SettersStoreFirstThenNotifyWithTheNewValue) {
  NotificationService service(app);
  complete(service.init());
  // Whoever hears the change reads the new value and finds it stored.
  std::vector<std::optional<QString>> storedWhenNotified;
  // The slot waits for the store right inside the signal, so it captures what was saved at that
  // very moment and not what arrived later.
  QObject::connect(&service, &NotificationService::changed, [&] {
    storedWhenNotified.push_back(
        QCoro::waitFor(app.getSetting(QStringLiteral("notif_task_due_time"))));
  });
  complete(service.setTaskReminderMinutes(1439));
  EXPECT_EQ(service.taskReminderMinutes(), 1439);
  ASSERT_EQ(storedWhenNotified.size(), 1u);
  EXPECT_EQ(storedWhenNotified[0], QStringLiteral("1439"));

  // 1439 is the last minute of the day, 23:59, so 1440 is already one too many.
  const std::pair<int, const char*> clamped[] = {{1440, "1439"}, {-1, "0"}, {90000, "1439"}};
  for (const auto& [given, text] : clamped) {
    complete(service.setTaskReminderMinutes(given));
    // The clamped number is what gets stored, not the one passed in.
    EXPECT_EQ(stored(QStringLiteral("notif_task_due_time")), QString::fromLatin1(text)) << given;
    EXPECT_EQ(service.taskReminderMinutes(), QString::fromLatin1(text).toInt()) << given;
  }

  // Member pointers let one loop put the three plain switches through the same steps.
  const struct {
    QCoro::Task<> (NotificationService::*set)(bool);
    bool (NotificationService::*get)() const;
    const char* key;
  } flags[] = {
      {&NotificationService::setRemindersEnabled, &NotificationService::remindersEnabled,
       "notif_reminders"},
      {&NotificationService::setTaskRemindersEnabled, &NotificationService::taskRemindersEnabled,
       "notif_task_due"},
      {&NotificationService::setTapOpensMap, &NotificationService::tapOpensMap, "notif_tap_map"},
  };
  for (const auto& f : flags) {
    for (bool on : {false, true}) {
      // Made anew for each call, so the count covers that call alone. The map tap starts out off,
      // so setting it to false changes nothing and still has to notify once.
      QSignalSpy notified(&service, &NotificationService::changed);
      complete((service.*f.set)(on));
      EXPECT_EQ((service.*f.get)(), on) << f.key;
      EXPECT_EQ(stored(QString::fromLatin1(f.key)), on ? QStringLiteral("1") : QStringLiteral("0"))
          << f.key;
      EXPECT_EQ(notified.count(), 1) << f.key;
    }
  }
  // A later start reads what the setters stored.
  NotificationService restarted(app);
  complete(restarted.init());
  EXPECT_TRUE(restarted.tapOpensMap());
  // The last value given was 90000, stored as 1439.
  EXPECT_EQ(restarted.taskReminderMinutes(), 1439);
}

TEST_F(NotificationServiceTest, AccountabilityRecordsWhenTheUserSwitchedItOn) {
  NotificationService service(app);
  complete(service.init());
  // Collects each call of the callback; its size later shows that adopted values do not reach it.
  std::vector<std::pair<bool, std::optional<DateTime>>> told;
  service.onAccountabilityChanged = [&](bool on, std::optional<DateTime> at) {
    told.emplace_back(on, at);
  };
  const QString atKey = QStringLiteral("accountability_enabled_at");

  complete(service.setAccountabilityEnabled(true));
  // The fake clock has not moved since the call, so this equals the moment the setter recorded.
  const DateTime switchedOn = clock.now();
  EXPECT_TRUE(service.accountabilityEnabled());
  EXPECT_EQ(stored(QStringLiteral("accountability_enabled")), QStringLiteral("1"));
  EXPECT_EQ(stored(atKey), switchedOn.toIso8601());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::pair(true, std::optional(switchedOn)));

  // Off keeps the moment it was last switched on.
  clock.advance(std::chrono::minutes(30));
  complete(service.setAccountabilityEnabled(false));
  EXPECT_FALSE(service.accountabilityEnabled());
  EXPECT_EQ(stored(QStringLiteral("accountability_enabled")), QStringLiteral("0"));
  EXPECT_EQ(stored(atKey), switchedOn.toIso8601());
  ASSERT_EQ(told.size(), 2u);
  // The callback gets no time when the mode goes off, even though the stored moment is kept.
  EXPECT_EQ(told[1], std::pair(false, std::optional<DateTime>()));

  // A value from the account is stored and shown but not sent back.
  QSignalSpy notified(&service, &NotificationService::changed);
  // A time other than the clock's, so the check can tell the adopted moment from a fresh one.
  const DateTime elsewhere = DateTime::local(2026, 3, 9, 8);
  complete(service.adoptAccountability(true, elsewhere));
  EXPECT_TRUE(service.accountabilityEnabled());
  EXPECT_EQ(stored(atKey), elsewhere.toIso8601());
  EXPECT_EQ(notified.count(), 1);
  complete(service.adoptAccountability(false, std::nullopt));
  EXPECT_FALSE(service.accountabilityEnabled());
  // Adopting "off" without a time leaves the earlier moment in the store.
  EXPECT_EQ(stored(atKey), elsewhere.toIso8601());
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(NotificationServiceTest, PermissionIsGrantedWithoutAsking) {
  // Neither init() nor a client is needed for the answer.
  NotificationService service(app);
  EXPECT_TRUE(complete(service.requestOsPermission()));
  EXPECT_TRUE(complete(service.osPermissionGranted()));
}

}  // namespace
}  // namespace lumenfold::test
