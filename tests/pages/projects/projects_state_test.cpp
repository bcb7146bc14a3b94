/*
 * Checks the state behind the projects canvas, mostly by setting fields on a ProjectsPageState and
 * reading back the positions, zoom and segments it computes. Goals and canvases come from the
 * harness's app, so each expected number follows from coordinates passed in the test. One test
 * opens the whole page instead, because correcting the route needs the event loop to run. The rest
 * cover card heights, the background grid and the project tree. Much of the arithmetic rests on a
 * plain card being 228 wide and 124 high, which puts its centre at (114, 62) from its corner.
 */
#include <QFontInfo>

#include "pages/projects/canvas_arrows.h"
#include "pages/projects/projects_page_state.h"
#include "projects_harness.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/kit/theme.h"

namespace lumenfold::test {
namespace {

using ProjectsStateTest = ProjectsHarness;

// The choices are tried in order: a live pending canvas, the open one, the last one, the first
// that is not a template, then whatever is left. An id that matches no canvas is passed over, not
// returned.
TEST_F(ProjectsStateTest, OpenCanvasFollowsPendingOpenLastFirstProjectThenAnything) {
  const auto templ = app.createCanvas(QStringLiteral("Template"), true);
  const auto first = app.createCanvas(QStringLiteral("First"));
  const auto second = app.createCanvas(QStringLiteral("Second"));
  // Each call gets its own router, so no pending canvas or last canvas leaks from one case into
  // the next.
  const auto choose = [&](std::optional<QString> pending, std::optional<QString> current,
                          std::optional<QString> last) {
    AppRouter router;
    router.seedLastCanvas(last);
    if (pending) router.openCanvas(*pending);
    const std::optional<QString> chosen =
        ProjectsPageState::chooseOpenCanvas(app, router, current);
    // Choosing consumes the pending canvas even when its id is dead; otherwise the same request
    // would come up again at the next choice.
    EXPECT_FALSE(router.takePendingCanvas()) << "the pending canvas is taken";
    return chosen;
  };
  EXPECT_EQ(choose(second->id, first->id, std::nullopt), second->id) << "live pending";
  // The last canvas differs from the current one here, so this also shows that the open canvas
  // beats the last one.
  EXPECT_EQ(choose(QStringLiteral("gone"), second->id, first->id), second->id) << "dead pending";
  EXPECT_EQ(choose(std::nullopt, QStringLiteral("gone"), second->id), second->id) << "last";
  // The template was created before both projects, so getting First means templates are skipped,
  // not that the oldest canvas wins.
  EXPECT_EQ(choose(std::nullopt, std::nullopt, QStringLiteral("gone")), first->id)
      << "first non-template";
  app.deleteCanvas(first);
  app.deleteCanvas(second);
  EXPECT_EQ(choose(std::nullopt, std::nullopt, std::nullopt), templ->id) << "template only";
  app.deleteTemplateTree(templ);
  EXPECT_EQ(choose(std::nullopt, std::nullopt, std::nullopt), std::nullopt) << "none";
}

TEST_F(ProjectsStateTest, ADeadPendingCanvasKeepsTheOpenOneAndTheRouteIsCorrectedAfterTheFrame) {
  const auto first = app.createCanvas(QStringLiteral("First"));
  const auto second = app.createCanvas(QStringLiteral("Second"));
  // Seeding Second makes the page open on it, although First would win if there were no last
  // canvas. A fallback to First after the dead request would therefore show up.
  root->router().seedLastCanvas(second->id);
  ASSERT_TRUE(openProjects());
  EXPECT_EQ(state().canvasId, second->id);
  root->router().openCanvas(QStringLiteral("gone"));
  EXPECT_EQ(state().canvasId, second->id);
  EXPECT_EQ(root->router().current().canvasId, QStringLiteral("gone")) << "not during the build";
  // The route still names the dead canvas until queued work runs; only then is it replaced by the
  // canvas that stayed open.
  QApplication::processEvents();
  EXPECT_EQ(root->router().current(), AppRoute::projects(second->id));
  EXPECT_EQ(root->router().lastCanvasId(), second->id);
  (void)first;
}

TEST_F(ProjectsStateTest, FramingCentresFitsAndHappensOncePerCanvas) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto empty = app.createCanvas(QStringLiteral("Empty"));
  ProjectsPageState s(empty->id);
  // With zero width there is nothing to fit into, so the canvas must stay unmarked. Marking it
  // here would use up its one framing before the first layout.
  s.frameCameraIfNeeded(app, QSizeF(0, 600));
  EXPECT_FALSE(s.framedCanvasId) << "waits for a real size";
  s.frameCameraIfNeeded(app, QSizeF(800, 600));
  EXPECT_EQ(s.zoom, 1);
  EXPECT_EQ(s.pan, QPointF(400, 300)) << "empty: origin in the middle";

  // One fresh card fits at zoom 1 when the area holds it and its margin.
  const auto a = app.createGoal(canvas->id, 100, 200);
  s.canvasId = canvas->id;
  // The area is the 228 by 124 card plus 96 each way, 48 per side, so zoom 1 just fits. The card's
  // centre lands in the middle of the area: 324 / 2 = 162 and 220 / 2 = 110.
  s.frameCameraIfNeeded(app, QSizeF(324, 124 + 96));
  EXPECT_DOUBLE_EQ(s.zoom, 1);
  EXPECT_EQ(s.canvasToLocal(QPointF(100 + 114, 200 + 62)), QPointF(162, 110));

  // Far apart: never below 0.3.
  app.createGoal(canvas->id, 20000, 9000);
  // Framing is skipped while this id matches the canvas, so it is cleared to frame the same canvas
  // again. The cards now span 20128 across, which would need a zoom below 0.05 to fit in 800,
  // hence the floor of 0.3.
  s.framedCanvasId.reset();
  s.frameCameraIfNeeded(app, QSizeF(800, 600));
  EXPECT_DOUBLE_EQ(s.zoom, 0.3);
  const int ticks = s.cameraTick;

  // A resize does not frame again; switching away and back does.
  s.zoom = 2;
  s.frameCameraIfNeeded(app, QSizeF(1000, 700));
  EXPECT_EQ(s.zoom, 2);
  // Only one framed id is remembered, so framing the empty canvas forgets this one, and coming
  // back frames it afresh.
  s.canvasId = empty->id;
  s.frameCameraIfNeeded(app, QSizeF(1000, 700));
  s.canvasId = canvas->id;
  // Worked on two minutes after its creation: centred at zoom 1.
  a->updatedAt = a->createdAt.add(std::chrono::seconds(120));
  // The goal that was worked on wins over fitting everything: its centre goes to (500, 350), half
  // of 1000 by 700, and the distant card is ignored.
  s.frameCameraIfNeeded(app, QSizeF(1000, 700));
  EXPECT_EQ(s.zoom, 1);
  EXPECT_EQ(s.canvasToLocal(QPointF(100 + 114, 200 + 62)), QPointF(500, 350));
  EXPECT_EQ(s.cameraTick, ticks) << "framing repaints without the camera tick";
}

TEST_F(ProjectsStateTest, CardHeightsAreMeasuredInInter) {
  // The line counts below depend on glyph widths, so a substituted font must stop the test before
  // any height is compared.
  ASSERT_EQ(QFontInfo(QFont(QStringLiteral("Inter"))).family(), QStringLiteral("Inter"));
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto parent = app.createGoal(canvas->id, 0, 0);
  // A canvas whose parent is this goal makes the goal's card 28 taller, 152 against 124.
  app.createCanvas(QStringLiteral("Sub"), false, parent->id);
  const auto plain = app.createGoal(canvas->id, 0, 0);
  struct Case {
    QString name;
    int extra;
  };
  const QString word = QStringLiteral("Milestone ");
  // Two lines fit in the base height, so three lines count as one extra. The longest name stops at
  // two extra, giving 124 + 40 = 164 for a plain card.
  const Case cases[] = {
      {QString(), 0},
      {QStringLiteral("Launch the beta"), 0},
      {word.repeated(5), 1},  // three lines at 171
      {word.repeated(15), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(goalNameExtraLines(c.name), c.extra);
    plain->name = c.name;
    parent->name = c.name;
    EXPECT_EQ(goalCardHeightFor(app, plain), 124 + 20 * c.extra);
    EXPECT_EQ(goalCardHeightFor(app, parent), 152 + 20 * c.extra);
  }
}

TEST_F(ProjectsStateTest, CardsOutsideTheAreaAndItsMarginAreCulledButDraggedAndNamedOnesStay) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto goal = app.createGoal(canvas->id, 0, 0);
  ProjectsPageState s(canvas->id);
  EXPECT_TRUE(s.cardVisibleNow(*goal, 124)) << "before the first layout";
  s.viewportSize = QSizeF(800, 600);
  struct Case {
    QPointF at;
    bool shown;
  };
  // The margin is 64 on every side. On the right the limit is 800 + 64 = 864, below it is 600 + 64
  // = 664; on the left and top the card's own size counts too: -(228 + 64) = -292 and -(124 + 64)
  // = -188.
  const Case cases[] = {
      {{863, 0}, true},   {{864, 0}, false},  // touching the margin is outside
      {{-291, 0}, true},  {{-292, 0}, false}, {{0, 663}, true},
      {{0, 664}, false},  {{0, -188 + 1}, true}, {{0, -188}, false},
  };
  for (const Case& c : cases) {
    goal->x = c.at.x();
    goal->y = c.at.y();
    EXPECT_EQ(s.cardVisibleNow(*goal, 124), c.shown) << c.at.x() << "," << c.at.y();
  }
  // Far outside the area, so only the exemptions below can keep the card. Each one is cleared
  // before the next is set, so that it is tested alone.
  goal->x = 5000;
  s.movingGoalId = goal->id;
  EXPECT_TRUE(s.cardVisibleNow(*goal, 124)) << "moved alone";
  s.movingGoalId.reset();
  s.groupMoveStarts = QHash<QString, QPointF>{{goal->id, QPointF(5000, 0)}};
  EXPECT_TRUE(s.cardVisibleNow(*goal, 124)) << "moved in a group";
  s.groupMoveStarts.reset();
  s.namingGoalId = goal->id;
  EXPECT_TRUE(s.cardVisibleNow(*goal, 124)) << "being named";
}

TEST_F(ProjectsStateTest, PositionsDuringMovesAndPreviewSegments) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto goal = app.createGoal(canvas->id, 10, 20);
  ProjectsPageState s(canvas->id);
  s.movingGoalId = goal->id;
  s.movingGoalPos = QPointF(50, 60);
  EXPECT_EQ(s.posOf(*goal), QPointF(50, 60));
  // A group position is the stored start plus the shared delta, (10 + 5, 20 + 5), and the single
  // move's (50, 60) is ignored even though it is still set.
  s.groupMoveStarts = QHash<QString, QPointF>{{goal->id, QPointF(10, 20)}};
  s.groupMoveDelta = QPointF(5, 5);
  EXPECT_EQ(s.posOf(*goal), QPointF(15, 25)) << "the group wins over the single move";
  s.groupMoveStarts.reset();
  s.movingGoalId.reset();

  s.linkFromId = goal->id;
  s.linkPoint = QPointF(400, 400);
  // Dragging from the top starts at the middle of the top edge, (10 + 114, 20), and ends at the
  // pointer. From the bottom the order flips: it starts at the pointer and ends at (124, 20 +
  // 124).
  s.linkFromTop = true;
  EXPECT_EQ(s.previewSegment(app), (CanvasSegment{QPointF(124, 20), QPointF(400, 400)}));
  s.linkFromTop = false;
  EXPECT_EQ(s.previewSegment(app), (CanvasSegment{QPointF(400, 400), QPointF(124, 144)}));
  s.edgePrerequisiteId = goal->id;
  s.edgePoint = QPointF(1, 2);
  EXPECT_FALSE(s.edgePreviewSegment(app)) << "a link drag comes first";
  s.linkFromId.reset();
  EXPECT_EQ(s.edgePreviewSegment(app), (CanvasSegment{QPointF(124, 20), QPointF(1, 2)}));
  // The state still holds the deleted goal's id, so the lookup has to cope with a missing goal and
  // give no segment.
  app.deleteGoal(goal);
  EXPECT_FALSE(s.edgePreviewSegment(app)) << "gone";
}

TEST_F(ProjectsStateTest, ZoomKeepsTheFocalPointAndClamps) {
  ProjectsPageState s(std::nullopt);
  s.pan = QPointF(10, 20);
  const QPointF focal(300, 200);
  const QPointF under = s.localToCanvas(focal);
  s.zoomAt(focal, focal, 1.7);
  EXPECT_NEAR(s.canvasToLocal(under).x(), focal.x(), 1e-9);
  EXPECT_NEAR(s.canvasToLocal(under).y(), focal.y(), 1e-9);
  s.zoomAt(focal, focal, 99);
  EXPECT_EQ(s.zoom, kMaxCanvasZoom);
  const QPointF pan = s.pan;
  // Already at the limit, so the pan must not drift, yet the camera tick still rises: three calls,
  // three ticks.
  s.zoomAt(focal, focal, 99);
  EXPECT_EQ(s.pan, pan);
  EXPECT_EQ(s.cameraTick, 3);
}

TEST_F(ProjectsStateTest, GridLatticeAndCurveReach) {
  // The first dot sits at or just before the area's origin, so dots cover the edge: 10 - 48 = -38
  // across, while -5 needs no shift.
  const GridLattice at1 = *gridLattice(QPointF(10, -5), 1);
  EXPECT_EQ(at1.first, QPointF(-38, -5));
  EXPECT_EQ(at1.step, 48);
  EXPECT_DOUBLE_EQ(at1.radius, 1.1);
  // The radius follows 1.1 times the zoom within 0.6 to 1.8. At 0.3 that is 0.33, raised to 0.6;
  // at 1.64 it is 1.804, cut to 1.8.
  const GridLattice small = *gridLattice(QPointF(0, 0), 0.3);
  EXPECT_DOUBLE_EQ(small.step, 14.4);
  EXPECT_DOUBLE_EQ(small.radius, 0.6);
  EXPECT_DOUBLE_EQ(gridLattice(QPointF(0, 0), 1.64)->radius, 1.8);
  EXPECT_DOUBLE_EQ(gridLattice(QPointF(0, 0), 2.5)->radius, 1.8);
  EXPECT_FALSE(gridLattice(QPointF(0, 0), 0.1));
  EXPECT_NEAR(curveReach(QPointF(0, 100), QPointF(300, 100)), 40 / 1.5, 1e-9);
  EXPECT_DOUBLE_EQ(curveReach(QPointF(0, 700), QPointF(0, 100)), 160);
}

TEST_F(ProjectsStateTest, TheProjectTreeLeavesOutTemplatesListsOrphansAsRootsAndNeverRepeats) {
  const auto project = app.createCanvas(QStringLiteral("Project"));
  const auto parent = app.createGoal(project->id, 0, 0);
  const auto sub = app.createCanvas(QStringLiteral("Sub"), false, parent->id);
  const auto templ = app.createCanvas(QStringLiteral("Template"), true);
  const auto templGoal = app.createGoal(templ->id, 0, 0);
  // Its parent goal exists but lies on a template, so it must vanish along with the template and
  // not turn up as an orphan root.
  app.createCanvas(QStringLiteral("Template sub"), false, templGoal->id);
  const auto orphan = app.createCanvas(QStringLiteral("Orphan"));
  orphan->parentGoalId = QStringLiteral("deleted-goal");
  const std::vector<CanvasNode> nodes = canvasNodes(app);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].canvas, project);
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].canvas, sub);
  EXPECT_EQ(nodes[1].canvas, orphan);
}

}  // namespace
}  // namespace lumenfold::test
