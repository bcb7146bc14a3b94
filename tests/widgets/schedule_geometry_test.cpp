/*
 * Checks the arithmetic of ScheduleGeometry without a widget: minutes and columns to dates,
 * snapping, the first scroll position and the extra days around a panned week. Each test fills in
 * the plain fields of a geometry and calls it directly. Column positions need layoutColumns first,
 * and again after the fractions change.
 */
#include "widgets/schedule/schedule_geometry.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;

namespace {

ScheduleGeometry week(DateTime first, int dayStart = 0) {
  ScheduleGeometry g;
  for (int i = 0; i < 7; ++i) g.days.append(first.addDays(i));
  g.dayStartMinutes = dayStart;
  return g;
}

}  // namespace

TEST(ScheduleGeometry, WindowMinutesAndColumns) {
  test::ScopedTimeZone zone("Europe/Berlin");
  ScheduleGeometry g = week(DateTime::local(2026, 3, 1), 360);
  // With days starting at 06:00, 01:30 on the 4th still belongs to the 3rd: 19.5 hours after that
  // day's start, or 1170 minutes.
  const DateTime early = DateTime::local(2026, 3, 4, 1, 30);
  EXPECT_EQ(g.winMinutes(early), 1170);
  EXPECT_EQ(g.logical(early), DateTime::local(2026, 3, 3));
  EXPECT_EQ(g.winMinutes(DateTime::local(2026, 3, 4, 6, 0)), 0);

  // 48 px of gutter leave 700 px, so 100 px a column. A point in the gutter counts as column 0,
  // but column -1 still has a left edge, at 48 - 100 = -52.
  g.layoutColumns(48 + 700);
  EXPECT_EQ(g.colFromDx(20), 0);
  EXPECT_EQ(g.colFromDx(48 + 650), 6);
  EXPECT_EQ(g.colFromDx(48 + 150), 1);
  EXPECT_DOUBLE_EQ(g.colLeftX(-1), -52);
  EXPECT_DOUBLE_EQ(g.colWX(9), 100);
  EXPECT_EQ(g.dateOfCol(-1), DateTime::local(2026, 2, 28));
  EXPECT_EQ(g.dateOfCol(8), DateTime::local(2026, 3, 9));

  g.columnFractions = QList<double>{0.5, 0.5};
  g.layoutColumns(48 + 700);
  EXPECT_DOUBLE_EQ(g.colWX(3), 100) << "fractions of the wrong length give equal columns";
}

TEST(ScheduleGeometry, Snap) {
  const struct {
    double in;
    int out;
  } cases[] = {{2.5, 5}, {-3, 0}, {1443, 1440}, {2.4, 0}, {-2.5, 0}, {62.5, 65}, {1437.5, 1440}};
  // Rounds to the nearest five minutes, halves upwards, then limits the result to 0 to 1440: 1443
  // would round to 1445 and is held at 1440.
  for (const auto& c : cases) EXPECT_EQ(ScheduleGeometry::snap(c.in), c.out) << c.in;
}

TEST(ScheduleGeometry, DateAtKeepsTheWallClockOnClockChanges) {
  test::ScopedTimeZone zone("Europe/Berlin");
  ScheduleGeometry g = week(DateTime::local(2026, 3, 23), 360);
  // 29 March 2026 loses an hour at 02:00; 09:00 stays 09:00.
  const DateTime nine = g.dateAt(DateTime::local(2026, 3, 29), 180);
  EXPECT_EQ(nine.hour(), 9);
  EXPECT_EQ(nine.day(), 29);
  const DateTime nextDay = g.dateAt(DateTime::local(2026, 3, 29), 1380);
  EXPECT_EQ(nextDay, DateTime::local(2026, 3, 30, 5, 0));
}

TEST(ScheduleGeometry, InitialOffset) {
  test::ScopedTimeZone zone("Europe/Berlin");
  const ScheduleGeometry g = week(DateTime::local(2026, 3, 2));
  const DateTime now = DateTime::local(2026, 3, 4, 9, 40);
  EXPECT_DOUBLE_EQ(g.initialOffset(now, std::nullopt), 8 * 80) << "08:00 at the top";
  EXPECT_DOUBLE_EQ(g.initialOffset(DateTime::local(2026, 4, 4, 9, 40), std::nullopt), 7 * 80);
  // The hour before the current one would be 22:00; the offset stops at 20:00.
  EXPECT_DOUBLE_EQ(g.initialOffset(DateTime::local(2026, 3, 4, 23, 40), std::nullopt), 20 * 80);
  // A focus goes one hour below the top, unrounded: 14:30 gives 13.5 hours. One at 00:30 would
  // give a negative offset and is held at 0.
  EXPECT_DOUBLE_EQ(g.initialOffset(now, DateTime::local(2026, 3, 5, 14, 30)), 13.5 * 80);
  EXPECT_DOUBLE_EQ(g.initialOffset(now, DateTime::local(2026, 3, 5, 0, 30)), 0);
  // A focus outside the days is ignored.
  EXPECT_DOUBLE_EQ(g.initialOffset(now, DateTime::local(2026, 5, 5, 14, 30)), 8 * 80);
}

TEST(ScheduleGeometry, ExtendedDays) {
  ScheduleGeometry g = week(DateTime::local(2026, 3, 1));
  g.overscanDays = 3;
  EXPECT_EQ(g.ov(), 0) << "no pan offset";
  g.panned = true;
  EXPECT_EQ(g.ov(), 3);
  const QList<DateTime> ext = g.extendedDays();
  // Four days before the week but three after it, with an overscan of 3.
  ASSERT_EQ(ext.size(), 4 + 7 + 3);
  EXPECT_EQ(ext.first(), DateTime::local(2026, 2, 25));
  EXPECT_EQ(ext.last(), DateTime::local(2026, 3, 10));
  // Setting the fractions, even to an empty list, turns the overscan off.
  g.columnFractions = QList<double>{};
  EXPECT_EQ(g.ov(), 0);
}
