// What a day of real use does to the grid: an event dragged to the grid's
// bottom edge, events that touch or nest, and short tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QImage>
#include <QVBoxLayout>
#include <memory>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/schedule/edge_scroll.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold::test {
namespace {

// The production root in Berlin, its drag timers stepped by hand; "now"
// lies weeks before the week shown, so the now magnet stays away.
class ScheduleDailyUseTest : public ::testing::Test {
 protected:
  ScheduleDailyUseTest() {
    animation::setDurationFactor(0);
    root->dragManager().setSteppedTime(true);
    app.undo().enable();
  }
  ~ScheduleDailyUseTest() override {
    QTest::mouseRelease(root.get(), Qt::LeftButton);
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  std::shared_ptr<Event> event(const QString& id, DateTime start, int minutes) {
    auto e = make.event(id, start);
    e->durationMinutes = minutes;
    return e;
  }
  // Sunday 1 to Saturday 7 March 2026 at `hourHeight`, in a window of `size`.
  ScheduleView* showWeek(double hourHeight, QSize size = {1100, 700}) {
    ScheduleViewConfig c = week();
    c.hourHeight = hourHeight;
    return show(std::move(c), size);
  }
  static ScheduleViewConfig week() {
    ScheduleViewConfig c;
    for (int i = 0; i < 7; ++i) c.days.append(kSunday.addDays(i));
    return c;
  }
  ScheduleView* show(ScheduleViewConfig c, QSize size) {
    screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    view = new ScheduleView(app, std::move(c), screen);
    column->addWidget(view, 1);
    root->setScreen(screen);
    root->resize(size);
    root->show();
    root->paintNow();
    view->grab();
    return view;
  }
  QWidget* canvas() const { return view->content(); }
  QWidget* viewport() const { return view->scrollArea()->viewport(); }
  QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }
  QRectF tile(const QString& id, int column) const {
    for (const auto& e : view->columnEvents().value(column)) {
      if (e->id != id) continue;
      const auto [left, width] = view->slotRect(column, id);
      const ScheduleGeometry& g = view->geometry();
      return QRectF(left, g.minutesToY(g.winMinutes(e->start)), width,
                    std::max(18.0, g.minutesToY(e->durationMinutes)));
    }
    ADD_FAILURE() << "no tile " << id.toStdString();
    return {};
  }
  double usable(int column) const { return view->geometry().colWX(column) - 10; }

  static inline const DateTime kSunday = DateTime::local(2026, 3, 1);
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 2, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1100, 700});
  AppState& app = root->appState();
  ModelRecords make{app};
  QWidget* screen = nullptr;
  ScheduleView* view = nullptr;
};

// Friday 9:00 dragged toward Saturday morning, the pointer resting half
// way into the band along the grid's bottom edge, then at the edge: the
// grid scrolls half an hour, then about an hour of itself a second, the
// floating label follows it, and the drop lands at the label's time.
TEST_F(ScheduleDailyUseTest, AnEdgeDragLandsWhereItsLabelSays) {
  event(QStringLiteral("fri"), DateTime::local(2026, 3, 6, 9), 60);
  showWeek(48);
  // Room below to scroll for the two seconds.
  bar()->setValue(0);
  root->paintNow();
  const QRectF r = tile(QStringLiteral("fri"), 5);
  const QPoint from(int(r.center().x()), int(r.top()) + 16);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas(), from + QPoint(3 * QApplication::startDragDistance(), 0));
  DragManager& manager = root->dragManager();
  ASSERT_TRUE(manager.dragging());
  const int saturdayX = int(view->geometry().colLeftX(6) + view->geometry().colWX(6) / 2);
  auto onCanvas = [&](QPoint viewportPoint) {
    return canvas()->mapFromGlobal(viewport()->mapToGlobal(viewportPoint));
  };
  QTest::mouseMove(canvas(), onCanvas({saturdayX, viewport()->height() / 2}));
  const double band = ScheduleEdgeScroll::kZone;
  const double hour = view->geometry().hourH();
  QTest::mouseMove(canvas(), onCanvas({saturdayX, int(viewport()->height() - band / 2)}));
  ASSERT_TRUE(view->edgeScrolling());
  int before = bar()->value();
  manager.advance(std::chrono::milliseconds(1000));
  EXPECT_NEAR(bar()->value() - before, hour / 2, 2) << "half way in, half an hour a second";

  // Past the edge no faster than at it.
  const QPoint rest(saturdayX, viewport()->height() - 1);
  QTest::mouseMove(canvas(), onCanvas(rest));
  ASSERT_TRUE(view->edgeScrolling());
  before = bar()->value();
  manager.advance(std::chrono::milliseconds(1000));
  EXPECT_NEAR(bar()->value() - before, hour * (band - 1) / band, 2) << "at the edge an hour a second";

  QWidget* card = manager.feedback()->findChild<QWidget*>(QStringLiteral("eventDragFeedback"));
  ASSERT_TRUE(card);
  const QString label = card->property("label").toString();
  const QString time = label.section(QStringLiteral(" · "), -1);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, onCanvas(rest));
  const auto moved = app.eventById(QStringLiteral("fri"));
  EXPECT_EQ(fmtTime(moved->start), time) << label.toStdString();
  EXPECT_TRUE(sameDay(moved->start.toLocal(), kSunday.addDays(6)));
  EXPECT_FALSE(view->edgeScrolling());
}

// Touching events each keep the column's width; a later event that starts
// well inside an earlier one nests in it, and a click on the earlier one's
// title still reaches it.
TEST_F(ScheduleDailyUseTest, TouchingEventsTakeFullWidthAndANestedOneLeavesTheTitle) {
  const DateTime mon = kSunday.addDays(1);
  event(QStringLiteral("first"), mon.add(std::chrono::minutes(6 * 60 + 37)), 20);
  event(QStringLiteral("second"), mon.add(std::chrono::minutes(6 * 60 + 57)), 30);
  event(QStringLiteral("outer"), mon.add(std::chrono::hours(9)), 120);
  event(QStringLiteral("inner"), mon.add(std::chrono::minutes(9 * 60 + 40)), 45);
  showWeek(80, {1100, 1000});
  bar()->setValue(static_cast<int>(view->geometry().minutesToY(6 * 60)));
  root->paintNow();

  for (const char* id : {"first", "second", "outer"})
    EXPECT_DOUBLE_EQ(view->slotRect(1, QString::fromLatin1(id)).second, usable(1)) << id;
  const QRectF outer = tile(QStringLiteral("outer"), 1);
  const QRectF inner = tile(QStringLiteral("inner"), 1);
  EXPECT_GT(inner.left(), outer.left());
  EXPECT_GE(inner.top() - outer.top(), 26);

  QList<QString> opened;
  QObject::connect(view, &ScheduleView::editEventRequested,
                   [&](const std::shared_ptr<Event>& e) { opened.append(e->id); });
  // On the name line of each tile, clear of the grip and the badge.
  auto click = [&](const QRectF& r) {
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(int(r.center().x()), int(r.top()) + 9));
  };
  click(outer);
  click(inner);
  click(tile(QStringLiteral("first"), 1));
  click(tile(QStringLiteral("second"), 1));
  EXPECT_EQ(opened, (QList<QString>{"outer", "inner", "first", "second"}));
}

// A ten-minute event is an 18 px tile showing its name: the resize strip's
// bar stays off the name, and a taller tile keeps its bar.
TEST_F(ScheduleDailyUseTest, AShortTileKeepsItsNameClearOfTheResizeBar) {
  const DateTime mon = kSunday.addDays(1);
  event(QStringLiteral("short"), mon.add(std::chrono::hours(9)), 10);
  event(QStringLiteral("tall"), mon.add(std::chrono::hours(11)), 60);
  showWeek(80, {1100, 1000});
  bar()->setValue(static_cast<int>(view->geometry().minutesToY(8 * 60)));
  root->paintNow();
  const QImage image = canvas()->grab().toImage();
  // The bar lies across the strip's middle, 4 px above the tile's bottom.
  auto barShown = [&](const QRectF& r) {
    const int y = int(r.bottom()) - 4;
    return image.pixel(int(r.center().x()), y) != image.pixel(int(r.center().x()) + 30, y);
  };
  const QRectF shortTile = tile(QStringLiteral("short"), 1);
  EXPECT_EQ(shortTile.height(), 18);
  EXPECT_FALSE(barShown(shortTile));
  EXPECT_TRUE(barShown(tile(QStringLiteral("tall"), 1)));
  EXPECT_EQ(view->tileTexts(QStringLiteral("short"), 1), QStringList{"short"});
}

// On touch a name takes two lines in a narrow column, broken between words;
// a word too long for its line is cut with an ellipsis, not split.
TEST_F(ScheduleDailyUseTest, NarrowTouchTileNamesWrapAtWords) {
  auto e = event(QStringLiteral("a"), kSunday.addDays(1).add(std::chrono::hours(9)), 60);
  e->name = QStringLiteral("Standup and planning");
  ScheduleViewConfig c = week();
  c.touch = true;
  show(std::move(c), {560, 800});
  const QStringList texts = view->tileTexts(QStringLiteral("a"), 1);
  ASSERT_GE(texts.size(), 2);
  EXPECT_TRUE(texts[0] == QStringLiteral("Standup") ||
              (texts[0].startsWith(QStringLiteral("Stand")) && texts[0].endsWith(QChar(0x2026))))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("and"))) << texts[1].toStdString();
}

// A week panned between weeks has a header cell for each day beyond it;
// the one after the last day stops where the grid does, not over its
// scroll bar.
TEST_F(ScheduleDailyUseTest, OverscanHeadersStopAtTheGridsEdge) {
  ScheduleViewConfig c;
  // December's wide labels: "Sun 12/20" nearly fills its cell.
  for (int i = 0; i < 7; ++i) c.days.append(DateTime::local(2026, 12, 13 + i));
  c.hourHeight = 80;
  PanOffset pan;
  c.panOffset = &pan;
  c.overscanDays = 7;
  show(std::move(c), {560, 800});
  const int gridRight = viewport()->mapTo(view, QPoint(viewport()->width(), 0)).x();
  ASSERT_LT(gridRight, view->width()) << "a scroll bar beside the grid";
  const QImage image = view->grab().toImage();
  const QRgb surface = image.pixel(view->width() - 1, 2);
  // The label row, above the weather line and the border.
  for (int y = 6; y < 26; ++y)
    for (int x = gridRight; x < view->width(); ++x)
      ASSERT_EQ(image.pixel(x, y), surface) << x << "," << y;
}

}  // namespace
}  // namespace lumenfold::test
