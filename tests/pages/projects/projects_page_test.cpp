/*
 * Checks the canvas of the Projects page: framing, zooming, panning, clicks on goal cards and what
 * gets painted. The tests create canvases and goals through the app, open the page, then send
 * input events to the scene or set the page state directly. Results are read from the state's
 * zoom, pan and selection, or from single pixels of a grabbed image. After a direct change to the
 * state, a bump or a rebuild request makes the scene follow.
 */
#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPointingDevice>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "pages/projects/canvas_arrows.h"
#include "projects_harness.h"
#include "state/controllers/settings_controller.h"
#include "widgets/goals/goal_card_painter.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Helpers that act on the scene of the current page, so openProjects has to come first. Points are
// in the scene's own pixels unless a helper says otherwise.
class ProjectsPageTest : public ProjectsHarness {
 protected:
  // Builds the event by hand with an empty pixel delta, so the scene has just the angle to go by;
  // 120 is one notch of an ordinary wheel. sendEvent delivers at once, so the state can be read
  // right after the call.
  void wheel(QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, scene().mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&scene(), &event);
  }
  QImage shot() { return scene().grab().toImage(); }
  const Theme& theme() { return ThemeScope::of(&scene()); }
  // The goal must have a card on the canvas being shown.
  QPoint centreOf(const QString& goalId) { return scene().cardRect(goalId)->center().toPoint(); }
  // A point on the card, in canvas units from its corner.
  QPoint onCard(const QString& goalId, QPointF inCard) {
    // Offsets within a card grow with the zoom, while the corner from cardRect is already in scene
    // pixels. At zoom 2 a point (10, 5) on the card lies (20, 10) pixels from its corner.
    return (scene().cardRect(goalId)->topLeft() + inCard * state().zoom).toPoint();
  }
};

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs rounding in
// blending; with 0 the colors have to be equal.
bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Two canvases exist, so the page has to choose; the seeded one must appear in the state and in
// the router's route alike.
TEST_F(ProjectsPageTest, TheRailsProjectsShowsTheLastCanvas) {
  app.createCanvas(QStringLiteral("First"));
  const auto second = app.createCanvas(QStringLiteral("Second"));
  root->router().seedLastCanvas(second->id);
  ASSERT_TRUE(openProjects());
  EXPECT_EQ(state().canvasId, second->id);
  EXPECT_EQ(root->router().current(), AppRoute::projects(second->id));
  EXPECT_TRUE(scene().isVisible());
}

// Opened through the rail, the canvas is framed for the area the layout
// gave it, not for the size a widget has before its first layout; so is
// a new page after a visit to the narrow layout.
TEST_F(ProjectsPageTest, TheFirstFramingIsForTheLaidOutArea) {
  const auto fresh = app.createCanvas(QStringLiteral("Fresh"));
  const auto lone = goalAt(fresh, 400, 300, QStringLiteral("Only goal"));
  const auto worked = app.createCanvas(QStringLiteral("Worked"));
  // The corners of these two goals lie 2400 by 1600 apart, more than the window can hold at zoom
  // 1. The view therefore cannot show everything at that zoom and has to settle on one goal.
  goalAt(worked, -900, -700, QStringLiteral("Far away"));
  goalAt(worked, 1500, 900, QStringLiteral("Elsewhere"));
  const auto recent = goalAt(worked, 200, 100, QStringLiteral("Worked on"));
  // Moves the clock on so that the rename below is later than all other edits, which makes this
  // goal the one worked on last.
  clock.advance(std::chrono::minutes(3));
  app.renameGoal(recent, QStringLiteral("Worked on today"));
  const auto expectCentred = [&](const std::shared_ptr<Goal>& goal, const char* where) {
    SCOPED_TRACE(where);
    // Guards the check itself: centring within a small area from before the layout would otherwise
    // pass too. A fatal failure here leaves only the lambda, not the test.
    ASSERT_GT(scene().width(), 600);
    ASSERT_GT(scene().height(), 600);
    EXPECT_EQ(state().zoom, 1);
    const QPointF centre = scene().cardRect(goal->id)->center();
    // Half a pixel is allowed, since the middle of an area with an odd width falls between whole
    // pixels.
    EXPECT_NEAR(centre.x(), scene().width() / 2.0, 0.5);
    EXPECT_NEAR(centre.y(), scene().height() / 2.0, 0.5);
  };
  root->router().seedLastCanvas(worked->id);
  ASSERT_TRUE(openProjects());
  ASSERT_EQ(state().canvasId, worked->id);
  expectCentred(recent, "opened through the rail");
  // Going narrow and back crosses 600 px twice, so the page checked next is new and has to frame
  // the canvas by itself.
  resizeWindow(480, 800);
  ASSERT_TRUE(resizeWindow(1280, 800));
  expectCentred(recent, "back from the narrow layout");
  // Another canvas is framed anew, its lone fresh goal fitted at zoom 1.
  state().canvasId = fresh->id;
  // The rebuild takes up the new canvas id; the check follows with no turn of the event loop in
  // between.
  state().requestRebuild();
  expectCentred(lone, "another canvas");
}

TEST_F(ProjectsPageTest, CtrlWheelZoomsAboutThePointerAndStopsAtTheLimits) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  ASSERT_TRUE(openProjects());
  const QPointF at(300, 250);
  // Remembers which canvas point is under the pointer; after the zoom it has to map back to the
  // same spot.
  const QPointF under = state().localToCanvas(at);
  wheel(at, QPoint(0, 120), Qt::ControlModifier);
  // One notch multiplies the zoom by 1.1.
  EXPECT_DOUBLE_EQ(state().zoom, 1.1);
  EXPECT_NEAR(state().canvasToLocal(under).x(), at.x(), 1e-9);
  EXPECT_NEAR(state().canvasToLocal(under).y(), at.y(), 1e-9);

  // At the upper limit another notch would give 2.75. The zoom has to stay, and so does the pan,
  // or the view would creep while the zoom stands still.
  state().zoom = 2.5;
  QPointF pan = state().pan;
  wheel(at, QPoint(0, 120), Qt::ControlModifier);
  EXPECT_EQ(state().zoom, 2.5);
  EXPECT_EQ(state().pan, pan);
  // The same at the lower limit, where a notch out would give about 0.27. The pan has not moved
  // since it was read, so the old value still serves.
  state().zoom = 0.3;
  wheel(at, QPoint(0, -120), Qt::ControlModifier);
  EXPECT_EQ(state().zoom, 0.3);
  EXPECT_EQ(state().pan, pan);
  (void)canvas;
}

TEST_F(ProjectsPageTest, WheelsAndMiddleDragPanAndTouchesBelowFortyPixelsDoNotZoom) {
  app.createCanvas(QStringLiteral("Plan"));
  ASSERT_TRUE(openProjects());
  QPointF pan = state().pan;
  wheel(QPointF(300, 300), QPoint(0, -120));
  // A plain wheel moves the view along y alone; x has to stay exactly as it was.
  EXPECT_EQ(state().pan.x(), pan.x());
  EXPECT_LT(state().pan.y(), pan.y()) << "towards the user moves the content up";
  pan = state().pan;
  // Shift turns the same notch into a sideways move and leaves y alone.
  wheel(QPointF(300, 300), QPoint(0, -120), Qt::ShiftModifier);
  EXPECT_LT(state().pan.x(), pan.x()) << "with Shift it moves left";
  EXPECT_EQ(state().pan.y(), pan.y());

  pan = state().pan;
  // Counts camera changes, to tell how many of the mouse events below moved the view.
  const int ticks = state().cameraTick;
  QTest::mousePress(&scene(), Qt::MiddleButton, {}, QPoint(200, 200));
  QTest::mouseMove(&scene(), QPoint(230, 190));
  QTest::mouseMove(&scene(), QPoint(260, 215));
  QTest::mouseRelease(&scene(), Qt::MiddleButton, {}, QPoint(260, 215));
  // The moves add up: (30, -10) and then (30, 25) make (60, 15), the distance from press to
  // release.
  EXPECT_EQ(state().pan, pan + QPointF(60, 15));
  // One tick for each of the two moves; the press and the release add none.
  EXPECT_EQ(state().cameraTick, ticks + 2);
  EXPECT_FALSE(state().middlePanLast);

  // The caller owns a test touch device.
  const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  QPointingDevice* device = touch.get();
  // The fingers land 20 px apart. Each touchEvent statement sends its points when the temporary it
  // creates is destroyed at the end of the statement.
  QTest::touchEvent(&scene(), device).press(0, QPoint(400, 300)).press(1, QPoint(420, 300));
  EXPECT_TRUE(state().pinching);
  // Now they are 35 px apart. Taken as they are, 35 / 20 would zoom in by 1.75; with both raised
  // to 40 the ratio is 1.
  QTest::touchEvent(&scene(), device).stationary(0).move(1, QPoint(435, 300));
  EXPECT_EQ(state().zoom, 1) << "both distances count as 40";
  // Lifting one finger ends the pinch, but multiTouch holds until the last finger is up.
  QTest::touchEvent(&scene(), device).release(0, QPoint(400, 300)).stationary(1);
  EXPECT_FALSE(state().pinching);
  EXPECT_TRUE(state().multiTouch);
  QTest::touchEvent(&scene(), device).release(1, QPoint(435, 300));
  EXPECT_FALSE(state().multiTouch);
  // This flag outlasts the gesture: it is still set after both fingers are gone.
  EXPECT_TRUE(state().suppressTap);
}

TEST_F(ProjectsPageTest, TheZoomBarZoomsAboutTheCentreAndResetsTheView) {
  app.createCanvas(QStringLiteral("Plan"));
  ASSERT_TRUE(openProjects());
  const QPointF centre = state().viewportCenter();
  const QPointF under = state().localToCanvas(centre);
  QTest::mouseClick(scene().zoomButton(QStringLiteral("Zoom in")), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(state().zoom, 1.2);
  EXPECT_NEAR(QLineF(state().canvasToLocal(under), centre).length(), 0, 1e-9);
  QTest::mouseClick(scene().zoomButton(QStringLiteral("Zoom out")), Qt::LeftButton);
  QTest::mouseClick(scene().zoomButton(QStringLiteral("Zoom out")), Qt::LeftButton);
  // One step in and two out: 1.2 / 1.2 / 1.2 is about 0.833.
  EXPECT_NEAR(state().zoom, 1 / 1.2, 1e-9);
  const int ticks = state().cameraTick;
  QTest::mouseClick(scene().zoomButton(QStringLiteral("Reset view")), Qt::LeftButton);
  EXPECT_EQ(state().zoom, 1);
  EXPECT_EQ(state().pan, QPointF(0, 0));
  // Resetting changes zoom and pan without a camera tick, unlike the moves of a drag.
  EXPECT_EQ(state().cameraTick, ticks);
}

TEST_F(ProjectsPageTest, ClicksSelectToggleFocusTickAndOpenTheMenu) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto a = goalAt(canvas, 0, 0, QStringLiteral("Alpha"));
  const auto b = goalAt(canvas, 300, 0, QStringLiteral("Beta"));
  ASSERT_TRUE(openProjects());
  QString opened;
  // Replaces the page's own action with a recorder, so the test sees which goal a click would
  // open. It has to follow openProjects, as the state belongs to the page.
  state().actions.openGoal = [&](const QString& id) { opened = id; };

  // Ctrl and Shift both add to the selection, and the ids keep the order of the clicks.
  QTest::mouseClick(&scene(), Qt::LeftButton, Qt::ControlModifier, centreOf(a->id));
  QTest::mouseClick(&scene(), Qt::LeftButton, Qt::ShiftModifier, centreOf(b->id));
  EXPECT_EQ(app.selection().ids(), (QStringList{a->id, b->id}));
  // With two goals selected, a plain click only narrows the selection to the one clicked.
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, centreOf(b->id));
  EXPECT_EQ(app.selection().ids(), QStringList{b->id}) << "narrowed, not opened";
  EXPECT_TRUE(opened.isEmpty());
  // The same click again, now with Beta as the sole selection, opens it.
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, centreOf(b->id));
  EXPECT_EQ(opened, b->id);

  // The check box and the spotlight.
  const GoalCardLayout layout = layOutGoalCard(app, theme(), a, 124, {});
  // The layout gives places in the card's own units, so onCard turns them into scene pixels. The
  // one layout serves all three clicks on Alpha.
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, onCard(a->id, layout.checkbox.center()));
  EXPECT_TRUE(app.goalAccomplished(a));
  // Ticking the box goes through undo, which the harness has switched on.
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Toggle goal"));
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, onCard(a->id, layout.focus.center()));
  EXPECT_EQ(state().focusGoalId, a->id);
  // A second click on the same spot takes the spotlight off again.
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, onCard(a->id, layout.focus.center()));
  EXPECT_FALSE(state().focusGoalId);

  QTest::mouseClick(&scene(), Qt::RightButton, {}, centreOf(a->id));
  // The menu is a popup with its own window, so it is asked for from the application and not
  // looked up in the scene.
  QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  // This fixture has no cleanup for menus, so the test closes its own.
  menu->close();
}

TEST_F(ProjectsPageTest, GridDotsSitOnTheLatticeOfTheCamera) {
  app.createCanvas(QStringLiteral("Plan"));
  ASSERT_TRUE(openProjects());
  state().pan = QPointF(10, -5);
  // Tells the scene that the camera moved, since pan was set directly.
  state().bumpCamera();
  const QImage image = shot();
  const QColor background = theme().color(theme().colors.surfaceContainerLowest);
  const auto dotNear = [&](int x, int y) {
    // Looks at the four pixels that meet at the point, as a small dot centred there spreads over
    // them. With tolerance 0 the slightest difference from the background counts as a dot.
    for (int dx : {-1, 0})
      for (int dy : {-1, 0})
        if (!near(image.pixelColor(x + dx, y + dy), background, 0)) return true;
    return false;
  };
  // Dots lie 48 px apart, shifted by the pan: x = 10, 58 and so on, y = -5, 43, 91 and so on.
  EXPECT_TRUE(dotNear(10, 43));
  EXPECT_TRUE(dotNear(58, 91));
  // Half a step off in x, 10 + 24, and in the next line in y, 43 + 24, there has to be bare
  // background.
  EXPECT_FALSE(dotNear(34, 43));
  EXPECT_FALSE(dotNear(10, 67));
}

TEST_F(ProjectsPageTest, HoveredEdgesWidenInPrimaryAndTheReLinkedEdgeIsHidden) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto dependent = app.createGoal(canvas->id, 0, 0);
  const auto prerequisite = app.createGoal(canvas->id, 0, 300);
  // The dependent is the upper goal and the prerequisite sits 300 below it. Both have x = 0, which
  // makes the arrow vertical and easy to probe at fixed pixels.
  ASSERT_TRUE(app.addGoalDependency(prerequisite, dependent));
  ASSERT_TRUE(openProjects());
  // Fixes the camera, so that the pixel positions below do not depend on how the page framed the
  // canvas. The lower card's top, for example, is at 300 + 100 = 400.
  state().pan = QPointF(100, 100);
  state().zoom = 1;
  state().bumpCamera();
  // The arrow runs straight down x = 214 from y = 224 to 400.
  const QColor background = theme().color(theme().colors.surfaceContainerLowest);
  QImage image = shot();
  // At rest the line covers x = 214 but not 215; the hover check below relies on this difference.
  EXPECT_TRUE(near(image.pixelColor(214, 300), neutralOutline(theme())));
  EXPECT_TRUE(near(image.pixelColor(215, 300), background));

  // Sets the hover directly, with the dependent first and the prerequisite second, without moving
  // a mouse.
  state().setHoveredEdge(dependent->id, prerequisite->id);
  image = shot();
  EXPECT_TRUE(near(image.pixelColor(214, 300), theme().color(theme().colors.primary)));
  // The wide tolerance demands a clear change of color, so a faint trace of smoothing at the edge
  // would not pass as a wider line.
  EXPECT_FALSE(near(image.pixelColor(215, 300), background, 20)) << "3.5 wide";

  QEvent leave(QEvent::Leave);
  // Leaving the scene has to clear the hovered edge, or it would stay highlighted.
  QApplication::sendEvent(&scene(), &leave);
  EXPECT_FALSE(state().hoverDependentId);

  // Marks this edge as the one being re-linked. Its old arrow must disappear, so the pixel on the
  // line shows background again.
  state().edgeDependentId = dependent->id;
  state().edgePrerequisiteId = prerequisite->id;
  state().bumpDrag();
  image = shot();
  EXPECT_TRUE(near(image.pixelColor(214, 300), background));
}

TEST_F(ProjectsPageTest, CardsOutsideTheSpotlightedBranchAreDrawnAtAThirdOpacity) {
  const auto canvas = app.createCanvas(QStringLiteral("Plan"));
  const auto focused = app.createGoal(canvas->id, 0, 0);
  const auto other = app.createGoal(canvas->id, 400, 0);
  ASSERT_TRUE(openProjects());
  state().pan = QPointF(50, 50);
  state().bumpCamera();
  const GoalCardLayout layout = layOutGoalCard(app, theme(), focused, 124, {});
  // Spotlights the goal by a real click on its card; the two goals are not linked, so the other
  // one falls outside the branch.
  QTest::mouseClick(&scene(), Qt::LeftButton, {}, onCard(focused->id, layout.focus.center()));
  ASSERT_EQ(state().focusGoalId, focused->id);
  const QImage image = shot();
  const QColor background = theme().color(theme().colors.surfaceContainerLowest);
  // The color a card is filled with at full strength depends on whether its goal is active, so it
  // is worked out for the goal being probed.
  const QColor fill = goalCardBase(theme(), app.isGoalActive(other));
  const QPoint plain = onCard(other->id, QPointF(200, 88));
  // At 0.35 a channel of 100 over a background of 200 becomes 0.35 * 100 + 0.65 * 200 = 165. The
  // probed spot has to show plain fill, with no text or icon over it.
  EXPECT_TRUE(near(image.pixelColor(plain), composite(fill, 0.35, background), 2))
      << image.pixelColor(plain).name().toStdString();
  // The spotlighted card keeps its full color at the same spot.
  EXPECT_TRUE(near(image.pixelColor(onCard(focused->id, QPointF(200, 88))), fill, 2));
}

TEST_F(ProjectsPageTest, WithoutCanvasesOnlyTheEmptyStateShowsAndAnEmptyCanvasShowsTheHint) {
  ASSERT_TRUE(openProjects());
  EXPECT_FALSE(state().canvasId);
  auto* empty = root->findChild<QWidget*>(QStringLiteral("projectsEmptyState"));
  EXPECT_TRUE(empty->isVisible());
  EXPECT_FALSE(root->findChild<QWidget*>(QStringLiteral("zoomBar"))->isVisible());
  int asked = 0;
  // Counts requests instead of opening the real prompt.
  state().actions.newCanvas = [&] { ++asked; };
  QTest::mouseClick(root->findChild<QPushButton*>(QStringLiteral("newProjectButton")),
                    Qt::LeftButton);
  EXPECT_EQ(asked, 1);

  app.createCanvas(QStringLiteral("Plan"));
  // Read right after the canvas is created, so the page has to react within that call and not on a
  // later turn of the event loop.
  EXPECT_FALSE(empty->isVisible());
  auto* hint = root->findChild<QLabel*>(QStringLiteral("canvasHint"));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), QStringLiteral("Tap anywhere to add a goal · middle-drag to pan"));

  // In a narrow window the hint is cut short before it reaches the zoom bar.
  resizeWindow(480, 800);
  // The resize built a new page, so the label has to be looked up again; the old pointer belonged
  // to the page before.
  hint = page->findChild<QLabel*>(QStringLiteral("canvasHint"));
  auto* zoomBar = root->findChild<QWidget*>(QStringLiteral("zoomBar"));
  EXPECT_TRUE(hint->text().endsWith(QStringLiteral("…"))) << hint->text().toStdString();
  // Works out where the text ends, taking it as centred in its label, because the label may be
  // wider than its text. With the middle at 150 and a text 200 wide the end is at 250, in the same
  // coordinates as the zoom bar's x.
  const int textRight = hint->mapTo(zoomBar->parentWidget(), hint->rect().center()).x() +
                        hint->fontMetrics().horizontalAdvance(hint->text()) / 2;
  EXPECT_LT(textRight, zoomBar->x());
}

// Saves pictures to look at, and is skipped unless a folder is set. The goals cover the looks of a
// card: long name, description, accomplished, with a sub-canvas, linked from another canvas and
// selected.
TEST_F(ProjectsPageTest, Pictures) {
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  const auto canvas = app.createCanvas(QStringLiteral("Garden"));
  const auto other = app.createCanvas(QStringLiteral("Elsewhere"));
  const auto root_ = goalAt(canvas, 0, 0, QStringLiteral("Harvest"));
  const auto beds = goalAt(canvas, -300, 260, QStringLiteral("Build the raised beds"));
  const auto soil = goalAt(canvas, 0, 280,
                           QStringLiteral("Order enough compost and topsoil for every bed, "
                                          "then sieve it twice before the first frost arrives "
                                          "so that the seedlings have something to grow in"));
  const auto seeds = goalAt(canvas, 300, 260, QStringLiteral("Sow seeds"));
  app.setGoalDescription(seeds, QStringLiteral("Tomatoes, beans and courgettes; start indoors "
                                               "in March and harden off in May."));
  app.toggleGoalAccomplished(beds);
  const auto sub = app.createCanvas(QStringLiteral("Beds"), false, beds->id);
  const auto away = goalAt(other, 0, 0, QStringLiteral("Buy a greenhouse"));
  // Puts a link to the goal on the other canvas onto this one; the move then sets it apart from
  // the other cards.
  const auto link = app.createGoalLink(away, canvas->id);
  app.moveGoal(link, 600, 0);
  app.setGoalStatus(seeds, GoalStatus::Active);
  app.addGoalDependency(beds, root_);
  app.addGoalDependency(soil, root_);
  app.addGoalDependency(seeds, root_);
  app.addGoalDependency(away, link);
  root->router().seedLastCanvas(canvas->id);
  ASSERT_TRUE(openProjects());
  app.selection().toggle(SelectionKind::Goal, seeds->id);
  // Two window sizes times two themes give four rounds of pictures. state() is read anew in each
  // line, as a change of size brings a new page.
  for (QSize window : {QSize(1280, 800), QSize(480, 800)}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(mode));
      resizeWindow(window);
      QApplication::processEvents();
      // Forgets which canvas was framed, so that the rebuild frames it anew for this window
      // instead of keeping the camera.
      state().framedCanvasId.reset();
      state().requestRebuild();
      const QString suffix = QStringLiteral("_%1_%2").arg(window.width()).arg(
          mode == ThemeMode::dark ? "dark" : "light");
      saveSnapshot(root->grab().toImage(), QStringLiteral("projects_cards") + suffix);
      state().focusGoalId = soil->id;
      state().requestRebuild();
      saveSnapshot(root->grab().toImage(), QStringLiteral("projects_spotlight") + suffix);
      // The spotlight is taken off before the other canvases are shown, so it does not carry over
      // into their pictures.
      state().focusGoalId.reset();
      state().canvasId = other->id;
      state().requestRebuild();
      saveSnapshot(root->grab().toImage(), QStringLiteral("projects_other") + suffix);
      state().canvasId = sub->id;
      state().requestRebuild();
      saveSnapshot(root->grab().toImage(), QStringLiteral("projects_sub") + suffix);
      // Back to the first canvas for the next round, whose own rebuild request brings it onto the
      // screen.
      state().canvasId = canvas->id;
    }
  }
  for (const auto& c : std::vector{canvas, other}) app.deleteCanvas(c);
  // Removes whatever the first loop left, walking a separate vector because deleting changes the
  // app's list.
  for (const auto& c : app.canvases().toVector()) app.deleteCanvas(c);
  QCoro::waitFor(root->settings().setThemeMode(ThemeMode::light));
  root->resize(1280, 800);
  QApplication::processEvents();
  // Losing the last canvas has to leave the page without a chosen one and bring the empty state
  // back.
  EXPECT_FALSE(state().canvasId);
  EXPECT_TRUE(root->findChild<QWidget*>(QStringLiteral("projectsEmptyState"))->isVisible());
  saveSnapshot(root->grab().toImage(), QStringLiteral("projects_empty_1280_light"));
}

}  // namespace
}  // namespace lumenfold::test
