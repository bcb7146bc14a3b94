/*
 * Checks the phone's schedule tab, above all the scrubbing of its date bar: a drag pans the day
 * columns, the release glides them to a whole day, and the pan is then turned into a new anchor
 * day. The glide's arithmetic is tested alone first, with round numbers, and then through mouse
 * events on a live tab. A position is always the anchor and the pan offset together, so the tests
 * read both. Glides are stepped by setting the animation's time, which needs the duration factor
 * at 1. The remaining tests cover the modes, their buttons and titles, and the way from the month
 * to a day.
 */
#include "pages/mobile/today_tab.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "pages/mobile/date_bar.h"
#include "pages/mobile/scrub_glide.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/month/month_view.h"
#include "widgets/month/month_view_cells.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

TEST(ScrubGlide, EndsOnAWholeDayWithTheDurationOfItsVelocity) {
  struct Case {
    const char* what;
    int days;
    double offset;
    double velocity;
    ScrubGlide glide;
  };
  // One day is 100 pixels wide, so a target of 200 reads as two days.
  constexpr double D = 100;
  // Each row gives days, offset and velocity, then the expected milliseconds and target. In the
  // row "3 × rest / v" the target is 700, so 3 × 700 / 4000 s = 525 ms. The slow fling has 40
  // pixels left at 60 px/s, which would be 2 s and is cut to 900 ms; the very fast ones are held
  // at 200 ms from below.
  const Case cases[] = {
      {"1.6 D at rest goes on to 2", 1, 160, 0, {250, 200}},
      {"leftwards alike", 1, -160, 0, {250, -200}},
      {"a half rounds away from zero", 3, -150, 0, {250, -200}},
      {"within half a pixel: no glide", 1, 199.7, 0, {0, 200}},
      {"a one-day fling adds at most 7 D", 1, 0, 1e6, {200, 7 * D}},
      {"a three-day fling adds at most 9 D", 3, 0, -1e6, {200, -9 * D}},
      {"a week's fling adds at most 21 D", 7, 0, 1e6, {200, 21 * D}},
      {"a slow fling takes its time, at most 0.9 s", 1, 160, 60, {900, 200}},
      {"3 × rest / v", 1, 0, 4000, {525, 7 * D}},
      {"against the way back: 0.25 s", 1, 160, -20, {250, 200}},
      {"50 px/s or less counts as no fling", 3, 160, 40, {250, 200}},
  };
  for (const Case& c : cases) {
    const ScrubGlide g = scrubGlide(c.days, D, c.offset, c.velocity);
    EXPECT_EQ(g.ms, c.glide.ms) << c.what;
    EXPECT_DOUBLE_EQ(g.target, c.glide.target) << c.what;
  }
  // The runway: whole days only once the offset reaches it.
  EXPECT_EQ(daysPastRunway(3, 299, D), 0);
  // The first argument is the runway in days: 3 makes it 300 pixels, and 7 makes it 700, which 650
  // does not reach. At -351 three whole days are given back and the odd 51 pixels are left to the
  // pan.
  EXPECT_EQ(daysPastRunway(3, 300, D), 3);
  EXPECT_EQ(daysPastRunway(3, -351, D), -3);
  EXPECT_EQ(daysPastRunway(7, 650, D), 0);
}

class TodayTabTest : public AgendaHarness {
 protected:
  TodayTabTest() {
    root->show();
    tab = new TodayTab(root.get());
    // Feeds the tab's own announcement of a new mode back into setMode, the part an owner of the
    // tab would play.
    QObject::connect(tab, &TodayTab::modeChanged, tab, &TodayTab::setMode);
    tab->setGeometry(0, 0, 390, 800);
    tab->show();
    tab->raise();
    // Layout and a first paint come before any test reads the column geometry, on which every drag
    // distance is based.
    QApplication::processEvents();
    tab->grab();
  }

  DateBar* bar() const { return tab->dateBar(); }
  QPoint barMiddle() const { return bar()->titleRect().center(); }
  double dayWidth() const { return tab->schedule()->geometry().colWX(0); }
  // Where the column of `day` is drawn now, panned.
  double columnLeft(CalendarDay day) const {
    const int i = tab->anchorDay().daysUntil(day);
    return tab->schedule()->geometry().colLeftX(i) + tab->panOffset()->value();
  }
  // Found by its object name, so the name is part of what the tests rely on.
  QVariantAnimation* settle() const { return tab->findChild<QVariantAnimation*>("settle"); }

  // Drags the bar from its middle by `dx` in steps of `step` ms apart, then
  // holds still so the release carries no velocity unless `fling`.
  void scrub(double dx, int steps, bool fling = false) {
    QPoint at = barMiddle();
    QTest::mousePress(bar(), Qt::LeftButton, {}, at, 10);
    // Each position is computed from the start and not from the last one, so rounding does not add
    // up. scrub(1.6 * D, 8) moves a fifth of a day width per step.
    for (int i = 1; i <= steps; ++i)
      QTest::mouseMove(bar(), barMiddle() + QPoint(qRound(dx * i / steps), 0), 10);
    at = barMiddle() + QPoint(qRound(dx), 0);
    // The last argument is the delay before the release: 300 ms of stillness lets the velocity
    // die, 10 ms keeps it.
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, at, fling ? 10 : 300);
  }

  static constexpr CalendarDay kToday{2026, 3, 10};
  TodayTab* tab = nullptr;
};

TEST_F(TodayTabTest, ASlowScrubGlidesToTheNextWholeDayAndMovesTheAnchor) {
  // At full speed the glide is really under way after the release and can be stepped.
  animation::setDurationFactor(1);
  const double D = dayWidth();
  ASSERT_GT(D, 48);
  // Right, towards earlier days: 1.6 days glide on to 2.
  scrub(1.6 * D, 8);
  ASSERT_TRUE(tab->settling());
  // The case of the table above that starts 1.6 days out at rest: 0.25 s to the second day.
  EXPECT_EQ(settle()->duration(), 250);
  // The anchor waits for the end of the glide; until then only the pan moves.
  EXPECT_EQ(tab->anchorDay(), kToday);
  settle()->setCurrentTime(125);
  EXPECT_GT(tab->panOffset()->value(), 1.6 * D);
  EXPECT_LT(tab->panOffset()->value(), 2 * D);
  settle()->setCurrentTime(250);
  EXPECT_FALSE(tab->settling());
  // At the end two widths of pan become two days of anchor, from the 10th to the 8th, and the pan
  // returns to 0 in the same step, so the columns do not jump.
  EXPECT_EQ(tab->anchorDay(), kToday.addDays(-2));
  EXPECT_EQ(tab->panOffset()->value(), 0);
  EXPECT_EQ(tab->schedule()->config().days.first(), kToday.addDays(-2).toLocalMidnight());

  // Left: 2 days on.
  scrub(-1.6 * D, 8);
  settle()->setCurrentTime(250);
  EXPECT_EQ(tab->anchorDay(), kToday);

  // Within half a pixel of a whole day it ends at once.
  scrub(D, 4);
  // A drag of one width is off a whole day by no more than the rounding to pixels, so there is
  // nothing left to glide.
  EXPECT_FALSE(tab->settling());
  EXPECT_EQ(tab->anchorDay(), kToday.addDays(-1));
}

TEST_F(TodayTabTest, DraggingPastTheRunwayCommitsDaysWhileTheColumnsStayUnderThePointer) {
  const double D = dayWidth();
  const int builds = tab->builds();
  const QPoint start = barMiddle();
  // The press, moves and release are written out instead of calling scrub(), because the checks
  // have to run between the moves.
  QTest::mousePress(bar(), Qt::LeftButton, {}, start);
  double lastLeft = columnLeft(kToday);
  for (int i = 1; i <= 20; ++i) {
    // Twenty steps of a fifth of a day make four day widths; the runway of three is reached around
    // the fifteenth.
    const int dx = qRound(i * D / 5);
    QTest::mouseMove(bar(), start + QPoint(dx, 0), 5);
    // Today's column is where the pointer took it, before and after commits.
    EXPECT_NEAR(columnLeft(kToday), ScheduleGeometry::kGutter + dx, 1.0) << i;
    // Strictly growing positions show that the commit does not throw the column back even for one
    // move.
    EXPECT_GT(columnLeft(kToday), lastLeft);
    lastLeft = columnLeft(kToday);
  }
  // Four day widths: the runway of three was passed once, committing 3 days.
  EXPECT_EQ(tab->anchorDay(), kToday.addDays(-3));
  EXPECT_NEAR(tab->panOffset()->value(), D, 1.0);
  // The moves alone rebuilt nothing; the commit rebuilt once.
  EXPECT_EQ(tab->builds(), builds + 1);
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, start + QPoint(qRound(4 * D), 0), 300);
  // The drag ends on a whole day, so the release needs no glide: three days were committed on the
  // way and the fourth now.
  EXPECT_EQ(tab->anchorDay(), kToday.addDays(-4));
  EXPECT_EQ(tab->panOffset()->value(), 0);
}

TEST_F(TodayTabTest, AFlingIsCappedAndATouchDuringTheGlideTakesItOver) {
  animation::setDurationFactor(1);
  const double D = dayWidth();
  // 3 moves 10 ms apart of 40 px: 4,000 px/s, far past 7 day widths.
  scrub(-120, 3, /*fling=*/true);
  ASSERT_TRUE(tab->settling());
  // Stops the glide at a third of its time, well before its target.
  settle()->setCurrentTime(settle()->duration() / 3);
  // Both are kept, since the glide may move the anchor as well as the pan before it is caught.
  const CalendarDay during = tab->anchorDay();
  const double pan = tab->panOffset()->value();
  // A press and move on the bar catches the strip where it is.
  QTest::mousePress(bar(), Qt::LeftButton, {}, barMiddle(), 10);
  QTest::mouseMove(bar(), barMiddle() + QPoint(-10, 0), 10);
  EXPECT_FALSE(tab->settling());
  EXPECT_EQ(tab->anchorDay(), during);
  // The drag goes on from the caught pan: ten pixels to the left of it, not of the glide's target.
  EXPECT_NEAR(tab->panOffset()->value(), pan - 10, 1.0);
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, barMiddle() + QPoint(-10, 0), 300);
  // The catch may have ended between two days, in which case the release starts a new glide that
  // is finished by hand here.
  if (tab->settling()) settle()->setCurrentTime(settle()->duration());
  // The fling went no further than 7 days; the catch held it where it was.
  const int moved = kToday.daysUntil(tab->anchorDay());
  // A range and not one day, because where the strip is caught depends on the curve of the glide.
  EXPECT_GE(moved, 1);
  EXPECT_LE(moved, 7 + 2);
  EXPECT_EQ(tab->panOffset()->value(), 0);

  // A button pressed during a glide first completes it at its target.
  scrub(1.6 * D, 8);
  ASSERT_TRUE(tab->settling());
  const CalendarDay before = tab->anchorDay();
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  EXPECT_FALSE(tab->settling());
  // The glide's two days back are completed first and the button's one day forward is added to
  // that, so the net result is one day back.
  EXPECT_EQ(tab->anchorDay(), before.addDays(-2 + 1));
}

TEST_F(TodayTabTest, ModesSetTheDaysTheButtonsAndTheTitle) {
  EXPECT_EQ(bar()->title(), fmtFullDate(kToday.toLocalMidnight()));
  EXPECT_EQ(bar()->previousButton()->toolTip(), QStringLiteral("Back 1d"));
  EXPECT_EQ(bar()->nextButton()->toolTip(), QStringLiteral("Forward 1d"));
  EXPECT_FALSE(tab->schedule()->config().showDayHeaders);

  tab->setMode(TodayMode::threeDay);
  // Entering the three-day mode keeps the anchor as its first day; only the week moves it.
  EXPECT_EQ(tab->anchorDay(), kToday);
  EXPECT_EQ(bar()->nextButton()->toolTip(), QStringLiteral("Forward 3d"));
  EXPECT_EQ(tab->schedule()->config().days.size(), 3);
  EXPECT_TRUE(tab->schedule()->config().showDayHeaders);
  EXPECT_EQ(tab->schedule()->config().overscanDays, 3);
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  EXPECT_EQ(tab->anchorDay(), kToday.addDays(3));

  // The week snaps to its Sunday and moves by weeks.
  tab->setMode(TodayMode::week);
  // The button had taken the anchor to Friday the 13th; the Sunday at or before it is the 8th.
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 8));
  EXPECT_EQ(bar()->previousButton()->toolTip(), QStringLiteral("Previous week"));
  EXPECT_EQ(bar()->nextButton()->toolTip(), QStringLiteral("Next week"));
  EXPECT_EQ(tab->schedule()->config().overscanDays, 7);
  // Both ends are days of the week shown, so it runs to Saturday the 14th.
  EXPECT_EQ(bar()->title(), fmtDate(DateTime::local(2026, 3, 8)) + QStringLiteral(" – ") +
                                fmtDate(DateTime::local(2026, 3, 14)));
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 15));
  QTest::mouseClick(bar()->previousButton(), Qt::LeftButton);
  QTest::mouseClick(bar()->previousButton(), Qt::LeftButton);
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 1));

  // Leaving the week keeps the anchor; a day-header tap opens that day.
  tab->setMode(TodayMode::threeDay);
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 1));
  tab->setMode(TodayMode::week);
  // March 1 is a Sunday already, so entering the week again leaves it where it is.
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 1));
}

TEST_F(TodayTabTest, TheTitleIsInThePrimaryColourOnlyAwayFromToday) {
  EXPECT_FALSE(bar()->titlePrimary());
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  EXPECT_TRUE(bar()->titlePrimary());
  // The anchor is now the 11th and snaps to the 8th. What counts for the colour is whether today
  // is among the days shown, not whether the anchor is today.
  tab->setMode(TodayMode::week);
  // The week of the 8th holds today again.
  EXPECT_FALSE(bar()->titlePrimary());
}

TEST_F(TodayTabTest, TheMonthOpensADayInTheDayMode) {
  tab->setMode(TodayMode::month);
  ASSERT_TRUE(tab->monthView()->isVisible());
  // Painted once before a cell is looked up and clicked, so that the cells have their places.
  tab->grab();
  EXPECT_FALSE(bar()->isVisible());
  MonthDayCell* cell = tab->monthView()->cellOf(DateTime::local(2026, 3, 19));
  ASSERT_TRUE(cell);
  // Four pixels in from the bottom right corner, computed from the cell's own size so that the
  // point is inside it at any width.
  QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() - 4, cell->height() - 4));
  EXPECT_EQ(tab->mode(), TodayMode::day);
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 19));
  EXPECT_TRUE(bar()->isVisible());
}

TEST_F(TodayTabTest, AModeChangeDuringAGlideSettlesOnTheNearestDay) {
  animation::setDurationFactor(1);
  const double D = dayWidth();
  scrub(1.6 * D, 8);
  // At 100 of 250 ms the pan lies between 1.6 and 2 widths, so the nearest whole day is two days
  // back.
  settle()->setCurrentTime(100);
  ASSERT_TRUE(tab->settling());
  tab->setMode(TodayMode::week);
  EXPECT_FALSE(tab->settling());
  EXPECT_EQ(tab->panOffset()->value(), 0);
  // Two days back is Sunday the 8th, its own Sunday.
  EXPECT_EQ(tab->anchorDay(), CalendarDay(2026, 3, 8));
}

TEST_F(TodayTabTest, Pictures) {
  // Two sizes, two themes and four modes give sixteen pictures, named like
  // schedule_tab_3day_390_light.
  for (QSize size : {QSize(390, 844), QSize(599, 900)})
    for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
      // Waits until the setting is done, so the pictures that follow are taken in the new theme.
      QCoro::waitFor(root->settings().setThemeMode(theme));
      tab->resize(size);
      for (auto [mode, name] : {std::pair{TodayMode::day, "day"},
                                {TodayMode::threeDay, "3day"},
                                {TodayMode::week, "week"},
                                {TodayMode::month, "month"}}) {
        tab->setMode(mode);
        QApplication::processEvents();
        saveSnapshot(tab->grab().toImage(), QStringLiteral("schedule_tab_%1_%2_%3")
                                                .arg(name)
                                                .arg(size.width())
                                                .arg(theme == ThemeMode::dark ? "dark" : "light"));
      }
      // Leaves the month and its hidden date bar before the next theme or size is applied.
      tab->setMode(TodayMode::day);
    }
}

}  // namespace
}  // namespace lumenfold::test
