/*
 * Drives the goal picker dialog and its canvas preview through real widget events and checks what
 * is drawn, which goal comes back and how cards are measured. The tests on the first fixture
 * mostly fill the app state, start the dialog coroutine, act on the visible preview, then await
 * the task for the chosen goal or null. The fit test builds a preview without the dialog, and the
 * height test calls the metric functions directly. The last fixture reaches the same dialog from a
 * task card's menu, where no task handle is at hand, so it waits on the app state instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/theme.h"
#include "widgets/menu_test_support.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Goals placed with their top-left corner where the test says.
std::shared_ptr<Goal> placed(ModelRecords& make, const QString& id, const QString& canvas, double x,
                             double y, Goal::Args args = {}) {
  // The position arguments overwrite whatever args holds for these three fields; the rest, such as
  // the name, dependencies or link target, passes through unchanged.
  args.canvasId = canvas;
  args.x = x;
  args.y = y;
  return make.goal(id, std::move(args));
}

// The dialog opened over a plain screen of the production root.
class GoalPickerTest : public ::testing::Test {
 protected:
  // The members below are ready before this body runs, so root already exists when host is placed
  // in it. A duration factor of 0 lets a test look at the end state without waiting for animations
  // to play.
  GoalPickerTest() {
    animation::setDurationFactor(0);
    host = new QWidget;
    placeAlone(*root, host);
  }
  // The duration factor is global, so it goes back to 1 here; otherwise later tests in the same
  // process would run with it still at 0. The root is closed first, while animations are still
  // off.
  ~GoalPickerTest() override {
    closeRoot(root);
    animation::setDurationFactor(1);
  }

  // Starts the dialog and hands back its unfinished task, which the test must await after closing
  // the dialog. The wait covers a dialog that appears only after some event processing. Grabbing
  // the preview forces a layout and paint, so its card rectangles and transform can be read
  // straight away; without projects there is no preview and the grab is skipped.
  QCoro::Task<std::shared_ptr<Goal>> open(GoalEligible eligible = {}) {
    auto task = showGoalPickerDialog(host, app, QStringLiteral("Pick a goal"), std::move(eligible));
    waitUntil([] { return shownDialog() != nullptr; });
    if (CanvasPreview* p = preview()) p->grab();
    return task;
  }
  // Picks the first visible preview, because the dialog may hold hidden ones as well. Call it
  // again after clickTile rather than keeping the pointer: another canvas gets a preview of its
  // own. Null means no dialog, or no preview showing.
  static CanvasPreview* preview() {
    QDialog* dialog = shownDialog();
    if (!dialog) return nullptr;
    for (CanvasPreview* p : dialog->findChildren<CanvasPreview*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  // Gives a point in the preview's own coordinates, as the mouse helpers need, rounded to whole
  // pixels. A goal that isn't on the shown canvas records a failure and yields (0, 0), so the test
  // runs on. A preview must be visible.
  static QPoint centreOf(const QString& goalId) {
    const std::optional<QRectF> box = preview()->cardRect(goalId);
    EXPECT_TRUE(box) << goalId.toStdString();
    return box ? box->center().toPoint() : QPoint();
  }
  // Only for goals that may be chosen: it waits for the dialog to close, which a click on a
  // rejected goal doesn't bring about. Such clicks are sent with QTest directly.
  static void clickCard(const QString& goalId) {
    QTest::mouseClick(preview(), Qt::LeftButton, {}, centreOf(goalId));
    waitUntil([] { return shownDialog() == nullptr; });
  }
  // Switches canvas, then paints the new preview so that its geometry can be read. The ASSERT
  // leaves only this helper, not the calling test, which goes on with the old canvas showing.
  static void clickTile(const QString& canvasId) {
    auto* tile = shownDialog()->findChild<QWidget*>(QStringLiteral("railTile-") + canvasId);
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QApplication::processEvents();
    preview()->grab();
  }
  // The dialog as shown, and a point of the preview in it.
  static QImage dialogImage() { return shownDialog()->grab().toImage(); }
  // Turns a point in preview coordinates into one in the dialog, to look up a pixel in
  // dialogImage(). The two agree one to one at a device pixel ratio of 1.
  static QPoint inDialog(QPointF onPreview) {
    return preview()->mapTo(shownDialog(), onPreview.toPoint());
  }

  // The order of these members matters: app refers into root and make works on app, so each must
  // be declared after the one it uses.
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1100, 760});
  AppState& app = root->appState();
  ModelRecords make{app};
  QWidget* host = nullptr;
};

// Both ways out must end the task with null. Each pass opens a new dialog, so the second also
// shows that the picker can be opened again after a cancel.
TEST_F(GoalPickerTest, WithoutProjectsItOnlyCloses) {
  // A template's goals are no project.
  app.canvasStore().add(std::make_shared<Canvas>(Canvas::Args{
      .id = QStringLiteral("tpl"), .name = QStringLiteral("Template"), .isTemplate = true}));
  // The goal gives the template some content, so the empty message can't be put down to a lack of
  // goals.
  placed(make, "tg", "tpl", 0, 0);

  for (const char* how : {"close button", "Escape"}) {
    SCOPED_TRACE(how);
    auto task = open();
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    auto* empty = dialog->findChild<QLabel*>(QStringLiteral("goalPickerEmpty"));
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No projects yet."));
    EXPECT_FALSE(preview());
    if (QString(how) == QStringLiteral("Escape")) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      auto* close = dialog->findChild<QToolButton*>(QStringLiteral("goalPickerClose"));
      ASSERT_TRUE(close);
      EXPECT_EQ(close->toolTip(), QStringLiteral("Cancel"));
      QTest::mouseClick(close, Qt::LeftButton);
    }
    EXPECT_EQ(await(task), nullptr);
    EXPECT_FALSE(shownDialog());
  }
}

TEST_F(GoalPickerTest, TheRailListsProjectsWithTheirSubCanvasesAndPreviewsTheChosenOne) {
  // The second argument of make.canvas names the goal that the canvas belongs to. That nests Home,
  // Roof work and Tiles order through the goals roof and tiles, while Garden stands alone.
  make.canvas("Home");
  placed(make, "roof", "Home", 0, 0);
  make.canvas("Roof work", QStringLiteral("roof"));
  placed(make, "tiles", "Roof work", 300, 0);
  placed(make, "gutter", "Roof work", 900, 500);
  make.canvas("Tiles order", QStringLiteral("tiles"));
  app.canvasStore().add(std::make_shared<Canvas>(Canvas::Args{
      .id = QStringLiteral("tpl"), .name = QStringLiteral("Template"), .isTemplate = true}));
  make.canvas("Garden");

  auto task = open();
  QDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  // Cutting 9 characters removes the "railTile-" prefix and leaves the canvas id. The comparison
  // includes order: a sub-canvas comes right after its parent, before the next project, and the
  // template is absent.
  QStringList tiles;
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->objectName().startsWith(QStringLiteral("railTile-")) && w->isVisible())
      tiles << w->objectName().mid(9);
  EXPECT_EQ(tiles, (QStringList{"Home", "Roof work", "Tiles order", "Garden"}));

  // The first project opens, fitted at full size: one small goal.
  ASSERT_TRUE(preview());
  EXPECT_EQ(preview()->canvasId(), QStringLiteral("Home"));
  EXPECT_DOUBLE_EQ(preview()->viewTransform().m11(), 1.0);

  // A sub-canvas gets a preview of its own, fitted anew to its wider span.
  clickTile("Roof work");
  ASSERT_TRUE(preview());
  EXPECT_EQ(preview()->canvasId(), QStringLiteral("Roof work"));
  // The content spans from the leftmost card edge to the rightmost, plus 40 on either side: 300 to
  // 900 + 228 = 1128 gives 828, and with 80 of margin 908. That is too wide for the preview, hence
  // a scale below 1.
  const QSizeF content = preview()->contentSize();
  EXPECT_DOUBLE_EQ(content.width(), 900 + 228 - 300 + 80);
  EXPECT_LT(preview()->viewTransform().m11(), 1.0);
  EXPECT_TRUE(preview()->cardRect("gutter"));
  // The goal roof lies on Home; it only owns this sub-canvas, so it has no card here.
  EXPECT_FALSE(preview()->cardRect("roof"));

  // A canvas without goals says so.
  clickTile("Garden");
  EXPECT_EQ(preview()->canvasId(), QStringLiteral("Garden"));
  EXPECT_TRUE(preview()->contentSize().isEmpty());
  saveSnapshot(dialog->grab().toImage(), QStringLiteral("goal_picker_no_goals"));

  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_EQ(await(task), nullptr);
}

TEST_F(GoalPickerTest, TheFirstFitShrinksWideCanvasesAndCentresButNeverEnlarges) {
  struct Case {
    const char* name;
    // The second goal's corner; none for a single goal.
    std::optional<QPointF> second;
    double scale;
  };
  // 2,000 by 1,000 of cards: the second card's far corner at (2000, 1000).
  const Case cases[] = {
      {"a wide canvas", QPointF(2000 - 228, 1000 - 124), 700.0 / 2080},
      {"a single goal", std::nullopt, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString canvas = QString::fromLatin1(c.name);
    make.canvas(canvas);
    placed(make, canvas + "-a", canvas, 0, 0);
    if (c.second) placed(make, canvas + "-b", canvas, c.second->x(), c.second->y());

    // The preview is built without the dialog so that its size is exactly 700 by 500. The geometry
    // is set before the screen is shown, so the first fit already works with that size. The pick
    // callback does nothing, as no card is clicked.
    auto* screen = new QWidget;
    auto* view = new CanvasPreview(
        app, canvas, {}, [](std::shared_ptr<Goal>) {}, screen);
    view->setGeometry(0, 0, 700, 500);
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();

    const QSizeF content = view->contentSize();
    const QTransform& t = view->viewTransform();
    // The tighter side decides, capped at 1. The wide canvas is 2080 by 1080 with its margins: 700
    // / 2080 is about 0.337 and 500 / 1080 about 0.463, so the width wins. The single goal is 308
    // by 204 and would allow about 2.27, but stays at 1.
    EXPECT_NEAR(t.m11(), c.scale, 1e-9);
    EXPECT_NEAR(t.m22(), c.scale, 1e-9);
    // Space left over is split evenly. The single goal gets (700 - 308) / 2 = 196 at the left and
    // (500 - 204) / 2 = 148 at the top; the wide canvas fills the width, so its dx is 0.
    EXPECT_NEAR(t.dx(), (700 - content.width() * c.scale) / 2, 1e-9);
    EXPECT_NEAR(t.dy(), (500 - content.height() * c.scale) / 2, 1e-9);
    // The first card sits 40 in from the content's corner, at the scale.
    const QRectF first = *view->cardRect(canvas + "-a");
    EXPECT_NEAR(first.left(), t.dx() + 40 * c.scale, 1e-6);
    EXPECT_NEAR(first.width(), 228 * c.scale, 1e-6);

    // A later resize keeps what the user sees.
    view->resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(view->viewTransform(), t);
  }
}

TEST_F(GoalPickerTest, EdgesJoinGoalsOfTheCanvasOnly) {
  make.canvas("P");
  make.canvas("Other");
  placed(make, "elsewhere", "Other", 0, 0);
  placed(make, "found", "P", 0, 0);
  // Of the three prerequisites only "found" gives a line: "elsewhere" is on another canvas and
  // "missing" doesn't exist. With the line for "tight" that makes two.
  placed(make, "build", "P", 400, 300, {.dependencyIds = {"found", "elsewhere", "missing"}});
  // Half a pixel below its prerequisite's bottom edge.
  placed(make, "tight", "P", 0, 124.5, {.dependencyIds = {"found"}});

  auto task = open();
  ASSERT_TRUE(preview());
  const std::vector<QLineF>& lines = preview()->edgeLines();
  ASSERT_EQ(lines.size(), 2u);
  // Content coordinates start 40 before the leftmost and topmost goal.
  EXPECT_EQ(lines[0], QLineF(QPointF(40 + 114, 40 + 124), QPointF(400 + 40 + 114, 300 + 40)));
  // This line is only 0.5 long, from 124 to 124.5. It still counts as an edge but gets no
  // arrowhead, which leaves one for the two lines.
  EXPECT_LT(lines[1].length(), 1.0);
  EXPECT_EQ(preview()->arrowheadCount(), 1);

  // The arrow is drawn: its middle is not the background beside it.
  const QImage image = dialogImage();
  // Edge lines are in content coordinates, so the midpoint goes through the view transform first.
  // The 12 pixels are added afterwards, on screen; with this slope they end up nearly 5 pixels
  // away from the line, clear of a thin stroke.
  const QPointF middle = preview()->viewTransform().map(lines[0].center());
  EXPECT_NE(image.pixel(inDialog(middle)), image.pixel(inDialog(middle + QPointF(12, 0))));
  saveSnapshot(image, QStringLiteral("goal_picker_edges"));

  QTest::keyClick(shownDialog(), Qt::Key_Escape);
  EXPECT_EQ(await(task), nullptr);
}

TEST_F(GoalPickerTest, ARejectedGoalIsDimmedAndCannotBeChosen) {
  make.canvas("P");
  placed(make, "ok", "P", 0, 0);
  placed(make, "no", "P", 300, 0);

  auto task = open([](const Goal& g) { return g.id != QStringLiteral("no"); });
  ASSERT_TRUE(preview());
  const QImage image = dialogImage();
  // A corner point of the preview, outside both cards, stands for the background in the blend
  // below.
  const QColor background = image.pixelColor(inDialog(QPointF(5, 5)));
  // A point inside the card's fill, clear of its text.
  const auto fillOf = [&](const QString& id) {
    const QRectF box = *preview()->cardRect(id);
    return image.pixelColor(inDialog(QPointF(box.center().x(), box.bottom() - 4)));
  };
  const QColor enabled = fillOf("ok");
  const QColor dimmed = fillOf("no");
  // At 0.35 opacity the fill lies about a third of the way from the background.
  const double expected = background.redF() + 0.35 * (enabled.redF() - background.redF());
  if (enabled != background) {
    EXPECT_NEAR(dimmed.redF(), expected, 0.02);
  }
  EXPECT_NE(dimmed, enabled);

  // The events are processed before the check so that a close set off by the click would have had
  // its chance to happen.
  QTest::mouseClick(preview(), Qt::LeftButton, {}, centreOf("no"));
  QApplication::processEvents();
  ASSERT_TRUE(shownDialog()) << "a rejected goal closed the dialog";
  clickCard("ok");
  const std::shared_ptr<Goal> chosen = await(task);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, QStringLiteral("ok"));
}

TEST_F(GoalPickerTest, ALinkIsReturnedAsTheLinkAndShowsItsTarget) {
  make.canvas("Source");
  make.canvas("Here");
  const auto target = placed(make, "target", "Source", 0, 0,
                             {.name = QStringLiteral("Pour the foundation"),
                              .accomplished = true,
                              .description = QStringLiteral("Concrete arrives Monday.")});
  // The target has a sub-canvas, so its card (and the link's) is taller.
  make.canvas("Foundation details", QStringLiteral("target"));
  // The link has no sub-canvas of its own and carries an outdated name, so a taller card can only
  // come from its target.
  placed(make, "link", "Here", 0, 0, {.name = QStringLiteral("stale"), .linkTargetId = "target"});
  placed(make, "plain", "Here", 300, 0);

  auto task = open();
  // Source was added first and is the one that opens, so the link's canvas has to be chosen in the
  // rail.
  clickTile("Here");
  const QRectF link = *preview()->cardRect("link");
  const QRectF plain = *preview()->cardRect("plain");
  // cardRect is scaled by the view; dividing by the scale gives back the card's own height. The
  // sub-canvas adds 28 to the plain 124, which makes 152.
  EXPECT_NEAR(link.height() / preview()->viewTransform().m11(), 152, 1e-6);
  EXPECT_NEAR(plain.height() / preview()->viewTransform().m11(), 124, 1e-6);
  saveSnapshot(shownDialog()->grab().toImage(), QStringLiteral("goal_picker_link"));

  clickCard("link");
  const std::shared_ptr<Goal> chosen = await(task);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, QStringLiteral("link"));
  EXPECT_EQ(target->id, QStringLiteral("target"));
}

TEST_F(GoalPickerTest, DragPansWithoutPickingAndTheWheelZoomsWithinItsLimits) {
  make.canvas("P");
  placed(make, "a", "P", 0, 0);
  placed(make, "b", "P", 600, 400);

  auto task = open();
  CanvasPreview* view = preview();
  ASSERT_TRUE(view);
  const QPointF before = view->cardRect("a")->topLeft();

  // A drag that starts on a card moves the content and picks nothing.
  const QPoint start = centreOf("a");
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  // Six moves of (10, 5) add up to the (60, 30) of the release. The card must shift by that full
  // distance, so nothing may be lost to a threshold that tells a drag from a click.
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(view, start + QPoint(10 * step, 5 * step));
  QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(60, 30));
  QApplication::processEvents();
  ASSERT_TRUE(shownDialog()) << "the drag picked the card";
  const QPointF after = view->cardRect("a")->topLeft();
  EXPECT_NEAR(after.x() - before.x(), 60, 1e-6);
  EXPECT_NEAR(after.y() - before.y(), 30, 1e-6);

  // Zooming keeps the point under the pointer in place.
  const QPoint at = centreOf("b");
  // The inverse transform gives the content point under the pointer. After a zoom the new
  // transform must map that same point back to the pointer's position.
  const QPointF underPointer = view->viewTransform().inverted().map(QPointF(at));
  // One notch is 120 in Qt's angle delta, positive for zooming in. The event is sent directly, so
  // it has been handled when the call returns and the transform can be read at once.
  const auto wheel = [&](int notches) {
    QWheelEvent event(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view, &event);
  };
  const double fitted = view->viewTransform().m11();
  wheel(1);
  EXPECT_NEAR(view->viewTransform().m11(), fitted * 1.1, 1e-9);
  const QPointF mapped = view->viewTransform().map(underPointer);
  EXPECT_NEAR(mapped.x(), at.x(), 1e-6);
  EXPECT_NEAR(mapped.y(), at.y(), 1e-6);
  // More notches than needed, to run into the limits: 1.1 to the power of 40 is about 45, and 80
  // notches back divide by about 2,000. The scale must stop exactly at each limit.
  for (int i = 0; i < 40; ++i) wheel(1);
  EXPECT_NEAR(view->viewTransform().m11(), CanvasPreview::kMaxScale, 1e-9);
  for (int i = 0; i < 80; ++i) wheel(-1);
  EXPECT_NEAR(view->viewTransform().m11(), CanvasPreview::kMinScale, 1e-9);

  // A click still picks after all that.
  clickCard("b");
  const std::shared_ptr<Goal> chosen = await(task);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, QStringLiteral("b"));
}

TEST_F(GoalPickerTest, CardHeightsFollowTheNameAndTheSubCanvas) {
  // Names measured at the card's own width and font: short, three lines,
  // and far more than four.
  const QString threeLines =
      QStringLiteral("Replace every cracked tile on the north side of the roof");
  const QString manyLines = QString(QStringLiteral("Much more to do on the house. ")).repeated(12);
  // Two lines fit the basic card, so only lines beyond that count. The name is cut off at four
  // lines, which caps the result at 2 however long the text is.
  EXPECT_EQ(goalNameExtraLines(QString()), 0);
  EXPECT_EQ(goalNameExtraLines(QStringLiteral("Roof")), 0);
  EXPECT_EQ(goalNameExtraLines(threeLines), 1);
  EXPECT_EQ(goalNameExtraLines(manyLines), 2);

  make.canvas("P");
  struct Case {
    QString name;
    bool subcanvas;
    double height;
  };
  // The height is 124, plus 20 for each extra name line, plus 28 for a sub-canvas. The largest
  // case is 124 + 2 * 20 + 28 = 192.
  const Case cases[] = {
      {QString(), false, 124}, {threeLines, false, 144}, {manyLines, false, 164},
      {QString(), true, 152},  {threeLines, true, 172},  {manyLines, true, 192},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("g%1").arg(n++);
    const auto goal = placed(make, id, "P", 0, 0);
    goal->name = c.name;
    if (c.subcanvas) make.canvas(id + "-sub", id);
    // The name was set on the record itself and the sub-canvas came after the goal, so derived
    // data is dropped before the height is asked for.
    app.invalidateDerivedCaches();
    EXPECT_EQ(goalCardHeightFor(app, goal), c.height) << c.name.toStdString() << c.subcanvas;
    // A link measures its target.
    const auto link = placed(make, id + "-link", "P", 0, 0, {.linkTargetId = id});
    EXPECT_EQ(goalCardHeightFor(app, link), c.height);
  }
}

TEST_F(GoalPickerTest, Pictures) {
  make.canvas("House");
  app.tagStore().add(std::make_shared<Tag>(Tag::Args{.id = QStringLiteral("calm"),
                                                     .kind = TagKind::Mode,
                                                     .name = QStringLiteral("Calm"),
                                                     .colorValue = 0xFF4CAF50}));
  app.tagStore().add(std::make_shared<Tag>(Tag::Args{.id = QStringLiteral("path"),
                                                     .kind = TagKind::Path,
                                                     .name = QStringLiteral("Money"),
                                                     .colorValue = 0xFFE91E63}));
  placed(
      make, "plan", "House", 0, 0,
      {.name = QStringLiteral("Plan the renovation"),
       .accomplished = true,
       .description = QStringLiteral(
           "Walk through every room with the architect, list what stays and what goes, agree "
           "on a budget for each floor and a rough order of the work, then ask the bank for a loan "
           "that covers the roof, the windows and the new heating before the winter.")});
  placed(make, "roof", "House", 300, 220,
         {.name = QStringLiteral("Fix the roof before the autumn storms arrive in force"),
          .description = QStringLiteral(
              "Tiles, gutters and the chimney flashing. Ask two roofers for quotes, compare them, "
              "book the better one and buy the tiles early; the yard has room for pallets."),
          .dependencyIds = {"plan"},
          .pathIds = {"path"},
          .modeId = QStringLiteral("calm")});
  // The negative x makes this the leftmost card. Content coordinates start 40 before it, at -290,
  // so the card of "plan" at 0 appears 290 in from the content's left edge.
  placed(make, "paint", "House", -250, 260,
         {.name = QStringLiteral("Paint the hall"), .dependencyIds = {"plan"}});
  make.canvas("Garage");
  placed(make, "link", "Garage", 0, 0, {.linkTargetId = "roof"});
  make.canvas("Roof details", QStringLiteral("roof"));

  // Each setting gets a dialog of its own, closed and awaited before the next one begins. The
  // filter rejects "paint", so the pictures include a dimmed card.
  eachPictureSetting(*root, [&](const QString& suffix) {
    auto task = open([](const Goal& g) { return g.id != QStringLiteral("paint"); });
    ASSERT_TRUE(shownDialog());
    saveSnapshot(shownDialog()->grab().toImage(), QStringLiteral("goal_picker") + suffix);
    clickTile("Garage");
    saveSnapshot(shownDialog()->grab().toImage(), QStringLiteral("goal_picker_garage") + suffix);
    QTest::keyClick(shownDialog(), Qt::Key_Escape);
    EXPECT_EQ(await(task), nullptr);
  });
}

// From the task card's menu in the running program.
class GoalPickerFromTaskMenuTest : public AgendaHarness {
 protected:
  // The click goes to the window rather than the card, so Qt finds the widget under the pointer as
  // it does for a user's click. The position is therefore given in root's coordinates. A card that
  // isn't there records a failure and returns null.
  QMenu* rightClickCard(const QString& id) {
    TaskCard* shown = card(id);
    EXPECT_TRUE(shown && shown->isVisible());
    if (!shown) return nullptr;
    QTest::mouseClick(root->windowHandle(), Qt::RightButton, {},
                      shown->mapTo(root.get(), shown->rect().center()));
    waitUntil([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  ModelRecords make{app};
};

TEST_F(GoalPickerFromTaskMenuTest, AssignToGoalGivesTheTaskTheChosenGoal) {
  make.task("Call the roofer", {.assignedDate = kDay});
  // The task already names the goal "roof", which is created only later in the test. Until then no
  // goal exists, and the menu must not offer the row.
  make.task("Buy tiles", {.assignedDate = kDay, .goalId = QStringLiteral("roof")});
  openAgenda();
  QApplication::processEvents();

  // Without goals there is nothing to assign to.
  EXPECT_FALSE(menuRowTexts(rightClickCard("Call the roofer")).contains("Assign to goal…"));
  closeDialogsAndMenus();

  make.canvas("House");
  placed(make, "roof", "House", 0, 0, {.name = QStringLiteral("Fix the roof")});
  placed(make, "hall", "House", 300, 0, {.name = QStringLiteral("Paint the hall")});
  // The goals were added while the agenda was already open, so derived data is refreshed before
  // the menu is opened again.
  app.invalidateDerivedCaches();

  // For a selection, the title counts the tasks; the clicked task decides
  // what is dimmed: "Buy tiles" is under the roof already.
  app.selection().replace(SelectionKind::Task, {"Call the roofer", "Buy tiles"});
  chooseRow(rightClickCard("Buy tiles"), QStringLiteral("Assign to goal…"));
  waitUntil([] { return shownDialog() != nullptr; });
  QDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Assign 2 tasks to goal"));
  auto* view = dialog->findChild<CanvasPreview*>();
  ASSERT_TRUE(view);
  view->grab();
  QTest::mouseClick(view, Qt::LeftButton, {}, view->cardRect("roof")->center().toPoint());
  // Lets a close take effect if the click caused one; comparing with the same dialog pointer then
  // shows that it stayed open.
  QApplication::processEvents();
  ASSERT_EQ(shownDialog(), dialog) << "the task's own goal could be chosen";
  QTest::keyClick(dialog, Qt::Key_Escape);
  waitUntil([] { return shownDialog() == nullptr; });

  app.selection().clear();
  chooseRow(rightClickCard("Call the roofer"), QStringLiteral("Assign to goal…"));
  waitUntil([] { return shownDialog() != nullptr; });
  dialog = shownDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Assign to goal"));
  view = dialog->findChild<CanvasPreview*>();
  ASSERT_TRUE(view);
  view->grab();
  QTest::mouseClick(view, Qt::LeftButton, {}, view->cardRect("roof")->center().toPoint());
  // The menu started the dialog, so there is no task to await here. The change in the app state is
  // the sign that the choice has been carried out.
  waitUntil([&] { return app.taskById("Call the roofer")->goalId.has_value(); });
  EXPECT_EQ(app.taskById("Call the roofer")->goalId, QStringLiteral("roof"));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Assign to goal"));

  // A task of another share stays where it is, and the snack bar says so.
  make.task("Errand of a share", {.assignedDate = kDay})->shareId = QStringLiteral("elsewhere");
  // "Call the roofer" is under the roof by now, so it is the hall that can be chosen. One task of
  // the selection moves and the other doesn't, which is why the message counts 1.
  app.selection().replace(SelectionKind::Task, {"Call the roofer", "Errand of a share"});
  chooseRow(rightClickCard("Call the roofer"), QStringLiteral("Assign to goal…"));
  waitUntil([] { return shownDialog() != nullptr; });
  dialog = shownDialog();
  ASSERT_TRUE(dialog);
  view = dialog->findChild<CanvasPreview*>();
  ASSERT_TRUE(view);
  view->grab();
  QTest::mouseClick(view, Qt::LeftButton, {}, view->cardRect("hall")->center().toPoint());
  waitUntil([&] { return app.taskById("Call the roofer")->goalId == QStringLiteral("hall"); });
  EXPECT_FALSE(app.taskById("Errand of a share")->goalId);
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("1 task couldn't be added — recurring/habit tasks and tasks in another "
                           "shared project stay where they are"));
}

}  // namespace
}  // namespace lumenfold::test
