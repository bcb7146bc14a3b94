/*
 * Drives a schedule view with wheel, pinch, mouse and touch input and checks its scroll position,
 * zoom and drag state. Wheel turns and native pinches are only gathered when they arrive; the
 * wheelFrame timer applies them, so those tests fire it before they look at the zoom. Edge
 * scrolling is stepped by calling its tick directly, which ties the distance to the number of
 * ticks and not to elapsed time. Mouse and wheel points are canvas coordinates and include the
 * scroll offset, while touch points are given in the viewport.
 */
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <cmath>

#include "widgets/schedule/edge_scroll.h"
#include "widgets/schedule_gesture_fixture.h"

using namespace lumenfold;
using Part = ScheduleView::TilePart;

namespace {

class ScheduleInputTest : public test::ScheduleGestureTest {
 protected:
  // Registered with the application for good, so made once for all tests.
  static inline QPointingDevice* const touchScreen = QTest::createTouchDevice();

  // As the window system delivers it, so that an unclaimed turn reaches the
  // scroll area.
  void wheel(QPoint at, int notch, Qt::KeyboardModifiers mods) {
    // The turn goes into the angle delta, where 120 is one notch of a common mouse wheel; the
    // pixel delta stays null.
    QWheelEvent event(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() is called directly because sendEvent() would clear the spontaneous flag set above.
    qApp->notify(canvas(), &event);
  }
  // Content y to viewport y.
  double viewportY(double contentY) const { return contentY - bar()->value(); }
  // The window minute under a viewport y.
  double minuteAt(double y) const { return view->geometry().yToMinutes(bar()->value() + y); }
  QPoint canvasPoint(double viewportYValue, int x = 300) const {
    return QPoint(x, static_cast<int>(bar()->value() + viewportYValue));
  }
  // The next frame, where a zoom gathered from the wheel is applied.
  ::testing::AssertionResult nextFrame() const {
    return test::fireTimer(*view, QStringLiteral("wheelFrame"), std::chrono::milliseconds(16));
  }
  bool framePending() const {
    // The result is dereferenced unchecked, so the view must own a timer with exactly this object
    // name.
    return view->findChild<QTimer*>(QStringLiteral("wheelFrame"))->isActive();
  }
};

}  // namespace

TEST_F(ScheduleInputTest, CtrlWheelZoomsAroundThePointerOncePerFrame) {
  show({kTue});
  bar()->setValue(500);
  // Content y 800 is ten hours at 80 px each; with the bar at 500 the pointer stands 300 px down
  // the viewport.
  const QPoint tenOClock(300, 800);
  wheel(tenOClock, 120, Qt::ControlModifier);
  EXPECT_EQ(view->zoom(), 1.0) << "applied at the next frame";
  ASSERT_TRUE(nextFrame());
  ASSERT_EQ(zoomsReported.size(), 1);
  EXPECT_DOUBLE_EQ(view->zoom(), 1.1);
  // 10:00 moves to content y 880, so the bar has to go to 580 to keep it at viewport y 300.
  EXPECT_NEAR(bar()->value(), 1.1 * 800 - 300, 1) << "10:00 stays under the pointer";
  EXPECT_EQ(canvas()->height(), static_cast<int>(std::ceil(80 * 1.1 * 24)));

  // Twelve notches in one frame would reach 1.1 to the 13th power, about 3.45, so this also runs
  // into the upper limit of 3.0. Meta counts as a zoom key just as Ctrl does.
  for (int i = 0; i < 12; ++i) wheel(QPoint(300, bar()->value() + 300), 120, Qt::MetaModifier);
  EXPECT_EQ(zoomsReported.size(), 1);
  ASSERT_TRUE(nextFrame());
  EXPECT_EQ(zoomsReported.size(), 2);
  EXPECT_FALSE(framePending()) << "one step for the frame";
  EXPECT_DOUBLE_EQ(view->zoom(), 3.0);

  // Starts from the limited 3.0 and not from the 3.45 that was asked for, so one notch back gives
  // about 2.73.
  wheel(QPoint(300, bar()->value() + 300), -120, Qt::ControlModifier);
  ASSERT_TRUE(nextFrame());
  ASSERT_EQ(zoomsReported.size(), 3);
  EXPECT_DOUBLE_EQ(view->zoom(), 3.0 / 1.1) << "a turn down zooms out";
}

TEST_F(ScheduleInputTest, PlainWheelScrollsAndPinchZooms) {
  show({kTue});
  bar()->setValue(500);
  const int before = bar()->value();
  wheel(QPoint(300, 800), -120, {});
  EXPECT_GT(bar()->value(), before);
  EXPECT_FALSE(framePending()) << "no zoom waits for a frame";
  EXPECT_EQ(view->zoom(), 1.0);

  const QPoint at(300, bar()->value() + 200);
  // The gesture value is the relative change, so 0.5 multiplies the zoom by 1.5. It waits for the
  // same frame timer as the wheel.
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                            at, at, canvas()->mapToGlobal(at), 0.5, QPointF());
  QApplication::sendEvent(canvas(), &pinch);
  ASSERT_TRUE(nextFrame());
  ASSERT_EQ(zoomsReported.size(), 1);
  EXPECT_DOUBLE_EQ(view->zoom(), 1.5);
}

// Half way into the top band the grid scrolls half an hour a second; at
// the edge and beyond it an hour a second.
TEST_F(ScheduleInputTest, EdgeScrollLatchesAndRuns) {
  show({kTue});
  bar()->setValue(500);
  const double band = ScheduleEdgeScroll::kZone;
  // Pixels per tick at the full speed of one hour a second.
  const double perTick = view->geometry().hourH() * ScheduleEdgeScroll::kStepMs / 1000;
  double carried = 0;
  const auto carry = [&](double d) { carried += d; };
  // A drag that begins inside the band must not scroll at once. Moving within the band keeps the
  // latch; only a position outside it, such as 300 below, releases it.
  view->edgeScrollFor(band / 2, carry);
  EXPECT_FALSE(view->edgeScrolling()) << "started in the band: latched";
  view->edgeScrollFor(band - 1, carry);
  EXPECT_FALSE(view->edgeScrolling());
  view->edgeScrollFor(300, carry);
  EXPECT_FALSE(view->edgeScrolling());
  view->edgeScrollFor(band + 1, carry);
  EXPECT_FALSE(view->edgeScrolling()) << "outside the band";
  view->edgeScrollFor(band / 2, carry);
  ASSERT_TRUE(view->edgeScrolling());
  for (int i = 0; i < 50; ++i) view->edgeScrollTick();
  // At half depth each tick moves half of perTick, upwards, hence the minus sign. The tolerance of
  // 1 covers the bar's whole pixels.
  EXPECT_NEAR(bar()->value(), 500 - 50 * perTick / 2, 1);
  // The callback must be told what the bar really moved, rounding included, or a dragged item
  // would drift away from the pointer.
  EXPECT_DOUBLE_EQ(carried, bar()->value() - 500);
  // The speed does not grow beyond the edge: 0 and -200 give the same distance.
  for (const double y : {0.0, -200.0}) {
    view->edgeScrollFor(y, carry);
    const int before = bar()->value();
    for (int i = 0; i < 50; ++i) view->edgeScrollTick();
    EXPECT_NEAR(before - bar()->value(), 50 * perTick, 1) << y;
  }
  view->endEdgeScroll();
  EXPECT_FALSE(view->edgeScrolling());
  view->edgeScrollFor(band / 2, carry);
  EXPECT_FALSE(view->edgeScrolling()) << "a new drag latches again";
}

// A resize held at the top edge keeps shrinking while the grid scrolls.
TEST_F(ScheduleInputTest, EdgeScrollCarriesARunningDrag) {
  // Noon plus 300 minutes ends at 17:00, near content y 1360. With the bar at 1000 that edge is
  // well below the top band, so the drag starts unlatched.
  event("a", DateTime::local(2026, 3, 3, 12), 300);
  show({kTue});
  bar()->setValue(1000);
  const QPoint from = pointOn(QStringLiteral("a"), Part::bottomEdge);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  // The offset that takes the pointer from the tile's bottom edge to viewport y 0.
  const int toEdge = static_cast<int>(-viewportY(from.y()));
  // A short first move starts the resize while still outside the band; the second one then enters
  // it and starts the scrolling.
  QTest::mouseMove(canvas(), from + QPoint(0, -30));
  QTest::mouseMove(canvas(), from + QPoint(0, toEdge));
  const int previewed = app.dragPreview().value()->durations.value(QStringLiteral("a"));
  const int scrollBefore = bar()->value();
  for (int i = 0; i < 25; ++i) view->edgeScrollTick();
  const int scrolled = scrollBefore - bar()->value();
  EXPECT_NEAR(scrolled, 25 * view->geometry().hourH() * ScheduleEdgeScroll::kStepMs / 1000, 1);
  // The pointer stands still on screen, but the content under it moves. The total offset is
  // therefore toEdge less the scrolled pixels, snapped and added to the original 300 minutes.
  EXPECT_EQ(app.dragPreview().value()->durations.value(QStringLiteral("a")),
            ScheduleView::snapDelta(view->geometry().yToMinutes(toEdge - scrolled)) + 300)
      << "was " << previewed;
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, toEdge));
  EXPECT_FALSE(view->edgeScrolling());
}

TEST_F(ScheduleInputTest, TwoFingersPanAndPinch) {
  show({kTue}, true);
  QWidget* vp = view->scrollArea()->viewport();
  bar()->setValue(500);
  {
    auto fingers = QTest::touchEvent(vp, touchScreen, false);
    const QPoint top(300, 100);
    fingers.press(0, top, vp).commit();
    fingers.stationary(0).press(1, top + QPoint(0, 100), vp).commit();
    // The fingers move in turn, so their distance changes between 95 and 100 px. That small wobble
    // must not count as a pinch. Each finger ends 30 px lower, which takes the bar from 500 to
    // 470.
    for (int step = 1; step <= 6; ++step) {
      fingers.move(0, top + QPoint(0, 5 * step), vp).stationary(1).commit();
      fingers.stationary(0).move(1, top + QPoint(0, 100 + 5 * step), vp).commit();
    }
    EXPECT_NEAR(bar()->value(), 470, 1) << "the content follows the fingers";
    EXPECT_EQ(view->zoom(), 1.0);
    fingers.release(0, top, vp).release(1, top, vp).commit();
  }
  {
    // Spread 150 to 300 in steps of 30: twice the zoom, the time under the
    // still finger kept.
    ASSERT_EQ(view->zoom(), 1.0);
    bar()->setValue(500);
    // At zoom 1 this is (500 + 100) / 80 hours, or 7:30. At zoom 2 that time lies at content y
    // 1200, so the bar has to end near 1100.
    const double minuteUnderStill = minuteAt(100);
    auto fingers = QTest::touchEvent(vp, touchScreen, false);
    fingers.press(0, QPoint(300, 100), vp).commit();
    fingers.stationary(0).press(1, QPoint(300, 250), vp).commit();
    for (int spread = 180; spread <= 300; spread += 30)
      fingers.stationary(0).move(1, QPoint(300, 100 + spread), vp).commit();
    EXPECT_NEAR(view->zoom(), 2.0, 1e-9);
    EXPECT_NEAR(minuteAt(100), minuteUnderStill, 1);
    EXPECT_EQ(zoomsReported.last(), view->zoom());
    fingers.release(0, QPoint(300, 100), vp).release(1, QPoint(300, 400), vp).commit();
  }
  {
    // Side by side: no zoom.
    auto fingers = QTest::touchEvent(vp, touchScreen, false);
    fingers.press(0, QPoint(200, 200), vp).commit();
    fingers.stationary(0).press(1, QPoint(300, 200), vp).commit();
    // The distance triples from 100 to 300 px, but only sideways. The zoom of 2.0 left by the
    // block above must stay.
    fingers.stationary(0).move(1, QPoint(500, 200), vp).commit();
    EXPECT_NEAR(view->zoom(), 2.0, 1e-9);
    fingers.release(0, QPoint(200, 200), vp).release(1, QPoint(500, 200), vp).commit();
  }
}

TEST_F(ScheduleInputTest, SecondFingerDropsTheDragAndBlocksOneFinger) {
  [[maybe_unused]] auto off = settings.setOneFingerScroll(false);
  event("a", DateTime::local(2026, 3, 3, 12), 60);
  show({kTue}, true);
  reveal(view->geometry().minutesToY(12 * 60));
  QWidget* vp = view->scrollArea()->viewport();
  const QPoint body = pointOn(QStringLiteral("a"), Part::body);
  const QPoint onScreen = canvas()->mapTo(vp, body);
  auto fingers = QTest::touchEvent(vp, touchScreen, false);
  fingers.press(0, onScreen, vp).commit();
  fingers.move(0, onScreen + QPoint(0, 30), vp).commit();
  fingers.move(0, onScreen + QPoint(0, 80), vp).commit();
  ASSERT_TRUE(app.dragPreview().value()) << "one finger drags the event";
  // The second finger cancels the running drag without committing it; the start time and undo
  // count are checked below.
  fingers.stationary(0).press(1, onScreen + QPoint(0, 200), vp).commit();
  EXPECT_FALSE(app.dragPreview().value());
  EXPECT_EQ(view->dragMode(), std::nullopt);
  fingers.stationary(0).release(1, onScreen + QPoint(0, 200), vp).commit();

  // One finger still down: a drag does not start.
  drag(body, {30, 80});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->start, DateTime::local(2026, 3, 3, 12));
  EXPECT_EQ(undoCount(), 0);
  fingers.release(0, onScreen + QPoint(0, 80), vp).commit();

  // The same drag now works because the last finger is up: 80 px at 80 px an hour move noon to
  // 13:00.
  drag(body, {30, 80});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->start, DateTime::local(2026, 3, 3, 13));
}
