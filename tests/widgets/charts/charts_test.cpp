// The donut, its legend and the bar chart, driven by the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>

#include "widgets/charts/bar_chart.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/paint_log.h"

namespace lumenfold::test {
namespace {

// Id and label get the same text, so a test that passes another name changes both at once.
DonutSlice slice(const char* id, int minutes, Argb color) {
  return {QString::fromLatin1(id), QString::fromLatin1(id), color, minutes};
}

// Opaque tones, compared with grabbed pixels through QColor, whose constructor from a packed value
// ignores the alpha byte.
constexpr Argb kRed = 0xFFD03030;
constexpr Argb kGreen = 0xFF30A040;
constexpr Argb kBlue = 0xFF3050D0;
constexpr Argb kGrey = 0xFF909090;

// A chart in a window larger than itself, so the mouse can leave it.
struct DonutHost {
  // The window is 40 px larger than the given size: a size of 200 leaves a margin from 200 to 240.
  // The callback captures this object and logs the id of a tapped slice, or "-" if it has none.
  explicit DonutHost(std::vector<DonutSlice> slices, double size) {
    window.resize(int(size) + 40, int(size) + 40);
    chart = new DonutChart(std::move(slices), size,
                           [this](const DonutSlice& s) { tapped << s.id.value_or("-"); }, &window);
    chart->move(0, 0);
    window.show();
  }
  QWidget window;
  DonutChart* chart;
  QStringList tapped;
};

TEST(DonutChartTest, HoverAndClickHitTheRingOnly) {
  // 60, nothing, 30, 30: halves, then two quarters; the empty slice keeps
  // its index and is never hit. R is 100.
  DonutHost host({slice("a", 60, kRed), slice("zero", 0, kGrey), slice("c", 30, kGreen),
                  slice("d", 30, kBlue)},
                 200);
  DonutChart* chart = host.chart;
  // The ring runs from 0.62 R to R, both edges included. Slices go clockwise from twelve: "a" to
  // 180 degrees, "c" to 270, "d" to 360. A point on a border belongs to the slice that starts
  // there, so straight down hits index 2. The lower left point is about 72 px out, inside the
  // ring, at an angle within "c".
  struct Probe {
    const char* name;
    QPoint at;
    std::optional<int> hit;
  };
  // Offsets from the ring's centre.
  const Probe probes[] = {
      {"straight up at 0.61 R", {0, -61}, std::nullopt},
      {"straight up at 0.62 R", {0, -62}, 0},
      {"straight up at R", {0, -100}, 0},
      {"straight up beyond R", {0, -101}, std::nullopt},
      {"beyond R towards a corner", {80, -80}, std::nullopt},
      {"the centre", {0, 0}, std::nullopt},
      {"straight down at 0.62 R", {0, 62}, 2},
      {"straight down at R", {0, 100}, 2},
      {"right at 0.62 R", {62, 0}, 0},
      {"left at R", {-100, 0}, 3},
      {"lower left", {-60, 40}, 2},
  };
  const QPoint c = chart->ringCentre().toPoint();
  // The probes are whole-pixel offsets, so the centre must lie on a whole pixel; half a pixel
  // would blur the step between 61 and 62.
  ASSERT_EQ(QPointF(c), chart->ringCentre());
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    QTest::mouseMove(chart, c + p.at);
    EXPECT_EQ(chart->active(), p.hit);
    EXPECT_EQ(chart->cursor().shape(), p.hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Cleared for each probe, so a tap logged earlier cannot pass for this one.
    host.tapped.clear();
    QTest::mouseClick(chart, Qt::LeftButton, {}, c + p.at);
    EXPECT_EQ(host.tapped, p.hit ? QStringList{chart->slices()[std::size_t(*p.hit)].id.value()}
                                 : QStringList{});
  }
  // A tap keeps its slice lit; the mouse leaving the chart puts it out.
  QTest::mouseClick(chart, Qt::LeftButton, {}, c + QPoint(0, -90));
  EXPECT_EQ(chart->active(), 0);
  // This point lies in the window's margin, past the chart's 200 px.
  QTest::mouseMove(&host.window, QPoint(235, 235));
  EXPECT_EQ(chart->active(), std::nullopt);
  // A tap off the ring changes nothing.
  QTest::mouseClick(chart, Qt::LeftButton, {}, c + QPoint(0, -90));
  QTest::mouseClick(chart, Qt::LeftButton, {}, c);
  EXPECT_EQ(chart->active(), 0);
  // The highlight outlives new slices.
  chart->setSlices({slice("x", 10, kRed), slice("y", 10, kBlue)});
  // The highlight is held as an index, so it now lights "x" where "a" was.
  EXPECT_EQ(chart->active(), 0);
}

TEST(DonutChartTest, SixtyThirtyThirtyCoverHalfAndTwoQuarters) {
  DonutHost host({slice("a", 60, kRed), slice("b", 30, kGreen), slice("c", 30, kBlue)}, 190);
  DonutChart* chart = host.chart;
  EXPECT_EQ(chart->centreText(), "2h 00m");
  const double r = 95;
  const QPointF c = chart->ringCentre();
  // The colour at a distance from the centre, clockwise from twelve.
  const auto at = [&](const QImage& image, double degrees, double radius) {
    // Cosine and sine start at three o'clock, hence the quarter turn back. Image y grows
    // downwards, so rising angles run clockwise: 90 degrees gives an angle of 0, straight to the
    // right.
    const double a = (degrees - 90) * M_PI / 180;
    return QColor(image.pixel(QPoint(int(std::lround(c.x() + radius * std::cos(a))),
                                     int(std::lround(c.y() + radius * std::sin(a))))));
  };
  // Halfway between the ring's edges: (0.62 + 1) / 2 = 0.81.
  const double mid = 0.81 * r;
  QImage image = chart->grab().toImage();
  const QColor background = at(image, 45, 0.3 * r);
  // The angles stay at least 10 degrees away from the borders between slices, where smoothed edges
  // could mix two colours.
  for (double degrees : {10.0, 90.0, 170.0}) EXPECT_EQ(at(image, degrees, mid), QColor(kRed));
  for (double degrees : {190.0, 225.0, 260.0}) EXPECT_EQ(at(image, degrees, mid), QColor(kGreen));
  for (double degrees : {280.0, 315.0, 350.0}) EXPECT_EQ(at(image, degrees, mid), QColor(kBlue));
  EXPECT_EQ(at(image, 45, 0.5 * r), background);
  EXPECT_EQ(at(image, 45, 0.6 * r), background);

  // The hovered slice keeps its colour and grows past both edges; the
  // others fade to half.
  QTest::mouseMove(chart, (c + QPointF(-50, 50)).toPoint());
  ASSERT_EQ(chart->active(), 1);
  image = chart->grab().toImage();
  EXPECT_EQ(at(image, 225, mid), QColor(kGreen));
  // 0.60 R was background before the hover, since the inner edge is at 0.62 R, and 1.02 R lies
  // past the outer edge. Green at both shows growth inwards and outwards.
  EXPECT_EQ(at(image, 225, 0.60 * r), QColor(kGreen));
  EXPECT_EQ(at(image, 225, 1.02 * r), QColor(kGreen));
  EXPECT_EQ(at(image, 90, 0.60 * r), background);
  EXPECT_EQ(at(image, 90, 1.02 * r), background);
  const QColor faded = at(image, 90, mid);
  EXPECT_NE(faded, QColor(kRed));
  // Half opacity gives the mean of slice and background. Over white, a red part of 208 would
  // become (208 + 255) / 2 = 231.5; the tolerance of 2 takes up rounding.
  EXPECT_NEAR(faded.red(), (QColor(kRed).red() + background.red()) / 2.0, 2);
}

TEST(DonutChartTest, EmptyChartsAndLegendsReactToNothing) {
  DonutHost host({slice("zero", 0, kRed)}, 190);
  EXPECT_EQ(host.chart->centreText(), "No data");
  // 90 of 95 px from the centre is well inside the ring's band, so a slice drawn there would be
  // hit.
  const QPoint onRing = (host.chart->ringCentre() + QPointF(0, -90)).toPoint();
  QTest::mouseMove(host.chart, onRing);
  QTest::mouseClick(host.chart, Qt::LeftButton, {}, onRing);
  EXPECT_EQ(host.chart->active(), std::nullopt);
  EXPECT_TRUE(host.tapped.isEmpty());
}

TEST(DonutChartTest, RepaintsOnlyWhenSizesOrColoursChange) {
  DonutHost host({slice("a", 60, kRed), slice("b", 30, kGreen)}, 190);
  // Lets the first paint after show() pass, or the log would count it as a repaint.
  QApplication::processEvents();
  // Compares with the slices of the previous call, not with the first ones, so the order of the
  // checks below matters: each changes one thing against the step before.
  const auto paintsAfter = [&](std::vector<DonutSlice> slices) {
    PaintLog log(host.chart);
    host.chart->setSlices(std::move(slices));
    QApplication::processEvents();
    return !log.region.isEmpty();
  };
  // New names and ids alone leave the picture as it is.
  EXPECT_FALSE(paintsAfter({slice("x", 60, kRed), slice("y", 30, kGreen)}));
  EXPECT_TRUE(paintsAfter({slice("x", 60, kRed), slice("y", 30, kBlue)}));
  EXPECT_TRUE(paintsAfter({slice("x", 60, kRed), slice("y", 31, kBlue)}));
  EXPECT_TRUE(paintsAfter({slice("x", 60, kRed)}));
}

TEST(DonutLegendTest, ListsSlicesWithMinutesAndHandsTapsOver) {
  QWidget window;
  window.resize(400, 100);
  QStringList tapped;
  auto* legend = new DonutLegend(
      {slice("a", 60, kRed), slice("zero", 0, kGrey), slice("c", 30, kGreen)},
      [&](const DonutSlice& s) { tapped << s.id.value(); }, &window);
  legend->setGeometry(0, 0, 400, 60);
  window.show();
  // entries() lays the legend out for the width it is given. The slice without minutes gets no
  // entry, yet `slice` still holds the index in the full list, so "c" is 2 and not 1.
  const std::vector<DonutLegend::Entry> entries = legend->entries(400);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].slice, 0);
  EXPECT_EQ(entries[1].slice, 2);
  EXPECT_EQ(entries[1].time, "30m");
  EXPECT_DOUBLE_EQ(entries[1].box.left(), entries[0].box.right() + 8);
  QTest::mouseClick(legend, Qt::LeftButton, {}, entries[1].box.center().toPoint());
  // Inside the legend but off both entries, so it must add nothing to the log.
  QTest::mouseClick(legend, Qt::LeftButton, {}, QPoint(390, 50));
  EXPECT_EQ(tapped, QStringList{"c"});
  // Too narrow for both: the second wraps 2 px under the first.
  const std::vector<DonutLegend::Entry> narrow = legend->entries(entries[0].box.width() + 4);
  EXPECT_DOUBLE_EQ(narrow[1].box.top(), narrow[0].box.bottom() + 2);
  EXPECT_DOUBLE_EQ(narrow[1].box.left(), 0);
}

std::vector<Bar> bars(std::initializer_list<double> values) {
  std::vector<Bar> out;
  int i = 0;
  // Braced initialisers are evaluated from left to right, so the id reads `i` before the label
  // raises it: the first bar is "0" with the label "bar 0".
  for (double v : values) out.push_back({QString::number(i), QStringLiteral("bar %1").arg(i++), v, kBlue});
  return out;
}

TEST(BarChartTest, ScaleTopsAndTheirLabels) {
  struct Case {
    std::initializer_list<double> values;
    bool countMode;
    double top;
    QStringList labels;
  };
  // Hours are rounded up to a whole top, 4.2 to 5, and labelled at zero, half and top. Counts drop
  // the half where it is not a whole number: 3 gives "0" and "3". A count of 7 is raised to 8 and
  // so has a half, "4".
  const Case cases[] = {
      {{0.4, 0.2}, false, 1, {"0h", "0.5h", "1h"}},
      {{4.2, 1}, false, 5, {"0h", "2.5h", "5h"}},
      {{7.5}, false, 8, {"0h", "4h", "8h"}},
      {{5.5}, false, 6, {"0h", "3h", "6h"}},
      {{3, 1}, true, 3, {"0", "3"}},
      {{4, 2}, true, 4, {"0", "2", "4"}},
      {{1}, true, 1, {"0", "1"}},
      {{7}, true, 8, {"0", "4", "8"}},
  };
  for (const Case& c : cases) {
    // The chart is never shown: its painter has the top and the labels ready once the chart is
    // constructed.
    BarChart chart(bars(c.values), 170, c.countMode, {});
    const BarPainter& painter = chart.painter();
    EXPECT_EQ(painter.top, c.top);
    QStringList labels;
    for (double f : painter.scaleFractions()) labels << painter.scaleLabel(f);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(BarChartTest, AClickAnywhereInASlotOfThePlotReportsItsBar) {
  QWidget window;
  window.resize(300, 170);
  QStringList tapped;
  auto* chart = new BarChart(bars({4, 1, 0.2}), 170, false,
                             [&](const Bar& bar) { tapped << bar.label; }, &window);
  chart->setGeometry(0, 0, 300, 170);
  window.show();
  const QRectF plot = BarPainter::plotRect(chart->size());
  // The margins are 34 px left, 22 px below and 8 px on the other two sides. Three bars share 258
  // px, so slots are 86 px wide and start at 34, 120 and 206.
  EXPECT_EQ(plot, QRectF(34, 8, 258, 140));
  struct Probe {
    const char* name;
    QPoint at;
    QString bar;
  };
  // The first probe is at x = 34 + 215 = 249, the middle of the third slot, far above its bar of
  // 0.2. The plot's left and top edges count as inside, its right edge at 292 and bottom edge at
  // 148 as outside.
  const Probe probes[] = {
      {"the top of the short bar's slot", {34 + 258 * 5 / 6, 8}, "bar 2"},
      {"the plot's top left corner", {34, 8}, "bar 0"},
      {"the middle slot", {163, 100}, "bar 1"},
      {"a bar's label under the plot", {163, 160}, QString()},
      {"the plot's bottom edge", {163, 148}, QString()},
      {"the plot's right edge", {292, 100}, QString()},
      {"the scale's labels", {10, 8}, QString()},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    tapped.clear();
    QTest::mouseClick(chart, Qt::LeftButton, {}, p.at);
    // A null name stands for a probe that must report no bar.
    EXPECT_EQ(tapped, p.bar.isNull() ? QStringList{} : QStringList{p.bar});
  }
}

TEST(BarChartTest, NoBarsTakeNoTapsAndUnchangedBarsNoRepaint) {
  QWidget window;
  window.resize(300, 170);
  QStringList tapped;
  auto* chart =
      new BarChart({}, 170, false, [&](const Bar& bar) { tapped << bar.label; }, &window);
  chart->setGeometry(0, 0, 300, 170);
  window.show();
  // This point would fall inside the plot, so the missing bars are the sole reason for no tap.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(150, 50));
  EXPECT_TRUE(tapped.isEmpty());
  QApplication::processEvents();
  const auto paintsAfter = [&](std::vector<Bar> next, bool countMode) {
    PaintLog log(chart);
    chart->setBars(std::move(next), countMode);
    QApplication::processEvents();
    return !log.region.isEmpty();
  };
  EXPECT_TRUE(paintsAfter(bars({1, 2}), false));
  EXPECT_FALSE(paintsAfter(bars({1, 2}), false));
  // The values are the same, but count mode changes the scale's labels, so the picture differs.
  EXPECT_TRUE(paintsAfter(bars({1, 2}), true));
  std::vector<Bar> renamed = bars({1, 2});
  renamed[1].label = QStringLiteral("other");
  // Unlike the donut, the bar chart draws its labels, so a new name alone calls for a repaint.
  EXPECT_TRUE(paintsAfter(renamed, true));
}

}  // namespace
}  // namespace lumenfold::test
