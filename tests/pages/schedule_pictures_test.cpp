// Pictures to look at (with LUMENFOLD_SNAPSHOT_DIR set): the Board's week
// with back-to-back, overlapping and nested events, and the Schedule tab's
// week, at 1280 and 560 px in both looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "pages/mobile/today_tab.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// fill() gives every day from 8 to 14 March the same eight events, so the columns of a picture
// look alike and a column's count is known; shownSchedule() then finds the view on screen.
class SchedulePicturesTest : public AgendaHarness {
 protected:
  void fill() {
    for (int d = 8; d <= 14; ++d) {
      auto at = [d](int h, int m) { return DateTime::local(2026, 3, d, h, m); };
      // Stretch ends at 6:47, the minute Breakfast begins; Standup, Code review and Deep work also
      // touch, from 9:00 to 13:00. Call Ana, 11:10 to 12:00, and Lunch, 12:15 to 13:00, lie inside
      // Deep work without meeting each other.
      app.addEvent(10, QStringLiteral("Stretch"), at(6, 37));
      app.addEvent(30, QStringLiteral("Breakfast"), at(6, 47));
      app.addEvent(60, QStringLiteral("Standup and planning"), at(9, 0));
      app.addEvent(60, QStringLiteral("Code review"), at(10, 0));
      app.addEvent(120, QStringLiteral("Deep work on the report"), at(11, 0));
      app.addEvent(50, QStringLiteral("Call Ana"), at(11, 10));
      app.addEvent(45, QStringLiteral("Lunch"), at(12, 15));
      app.addEvent(15, QStringLiteral("Water plants"), at(15, 0));
    }
  }
  // Hidden views can exist beside the shown one, so the first visible one counts. Null when none
  // is shown; look it up again after a resize or a mode switch.
  ScheduleView* shownSchedule() const {
    for (ScheduleView* v : root->findChildren<ScheduleView*>())
      if (v->isVisible()) return v;
    return nullptr;
  }
};

TEST_F(SchedulePicturesTest, BoardWithTouchingAndOverlappingEvents) {
  fill();
  openPlanMode(QStringLiteral("Board"));
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(mode));
    for (int width : {1280, 560}) {
      root->resize(width, 800);
      root->paintNow();
      // A width whose layout has no Board segment gets no picture. Where there is one it is
      // clicked anew, since a resize can swap the layout.
      if (!segment(QStringLiteral("Board"))) continue;
      QTest::mouseClick(segment(QStringLiteral("Board")), Qt::LeftButton);
      root->paintNow();
      ScheduleView* view = shownSchedule();
      ASSERT_TRUE(view);
      // Scrolls to six o'clock, 360 minutes into the day, so that the 6:37 and 6:47 events are in
      // the picture.
      view->scrollArea()->verticalScrollBar()->setValue(
          static_cast<int>(view->geometry().minutesToY(6 * 60)));
      root->paintNow();
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("board_overlaps_%1_%2")
                       .arg(mode == ThemeMode::dark ? "dark" : "light")
                       .arg(width));
    }
  }
  EXPECT_TRUE(shownSchedule());
  // The desktop's plan mode outlives the test: the harness puts back the
  // Agenda where the desktop shows it.
  root->resize(1280, 800);
  root->paintNow();
}

TEST_F(SchedulePicturesTest, AgendaWithShortAndNestedEvents) {
  fill();
  openSchedule();
  view->scrollArea()->verticalScrollBar()->setValue(
      static_cast<int>(view->geometry().minutesToY(6 * 60)));
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(mode));
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("agenda_overlaps_%1_1280")
                                             .arg(mode == ThemeMode::dark ? "dark" : "light"));
  }
  // Column 0 is one day and holds the eight events of fill(), the nested ones included.
  EXPECT_EQ(view->columnEvents().value(0).size(), 8);
}

// At a 1000 px window the Board's bins keep each card's estimate whole and
// clear of its edit button, and side-by-side tiles in its narrow columns
// still show the start of their names.
TEST_F(SchedulePicturesTest, TheBoardAtAThousandPixelsKeepsEstimatesAndNames) {
  fill();
  for (int d = 8; d <= 14; ++d)
    app.addTask(QStringLiteral("Write the quarterly report"), DateTime::local(2026, 3, d));
  QStringList sideBySide;
  // Four events from 8:00 to 9:00 on one day must share a column's width; fill() has nothing in
  // that hour. The ids are kept because tiles are asked for by id.
  for (const char* name : {"Alpha review", "Beta sync", "Gamma call", "Delta"})
    sideBySide << app.addEvent(60, QString::fromLatin1(name), DateTime::local(2026, 3, 10, 8))->id;
  openPlanMode(QStringLiteral("Board"));
  root->resize(1000, 800);
  root->paintNow();
  ScheduleView* view = shownSchedule();
  ASSERT_TRUE(view);
  view->scrollArea()->verticalScrollBar()->setValue(static_cast<int>(view->geometry().minutesToY(6 * 60)));
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(mode));
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("board_1000_%1").arg(mode == ThemeMode::dark ? "dark" : "light"));
  }

  int cards = 0;
  for (DayAndChapterBins* bins : root->findChildren<DayAndChapterBins*>()) {
    for (TaskCard* card : bins->findChildren<TaskCard*>()) {
      if (!card->isVisible()) continue;
      ++cards;
      const QRect estimate = card->estimateRect();
      EXPECT_GE(estimate.left(), 0) << "the estimate starts inside its card";
      EXPECT_LE(estimate.right(), card->width());
      if (auto* edit = card->findChild<QWidget*>(QStringLiteral("taskEditButton"))) {
        // The rectangle is shrunk by a pixel on each side, so edges that merely touch pass.
        // geometry() is relative to the button's parent, so the two compare directly as long as
        // that parent is the card.
        EXPECT_FALSE(estimate.adjusted(1, 1, -1, -1).intersects(edit->geometry()))
            << "the estimate is not under the pencil";
      }
    }
  }
  // One task was added per day, so at least seven cards are expected; the count also keeps the
  // checks above from passing on an empty loop.
  EXPECT_GE(cards, 7);
  for (const QString& id : sideBySide) {
    QStringList texts;
    // Tries the seven columns until one has texts, so the event's column need not be known. Just
    // the first letter is compared below, as a narrow tile may cut the rest.
    for (int column = 0; column < 7 && texts.isEmpty(); ++column) texts = view->tileTexts(id, column);
    ASSERT_FALSE(texts.isEmpty()) << id.toStdString();
    const QString name = app.eventById(id)->name;
    EXPECT_TRUE(!texts.front().isEmpty() && texts.front().front() == name.front())
        << name.toStdString() << " shows " << texts.front().toStdString();
  }
  root->resize(1280, 800);
  root->paintNow();
}

TEST_F(SchedulePicturesTest, ScheduleTabWeekAt560) {
  fill();
  root->show();
  auto* tab = new TodayTab(root.get());
  // The tab's modeChanged is fed back into its own setMode, since no page around it does that
  // here.
  QObject::connect(tab, &TodayTab::modeChanged, tab, &TodayTab::setMode);
  tab->setGeometry(0, 0, 560, 800);
  tab->show();
  tab->raise();
  tab->setMode(TodayMode::week);
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(mode));
    // Lets work queued by the theme change finish before a y position is computed from the
    // geometry.
    QApplication::processEvents();
    tab->schedule()->scrollArea()->verticalScrollBar()->setValue(
        static_cast<int>(tab->schedule()->geometry().minutesToY(6 * 60)));
    QApplication::processEvents();
    saveSnapshot(tab->grab().toImage(), QStringLiteral("schedule_tab_week_560_%1")
                                            .arg(mode == ThemeMode::dark ? "dark" : "light"));
  }
  EXPECT_EQ(tab->schedule()->config().days.size(), 7);
}

}  // namespace
}  // namespace lumenfold::test
