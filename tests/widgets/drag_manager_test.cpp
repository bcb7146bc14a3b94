/*
 * Tests dragging from a source widget to drop targets inside the program's root: when a press
 * becomes a drag, how the feedback and the dimmed source behave, and which target gets the drop. A
 * harness sends the mouse events to the pressed widget and steps the hold timer by hand. Targets
 * write each question, leave and drop into a shared log, so the tests compare the exact order of
 * calls. Most boxes overlap on purpose, and siblings made later lie on top.
 */
#include "widgets/kit/drag_manager.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QTest>

#include "widgets/drag_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// The payload the sources here carry; a drop reads it back by this same type.
struct TaskIds {
  QString id;
};

// A drop target that writes what it is asked and told into a shared log.
struct Recorder {
  // The callbacks hold a pointer to this recorder, so it must not be copied or moved once targets
  // are added.
  QStringList log;
  DropTarget* add(QWidget* widget, const QString& name,
                  std::function<bool(QPoint)> accepts = [](QPoint) { return true; }) {
    return new DropTarget(
        widget, {.willAccept =
                     [=, this](const DragPayload&, QPoint at) {
                       // Written before the answer is worked out, so a target that declines still
                       // shows up in the log.
                       log << name + QStringLiteral("?");
                       return accepts(at);
                     },
                 .move = {},
                 .leave = [=, this] { log << name + QStringLiteral(" leave"); },
                 .drop =
                     [=, this](const DropDetails& d) {
                       log << name + QStringLiteral(" drop ") + d.payload.as<TaskIds>()->id;
                     }});
  }
};

// The default feedback size is odd on both sides, so it has an exact middle pixel: 41 by 21 has 20
// and 10 pixels on either side of it. The centre checks can then compare points exactly.
DragSource* makeSource(QWidget* widget, DragSourceOptions options = {},
                       QSize feedback = {41, 21}) {
  return new DragSource(
      widget, [] { return DragPayload::of(TaskIds{QStringLiteral("t1")}); },
      [feedback] {
        auto* chip = new QWidget;
        chip->setFixedSize(feedback);
        return centeredDragFeedback(chip);
      },
      options);
}

}  // namespace

TEST(DragManager, StartsPastTheStartDistanceAndOnlyOnItsAxis) {
  const int d = QApplication::startDragDistance();
  const struct {
    const char* name;
    std::optional<DragAxis> axis;
    DragStart start;
    // Each step is relative to the one before. In the scroll case {0, 3 * d} and then {3 * d, 0}
    // end at (3 * d, 3 * d) from the press: far enough sideways, yet the first step has already
    // given the press up.
    std::vector<QPoint> moves;
    bool drags;
    // Only presses left of the source's middle may start.
    bool leftHalfOnly = false;
  } cases[] = {
      {"short of the distance", {}, DragStart::onMove, {{d - 1, 0}}, false},
      {"at the distance", {}, DragStart::onMove, {{d, 0}}, true},
      {"any direction", {}, DragStart::onMove, {{0, -d}}, true},
      {"horizontal source, vertical move", DragAxis::horizontal, DragStart::onMove, {{0, 3 * d}}, false},
      {"horizontal source, small sideways drift while scrolling",
       DragAxis::horizontal,
       DragStart::onMove,
       {{d - 2, 3 * d}},
       false},
      {"a scroll gives the press up", DragAxis::horizontal, DragStart::onMove,
       {{0, 3 * d}, {3 * d, 0}}, false},
      {"horizontal source, horizontal move", DragAxis::horizontal, DragStart::onMove, {{-d, 1}}, true},
      {"vertical source, horizontal move", DragAxis::vertical, DragStart::onMove, {{3 * d, 0}}, false},
      {"vertical source, vertical move", DragAxis::vertical, DragStart::onMove, {{0, d}}, true},
      {"no drag", {}, DragStart::never, {{3 * d, 3 * d}, {6 * d, 0}}, false},
      {"a press where the source takes none", {}, DragStart::onMove, {{3 * d, 0}}, false, true},
  };
  for (const auto& c : cases) {
    // A new root for each case keeps an earlier press or drag out of the next one; the harness
    // releases a button still held when it goes away.
    DragHarness h;
    auto* pad = new Pad(h.screen(), {100, 100, 120, 60});
    DragSourceOptions options{.axis = c.axis, .start = c.start};
    // The source is asked with a global point, which is mapped back into the pad. The press at x =
    // 60 is just outside the half, since 60 < 60 is false.
    if (c.leftHalfOnly)
      options.startsAt = [pad](QPoint global) { return pad->mapFromGlobal(global).x() < 60; };
    makeSource(pad, options);
    h.show();
    h.press(pad, {60, 30});
    for (QPoint m : c.moves) h.moveBy(m);
    EXPECT_EQ(h.manager().dragging(), c.drags) << c.name;
    // Feedback must exist exactly when a drag does, so a press that never became one leaves no
    // widget behind.
    EXPECT_EQ(h.manager().feedback() != nullptr, c.drags) << c.name;
  }
}

TEST(DragManager, HoldSourceStartsAfterTheHoldUnlessMovedFirst) {
  DragHarness h;
  auto* pad = new Pad(h.screen(), {100, 100, 120, 60});
  makeSource(pad, {.start = DragStart::onHold});
  h.show();

  h.press(pad, {60, 30});
  // A small move doesn't end the hold, but it shifts where the feedback must appear: the centre is
  // expected at x = 60 + 2 = 62, under the pointer and not at the press.
  h.moveBy({2, 0});
  // One millisecond short of the delay, so the next single step shows that the drag starts exactly
  // on it.
  h.advance(kDragHoldDelay.count() - 1);
  EXPECT_FALSE(h.manager().dragging());
  h.advance(1);
  ASSERT_TRUE(h.manager().dragging());
  EXPECT_EQ(h.manager().feedback()->geometry().center(),
            h.root().mapFromGlobal(pad->mapToGlobal(QPoint(62, 30))));
  h.release(pad, {62, 30});

  h.press(pad, {60, 30});
  // Moving the full start distance before the delay is over gives the hold up, and waiting twice
  // as long doesn't bring it back.
  h.moveBy({QApplication::startDragDistance(), 0});
  h.advance(2 * kDragHoldDelay.count());
  EXPECT_FALSE(h.manager().dragging()) << "moving first makes it no hold";
  h.release(pad, {60, 30});
}

TEST(DragManager, FeedbackFollowsCentredAndTheSourceIsDimmedUntilTheEnd) {
  DragHarness h;
  auto* source = new Pad(h.screen(), {50, 50, 120, 60});
  auto* target = new Pad(h.screen(), {400, 300, 200, 120});
  Recorder rec;
  rec.add(target, QStringLiteral("target"));
  makeSource(source, {}, {41, 21});
  h.show();

  h.startDrag(source, {10, 10});
  ASSERT_TRUE(h.manager().dragging());
  // A QPointer turns null when its widget is destroyed, which lets the test check after the drop
  // that the feedback is gone.
  QPointer<QWidget> feedback = h.manager().feedback();
  for (QPoint at : {QPoint(30, 40), QPoint(150, 60), QPoint(17, 99)}) {
    // The feedback's geometry is compared in the root's coordinates, so the point on the target
    // goes through global coordinates first.
    h.moveTo(target, at);
    EXPECT_EQ(feedback->geometry().center(),
              h.root().mapFromGlobal(target->mapToGlobal(at)))
        << "the centre sits on the pointer";
  }
  EXPECT_TRUE(feedback->isVisible());
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(source->graphicsEffect());
  ASSERT_TRUE(dim);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.35);

  h.release(target, {17, 99});
  EXPECT_FALSE(h.manager().dragging());
  EXPECT_FALSE(source->graphicsEffect()) << "back to full opacity";
  EXPECT_TRUE(feedback.isNull());
  // Only the last entry is checked, as the moves above have already logged their questions.
  EXPECT_EQ(rec.log.last(), QStringLiteral("target drop t1"));
}

TEST(DragManager, EscapeCancelsWithoutADrop) {
  DragHarness h;
  auto* source = new Pad(h.screen(), {50, 50, 120, 60});
  auto* target = new Pad(h.screen(), {400, 300, 200, 120});
  Recorder rec;
  rec.add(target, QStringLiteral("target"));
  makeSource(source);
  h.show();

  h.startDrag(source, {10, 10});
  h.moveTo(target, {20, 20});
  QTest::keyClick(source, Qt::Key_Escape);
  EXPECT_FALSE(h.manager().dragging());
  EXPECT_FALSE(source->graphicsEffect());
  // The button is still down after Escape. Letting it go over the target must neither ask again
  // nor drop, so the log stays at one question and one leave.
  h.release(target, {20, 20});
  EXPECT_EQ(rec.log, QStringList({"target?", "target leave"}));
}

// `under` lies beneath `outer`, which holds `inner`; all three cover the
// point dropped on.
TEST(DragManager, InnermostIsOfferedFirstAndADeclinePassesBeneath) {
  // A target that was asked but declined is told to leave after the drop, while the one that takes
  // the drop gets no leave. With only inner declining, outer gets the drop and then inner the
  // leave.
  const struct {
    bool innerTakes, outerTakes;
    QStringList log;
  } cases[] = {
      {true, true, {"inner?", "inner drop t1"}},
      {false, true, {"inner?", "outer?", "outer drop t1", "inner leave"}},
      {false, false,
       {"inner?", "outer?", "under?", "under drop t1", "inner leave", "outer leave"}},
  };
  for (const auto& c : cases) {
    DragHarness h;
    auto* source = new Pad(h.screen(), {10, 10, 100, 40});
    auto* under = new Pad(h.screen(), {300, 200, 300, 200});
    auto* outer = new Pad(h.screen(), {300, 200, 300, 200});
    // A child of outer, so its position counts from outer's corner and it is asked before its
    // parent.
    auto* inner = new Pad(outer, {50, 50, 100, 100});
    Recorder rec;
    rec.add(under, QStringLiteral("under"));
    rec.add(outer, QStringLiteral("outer"), [&](QPoint) { return c.outerTakes; });
    rec.add(inner, QStringLiteral("inner"), [&](QPoint) { return c.innerTakes; });
    makeSource(source);
    h.show();

    h.startDrag(source, {10, 10});
    rec.log.clear();
    // No move comes before this, so the release itself must find and ask the targets at its own
    // position.
    h.release(inner, {20, 20});
    EXPECT_EQ(rec.log, c.log);
  }
}

TEST(DragManager, SurfacesAnswerPerPositionAndLeavesFollowThePointer) {
  DragHarness h;
  auto* source = new Pad(h.screen(), {10, 10, 100, 40});
  auto* under = new Pad(h.screen(), {300, 200, 300, 200});
  // Takes drops on its left half only.
  auto* surface = new Pad(h.screen(), {300, 200, 300, 200});
  auto* other = new Pad(h.screen(), {650, 200, 100, 100});
  Recorder rec;
  rec.add(under, QStringLiteral("under"));
  rec.add(surface, QStringLiteral("surface"), [](QPoint at) { return at.x() < 150; });
  rec.add(other, QStringLiteral("other"));
  makeSource(source);
  h.show();

  h.startDrag(source, {10, 10});
  rec.log.clear();
  h.moveTo(surface, {20, 20});
  EXPECT_EQ(h.manager().acceptingTarget()->widget(), surface);
  // At x = 250 the surface declines, since 250 is not below 150, and the question passes to the
  // box beneath. The surface gets no leave yet because the pointer is still over it.
  h.moveTo(surface, {250, 20});
  EXPECT_EQ(h.manager().acceptingTarget()->widget(), under);
  // Both boxes end at x = 600 and this one starts at 650, so the pointer leaves the two together.
  // The new target is asked before they are told.
  h.moveTo(other, {20, 20});
  EXPECT_EQ(rec.log, QStringList({"surface?", "surface?", "under?", "other?", "surface leave",
                                  "under leave"}));
  rec.log.clear();
  h.moveTo(h.screen(), {5, 300});
  EXPECT_FALSE(h.manager().acceptingTarget());
  EXPECT_EQ(rec.log, QStringList({"other leave"}));
  // The log isn't cleared before this, so the same single entry shows that the release adds
  // neither a second leave nor a drop.
  h.release(h.screen(), {5, 300});
  EXPECT_EQ(rec.log, QStringList({"other leave"})) << "a drop on nothing drops nothing";
}

TEST(DragManager, TargetsBeneathGoTopmostFirstAndHiddenOrClippedOnesNot) {
  DragHarness h;
  auto* source = new Pad(h.screen(), {10, 10, 100, 40});
  auto* bottom = new Pad(h.screen(), {300, 200, 300, 200});
  auto* under = new Pad(h.screen(), {300, 200, 300, 200});
  // A viewport showing the top of a card that reaches down over `under`.
  auto* viewport = new Pad(h.screen(), {250, 150, 280, 40});
  // The card would reach down to y = 450 on the screen, but the viewport cuts it off at 190. The
  // drop at y = 300 lies inside the card's own rectangle, yet outside what can be seen of it.
  auto* card = new Pad(viewport, {0, 0, 280, 300});
  auto* hidden = new Pad(h.screen(), {300, 200, 300, 200});
  // Over everything, taking nothing: the targets are found beneath it.
  auto* cover = new Pad(h.screen(), {350, 250, 100, 100});
  Recorder rec;
  rec.add(bottom, QStringLiteral("bottom"));
  rec.add(under, QStringLiteral("under"));
  rec.add(card, QStringLiteral("card"));
  rec.add(hidden, QStringLiteral("hidden"));
  makeSource(source);
  h.show();
  // It lies above under with the same geometry, so if hidden targets counted it would be asked
  // first.
  hidden->hide();

  h.startDrag(source, {10, 10});
  rec.log.clear();
  // The middle of cover is (400, 300) on the screen, a point that bottom, under and hidden all
  // contain. The topmost visible target takes the drop, so bottom is never asked.
  h.release(cover, {50, 50});
  EXPECT_EQ(rec.log, QStringList({"under?", "under drop t1"}));
}
