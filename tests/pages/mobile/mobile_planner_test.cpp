/*
 * Lays a phone-sized planner over the harness's root and switches it between Agenda and Board by
 * clicking its segments, then checks what the schedule, task list, backlog, bins and date bar
 * show. Widths are read only after a resize and a turn of the event loop, and they must agree with
 * the pure split function, which has its own table of cases. The morph between the arrangements is
 * stepped by hand through its animation's time, so no check waits on the clock. The last test
 * saves pictures and compares nothing itself.
 */
#include "pages/mobile/mobile_planner.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "pages/active/tasks_panel.h"
#include "pages/mobile/date_bar.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"

namespace lumenfold::test {
namespace {

class MobilePlannerTest : public AgendaHarness {
 protected:
  MobilePlannerTest() {
    root->show();
    // Held as a plain pointer and never deleted here: root is passed in as the parent and takes it
    // down with itself.
    planner = new MobilePlanner(root.get());
    planner->setGeometry(0, 0, 390, 800);
    planner->show();
    // Puts the planner above root's other children. The events and the grab that follow have it
    // laid out and painted once before a test clicks or measures.
    planner->raise();
    QApplication::processEvents();
    planner->grab();
  }

  // Matches the whole text and gives null when no button bears it. choose() hands the result
  // straight to the click, so it needs a text that is on screen.
  QAbstractButton* segment(const QString& text) const {
    for (QToolButton* b : planner->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  void choose(const QString& text) { QTest::mouseClick(segment(text), Qt::LeftButton); }
  // The work area's width and the schedule's and the list's share of it.
  std::pair<int, int> split(int width) {
    // Events are processed before measuring so that the new width has reached the children. The
    // list's share is read from the tasks panel's parent, since the panel itself is hidden on the
    // Board.
    planner->resize(width, 800);
    QApplication::processEvents();
    return {planner->schedule()->width(), planner->tasksPanel()->parentWidget()->width()};
  }

  static constexpr CalendarDay kToday{2026, 3, 10};
  MobilePlanner* planner = nullptr;
};

TEST(MobilePlannerSplit, SchedFracFor) {
  struct Case {
    double width;
    int days;
    double schedule;
  };
  // Expected values are pixels of schedule. At 400 one day gets 224, which is 0.56 of the width.
  // At 300 that share would be 168, but 140 is wanted, leaving 160 for the list. Three days at 400
  // get 240, again leaving 160, and at 1000 they are back at 0.56.
  const Case cases[] = {
      {400, 1, 224}, {400, 3, 240}, {300, 1, 140},  {300, 3, 140}, {200, 1, 60},
      {200, 3, 60},  {560, 3, 348}, {1000, 3, 560}, {0, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(MobilePlanner::schedFracFor(c.width, c.days) * c.width, c.schedule, 1e-9)
        << c.width << " " << c.days;
  // The zero-width row above would pass with any finite fraction, as the product is 0 anyway.
  // These two lines pin the fraction itself for widths of zero and below.
  EXPECT_DOUBLE_EQ(MobilePlanner::schedFracFor(0, 1), 0.56);
  EXPECT_DOUBLE_EQ(MobilePlanner::schedFracFor(-5, 3), 0.56);
}

TEST_F(MobilePlannerTest, TheScheduleAndTheListShareTheWidthInBothArrangements) {
  // The two shares add up to the full width: 224 + 176 = 400.
  EXPECT_EQ(split(400), std::pair(224, 176));
  EXPECT_EQ(split(300), std::pair(140, 160));
  EXPECT_EQ(split(200), std::pair(60, 140));
  choose(QStringLiteral("Board"));
  EXPECT_TRUE(planner->backlogMode());
  EXPECT_EQ(planner->daysShown(), 3);
  // Three days take 16 pixels more than one day did at this width; at 300 and 200 the day count
  // makes no difference.
  EXPECT_EQ(split(400), std::pair(240, 160));
  EXPECT_EQ(split(300), std::pair(140, 160));
  EXPECT_EQ(split(200), std::pair(60, 140));
}

TEST_F(MobilePlannerTest, TheBoardShowsThePlannerDaysWithHeadingsBinsAndTheBacklog) {
  EXPECT_FALSE(planner->schedule()->config().showDayHeaders);
  EXPECT_FALSE(planner->binsSheet()->isVisible());
  EXPECT_TRUE(planner->tasksPanel()->isVisible());
  EXPECT_FALSE(planner->backlogPanel()->isVisible());
  EXPECT_EQ(planner->dayBar()->title(), fmtFullDate(kToday.toLocalMidnight()));

  choose(QStringLiteral("Board"));
  // The morph is already at its end right after the click. The test that watches it run sets the
  // duration factor to 1 first.
  EXPECT_DOUBLE_EQ(planner->morphPosition(), 1);
  EXPECT_TRUE(planner->schedule()->config().showDayHeaders);
  EXPECT_TRUE(planner->binsSheet()->isVisible());
  EXPECT_FALSE(planner->tasksPanel()->isVisible());
  EXPECT_TRUE(planner->backlogPanel()->isVisible());
  EXPECT_EQ(planner->bins()->days().size(), 3);
  const auto fractions = *planner->schedule()->config().columnFractions;
  // The list has seven entries whatever is shown: three equal shares for the visible days, then
  // zeros.
  EXPECT_EQ(fractions, (QList<double>{1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0, 0}));

  // "Next day" moves the three days by one: two stay on screen.
  QTest::mouseClick(planner->dayBar()->nextButton(), Qt::LeftButton);
  EXPECT_EQ(planner->anchorDay(), kToday.addDays(1));
  EXPECT_EQ(planner->schedule()->config().days.first(), kToday.addDays(1).toLocalMidnight());
  EXPECT_EQ(planner->bins()->days().first(), kToday.addDays(1).toLocalMidnight());
  // With the anchor on the 11th, the range in the title ends on the third visible day, the 13th,
  // not on the day after it.
  EXPECT_EQ(planner->dayBar()->title(), fmtDate(kToday.addDays(1).toLocalMidnight()) +
                                            QStringLiteral(" – ") +
                                            fmtDate(kToday.addDays(3).toLocalMidnight()));
  QTest::mouseClick(planner->dayBar()->previousButton(), Qt::LeftButton);
  EXPECT_EQ(planner->anchorDay(), kToday);

  // The planner-days setting of one gives one day with its heading.
  QCoro::waitFor(root->settings().setPlannerDays(1));
  EXPECT_EQ(planner->schedule()->config().columnFractions->first(), 1.0);
  // The headings belong to the Board and not to the number of days: the Agenda also shows one day,
  // without a heading.
  EXPECT_TRUE(planner->schedule()->config().showDayHeaders);
  EXPECT_EQ(planner->bins()->days().size(), 1);

  choose(QStringLiteral("Agenda"));
  EXPECT_FALSE(planner->backlogMode());
  EXPECT_FALSE(planner->binsSheet()->isVisible());
  EXPECT_EQ(planner->tasksPanel()->day(), kToday.toLocalMidnight());
}

TEST_F(MobilePlannerTest, SwitchingBackDuringTheMorphReversesWithoutAJump) {
  // Gives animations their real length; the morph has to be caught half way here.
  animation::setDurationFactor(1);
  choose(QStringLiteral("Board"));
  QVariantAnimation* morph = planner->morphAnimation();
  ASSERT_TRUE(morph && morph->state() == QAbstractAnimation::Running);
  EXPECT_EQ(morph->duration(), 280);
  // Sets the animation's time directly, so the position does not depend on how fast the test runs.
  // The bounds below make sure that q lies strictly between the two ends.
  morph->setCurrentTime(100);
  const double q = planner->morphPosition();
  const int backlogY = planner->backlogPanel()->y();
  ASSERT_GT(q, 0.01);
  ASSERT_LT(q, 0.5);
  EXPECT_TRUE(planner->binsSheet()->isVisible());
  // The headings wait for the end of the morph, while the bins are visible from its early part on.
  EXPECT_FALSE(planner->schedule()->config().showDayHeaders);

  choose(QStringLiteral("Agenda"));
  // Turning back starts from the position reached. The same animation object carries on, so the
  // morph pointer stays valid for the steps below.
  EXPECT_NEAR(planner->morphPosition(), q, 1e-9);
  EXPECT_EQ(planner->backlogPanel()->y(), backlogY);
  morph->setCurrentTime(20);
  EXPECT_LT(planner->morphPosition(), q);
  EXPECT_GT(planner->morphPosition(), 0);
  // The full duration brings the position to exactly 0, and only then are the Board's parts
  // hidden.
  morph->setCurrentTime(280);
  EXPECT_EQ(planner->morphPosition(), 0);
  EXPECT_FALSE(planner->binsSheet()->isVisible());
  EXPECT_FALSE(planner->backlogPanel()->isVisible());
  EXPECT_EQ(planner->tasksPanel()->y(), 0);
}

TEST_F(MobilePlannerTest, APendingScheduleDayMovesTheAnchorAndKeepsTheArrangement) {
  choose(QStringLiteral("Board"));
  root->router().openScheduleDay(DateTime::local(2026, 4, 2, 9));
  EXPECT_EQ(planner->anchorDay(), CalendarDay(2026, 4, 2));
  EXPECT_TRUE(planner->backlogMode());
  // The planner has already taken the pending day, so a second take finds nothing.
  EXPECT_FALSE(root->router().takePendingScheduleDay());
}

TEST_F(MobilePlannerTest, Pictures) {
  // Two sizes, two themes and two arrangements give eight pictures, named like
  // plan_board_390_dark.
  for (QSize size : {QSize(390, 844), QSize(599, 900)})
    for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(theme));
      planner->resize(size);
      for (const char* mode : {"Agenda", "Board"}) {
        choose(QString::fromUtf8(mode));
        QApplication::processEvents();
        saveSnapshot(planner->grab().toImage(),
                     QStringLiteral("plan_%1_%2_%3")
                         .arg(QString::fromUtf8(mode).toLower())
                         .arg(size.width())
                         .arg(theme == ThemeMode::dark ? "dark" : "light"));
      }
      choose(QStringLiteral("Agenda"));
    }
}

}  // namespace
}  // namespace lumenfold::test
