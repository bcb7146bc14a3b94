// The notifications page, reached from the hub and driven by clicks and keys.
#include "pages/settings/notifications_section.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTimeEdit>

#include "app/planner_app.h"
#include "state/notifications/notification_service.h"
#include "subpage_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/notification_scope.h"

namespace lumenfold::test {
namespace {

// Counts the permission requests it is asked for.
class CountingNotifications : public NotificationService {
 public:
  using NotificationService::NotificationService;
  // QCoro tasks start at once, so the count rises as soon as the call is made, even before its
  // answer is awaited.
  QCoro::Task<bool> requestOsPermission() override {
    ++requests;
    co_return true;
  }
  int requests = 0;
};

class NotificationsPageTest : public SubpageHarness {
 protected:
  // The service reference is bound by its member initialiser before this body runs, and the wait
  // finishes its init before a test changes a preference or opens the page.
  NotificationsPageTest() { QCoro::waitFor(service.init()); }

  NotificationsSection* open() {
    return openSubpage<NotificationsSection>(QStringLiteral("Notifications"));
  }
  // A failed assertion here ends just this helper, and the test goes on past it. Queued work is
  // run before returning, so the caller can check results at once.
  void click(NotificationsSection* page, const QString& title) {
    SwitchTile* row = tile(page, title);
    ASSERT_TRUE(row) << title.toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    runQueued();
  }
  // Three passes, because an event handled in one pass may queue another for the next, as when a
  // click opens a dialog or resumes a coroutine.
  static void runQueued() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // The root's own service, which the page uses unless a nearer one is provided. The root comes
  // from the base class, so it exists when this reference is bound.
  NotificationService& service = root->notifications();
};

TEST_F(NotificationsPageTest, EachSwitchShowsAndWritesItsPreference) {
  NotificationsSection* page = open();
  ASSERT_TRUE(page);
  const struct {
    const char* title;
    const char* key;
    bool (NotificationService::*read)() const;
    bool initially;
  } rows[] = {
      {"Event reminders", "notif_reminders", &NotificationService::remindersEnabled, true},
      {"Tapping a reminder opens Maps", "notif_tap_map", &NotificationService::tapOpensMap, false},
      {"Task due reminders", "notif_task_due", &NotificationService::taskRemindersEnabled, true},
      {"Accountability mode", "accountability_enabled",
       &NotificationService::accountabilityEnabled, false},
  };
  for (const auto& row : rows) {
    const QString title = QString::fromUtf8(row.title);
    SwitchTile* switchRow = tile(page, title);
    ASSERT_TRUE(switchRow) << row.title;
    EXPECT_TRUE(switchRow->isVisible()) << row.title;
    EXPECT_EQ(switchRow->toggle()->isChecked(), row.initially) << row.title;
    // Two clicks per row: first away from the default, then back. Event reminders, on at first,
    // must store 0 and then 1; both directions are tested and the row ends where it began.
    for (bool on : {!row.initially, row.initially}) {
      click(page, title);
      EXPECT_EQ((service.*row.read)(), on) << row.title;
      EXPECT_EQ(stored(row.key), on ? QStringLiteral("1") : QStringLiteral("0")) << row.title;
      EXPECT_EQ(switchRow->toggle()->isChecked(), on) << row.title;
    }
  }
  // Written after the flag, once the flag's write is done.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return stored("accountability_enabled_at") == clock.now().toIso8601(); }))
      << "switching accountability on records when";

  // A change made elsewhere shows at once.
  QCoro::waitFor(service.setTapOpensMap(true));
  EXPECT_TRUE(tile(page, QStringLiteral("Tapping a reminder opens Maps"))->toggle()->isChecked());
}

TEST_F(NotificationsPageTest, RemindAtFollowsTaskRemindersAndKeepsTheStoredTime) {
  // Zero minutes is midnight, a real time of day, so it must show as 12:00 AM and not fall back to
  // the 9:00 AM default.
  QCoro::waitFor(service.setTaskReminderMinutes(0));
  NotificationsSection* page = open();
  ASSERT_TRUE(page);
  QPushButton* remindAt = page->remindAtButton();
  EXPECT_TRUE(remindAt->isVisible());
  EXPECT_EQ(remindAt->text(), QStringLiteral("12:00 AM")) << "midnight in the locale's form";

  click(page, QStringLiteral("Task due reminders"));
  EXPECT_FALSE(remindAt->isVisible());
  // The lookup may find no button or a hidden one; either counts as gone, and the first call
  // guards the second against null.
  EXPECT_FALSE(buttonReading(page, QStringLiteral("12:00 AM")) &&
               buttonReading(page, QStringLiteral("12:00 AM"))->isVisible());
  click(page, QStringLiteral("Task due reminders"));
  EXPECT_TRUE(remindAt->isVisible());
  EXPECT_EQ(remindAt->text(), QStringLiteral("12:00 AM"));
  EXPECT_EQ(stored("notif_task_due_time"), QStringLiteral("0"));
}

TEST_F(NotificationsPageTest, PickingElevenFiftyNinePmByKeysStoresTheLastMinute) {
  NotificationsSection* page = open();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->remindAtButton()->text(), QStringLiteral("9:00 AM"));

  // Dismissed, the picker changes nothing.
  QTest::mouseClick(page->remindAtButton(), Qt::LeftButton);
  runQueued();
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  runQueued();
  EXPECT_FALSE(shownDialog<QDialog>());
  // No row at all, since the 9:00 AM on the button is a default that opening and dismissing the
  // picker must not write.
  EXPECT_EQ(stored("notif_task_due_time"), std::nullopt);

  QTest::mouseClick(page->remindAtButton(), Qt::LeftButton);
  runQueued();
  dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  auto* time = dialog->findChild<QTimeEdit*>();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->time(), QTime(9, 0));
  // The hour stepped up with the arrow key, the minute typed (a full field
  // moves on to the next), the afternoon stepped to.
  QTest::keyClick(time, Qt::Key_Home);
  // From 9, two steps give 11. Tab moves to the minutes, 59 fills them and carries the cursor on
  // to AM/PM, and the last Up turns 11:59 AM into 23:59.
  QTest::keyClick(time, Qt::Key_Up);
  QTest::keyClick(time, Qt::Key_Up);
  QTest::keyClick(time, Qt::Key_Tab);
  QTest::keyClicks(time, QStringLiteral("59"));
  QTest::keyClick(time, Qt::Key_Up);
  EXPECT_EQ(time->time(), QTime(23, 59));
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("OK")), Qt::LeftButton);
  runQueued();
  // Minutes since midnight: 23 * 60 + 59 = 1439, the largest value a day allows.
  EXPECT_EQ(service.taskReminderMinutes(), 1439);
  EXPECT_EQ(stored("notif_task_due_time"), QStringLiteral("1439"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return page->remindAtButton()->text() == QStringLiteral("11:59 PM"); }));
}

TEST_F(NotificationsPageTest, TurningRemindersOnAsksForPermissionAndOffDoesNot) {
  PageNavigator* navigator = showShell();
  ASSERT_TRUE(navigator);
  CountingNotifications counting(app);
  QCoro::waitFor(counting.init());
  // Provided on the navigator before the page opens, so that the page finds this service ahead of
  // the root's.
  NotificationScope::provide(navigator, &counting);
  NotificationsSection* page = open();
  ASSERT_TRUE(page);
  const struct {
    const char* title;
    // A running total, not the count for one click. Both reminder switches start on, so each needs
    // two clicks to raise it by one.
    int requestsAfter;
  } clicks[] = {
      {"Event reminders", 0},                // off
      {"Event reminders", 1},                // on
      {"Task due reminders", 1},             // off
      {"Task due reminders", 2},             // on
      {"Tapping a reminder opens Maps", 2},  // on, nothing to allow
      {"Accountability mode", 2},
  };
  for (const auto& c : clicks) {
    click(page, QString::fromUtf8(c.title));
    EXPECT_EQ(counting.requests, c.requestsAfter) << c.title;
  }
  EXPECT_TRUE(counting.tapOpensMap());
  EXPECT_FALSE(service.tapOpensMap()) << "the page used the nearest service";
}

TEST_F(NotificationsPageTest, LooksRightLightAndDarkNarrowAndWide) {
  NotificationsSection* page = open();
  ASSERT_TRUE(page);
  QCoro::waitFor(service.setAccountabilityEnabled(true));
  // The same page serves every look, so each pass must close the picker it opened; an assertion
  // failing in the lambda ends that pass alone.
  eachLook([&](const QString& suffix) {
    saveSnapshot(root->grab().toImage(), QStringLiteral("notifications") + suffix);
    QTest::mouseClick(page->remindAtButton(), Qt::LeftButton);
    runQueued();
    QDialog* picker = shownDialog<QDialog>();
    ASSERT_TRUE(picker);
    saveSnapshot(picker->grab().toImage(), QStringLiteral("time_picker") + suffix);
    QTest::keyClick(picker, Qt::Key_Escape);
    runQueued();
  });
  EXPECT_EQ(service.taskReminderMinutes(), 540);
}

}  // namespace
}  // namespace lumenfold::test
