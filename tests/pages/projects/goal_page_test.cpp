/*
 * Drives the goal page through real widgets, as a dialog on the desktop layout and as a pushed
 * route on the mobile one, and checks what it shows and what it changes in the models. A test
 * usually builds its goals, opens the page through the fixture, acts by mouse or keyboard, and
 * lets the event loop run before it reads the models, the undo label or the widgets. The fixture's
 * lookups by name and text skip hidden widgets, so a null answer means "not on screen", which is
 * how tests show that a section is gone.
 */
#include "pages/projects/goal_page.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include "commands_test_support.h"
#include "models/tag.h"
#include "models/task.h"
#include "projects_harness.h"
#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/goals/canvas_picker_dialog.h"
#include "widgets/goals/goal_card_painter.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_dialogs.h"
#include "widgets/tags/tag_fields.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

// A project "Home" with the goal "Garden" on it, and the Projects page open.
class GoalPageTest : public ProjectsHarness {
 protected:
  GoalPageTest() {
    home = app.createCanvas(QStringLiteral("Home"));
    garden = goalAt(home, 0, 0, QStringLiteral("Garden"));
  }
  // Runs before the members and the base are destroyed, so a dialog left by a failed assertion
  // does not outlive the app it shows.
  ~GoalPageTest() override { closeDialogsAndMenus(); }

  // Opens the page as every entry does; the desktop one answers its dialog.
  GoalPage* open(const std::shared_ptr<Goal>& goal) {
    // Opens the Projects page only if the test has not done so, which leaves room to seed the
    // router or the store first.
    if (!page) openProjects();
    openGoalPage(page, goal->id);
    return shownPage();
  }
  // The page of the topmost goal dialog, or of the top pushed route.
  GoalPage* shownPage() {
    GoalPage* found = nullptr;
    // Waits up to a second for a dialog that has a page; without one the answer is null and
    // callers assert on it.
    settleUntil([&] {
      if (auto* dialog = shownDialog<GoalPageDialog>()) found = dialog->page();
      return found != nullptr;
    });
    if (found) settle();
    return found;
  }
  // Waits for no condition, unlike settleUntil. Several rounds are run because handling one event
  // can post another, such as a rebuild after a dialog's answer.
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    root->paintNow();
  }
  // Answers the first visible match, or null. A rebuild may replace widgets, so tests look them up
  // again after a change instead of keeping the pointer.
  template <class T = QWidget>
  static T* named(QWidget* in, const QString& name) {
    for (T* w : in->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Leaves out empty labels so that a test can compare the whole list with what a user reads.
  static QStringList visibleLabels(QWidget* in) {
    QStringList texts;
    for (QLabel* label : in->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    return texts;
  }
  // The tooltip counts as well as the text, so a button without text can be found too. Both must
  // match exactly.
  static QAbstractButton* visibleButton(QWidget* in, const QString& text) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->isVisible() && (visibleText(b) == text || b->toolTip() == text)) return b;
    return nullptr;
  }
  // A null widget fails the test, but the fatal assertion leaves only this helper: the calling
  // test runs on to its next line.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // A click on no control of the page: it ends a field's editing.
  void clickAside(GoalPage* at) {
    // The spot is four pixels inside the viewport's top right corner. That corner must stay free
    // of controls, or the click would do more than take the focus away.
    QWidget* viewport = at->scrollArea()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 4, 4));
    settle();
  }
  // A shown dialog other than the goal pages (a picker, a confirmation).
  static QDialog* awaitOtherDialog() {
    // Goal pages are dialogs too and stay open underneath, so they are left out by type. If
    // several others are shown, the last one in the list is answered.
    QDialog* found = nullptr;
    settleUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog->isVisible() && !qobject_cast<GoalPageDialog*>(dialog)) found = dialog;
      }
      return found != nullptr;
    });
    return found;
  }
  // The shown goal pages' dialogs' pages, in no particular order.
  static QList<GoalPage*> shownPages() {
    // Stacked pages are separate top-level dialogs, so comparing this with a one-item list shows
    // both which page is left and that no second one is.
    QList<GoalPage*> pages;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<GoalPageDialog*>(top); dialog && dialog->isVisible())
        pages << dialog->page();
    return pages;
  }
  // With nothing to undo this reads as an empty string, so a comparison fails plainly instead of
  // touching an empty optional.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  ModelRecords make{app};
  std::shared_ptr<Canvas> home;
  std::shared_ptr<Goal> garden;
};

TEST_F(GoalPageTest, TheCardsOpenButtonOpensThePageAndOpenCanvasShowsTheCanvas) {
  const auto other = app.createCanvas(QStringLiteral("Other"));
  // Seeded before the Projects page opens, so that it starts on the canvas holding the card.
  root->router().seedLastCanvas(home->id);
  ASSERT_TRUE(openProjects());
  // Repeats the card's layout with the scene's own theme and height to learn where the button
  // sits, in coordinates local to the card.
  const QRectF button = layOutGoalCard(app, ThemeScope::of(&scene()), garden,
                                       scene().heightOf(garden->id), {})
                            .openGoal;
  // The local centre is scaled by the zoom and added to the card's corner: at zoom 2, a button
  // centred at (10, 6) is clicked 20 right of and 12 below that corner.
  QTest::mouseClick(&scene(), Qt::LeftButton, {},
                    (scene().cardRect(garden->id)->topLeft() + button.center() * state().zoom).toPoint());
  GoalPage* shown = shownPage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->goalId(), garden->id);
  EXPECT_EQ(shown->nameField()->text(), QStringLiteral("Garden"));
  EXPECT_TRUE(visibleLabels(shown).contains(QStringLiteral("Home")));

  // Moves the goal while its page is open, so "Open canvas" must go by the goal's present canvas
  // and not the one it had at opening.
  app.moveGoalToCanvas(garden, other->id);
  settle();
  click(visibleButton(shown, QStringLiteral("Open canvas")));
  settle();
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
  EXPECT_EQ(state().canvasId, other->id);
}

TEST_F(GoalPageTest, TheGoalMenusOpenEntryOpensThePageOfTheLinkTarget) {
  const auto away = app.createCanvas(QStringLiteral("Away"));
  // The link is a goal of its own with its own card and id; the click lands on that card, yet the
  // page must show the garden.
  const auto link = app.createGoalLink(garden, away->id);
  root->router().seedLastCanvas(away->id);
  ASSERT_TRUE(openProjects());
  QMenu* menu = rightClickOn(*root, &scene(), scene().cardRect(link->id)->center().toPoint());
  ASSERT_TRUE(menu);
  // value(0) gives an empty string for a menu without rows, so the check fails without reading out
  // of range.
  EXPECT_EQ(menuRowTexts(menu).value(0), QStringLiteral("Open"));
  chooseRow(menu, QStringLiteral("Open"));
  GoalPage* shown = shownPage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->goalId(), garden->id);
}

TEST_F(GoalPageTest, TheMobileLayoutPushesThePageAndBackPopsIt) {
  ASSERT_TRUE(openProjects());
  // The narrow window comes before the page is opened, because the layout at that moment decides
  // between dialog and route.
  resizeWindow(480, 800);
  openGoalPage(page, garden->id);
  settle();
  PageNavigator* navigator = root->findChild<PageNavigator*>();
  ASSERT_TRUE(navigator);
  // Fatal, because the next step reads the navigator's top page.
  ASSERT_EQ(navigator->depth(), 1);
  auto* pushed = navigator->top()->findChild<GoalPage*>();
  ASSERT_TRUE(pushed);
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
  EXPECT_TRUE(LayoutScope::of(pushed));
  click(named(pushed, QStringLiteral("goalPageBack")));
  settle();
  EXPECT_EQ(navigator->depth(), 0);
}

TEST_F(GoalPageTest, AViewerSeesAReadOnlyPage) {
  app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
  app.canvasStore().add(std::make_shared<Canvas>(
      Canvas::Args{.id = "club", .name = "Club", .sync = {.shareId = QStringLiteral("viewer")}}));
  // The shared goal names this one in its dependencyIds, which gives the "Depends on" section
  // something to show.
  const auto first = make.goal(QStringLiteral("first"), {.canvasId = "club", .sync = {.shareId = QStringLiteral("viewer")}});
  const auto shared = make.goal(QStringLiteral("shared"),
                                {.canvasId = "club",
                                 .name = "Shared goal",
                                 .description = "Read only",
                                 .dependencyIds = {"first"},
                                 .sync = {.shareId = QStringLiteral("viewer")}});
  // Shared under the same view-only id and parented to the goal, so the page has a sub-canvas to
  // list without offering a new one.
  app.canvasStore().add(std::make_shared<Canvas>(Canvas::Args{
      .id = "sub", .name = "Sub plan", .parentGoalId = QStringLiteral("shared"),
      .sync = {.shareId = QStringLiteral("viewer")}}));
  GoalPage* shown = open(shared);
  ASSERT_TRUE(shown);

  // Two kinds of absence are checked here: the delete button exists but is hidden, while the edit
  // fields are not there at all and their accessors answer null.
  EXPECT_FALSE(shown->deleteButton()->isVisible());
  EXPECT_FALSE(shown->nameField());
  EXPECT_FALSE(shown->descField());
  EXPECT_FALSE(shown->tagFields());
  EXPECT_FALSE(named(shown, QStringLiteral("goalPathBlock")));
  EXPECT_FALSE(named(shown, QStringLiteral("goalTagChips"))) << "no mode and no labels";
  EXPECT_FALSE(shown->findChild<GoalTaskZone*>());
  EXPECT_FALSE(named(shown, QStringLiteral("goalDueRow")));
  const QStringList texts = visibleLabels(shown);
  for (const char* text : {"Shared goal", "Read only", "Tasks (everyone)",
                           "No tasks yet — an editor can add some.", "Sub plan", "Depends on"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  // The status controls stay visible to a viewer, who may read the state, but are disabled.
  EXPECT_FALSE(named<QCheckBox>(shown, QStringLiteral("goalAutoBox"))->isEnabled());
  for (const char* segment : {"Active", "Inactive"})
    EXPECT_FALSE(visibleButton(shown, QString::fromUtf8(segment))->isEnabled()) << segment;
  for (const char* absent : {"New canvas", "Remove dependency", "Move to a canvas…"})
    EXPECT_FALSE(visibleButton(shown, QString::fromUtf8(absent))) << absent;
  EXPECT_TRUE(shown->accomplishedBox()->isVisible());
  Q_UNUSED(first);
}

TEST_F(GoalPageTest, TypingInTheNameSurvivesOtherChangesAndItsOwnUndoReplacesIt) {
  const auto other = goalAt(home, 300, 0, QStringLiteral("Other"));
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  QLineEdit* name = shown->nameField();
  click(name);
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("  Vegetable garden  "));

  // Renaming another goal and undoing it changes the models twice while the typing is unsaved.
  // Neither change may write the stored name back into the field.
  app.renameGoal(other, QStringLiteral("Renamed"));
  app.undo().undo();
  settle();
  EXPECT_EQ(name->text(), QStringLiteral("  Vegetable garden  "));
  EXPECT_EQ(garden->name, QStringLiteral("Garden")) << "nothing saved before the editing ends";

  // Ending the editing saves the trimmed name, while the field keeps the text as typed.
  clickAside(shown);
  EXPECT_FALSE(name->hasFocus());
  EXPECT_EQ(garden->name, QStringLiteral("Vegetable garden"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Rename goal"));
  EXPECT_EQ(name->text(), QStringLiteral("  Vegetable garden  ")) << "the typed spaces stay";

  // This undo changes the garden's own name, so now the field must follow the model and drop the
  // typed text.
  app.undo().undo();
  settle();
  EXPECT_EQ(name->text(), QStringLiteral("Garden"));

  click(name);
  name->clear();
  // After clearing, model and field differ on purpose: the goal keeps "Garden" and the field stays
  // empty.
  clickAside(shown);
  EXPECT_EQ(garden->name, QStringLiteral("Garden")) << "an empty name is not saved";
  EXPECT_EQ(name->text(), QString());
}

TEST_F(GoalPageTest, TheDescriptionKeepsTypingAndFollowsItsOwnUndo) {
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  QPlainTextEdit* desc = shown->descField();
  click(desc);
  QTest::keyClicks(desc, QStringLiteral("Beds and paths"));
  clickAside(shown);
  EXPECT_EQ(garden->description, QStringLiteral("Beds and paths"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit description"));

  // The expected text relies on this click leaving the cursor behind the existing words, so that "
  // more" is appended.
  click(desc);
  QTest::keyClicks(desc, QStringLiteral(" more"));
  // A change to the very goal being edited, but to another of its values; neither it nor its undo
  // may disturb the unsaved words.
  app.setGoalDueDate(garden, DateTime::local(2026, 4, 1));
  app.undo().undo();
  settle();
  EXPECT_EQ(desc->toPlainText(), QStringLiteral("Beds and paths more"));
  // The date change is already undone, so the next step back is the saved description. The field
  // goes from "Beds and paths more" to empty, as " more" was never saved on its own.
  app.undo().undo();
  settle();
  EXPECT_EQ(desc->toPlainText(), QString());
}

TEST_F(GoalPageTest, ClearingAutoPinsTheGoalAsItIsNow) {
  struct Case {
    const char* name;
    bool prerequisiteDone;
    GoalStatus pinned;
    const char* caption;
  };
  // Clearing the box fixes whatever status the dependencies gave at that moment: inactive with
  // "Dig" still open, active once it is accomplished.
  const Case cases[] = {
      {"inactive: a prerequisite is open", false, GoalStatus::Inactive,
       "Pinned inactive — its tasks stay out of your lists"},
      {"active: every prerequisite is done", true, GoalStatus::Active,
       "Pinned active — its tasks stay in your lists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round makes a new pair of goals, so a status pinned or a goal accomplished in the first
    // has no bearing on the second.
    const auto before = goalAt(home, 0, 300, QStringLiteral("Dig"));
    const auto after = goalAt(home, 0, 600, QStringLiteral("Plant"));
    // The prerequisite comes first, the goal that waits for it second.
    app.addGoalDependency(before, after);
    if (c.prerequisiteDone) app.toggleGoalAccomplished(before);
    GoalPage* shown = open(after);
    ASSERT_TRUE(shown);
    EXPECT_EQ(named<QLabel>(shown, QStringLiteral("goalStatusCaption"))->text(),
              QStringLiteral("Following dependencies"));
    click(named(shown, QStringLiteral("goalAutoBox")));
    settle();
    EXPECT_EQ(after->status, c.pinned);
    EXPECT_EQ(undoLabel(), QStringLiteral("Change goal status"));
    EXPECT_EQ(named<QLabel>(shown, QStringLiteral("goalStatusCaption"))->text(),
              QString::fromUtf8(c.caption));
    // Without this, the next round's wait could find the old dialog and check the wrong goal's
    // page.
    closeDialogsAndMenus();
  }
}

TEST_F(GoalPageTest, NewCanvasInTheMovePickerCreatesAProjectThenMovesTheGoal) {
  // No canvas has this id, which leaves the goal homeless and makes the page offer the move
  // button. Writing the field directly also adds no undo step, so the two undos at the end are the
  // picker's.
  garden->canvasId = QStringLiteral("gone");
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(visibleLabels(shown).contains(QStringLiteral("Not on any canvas")));
  click(visibleButton(shown, QStringLiteral("Move to a canvas…")));
  QDialog* picker = awaitOtherDialog();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Move goal to…"));
  click(buttonReading(picker, QStringLiteral("New canvas")));
  settle();

  // The goal's canvas id is read only after the move, so this finds the project the picker's
  // answer led to.
  const auto made = app.canvasById(garden->canvasId);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, QStringLiteral("Garden"));
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
  EXPECT_EQ(state().canvasId, made->id);
  // Undo runs backwards: the move was recorded last and comes off first, then the creation.
  // Swapping the two would leave the goal pointing at a project that is already gone.
  EXPECT_EQ(app.undo().undo(), QStringLiteral("Move goal"));
  EXPECT_EQ(app.undo().undo(), QStringLiteral("Create project"));
}

TEST_F(GoalPageTest, ARefusedMoveStaysOnThePageAndOpensNothing) {
  // Counts every share as editable, so "Team" is offered in the picker and the refusal has to come
  // from the move itself.
  app.setShareEditResolver([](const QString&) { return true; });
  app.canvasStore().add(std::make_shared<Canvas>(
      Canvas::Args{.id = "team", .name = "Team", .sync = {.shareId = QStringLiteral("crew")}}));
  const auto away = app.createCanvas(QStringLiteral("Away"));
  // Links stay personal: the service refuses one onto a shared project.
  const auto link = app.createGoalLink(garden, away->id);
  // Takes the link off its canvas so that its page shows the move button.
  link->canvasId = QStringLiteral("gone");
  root->router().seedLastCanvas(home->id);
  GoalPage* shown = open(link);
  ASSERT_TRUE(shown);
  // Counted before the attempt, to show afterwards that the refused move left no new project
  // behind.
  const int canvases = int(app.canvasStore().liveCount());
  click(visibleButton(shown, QStringLiteral("Move to a canvas…")));
  QDialog* picker = awaitOtherDialog();
  ASSERT_TRUE(picker);
  click(buttonReading(picker, QStringLiteral("Team")));
  settle();
  EXPECT_EQ(link->canvasId, QStringLiteral("gone"));
  // Holds the same page object, so the page was neither closed nor replaced by another.
  EXPECT_EQ(shownPages(), QList<GoalPage*>{shown});
  EXPECT_EQ(state().canvasId, home->id);
  EXPECT_EQ(int(app.canvasStore().liveCount()), canvases);
}

TEST_F(GoalPageTest, ATaskDroppedOnTheZoneIsAssignedWithItsSelection) {
  const auto own = make.task(QStringLiteral("Weed"), {.goalId = garden->id});
  const auto loose = make.task(QStringLiteral("Buy seeds"));
  // Both tasks are selected, but only "Weed" belongs to the goal and has a card on its page.
  // Dragging that card must bring "Buy seeds" along.
  app.selection().replace(SelectionKind::Task, {own->id, loose->id});
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  TaskCard* card = nullptr;
  for (TaskCard* c : shown->findChildren<TaskCard*>())
    if (c->isVisible()) card = c;
  auto* zone = shown->findChild<GoalTaskZone*>();
  ASSERT_TRUE(card && zone);

  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 10));
  // Goes well past the distance at which Qt regards a press as a drag: with a distance of 10, the
  // pointer moves from y 10 to y 40.
  QTest::mouseMove(card, QPoint(20, 10 + 3 * QApplication::startDragDistance()));
  // The events are still sent to the pressed card, so the zone's centre is translated through
  // global coordinates into the card's own.
  const QPoint over = card->mapFromGlobal(zone->mapToGlobal(zone->rect().center()));
  QTest::mouseMove(card, over);
  // Checked before the release, while the pointer is over the zone.
  EXPECT_TRUE(zone->active());
  QTest::mouseRelease(card, Qt::LeftButton, {}, over);
  settle();
  // "Weed" was in the goal from the start, so only the loose task can show that the whole
  // selection was assigned.
  EXPECT_EQ(loose->goalId, garden->id);
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign to goal"));
}

TEST_F(GoalPageTest, APrerequisiteStacksAndOpenCanvasClosesOnlyTheTopPage) {
  const auto dig = goalAt(home, 0, 300, QStringLiteral("Dig"));
  app.addGoalDependency(dig, garden);
  GoalPage* first = open(garden);
  ASSERT_TRUE(first);
  click(named(first, QStringLiteral("dependencyRow")));
  GoalPage* second = nullptr;
  // Two goal pages are now shown, so the new one is recognised by not being the first.
  settleUntil([&] {
    for (GoalPage* p : shownPages())
      if (p != first) second = p;
    return second != nullptr;
  });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->goalId(), dig->id);
  settle();
  // Both goals are on "Home", so closing the top page leaves the first in place above the canvas
  // that was asked for.
  click(visibleButton(second, QStringLiteral("Open canvas")));
  settle();
  EXPECT_EQ(shownPages(), QList<GoalPage*>{first});
  EXPECT_EQ(state().canvasId, home->id);
}

TEST_F(GoalPageTest, ADeletedGoalLeavesOnlyANote) {
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  app.deleteGoal(garden);
  settle();
  // Compares the full list of visible labels, so anything left over from the goal's sections would
  // fail it.
  EXPECT_EQ(visibleLabels(shown), QStringList{QStringLiteral("This goal no longer exists.")});
  EXPECT_FALSE(shown->deleteButton()->isVisible());
  // The dialog was never closed, so the same page must bring its fields back when the goal
  // returns.
  app.undo().undo();
  settle();
  EXPECT_TRUE(shown->nameField()->isVisible());

  click(shown->deleteButton());
  QDialog* confirm = awaitOtherDialog();
  ASSERT_TRUE(confirm);
  click(buttonReading(confirm, QStringLiteral("Delete")));
  settle();
  // Deleting through the page's own button closes the dialog, whereas the deletion from outside
  // above left it open with a note.
  EXPECT_FALSE(app.goalById(garden->id));
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
}

TEST_F(GoalPageTest, ThePathBlockMakesRecoloursAndRemovesTheGoalsPath) {
  // "House" depends on the garden, so the house's path reaches it.
  const auto house = goalAt(home, 0, 300, QStringLiteral("House"));
  app.addGoalDependency(garden, house);
  ASSERT_TRUE(app.makeGoalPath(house, tagPalette[0]));
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  // Looked up at each use, because making, recolouring or removing a path may rebuild the block.
  const auto block = [&] { return named(shown, QStringLiteral("goalPathBlock")); };
  ASSERT_TRUE(block());
  EXPECT_TRUE(visibleLabels(block()).contains(QStringLiteral("Path (left stripe)")));
  EXPECT_TRUE(named(block(), QStringLiteral("inheritedPaths")));
  // Picks the swatch at `index` in the picker the click opened; answers its colour.
  const auto pickSwatch = [&](QWidget* opener, int index) -> std::optional<qint64> {
    // A fatal assertion needs a function returning void, so a missing picker or swatch widget is
    // answered with no value and the callers assert on that.
    click(opener);
    QDialog* picker = awaitOtherDialog();
    auto* swatches = picker ? picker->findChild<ColorSwatches*>() : nullptr;
    if (!swatches) return std::nullopt;
    EXPECT_FALSE(swatches->colors().contains(tagPalette[0])) << "the house's colour is taken";
    // The index counts among the colours on offer, not in the whole palette. The colour is read
    // before the click, since the picker may be gone after it.
    const qint64 color = swatches->colors().at(index);
    QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(index).center());
    settle();
    return color;
  };

  const std::optional<qint64> first = pickSwatch(named(block(), QStringLiteral("makePathChip")), 0);
  ASSERT_TRUE(first);
  std::shared_ptr<Tag> own = app.goalPathTag(*garden);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->colorValue, *first);
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit path"));
  EXPECT_TRUE(visibleLabels(block()).contains(QStringLiteral("This goal is a Path")));
  EXPECT_FALSE(named(block(), QStringLiteral("makePathChip")));
  // The house's path still reaches the garden, so the inherited section must remain beside the
  // garden's own path.
  EXPECT_TRUE(named(block(), QStringLiteral("inheritedPaths"))) << "its own path is not inherited";

  // Takes the second swatch, so the pick differs from the colour in use even if that one is still
  // offered first.
  const std::optional<qint64> second = pickSwatch(visibleButton(block(), QStringLiteral("Color")), 1);
  ASSERT_TRUE(second);
  // Asks the app for the tag again instead of trusting the pointer held from before the
  // recolouring.
  EXPECT_EQ(app.goalPathTag(*garden)->colorValue, *second);

  click(visibleButton(block(), QStringLiteral("Remove")));
  settle();
  EXPECT_FALSE(app.goalPathTag(*garden));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit path"));
  EXPECT_TRUE(named(block(), QStringLiteral("makePathChip")));
}

TEST_F(GoalPageTest, TheDueDateIsSetChangedAndCleared) {
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  // Both lookups run anew at each call, because the row changes its text and buttons with the
  // date.
  const auto row = [&] { return named(shown, QStringLiteral("goalDueRow")); };
  const auto dueText = [&] { return named<QLabel>(row(), QStringLiteral("goalDueText"))->text(); };
  EXPECT_EQ(dueText(), QStringLiteral("No due date"));
  EXPECT_FALSE(visibleButton(row(), QStringLiteral("Clear due date")));
  struct Case {
    const char* button;
    QDate startsAt;
    QDate picked;
  };
  // The rows share one goal and must stay in this order: the first picks 1 April, which the second
  // expects to find selected before it changes it to 15 April.
  const Case cases[] = {
      {"Set", QDate(2026, 3, 10), QDate(2026, 4, 1)},
      {"Change", QDate(2026, 4, 1), QDate(2026, 4, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(visibleButton(row(), QString::fromLatin1(c.button)));
    QDialog* picker = awaitOtherDialog();
    ASSERT_TRUE(picker);
    auto* calendar = picker->findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->selectedDate(), c.startsAt);
    // Sets the date on the calendar itself; nothing is saved until OK is clicked.
    calendar->setSelectedDate(c.picked);
    click(buttonReading(picker, QStringLiteral("OK")));
    settle();
    // The goal stores the picked day as a local date without a time of its own.
    const DateTime day = DateTime::local(c.picked.year(), c.picked.month(), c.picked.day());
    EXPECT_EQ(garden->dueDate, day);
    EXPECT_EQ(undoLabel(), QStringLiteral("Change goal date"));
    EXPECT_EQ(dueText(), QStringLiteral("Due ") + fmtDate(day));
    EXPECT_TRUE(visibleButton(row(), QStringLiteral("Change")));
  }
  click(visibleButton(row(), QStringLiteral("Clear due date")));
  settle();
  EXPECT_FALSE(garden->dueDate);
  EXPECT_EQ(dueText(), QStringLiteral("No due date"));
  // With the date gone, the button reads "Set" again instead of "Change", and there is nothing
  // left to clear.
  EXPECT_TRUE(visibleButton(row(), QStringLiteral("Set")));
  EXPECT_FALSE(visibleButton(row(), QStringLiteral("Clear due date")));
}

TEST_F(GoalPageTest, NewCanvasUnderSubCanvasesMakesTheGoalsOwnCanvasAndShowsIt) {
  root->router().seedLastCanvas(home->id);
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  // The section is searched on its own, so the "New canvas" clicked below is surely the one for
  // sub-canvases.
  QWidget* section = named(shown, QStringLiteral("goalSubcanvases"));
  ASSERT_TRUE(section);
  EXPECT_TRUE(visibleLabels(section).contains(
      QStringLiteral("Break this goal into its own canvas of sub-goals.")));
  click(visibleButton(section, QStringLiteral("New canvas")));
  settle();
  const auto made = app.canvasesForGoal(garden->id);
  // Fatal, because the checks after it read the first element.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->name, QStringLiteral("Garden"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Create project"));
  EXPECT_FALSE(shownDialog<GoalPageDialog>()) << "the page closes before the canvas opens";
  EXPECT_EQ(state().canvasId, made[0]->id);

  // Back on the page, the sub-canvas is a row that opens it.
  state().canvasId = home->id;
  // The canvas id was assigned directly, so the rebuild has to be asked for here.
  state().requestRebuild();
  // The earlier page closed with its dialog, so the pointer is replaced by that of a newly opened
  // page.
  shown = open(garden);
  ASSERT_TRUE(shown);
  click(named(shown, QStringLiteral("subcanvasRow")));
  settle();
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
  EXPECT_EQ(state().canvasId, made[0]->id);
}

TEST_F(GoalPageTest, RemovingTheLastDependencyTakesTheSectionAway) {
  const auto dig = goalAt(home, 0, 300, QStringLiteral("Dig"));
  const auto fence = goalAt(home, 300, 300, QStringLiteral("Fence"));
  app.addGoalDependency(dig, garden);
  app.addGoalDependency(fence, garden);
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  // Counts visible rows alone and collects the buttons anew each time, since removing a dependency
  // may rebuild the rows.
  const auto unlinkButtons = [&] {
    QList<QAbstractButton*> found;
    for (QWidget* row : shown->findChildren<QWidget*>(QStringLiteral("dependencyRow")))
      if (row->isVisible())
        if (QAbstractButton* b = visibleButton(row, QStringLiteral("Remove dependency"))) found << b;
    return found;
  };
  ASSERT_EQ(unlinkButtons().size(), 2);
  // The first row is that of "Dig", which was added first, so "Fence" must be what remains.
  click(unlinkButtons().front());
  settle();
  EXPECT_EQ(garden->dependencyIds, QStringList{fence->id});
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlink goals"));
  EXPECT_TRUE(app.goalById(dig->id)) << "only the link goes";
  ASSERT_EQ(unlinkButtons().size(), 1);
  click(unlinkButtons().front());
  settle();
  EXPECT_TRUE(garden->dependencyIds.isEmpty());
  // With no dependency left, the whole section goes, heading included, instead of staying empty.
  EXPECT_FALSE(named(shown, QStringLiteral("goalDependencies")));
  EXPECT_FALSE(visibleLabels(shown).contains(QStringLiteral("Depends on")));
}

TEST_F(GoalPageTest, TheDeleteConfirmationNamesTheGoalAndDetachesItsTasks) {
  const auto weed = make.task(QStringLiteral("Weed"), {.goalId = garden->id});
  GoalPage* shown = open(garden);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->deleteButton()->toolTip(), QStringLiteral("Delete goal"));
  click(shown->deleteButton());
  QDialog* confirm = awaitOtherDialog();
  ASSERT_TRUE(confirm);
  const QStringList texts = visibleLabels(confirm);
  EXPECT_TRUE(texts.contains(QStringLiteral("Delete “Garden”?"))) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(
      QStringLiteral("The goal is removed and its tasks are detached (not deleted).")));
  // Cancelling must leave both the goal and the very same page, which the second attempt then
  // uses.
  click(buttonReading(confirm, QStringLiteral("Cancel")));
  settle();
  EXPECT_TRUE(app.goalById(garden->id));
  EXPECT_EQ(shownPages(), QList<GoalPage*>{shown});

  click(shown->deleteButton());
  // Looked up again, because the second click opens a confirmation of its own.
  confirm = awaitOtherDialog();
  ASSERT_TRUE(confirm);
  click(buttonReading(confirm, QStringLiteral("Delete")));
  settle();
  EXPECT_FALSE(app.goalById(garden->id));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete goal"));
  ASSERT_TRUE(app.taskById(weed->id)) << "the task stays";
  // The task is read through the app by its id, which shows that it is still stored and not merely
  // kept alive by the test's own pointer.
  EXPECT_FALSE(app.taskById(weed->id)->goalId);
  EXPECT_FALSE(shownDialog<GoalPageDialog>());
}

TEST_F(GoalPageTest, Pictures) {
  // Makes pictures for a person to look at and checks nothing, so it runs only when the
  // environment names a folder.
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  const auto dig = goalAt(home, 0, 300, QStringLiteral("Dig the beds"));
  app.addGoalDependency(dig, garden);
  app.setGoalDescription(garden, QStringLiteral("Grow our own vegetables this summer."));
  app.setGoalDueDate(garden, DateTime::local(2026, 5, 1));
  make.task(QStringLiteral("Buy seeds"), {.goalId = garden->id});
  make.task(QStringLiteral("Order soil"), {.goalId = garden->id});
  app.createCanvas(QStringLiteral("Garden plan"), false, garden->id);
  // Set after the garden and its parts are made, so that only the goal shared as "viewer" is shown
  // read-only.
  app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
  const auto viewed = make.goal(QStringLiteral("viewed"),
                                {.canvasId = home->id, .name = "Shared goal",
                                 .description = "Someone else's plan.",
                                 .sync = {.shareId = QStringLiteral("viewer")}});
  // Two window sizes, two themes and two kinds of reader give eight pictures.
  for (QSize window : {QSize(1280, 800), QSize(480, 800)}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // The theme change is asynchronous; waiting for it keeps a picture from being taken in the
      // previous theme.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      resizeWindow(window);
      for (const auto& [goal, who] : {std::pair{garden, "editor"}, std::pair{viewed, "viewer"}}) {
        if (!page) openProjects();
        openGoalPage(page, goal->id);
        settle();
        QImage shot = root->grab().toImage();
        if (auto* dialog = shownDialog<GoalPageDialog>()) {
          // The dialog is a window of its own and missing from the root's picture, so it is drawn
          // over the top left corner. The temporary painter ends with the statement, before the
          // image is saved.
          QPainter(&shot).drawImage(0, 0, dialog->grab().toImage());
          dialog->reject();
        } else if (auto* navigator = root->findChild<PageNavigator*>()) {
          // On the narrow layout the page is a route, which must be popped or the next one would
          // be stacked on it.
          navigator->pop();
        }
        // A viewer's page in the narrow dark window becomes "goal_page_viewer_480_dark".
        saveSnapshot(shot, QStringLiteral("goal_page_%1_%2_%3")
                               .arg(QString::fromUtf8(who))
                               .arg(window.width())
                               .arg(mode == ThemeMode::dark ? "dark" : "light"));
        // Lets the closed page disappear before the next one is opened.
        settle();
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
