// In-app reminders in the production root: the lane's sweep queues them,
// the host shows banners over the screen and checklists as dialogs.
#include "widgets/notices/in_app_reminder_host.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QtTest/QtTest>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "state/controllers/settings_controller.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_rules.h"
#include "support/test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/micro_checklist_dialog.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Keeps every time in the tests on one local day, 10 March 2026, so only hour and minute differ
// between events and sweeps.
DateTime at(int hour, int minute) { return DateTime::local(2026, 3, 10, hour, minute); }

// Runs reminders end to end: event() stores an event with one reminder, openAgenda() puts a screen
// in the root, and sweepAt() sets the clock, sweeps and lets the host react. banners() and
// openChecklists() then read the outcome.
class InAppReminderTest : public AgendaHarness {
 protected:
  // A dialog still open when a test ends, or fails midway, is rejected here. This body runs before
  // the base harness is torn down, so the dialogs finish while the root still exists.
  ~InAppReminderTest() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
    // Closing a dialog can queue further work, which has to run before the harness members it may
    // touch are gone.
    settle();
  }

  // Repeats the queue run six times, because work run in one round may queue more for the next,
  // such as the checklist that follows a closed one.
  static void settle() {
    for (int i = 0; i < 6; ++i) runQueued();
  }

  // An event that reminds once, `minutesBefore` ahead of its start.
  std::shared_ptr<Event> event(const QString& name, DateTime start, int minutes,
                               int minutesBefore, QStringList taskIds = {}) {
    // The name serves as the id too, so events within one test need distinct names.
    auto e = std::make_shared<Event>(Event::Args{.id = name,
                                                 .name = name,
                                                 .start = start,
                                                 .durationMinutes = minutes,
                                                 .taskIds = std::move(taskIds),
                                                 .reminders = QList<Reminder>{{minutesBefore}}});
    app.eventStore().add(e);
    return e;
  }

  // The lane's sweep at `now`, and what the host makes of it.
  void sweepAt(DateTime now) {
    // The sweep takes no time argument, so the clock must be set first; otherwise it would run at
    // the previous time.
    clock.set(now);
    root->notifications().inAppSweep();
    settle();
  }

  // Asks the host anew on each call. A list taken before a banner is dismissed does not follow the
  // change.
  QList<ReminderBanner*> banners() const { return root->reminderHost().banners(); }

  // Looks through the application's top-level windows rather than asking the host, so it sees what
  // is really on screen. Hidden dialogs are skipped, since a closed one may exist for a while
  // longer.
  static QList<MicroChecklistDialog*> openChecklists() {
    QList<MicroChecklistDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<MicroChecklistDialog*>(w); d && d->isVisible()) open.append(d);
    return open;
  }

  // Uses the harness's app, which as a base member is built before this one.
  ModelRecords make{app};
};

// The event starts at 12:11 and reminds 10 minutes ahead, so the sweep at 12:01 falls exactly on
// the due minute. It has a task, but its 30 minutes make it a banner rather than a checklist.
TEST_F(InAppReminderTest, AHalfHourEventsBannerIsGoneAfterEightSeconds) {
  const auto standup = event(QStringLiteral("Standup"), at(12, 11), 30, 10, {"t"});
  make.task(QStringLiteral("t"));
  openAgenda();
  sweepAt(at(12, 1));
  EXPECT_TRUE(openChecklists().isEmpty()) << "tasks of a timed event give no checklist";
  ASSERT_EQ(banners().size(), 1);
  ReminderBanner* banner = banners().front();
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->alert().title, QStringLiteral("Standup"));
  EXPECT_EQ(banner->alert().body, eventReminderBody(standup->start, 10));
  EXPECT_EQ(banner->closeButton()->toolTip(), QStringLiteral("Dismiss"));
  EXPECT_EQ(banner->width(), InAppReminderHost::kMaxBannerWidth);
  // The banner's own geometry is relative to its parent, so it is mapped to the root before being
  // compared with the root's width. The tolerance of 1 allows for integer halving.
  const QRect onRoot(banner->mapTo(root.get(), QPoint()), banner->size());
  EXPECT_NEAR(onRoot.center().x(), root->width() / 2, 1);
  EXPECT_EQ(onRoot.top(), InAppReminderHost::kGap);

  // The timer is found by its object name; renaming it would break this test and the one that
  // takes pictures.
  auto* life = banner->findChild<QTimer*>(QStringLiteral("bannerLife"));
  ASSERT_TRUE(life && life->isSingleShot());
  ASSERT_TRUE(test::fireTimer(life, std::chrono::seconds(8)));
  EXPECT_TRUE(banners().isEmpty());
  // The host hides itself along with its last banner, rather than staying over the screen empty.
  EXPECT_FALSE(root->reminderHost().isVisible());
}

// The reminders fall due a minute apart, 12:30 less 29 being 12:01 and less 28 being 12:02. Each
// sweep therefore adds one banner, and the second sweep must not show the first again.
TEST_F(InAppReminderTest, BannersStackNewestLastAndDismissAtOnce) {
  event(QStringLiteral("First"), at(12, 30), 30, 29);
  event(QStringLiteral("Second"), at(12, 30), 30, 28);
  openAgenda();
  sweepAt(at(12, 1));
  sweepAt(at(12, 2));
  ASSERT_EQ(banners().size(), 2);
  ReminderBanner* first = banners()[0];
  ReminderBanner* second = banners()[1];
  EXPECT_EQ(second->alert().title, QStringLiteral("Second"));
  // QRect::bottom() is the last row inside the rectangle: a banner at y 10 and 50 tall gives 59,
  // so 1 is added to reach the first free row before the gap.
  EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + InAppReminderHost::kGap);

  // The clicked banner may be deleted by its dismissal, so `first` is not used after this.
  QTest::mouseClick(first->closeButton(), Qt::LeftButton);
  ASSERT_EQ(banners(), QList<ReminderBanner*>{second});
  EXPECT_EQ(second->y(), InAppReminderHost::kGap) << "the rest move up";
}

// No length and tasks attached: this pair makes a checklist. The id "gone" matches no task and
// must be passed over, while "Dial" is not listed by the event and appears as a subtask of "Call".
TEST_F(InAppReminderTest, AZeroLengthEventWithTasksOpensItsChecklist) {
  make.task(QStringLiteral("Pack"));
  make.task(QStringLiteral("Call"), {.description = QStringLiteral("Ask about Friday")});
  make.task(QStringLiteral("Dial"), {.parentId = QStringLiteral("Call")});
  event(QStringLiteral("Leave"), at(12, 5), 0, 0, {"Pack", "gone", "Call"});
  openAgenda();
  sweepAt(at(12, 5));
  EXPECT_TRUE(banners().isEmpty());
  ASSERT_EQ(openChecklists().size(), 1);
  MicroChecklistDialog* dialog = openChecklists().front();
  // Finds the row by object name on each call, because a change in the model rebuilds the rows and
  // a kept pointer could dangle.
  auto row = [&](const char* id) {
    return dialog->findChild<QWidget*>(QStringLiteral("checklistRow-") + QString::fromUtf8(id));
  };
  ASSERT_TRUE(row("Pack") && row("Call") && row("Dial"));
  // Both positions are mapped to the dialog, so the indent is measured correctly whatever widgets
  // the rows sit in.
  EXPECT_EQ(row("Dial")->mapTo(dialog, QPoint()).x() - row("Call")->mapTo(dialog, QPoint()).x(),
            MicroChecklistDialog::kSubtaskIndent);
  EXPECT_LT(row("Pack")->y(), row("Call")->y()) << "in the alert's order";

  // Clicks the row itself, not its box; the box is clicked further down, so both ways of ticking
  // are covered.
  QTest::mouseClick(row("Pack"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(app.taskById(QStringLiteral("Pack"))->isCompleted);
  ASSERT_TRUE(row("Pack"));
  EXPECT_TRUE(row("Pack")->findChild<QCheckBox*>()->isChecked()) << "rebuilt from the model";
  app.undo().undo();
  EXPECT_FALSE(app.taskById(QStringLiteral("Pack"))->isCompleted) << "an ordinary undoable tick";

  QCheckBox* box = row("Dial")->findChild<QCheckBox*>();
  QTest::mouseClick(box, Qt::LeftButton);
  settle();
  EXPECT_TRUE(app.taskById(QStringLiteral("Dial"))->isCompleted);

  // With its tasks gone the checklist is the body alone.
  app.deleteTask(QStringLiteral("Pack"));
  // Deleting the parent takes the row of its subtask "Dial" away as well.
  app.deleteTask(QStringLiteral("Call"));
  settle();
  EXPECT_FALSE(row("Pack"));
  EXPECT_FALSE(row("Dial"));
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("checklistBody"))->isVisible());
}

// Both events fall due in the same sweep, yet one dialog opens at a time. Pressing Done and
// settling brings up the next, in the order the events were added.
TEST_F(InAppReminderTest, TwoChecklistsAreShownOneAfterTheOther) {
  make.task(QStringLiteral("a"));
  make.task(QStringLiteral("b"));
  event(QStringLiteral("One"), at(12, 5), 0, 0, {"a"});
  event(QStringLiteral("Two"), at(12, 5), 0, 0, {"b"});
  openAgenda();
  sweepAt(at(12, 5));
  ASSERT_EQ(openChecklists().size(), 1);
  EXPECT_EQ(openChecklists().front()->alert().title, QStringLiteral("One"));
  QTest::mouseClick(buttonReading(openChecklists().front(), QStringLiteral("Done")),
                    Qt::LeftButton);
  settle();
  ASSERT_EQ(openChecklists().size(), 1);
  EXPECT_EQ(openChecklists().front()->alert().title, QStringLiteral("Two"));
  QTest::mouseClick(buttonReading(openChecklists().front(), QStringLiteral("Done")),
                    Qt::LeftButton);
  settle();
  EXPECT_TRUE(openChecklists().isEmpty());
  EXPECT_FALSE(root->reminderHost().showingChecklist());
}

// The root is shown without openAgenda(), so there is no screen to open a dialog over. The same
// kind of event that gives a checklist elsewhere must still reach the user, as a banner.
TEST_F(InAppReminderTest, WithoutAScreenChecklistsBecomeBanners) {
  make.task(QStringLiteral("a"));
  event(QStringLiteral("One"), at(12, 5), 0, 0, {"a"});
  root->show();
  sweepAt(at(12, 5));
  EXPECT_TRUE(openChecklists().isEmpty());
  ASSERT_EQ(banners().size(), 1);
  EXPECT_EQ(banners().front()->alert().title, QStringLiteral("One"));
}

// Pictures to look at (LUMENFOLD_SNAPSHOT_DIR): banners over the Agenda and
// a checklist, narrow and wide, light and dark.
TEST_F(InAppReminderTest, BannersAndChecklistFitNarrowAndWideWindows) {
  make.task(QStringLiteral("Pack the charger and the long cable for the projector"),
            {.description = QStringLiteral("The one in the drawer under the printer, not the "
                                           "short one that barely reaches the desk")});
  make.task(QStringLiteral("Water plants"));
  make.task(QStringLiteral("Balcony"), {.parentId = QStringLiteral("Water plants")});
  make.task(QStringLiteral("Kitchen"), {.parentId = QStringLiteral("Water plants")});
  // Set straight on the model before the dialog exists, so the checklist starts with one subtask
  // already ticked.
  app.taskById(QStringLiteral("Kitchen"))->isCompleted = true;
  // All four reminders fall due at 12:01: 12:11 less 10, 12:02 less 1, 12:31 less 30 and 12:05
  // less 4. One sweep thus gives three banners and, from the event without length, a checklist.
  event(QStringLiteral("Standup"), at(12, 11), 30, 10);
  event(QStringLiteral("Lunch"), at(12, 2), 45, 1);
  event(QStringLiteral("Quarterly planning review with the whole product and design group"),
        at(12, 31), 60, 30);
  event(QStringLiteral("Leave for the station"), at(12, 5), 0, 4,
        {"Pack the charger and the long cable for the projector", "Water plants"});
  openAgenda();
  sweepAt(at(12, 1));
  ASSERT_EQ(banners().size(), 3);
  ASSERT_EQ(openChecklists().size(), 1);
  MicroChecklistDialog* dialog = openChecklists().front();
  // The pictures may take longer than a banner lives on a slow machine.
  for (ReminderBanner* banner : banners())
    banner->findChild<QTimer*>(QStringLiteral("bannerLife"))->stop();
  for (int width : {400, 1200}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // The setter is a coroutine; waiting for it makes sure the theme has changed before anything
      // is measured or drawn.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      root->resize(width, 800);
      settle();
      const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(
          mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
      for (ReminderBanner* banner : banners()) {
        const QRect onRoot(banner->mapTo(root.get(), QPoint()), banner->size());
        EXPECT_TRUE(root->rect().contains(onRoot)) << suffix.toStdString();
      }
      // The close button follows the theme: the middle of its cross is
      // drawn in the muted text colour of the theme on screen.
      const QImage cross = banners().front()->closeButton()->icon().pixmap(18, 18).toImage();
      // Pixel (9, 9) is the middle of the 18 by 18 icon, where the strokes meet. Only lightness is
      // compared, with some room for smoothed edges.
      const QColor drawn = cross.pixelColor(9, 9);
      const QColor muted = root->theme().color(root->theme().colors.onSurfaceVariant);
      EXPECT_NEAR(drawn.lightness(), muted.lightness(), 12) << suffix.toStdString();
      saveSnapshot(root->grab().toImage(), QStringLiteral("in_app_banners") + suffix);
      saveSnapshot(dialog->grab().toImage(), QStringLiteral("in_app_checklist") + suffix);
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
