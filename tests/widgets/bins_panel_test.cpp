/*
 * Checks the arithmetic that splits a window's height between schedule and task lists, and then
 * the bar that lets the user change the split. The height functions are tested through tables of
 * fractions and heights, and once more on the values of a live controller during a drag. The bar
 * is tested alone: it reports clicks and movement through callbacks and is told its state from
 * outside.
 */
#include "widgets/tasks/bins_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "app/planner_root.h"

using namespace lumenfold;

namespace {

// Non-finite fractions must not reach the layout. The effective fraction treats them as one half,
// while the hour height treats them as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(BinsPanelHeights, EffectiveFractionHidesPanelsUnder72Px) {
  struct Case {
    double fraction;
    double height;
    double expected;
  };
  // Fractions are limited to the range 0 to 1, and a height of zero or less gives 0 whatever the
  // fraction is.
  const Case cases[] = {
      {0.1, 700, 0},      // 70 px
      {0.2, 400, 0.2},    // 80 px
      {0.12, 600, 0.12},  // exactly 72 px still shows
      {0.5, 0, 0},       {1, 0, 0},          {0.5, -10, 0}, {kNaN, 1000, 0.5},
      {kInf, 1000, 0.5}, {-kInf, 1000, 0.5}, {1.5, 500, 1}, {-0.3, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fraction << " of " << c.height);
    EXPECT_DOUBLE_EQ(binsEffectiveFraction(c.fraction, c.height), c.expected);
  }
}

TEST(BinsPanelHeights, ScheduleHourHeightFallsTo40AtHalf) {
  // The hour height falls in a straight line from 80 at 0 to 40 at one half, so 0.25 gives 60, and
  // it stays at 40 beyond that.
  const std::pair<double, double> cases[] = {
      {0, 80},    {0.25, 60}, {0.5, 40}, {0.75, 40}, {1, 40},
      {kNaN, 80}, {kInf, 80}, {-2, 80},  {3, 40},
  };
  for (const auto& [fraction, expected] : cases) {
    SCOPED_TRACE(fraction);
    EXPECT_DOUBLE_EQ(binsScheduleHourHeight(fraction), expected);
  }
}

TEST(BinsPanelHeights, ContentHeightsAtRestAndWhileDragging) {
  struct Case {
    const char* what;
    // Holds the fraction at the start of the drag, whether a drag is running, and the current
    // fraction.
    BinsPanelValue value;
    double height;
    // The height used for laying out the contents. During a drag it follows the starting fraction,
    // so 0.5 of 600 stays 300 while the panel grows to 480. If the start was hidden, as 0.1 of 700
    // is at 70 px, the full height is used.
    double frozen;
    // The height for the current fraction if the drag ended now: 0.05 of 600 is 30 px, under the
    // limit, and so 0.
    double rest;
  };
  const Case cases[] = {
      {"at rest", {std::nullopt, false, 0.5}, 600, 300, 300},
      {"at rest, too short to show", {std::nullopt, false, 0.1}, 700, 0, 0},
      {"dragging from half keeps its height", {0.5, true, 0.8}, 600, 300, 480},
      {"dragging from half down to hidden", {0.5, true, 0.05}, 600, 300, 0},
      {"dragging from collapsed lays out at full height", {0.0, true, 0.4}, 600, 600, 240},
      {"dragging from a hidden sliver", {0.1, true, 0.3}, 700, 700, 210},
      {"dragging without a start uses the fraction", {std::nullopt, true, 0.25}, 400, 100, 100},
      {"dragging fully open", {1.0, true, 0.9}, 500, 500, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(binsFrozenContentHeight(c.value, c.height), c.frozen);
    EXPECT_DOUBLE_EQ(binsRestContentHeight(c.value, c.height), c.rest);
  }
}

TEST(BinsPanelHeights, FollowTheControllerThroughADrag) {
  BinsPanelController panel([](double) {});
  constexpr double kHeight = 600;
  // The panel starts at one half, and the two steps bring it to 0.8. The frozen height stays at
  // 300 until release() makes it follow the new fraction, 480.
  panel.dragBy(0.2);
  panel.dragBy(0.1);
  EXPECT_DOUBLE_EQ(binsFrozenContentHeight(panel.value(), kHeight), 300);
  EXPECT_DOUBLE_EQ(binsRestContentHeight(panel.value(), kHeight), 480);
  panel.release();
  EXPECT_DOUBLE_EQ(binsFrozenContentHeight(panel.value(), kHeight), 480);
  EXPECT_DOUBLE_EQ(binsScheduleHourHeight(panel.fraction()), 40);
}

namespace {

// The bar alone under the production root, recording what it reports.
struct BarFixture {
  explicit BarFixture(BinsPanelBar::Fields fields = {}) {
    auto* screen = new QWidget;
    // Replaces any callbacks in the given fields. They capture this fixture, so it must stay where
    // it is while the bar lives.
    fields.onAction = [this](BinsPanelAction a) { actions.push_back(a); };
    fields.onDragDelta = [this](double dy) { moved += dy; };
    fields.onDragEnd = [this] { ++ends; };
    bar = new BinsPanelBar(std::move(fields), screen);
    bar->setGeometry(0, 0, 600, BinsPanelBar::kHeight);
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();
  }

  std::unique_ptr<PlannerApp> root = test::makePlannerRoot({700, 200});
  BinsPanelBar* bar = nullptr;
  std::vector<BinsPanelAction> actions;
  double moved = 0;
  int ends = 0;
};

}  // namespace

TEST(BinsPanelBarTest, ButtonsFollowTheStateWithTheirTooltips) {
  struct Case {
    BinsPanelState state;
    BinsPanelAction first;
    const char* firstTip;
    BinsPanelAction second;
    const char* secondTip;
  };
  // In each state the two buttons lead to the other two states, and the bar does not offer the one
  // it is in.
  const Case cases[] = {
      {BinsPanelState::collapsed, BinsPanelAction::half, "Split: schedule + task lists",
       BinsPanelAction::full, "Expand task lists fully"},
      {BinsPanelState::mid, BinsPanelAction::full, "Expand task lists fully",
       BinsPanelAction::collapse, "Hide task lists"},
      {BinsPanelState::full, BinsPanelAction::half, "Split: schedule + task lists",
       BinsPanelAction::collapse, "Hide task lists"},
  };
  BarFixture f;
  EXPECT_EQ(f.bar->height(), 44);
  EXPECT_EQ(f.bar->cursor().shape(), Qt::SizeVerCursor);
  for (const Case& c : cases) {
    f.bar->setState(c.state);
    f.actions.clear();
    EXPECT_EQ(f.bar->button(0)->toolTip(), QString::fromUtf8(c.firstTip));
    EXPECT_EQ(f.bar->button(1)->toolTip(), QString::fromUtf8(c.secondTip));
    QTest::mouseClick(f.bar->button(0), Qt::LeftButton);
    QTest::mouseClick(f.bar->button(1), Qt::LeftButton);
    // Also checks that the clicks changed nothing by themselves, since the second button still
    // carries the action of the state set above.
    EXPECT_EQ(f.actions, (std::vector{c.first, c.second})) << int(c.state);
  }
}

TEST(BinsPanelBarTest, DragsReportMovementAndTheirEndAndAClickReportsNothing) {
  BarFixture f({.showActions = false});
  // Without actions the bar has no buttons, and asking for one gives null.
  EXPECT_FALSE(f.bar->button(0));
  const QPoint middle(300, 22);
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, middle);
  // A press and release without movement must not be reported as the end of a drag.
  EXPECT_EQ(f.ends, 0);
  QTest::mousePress(f.bar, Qt::LeftButton, {}, middle);
  QTest::mouseMove(f.bar, middle + QPoint(0, -30));
  QTest::mouseMove(f.bar, middle + QPoint(40, -10));
  QTest::mouseRelease(f.bar, Qt::LeftButton, {}, middle + QPoint(40, -10));
  // The moves report -30 and then +20, which add up to -10. The 40 px sideways are ignored.
  EXPECT_EQ(f.moved, -10);
  EXPECT_EQ(f.ends, 1);
}
