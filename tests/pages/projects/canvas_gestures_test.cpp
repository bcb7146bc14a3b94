/*
 * Sends mouse and key events to the canvas scene and checks how they become goals, dependencies,
 * moves, selections and undo entries. The fixture opens one canvas under a fixed camera, so tests
 * write canvas coordinates and at() turns them into pixels. press(), moveTo() and release() share
 * the last pointer position, which lets a test look at the page state in the middle of a gesture.
 * Cards measure 228 by 124, so a card's centre lies at (114, 62) from its corner, and many
 * expected numbers follow from that. Edge lookup and marquee overlap are also called directly
 * where pixels would be too coarse.
 */
#include <qcoro/qcorotask.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleHints>

#include "pages/projects/canvas_gestures.h"
#include "projects_harness.h"
#include "state/controllers/settings_controller.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Remembers whether an Escape got past the canvas to the page.
class EscapeWatch : public QObject {
 public:
  bool seen = false;

 protected:
  // Installed on the page, this sees an Escape only when it is delivered there, which happens when
  // the focused canvas leaves the key unaccepted. Returning false lets the event continue, so
  // watching does not change the outcome.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      seen = true;
    return false;
  }
};

// A canvas open under an unscaled camera whose origin sits at (400, 300), so
// a canvas point is a whole pixel.
class CanvasGesturesTest : public ProjectsHarness {
 protected:
  // The camera is written after the page has opened, so these values replace whatever opening
  // chose. Canvas point (114, 262) then lands on pixel (514, 562).
  void open() {
    canvas = app.createCanvas(QStringLiteral("Plan"));
    root->router().seedLastCanvas(canvas->id);
    ASSERT_TRUE(openProjects());
    state().zoom = 1;
    state().pan = QPointF(400, 300);
    state().requestRebuild();
  }
  // Rounds to whole pixels, so half units are lost on the way. Tests that need them call the
  // lookup functions without a mouse.
  QPoint at(QPointF canvasPoint) { return state().canvasToLocal(canvasPoint).toPoint(); }
  // A mouse drag on the canvas between two canvas points, past the start
  // distance first.
  void press(QPointF from) {
    pointer_ = at(from);
    QTest::mousePress(&scene(), Qt::LeftButton, {}, pointer_);
    const int slop = QGuiApplication::styleHints()->startDragDistance();
    // Moves three start distances straight up, so the press counts as a drag wherever it goes
    // next. `pointer_` keeps the press point, so a release() without moveTo() lets go where the
    // press began.
    QTest::mouseMove(&scene(), pointer_ + QPoint(0, -3 * slop));
  }
  void moveTo(QPointF to) {
    pointer_ = at(to);
    QTest::mouseMove(&scene(), pointer_);
  }
  // Lets go at the last position given to press() or moveTo(), then processes events so that
  // deferred work from the drop is done before the checks.
  void release() {
    QTest::mouseRelease(&scene(), Qt::LeftButton, {}, pointer_);
    QApplication::processEvents();
  }
  void drag(QPointF from, QPointF to) {
    press(from);
    moveTo(to);
    release();
  }
  void click(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&scene(), Qt::LeftButton, modifiers, at(p));
    QApplication::processEvents();
  }
  // What a double click delivers: a click, then a double-click press and
  // its release.
  void doubleClick(QPointF p) {
    QTest::mouseClick(&scene(), Qt::LeftButton, {}, at(p));
    QTest::mouseDClick(&scene(), Qt::LeftButton, {}, at(p));
    QTest::mouseRelease(&scene(), Qt::LeftButton, {}, at(p));
    QApplication::processEvents();
  }
  // Labels run from the oldest entry to the newest, so last() is the most recent step. The first
  // entry comes from the canvas made in open().
  QStringList undoLabels() {
    QStringList labels;
    for (const UndoEntry& entry : app.undo().undoStack()) labels << entry.label;
    return labels;
  }
  QLineEdit* editor() { return scene().nameEditor(); }
  // Finds a goal whose id was not in `before`, or null if there is none. With several new goals it
  // returns the last one in the list, so take the ids right before the one action under test.
  std::shared_ptr<Goal> onlyNewGoal(const QStringList& before) {
    std::shared_ptr<Goal> found;
    for (const auto& goal : app.goals())
      if (!before.contains(goal->id)) found = goal;
    return found;
  }
  QStringList goalIds() {
    QStringList ids;
    for (const auto& goal : app.goals()) ids << goal->id;
    return ids;
  }
  // Hands the lookup functions the same card height rule for the current app data; it captures the
  // fixture, so use it within the test.
  CardHeightOf heights() {
    return [this](const std::shared_ptr<Goal>& goal) { return goalCardHeightFor(app, goal); };
  }

  std::shared_ptr<Canvas> canvas;
  QPoint pointer_;
};

// The dependent D sits above its prerequisite P; their arrow runs straight
// up the line x = 114 from P's top (y 400) to D's bottom (y 124).
constexpr QPointF kOnEdge(114, 262);

TEST_F(CanvasGesturesTest, DoubleClickNamesANewGoalInPlaceAndEscapeOrEnterEndsIt) {
  open();
  doubleClick(QPointF(200, 100));
  ASSERT_EQ(app.goals().size(), 1);
  const auto goal = app.goals().first();
  EXPECT_EQ(goal->name, QStringLiteral("New goal"));
  // The new card is centred on the double click, so its corner is half a card up and to the left:
  // (200 - 114, 100 - 62) = (86, 38).
  EXPECT_EQ(QPointF(goal->x, goal->y), QPointF(200 - 114, 100 - 62));
  EXPECT_EQ(state().namingGoalId, goal->id);
  EXPECT_TRUE(editor()->isVisible());
  EXPECT_TRUE(editor()->text().isEmpty());
  EXPECT_EQ(editor()->placeholderText(), QStringLiteral("Name this goal"));
  EXPECT_TRUE(scene().cardRect(goal->id)->contains(editor()->geometry()));
  // Asks the window for its focus widget instead of calling hasFocus(), which would also need the
  // window to be active.
  EXPECT_EQ(scene().window()->focusWidget(), editor());

  QTest::keyClick(editor(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(app.goals().empty());
  EXPECT_FALSE(state().namingGoalId);
  EXPECT_FALSE(editor()->isVisible());
  // mid(1) skips the entry for the canvas made in open(). Cancelling adds a step of its own and
  // leaves "Create goal" on the stack.
  EXPECT_EQ(undoLabels().mid(1), (QStringList{"Create goal", "Cancel goal"}));

  // Enter on a blank name cancels too; with a name it is stored and kept.
  doubleClick(QPointF(200, 100));
  QTest::keyClick(editor(), Qt::Key_Return);
  EXPECT_TRUE(app.goals().empty());
  doubleClick(QPointF(200, 100));
  QTest::keyClicks(editor(), QStringLiteral("  Water the beds "));
  QTest::keyClick(editor(), Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(app.goals().size(), 1);
  // The typed spaces are trimmed, and naming is recorded as a separate "Rename goal" step after
  // the creation.
  EXPECT_EQ(app.goals().first()->name, QStringLiteral("Water the beds"));
  EXPECT_FALSE(state().namingGoalId);
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Rename goal"));
}

TEST_F(CanvasGesturesTest, CancellingAGoalInsertedOnAnEdgeRestoresTheEdgeInOneStep) {
  open();
  const auto dependent = goalAt(canvas, 0, 0, QStringLiteral("D"));
  const auto prerequisite = goalAt(canvas, 0, 400, QStringLiteral("P"));
  // The prerequisite comes first in this call, while the id is stored in the dependent's
  // dependencyIds.
  app.addGoalDependency(prerequisite, dependent);
  const QStringList before = goalIds();
  doubleClick(kOnEdge);
  const auto inserted = onlyNewGoal(before);
  ASSERT_TRUE(inserted);
  // The new goal takes the middle of the chain: D now depends on it, and it depends on P. The
  // direct link from D to P is gone.
  EXPECT_EQ(dependent->dependencyIds, QStringList{inserted->id});
  EXPECT_EQ(inserted->dependencyIds, QStringList{prerequisite->id});
  EXPECT_EQ(state().namingGoalId, inserted->id);
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Insert goal"));

  const qsizetype entries = app.undo().undoStack().size();
  QTest::keyClick(editor(), Qt::Key_Escape);
  EXPECT_FALSE(app.goalById(inserted->id));
  EXPECT_EQ(dependent->dependencyIds, QStringList{prerequisite->id});
  // Removing the goal and restoring the link from D to P must share one entry, so that a single
  // undo reverts both.
  EXPECT_EQ(qsizetype(app.undo().undoStack().size()), entries + 1);
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Cancel goal"));
}

TEST_F(CanvasGesturesTest, ABlankNameClickedAwaySwallowsTheNextTap) {
  open();
  const auto other = goalAt(canvas, 400, 0);
  doubleClick(QPointF(0, 100));
  ASSERT_TRUE(state().namingGoalId);
  // Pressing on another card drops the blank goal; the click still selects.
  click(QPointF(500, 60), Qt::ControlModifier);
  EXPECT_EQ(app.goals().size(), 1);
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Cancel goal"));
  EXPECT_TRUE(app.selection().containsGoal(other->id));
  // This tap on empty canvas would normally clear the selection, but it is swallowed because a
  // blank goal was just dropped. The same tap right after it clears as usual.
  click(QPointF(0, 400));
  EXPECT_TRUE(app.selection().containsGoal(other->id));
  click(QPointF(0, 400));
  EXPECT_FALSE(app.selection().isNotEmpty());

  // A name typed before clicking away is kept; the next tap ends the naming.
  doubleClick(QPointF(0, 100));
  QTest::keyClicks(editor(), QStringLiteral("Prune"));
  // Press and release are sent apart to look in between: the press already stores the name and
  // marks it submitted, while namingGoalId stays set until the release.
  QTest::mousePress(&scene(), Qt::LeftButton, {}, at(QPointF(0, 400)));
  const auto named = app.goalById(*state().namingGoalId);
  EXPECT_EQ(named->name, QStringLiteral("Prune"));
  EXPECT_TRUE(state().namingSubmitted);
  QTest::mouseRelease(&scene(), Qt::LeftButton, {}, at(QPointF(0, 400)));
  QApplication::processEvents();
  EXPECT_FALSE(state().namingGoalId);
  EXPECT_TRUE(app.goalById(named->id));
}

TEST_F(CanvasGesturesTest, ALinkLetGoTwentyNineUnitsOutDoesNothingAndThirtyMakesANamedGoal) {
  open();
  const auto source = goalAt(canvas, 0, 0);
  // The link handles sit 4 units inside the card, at y = 4 for the top and y = 120 for the bottom,
  // while the drop distance is counted from the card's edge at 0 or 124.
  const QPointF topHandle(114, 4);
  drag(topHandle, QPointF(114, -29));
  EXPECT_EQ(app.goals().size(), 1);
  EXPECT_FALSE(state().linkFromId);

  drag(topHandle, QPointF(114, -30));
  ASSERT_EQ(app.goals().size(), 2);
  const auto made = onlyNewGoal({source->id});
  // The new card is centred on the drop point (114, -30), which puts its corner at (114 - 114, -30
  // - 62) = (0, -92).
  EXPECT_EQ(QPointF(made->x, made->y), QPointF(0, -92));
  // Dragging up from the top handle makes the new goal the dependent, in keeping with dependents
  // lying above their prerequisites.
  EXPECT_EQ(made->dependencyIds, QStringList{source->id});
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Create linked goal"));
  EXPECT_EQ(state().namingGoalId, made->id);
  EXPECT_TRUE(state().namingFresh);

  // From the bottom handle the source comes to depend on the new goal.
  QTest::keyClick(editor(), Qt::Key_Escape);
  drag(QPointF(114, 120), QPointF(114, 124 + 30));
  const auto below = onlyNewGoal({source->id, made->id});
  ASSERT_TRUE(below);
  EXPECT_TRUE(source->dependencyIds.contains(below->id));
}

TEST_F(CanvasGesturesTest, LinksJoinGoalsByHandleAndARepeatedLinkIsRefused) {
  open();
  const auto a = goalAt(canvas, 0, 0, QStringLiteral("A"));
  const auto b = goalAt(canvas, 400, 0, QStringLiteral("B"));
  const auto c = goalAt(canvas, 0, 400, QStringLiteral("C"));
  // (500, 60) is inside B's card, which spans 400 to 628. From a top handle the goal dropped on
  // becomes the dependent; from a bottom handle, as in the next drag, it becomes the prerequisite.
  drag(QPointF(114, 4), QPointF(500, 60));
  EXPECT_EQ(b->dependencyIds, QStringList{a->id});
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Link goals"));
  drag(QPointF(114, 120), QPointF(100, 460));
  EXPECT_EQ(a->dependencyIds, QStringList{c->id});
  EXPECT_TRUE(SnackBarMessenger::instance().currentText().isEmpty());

  drag(QPointF(114, 4), QPointF(500, 60));
  // The refused repeat must not add A's id a second time, and the user gets the same message as
  // for a loop.
  EXPECT_EQ(b->dependencyIds, QStringList{a->id});
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Can't link those (it would loop)"));
}

TEST_F(CanvasGesturesTest, AnEdgeDroppedOnEmptyCanvasUnlinksAndOnAThirdGoalReconnects) {
  open();
  const auto dependent = goalAt(canvas, 0, 0, QStringLiteral("D"));
  const auto prerequisite = goalAt(canvas, 0, 400, QStringLiteral("P"));
  const auto third = goalAt(canvas, 500, 0, QStringLiteral("T"));
  app.addGoalDependency(prerequisite, dependent);

  // Dragging the arrow onto T moves its dependent end: D loses P and T gains it, in one "Reconnect
  // goals" step.
  drag(kOnEdge, QPointF(580, 60));
  EXPECT_TRUE(dependent->dependencyIds.isEmpty());
  EXPECT_EQ(third->dependencyIds, QStringList{prerequisite->id});
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Reconnect goals"));

  // Onto a goal that already depends on P only the old edge goes.
  app.addGoalDependency(prerequisite, dependent);
  drag(kOnEdge, QPointF(580, 60));
  EXPECT_TRUE(dependent->dependencyIds.isEmpty());
  // T already had P, so its list must still hold the id once.
  EXPECT_EQ(third->dependencyIds, QStringList{prerequisite->id});

  // The middle of T's arrow, dropped on empty canvas.
  drag(QPointF(364, 262), QPointF(900, 600));
  EXPECT_TRUE(third->dependencyIds.isEmpty());
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Unlink goals"));
}

TEST_F(CanvasGesturesTest, ThreeSelectedGoalsMoveAsOneAndUndoInOneStep) {
  open();
  const auto a = goalAt(canvas, 0, 0);
  const auto b = goalAt(canvas, 300, 0);
  const auto c = goalAt(canvas, 0, 300);
  const auto alone = goalAt(canvas, 300, 300);
  // Control adds each goal to the selection; the point (100, 60) from a card's corner is well
  // inside the card and away from its link handles.
  for (const auto& goal : {a, b, c}) click(QPointF(goal->x + 100, goal->y + 60), Qt::ControlModifier);
  ASSERT_EQ(app.selection().count(), 3);
  // The shift is measured from the press point, so the detour press() makes does not count: each
  // selected goal moves by (50, 30).
  drag(QPointF(100, 60), QPointF(150, 90));
  EXPECT_EQ(QPointF(a->x, a->y), QPointF(50, 30));
  EXPECT_EQ(QPointF(b->x, b->y), QPointF(350, 30));
  EXPECT_EQ(QPointF(c->x, c->y), QPointF(50, 330));
  EXPECT_EQ(QPointF(alone->x, alone->y), QPointF(300, 300));
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Move goals"));
  app.undo().undo();
  EXPECT_EQ(QPointF(a->x, a->y), QPointF(0, 0));
  EXPECT_EQ(QPointF(c->x, c->y), QPointF(0, 300));

  // A goal outside the selection moves alone and clears it.
  drag(QPointF(400, 360), QPointF(410, 380));
  // Dragged from (400, 360) to (410, 380), the goal moves by (10, 20), from (300, 300) to (310,
  // 320).
  EXPECT_EQ(QPointF(alone->x, alone->y), QPointF(310, 320));
  EXPECT_EQ(QPointF(a->x, a->y), QPointF(0, 0));
  EXPECT_FALSE(app.selection().isNotEmpty());
  EXPECT_EQ(undoLabels().last(), QStringLiteral("Move goal"));
}

TEST_F(CanvasGesturesTest, AGroupMoveLeavesSelectedGoalsOfAnotherCanvasAlone) {
  open();
  const auto here = goalAt(canvas, 0, 0);
  const auto away = app.createCanvas(QStringLiteral("Elsewhere"));
  // Lies at the same coordinates as `here` but on the other canvas and unselected, so a move that
  // mixed up the two canvases would show.
  const auto hidden = goalAt(away, 0, 0);
  const auto there = goalAt(away, 300, 0);
  click(QPointF(100, 60), Qt::ControlModifier);
  state().canvasId = away->id;
  // Set along with canvasId so that the new canvas counts as already framed and the camera from
  // open() can stay.
  state().framedCanvasId = away->id;
  state().requestRebuild();
  click(QPointF(400, 60), Qt::ControlModifier);
  // Selection outlives the change of canvas, so both ids are in it, in the order they were
  // clicked.
  ASSERT_EQ(app.selection().ids(), (QStringList{here->id, there->id}));
  drag(QPointF(400, 60), QPointF(440, 60));
  EXPECT_EQ(QPointF(there->x, there->y), QPointF(340, 0));
  EXPECT_EQ(QPointF(here->x, here->y), QPointF(0, 0));
  EXPECT_EQ(QPointF(hidden->x, hidden->y), QPointF(0, 0));
}

TEST_F(CanvasGesturesTest, EscapeUndoesTheRunningGestureAndABareEscapeGoesOn) {
  open();
  const auto goal = goalAt(canvas, 0, 0);
  EscapeWatch watch;
  // The watcher is a local object; Qt removes the filter by itself when the watcher is destroyed
  // at the end of the test, before the page.
  page->installEventFilter(&watch);
  scene().setFocus();
  QTest::keyClick(&scene(), Qt::Key_Escape);
  EXPECT_TRUE(watch.seen);

  watch.seen = false;
  press(QPointF(114, 4));
  moveTo(QPointF(114, -200));
  ASSERT_TRUE(state().linkFromId);
  QTest::keyClick(&scene(), Qt::Key_Escape);
  EXPECT_FALSE(state().linkFromId);
  EXPECT_FALSE(watch.seen);
  // The pointer is 200 units above the card, far enough to make a linked goal. Since Escape ended
  // the gesture, this release must create nothing.
  release();
  EXPECT_EQ(app.goals().size(), 1);

  // A marquee selects as it goes; Escape drops both.
  press(QPointF(-50, -50));
  moveTo(QPointF(50, 50));
  EXPECT_TRUE(app.selection().containsGoal(goal->id));
  QTest::keyClick(&scene(), Qt::Key_Escape);
  EXPECT_FALSE(app.selection().isNotEmpty());
  EXPECT_FALSE(state().marqueeStart);
  release();
  EXPECT_FALSE(watch.seen);
}

TEST_F(CanvasGesturesTest, AMarqueeDraggedBackToItsStartClearsTheSelection) {
  open();
  const auto goal = goalAt(canvas, 0, 0);
  press(QPointF(-50, -50));
  moveTo(QPointF(20, 20));
  EXPECT_EQ(app.selection().ids(), QStringList{goal->id});
  // Back at its start the marquee has no area, so it hits nothing and the live selection empties.
  // The gesture is still running, and the next move selects the goal again.
  moveTo(QPointF(-50, -50));
  EXPECT_FALSE(app.selection().isNotEmpty());
  moveTo(QPointF(20, 20));
  release();
  EXPECT_FALSE(state().marqueeStart);
  EXPECT_EQ(app.selection().ids(), QStringList{goal->id});
}

TEST_F(CanvasGesturesTest, EdgeToleranceFollowsTheZoom) {
  open();
  const auto dependent = goalAt(canvas, 0, 0);
  const auto prerequisite = goalAt(canvas, 0, 400);
  app.addGoalDependency(prerequisite, dependent);
  struct Case {
    double zoom;
    // The values fit 14 divided by the zoom, but not below 12: zoom 2 would give 7 and is raised
    // to 12, while 0.5 gives 28.
    double tolerance;
  };
  for (const Case& c : {Case{2.0, 12}, Case{0.5, 28}, Case{1.0, 14}}) {
    SCOPED_TRACE(c.zoom);
    EXPECT_DOUBLE_EQ(edgeTolerance(c.zoom), c.tolerance);
    state().zoom = c.zoom;
    // The arrow is vertical, so a sideways offset equals the distance to it. A point exactly at
    // the tolerance still hits, and half a unit further misses.
    EXPECT_TRUE(dependencyAt(app, state(), kOnEdge + QPointF(c.tolerance, 0), heights()));
    EXPECT_FALSE(dependencyAt(app, state(), kOnEdge + QPointF(c.tolerance + 0.5, 0), heights()));
  }
}

TEST_F(CanvasGesturesTest, HoverMarksTheEdgeUnderTheMouseOnlyWhereEditingIsAllowed) {
  open();
  const auto dependent = goalAt(canvas, 0, 0);
  const auto prerequisite = goalAt(canvas, 0, 400);
  app.addGoalDependency(prerequisite, dependent);
  const int tick = state().dragTick;
  state().actions.pointerHover(at(kOnEdge));
  EXPECT_EQ(state().hoverDependentId, dependent->id);
  EXPECT_EQ(state().hoverPrerequisiteId, prerequisite->id);
  state().actions.pointerHover(at(kOnEdge + QPointF(1, 0)));
  // The tick rises when the hovered edge changes, not on each mouse move: the first hover adds
  // one, and the second, on the same edge, adds none.
  EXPECT_EQ(state().dragTick, tick + 1);
  state().actions.pointerHover(at(QPointF(600, 262)));
  EXPECT_FALSE(state().hoverDependentId);

  // A locked template is looked at, not edited: no hover, no new goals.
  const auto locked = app.createCanvas(QStringLiteral("Template"), true);
  const auto first = goalAt(locked, 0, 0);
  const auto second = goalAt(locked, 0, 400);
  app.addGoalDependency(second, first);
  state().canvasId = locked->id;
  state().framedCanvasId = locked->id;
  state().requestRebuild();
  state().actions.pointerHover(at(kOnEdge));
  EXPECT_FALSE(state().hoverDependentId);
  doubleClick(QPointF(600, 100));
  // Still the two goals made above, as the double click on the locked canvas added none.
  EXPECT_EQ(state().goalsOn(app).size(), 2u);
}

TEST_F(CanvasGesturesTest, OfTwoEdgesAtEqualDistanceTheFirstFoundWins) {
  open();
  // Two parallel arrows 20 apart; the point lies halfway between them.
  const auto d1 = goalAt(canvas, 0, 0);
  const auto d2 = goalAt(canvas, 20, 0);
  const auto p1 = goalAt(canvas, 0, 400);
  const auto p2 = goalAt(canvas, 20, 400);
  // The second pair is linked first on purpose. The first goal's edge still has to win the tie, so
  // the order of linking does not decide it.
  app.addGoalDependency(p2, d2);
  app.addGoalDependency(p1, d1);
  // The arrows run at x = 114 and x = 134, so this point is 10 from both and within the tolerance
  // of 14. One unit to the right makes it 11 against 9, and the second edge wins.
  const QPointF between(124, 262);
  EXPECT_EQ(dependencyAt(app, state(), between, heights()), GoalEdge(d1->id, p1->id));
  EXPECT_EQ(dependencyAt(app, state(), between + QPointF(1, 0), heights()),
            GoalEdge(d2->id, p2->id));
  // One dependent with both: the earlier id in its list. Both arrows end at
  // D1's bottom centre, the sample nearest the point.
  app.addGoalDependency(p2, d1);
  // Here the dependent comes first and the prerequisite is given by id, the reverse of
  // addGoalDependency().
  app.removeGoalDependency(d2, p2->id);
  EXPECT_EQ(dependencyAt(app, state(), QPointF(114, 119), heights()), GoalEdge(d1->id, p1->id));
}

TEST_F(CanvasGesturesTest, AMarqueeMustOverlapACardWithArea) {
  open();
  const auto goal = goalAt(canvas, 0, 0);  // 228 × 124
  struct Case {
    QPointF from, to;
    bool hit;
  };
  // Touching an edge is not a hit: a marquee ending at x = 0 misses, and one ending at 0.5
  // overlaps. The case from (50, 200) to (-50, 123.5) is dragged up and to the left, so the
  // corners may come in either order.
  const Case cases[] = {
      {{-50, -50}, {0, 50}, false},      {{-50, -50}, {0.5, 50}, true},
      {{228, 0}, {300, 50}, false},      {{227.5, 0}, {300, 50}, true},
      {{-50, 124}, {50, 200}, false},    {{50, 200}, {-50, 123.5}, true},
      {{-50, -50}, {300, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " " << c.to.x() << ","
                                    << c.to.y());
    // The corners are written straight into the state, because mouse positions would round the
    // half units away.
    state().marqueeStart = c.from;
    state().marqueeEnd = c.to;
    EXPECT_EQ(marqueeHits(app, state(), heights()),
              c.hit ? QStringList{goal->id} : QStringList{});
  }
  state().marqueeStart.reset();
  state().marqueeEnd.reset();
}

TEST_F(CanvasGesturesTest, Pictures) {
  // Makes pictures for a person to look at and checks nothing itself, so without an output folder
  // it is skipped.
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  open();
  const auto harvest = goalAt(canvas, 0, 0, QStringLiteral("Harvest"));
  const auto beds = goalAt(canvas, -300, 300, QStringLiteral("Build the raised beds"));
  const auto seeds = goalAt(canvas, 300, 300, QStringLiteral("Sow seeds"));
  app.addGoalDependency(beds, harvest);
  app.addGoalDependency(seeds, harvest);
  for (QSize window : {QSize(1280, 800), QSize(480, 800)}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(mode));
      resizeWindow(window);
      QApplication::processEvents();
      state().zoom = 1;
      // Centres the top card across the scene, so it has to follow the resize. In a scene 1000
      // wide the pan is 500 - 114 = 386, and the card's centre lands on 500.
      state().pan = QPointF(scene().width() / 2.0 - 114, 330);
      state().requestRebuild();
      const QString suffix = QStringLiteral("_%1_%2").arg(window.width()).arg(
          mode == ThemeMode::dark ? "dark" : "light");

      doubleClick(QPointF(114, -150));
      root->paintNow();
      saveSnapshot(root->grab().toImage(), QStringLiteral("gestures_naming_hint") + suffix);
      QTest::keyClicks(editor(), QStringLiteral("Plan the"));
      root->paintNow();
      saveSnapshot(root->grab().toImage(), QStringLiteral("gestures_naming") + suffix);
      QTest::keyClick(editor(), Qt::Key_Escape);

      press(QPointF(114, 4));
      moveTo(QPointF(180, -160));
      saveSnapshot(root->grab().toImage(), QStringLiteral("gestures_link") + suffix);
      // Drops the link before the button is let go; otherwise the release, 160 units above the
      // card, would make a goal that shows in the later pictures.
      QTest::keyClick(&scene(), Qt::Key_Escape);
      release();

      press(QPointF(-340, 240));
      // This rectangle covers the card at (-300, 300) and stops short of the one that starts at x
      // = 300, so the picture shows one selected goal among others.
      moveTo(QPointF(120, 470));
      saveSnapshot(root->grab().toImage(), QStringLiteral("gestures_marquee") + suffix);
      release();
      // A marquee's selection survives the release, so it is cleared before the next window size
      // or theme is drawn.
      app.selection().clear();
    }
  }
  // The last round leaves the dark theme on. Waiting for the change back to finish keeps it from
  // ending the test half done.
  QCoro::waitFor(root->settings().setThemeMode(ThemeMode::light));
}

}  // namespace
}  // namespace lumenfold::test
