// The ways to a goal's page from the day's lists and editors, taken as a
// user takes them in the running program: the production root, its real
// hooks, real clicks.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "models/goal.h"
#include "models/task.h"
#include "pages/projects/goal_page.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/chip_switch_bar.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold::test {
namespace {

// Today's task "pack", under the active goal "move" of the project "home".
class GoalEntryPointsTest : public AgendaHarness {
 protected:
  // Each record names the one before it by id, so the order runs from canvas to goal to task:
  // "move" points at "home" through canvasId and "pack" at "move" through goalId.
  GoalEntryPointsTest() {
    make.canvas("home");
    make.goal("move", {.canvasId = "home", .name = "Move house", .status = GoalStatus::Active});
    make.task("pack", {.assignedDate = kDay, .goalId = "move"});
  }
  // Runs before the base class tears down its root, so a test that stops at a failed ASSERT does
  // not leave a dialog or menu open behind it.
  ~GoalEntryPointsTest() override { closeDialogsAndMenus(); }

  static void settle() {
    for (int i = 0; i < 6; ++i) runQueued();
  }
  // The point is in the widget's own coordinates, which is why callers pass centres taken from
  // rect().
  static void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
  // Turns the event loop a few times until `done` holds.
  static bool waitUntil(const std::function<bool()>& done) {
    // At most 50 turns, ending early once the condition holds. The condition is evaluated once
    // more for the return value, so it must bear being called repeatedly.
    for (int i = 0; i < 50 && !done(); ++i) runQueued();
    return done();
  }
  // The goal page that opened, shown as the desktop shows it: a dialog.
  static GoalPageDialog* openedPage() {
    // The predicate stores what it finds in the local as a side effect, so the last evaluation
    // decides the result. After 50 fruitless turns that is null, hence the ASSERT_TRUE after each
    // call.
    GoalPageDialog* page = nullptr;
    waitUntil([&] { return (page = shownDialog<GoalPageDialog>()) != nullptr; });
    return page;
  }
  // The same polling for a dialog of type D.
  template <class D>
  static D* opened() {
    D* dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog<D>()) != nullptr; });
    return dialog;
  }

  // Initialised from the base's app before the constructor body runs, which already makes records
  // through it.
  ModelRecords make{app};
};

TEST_F(GoalEntryPointsTest, TheTaskCardMenuGoesToTheTasksGoal) {
  openAgenda();
  ASSERT_TRUE(card("pack"));
  // The click goes to the window rather than to the card, so Qt itself finds the widget under the
  // point. That is why the card's point is mapped to root's coordinates first.
  QTest::mouseClick(root->windowHandle(), Qt::RightButton, {},
                    card("pack")->mapTo(root.get(), QPoint(30, 12)));
  QMenu* menu = nullptr;
  waitUntil([&] { return (menu = shownMenu()) != nullptr; });
  ASSERT_TRUE(menu);
  // Taken before a row is chosen, while the menu is still up.
  saveSnapshot(menu->grab().toImage(), QStringLiteral("task_menu_go_to_goal"));
  chooseRow(menu, QStringLiteral("Go to goal"));
  GoalPageDialog* page = openedPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page()->goalId(), QStringLiteral("move"));
}

TEST_F(GoalEntryPointsTest, TheTaskEditorsGoalNameOpensThePageOverTheEditor) {
  openAgenda();
  QWidget* edit = card("pack")->findChild<QWidget*>(QStringLiteral("taskEditButton"));
  ASSERT_TRUE(edit);
  click(edit, edit->rect().center());
  auto* editor = opened<TaskEditDialog>();
  ASSERT_TRUE(editor);
  auto* name = editor->findChild<QPushButton*>(QStringLiteral("goalName"));
  ASSERT_TRUE(name && name->isVisible());
  EXPECT_EQ(visibleText(name), QStringLiteral("Move house"));
  saveSnapshot(editor->grab().toImage(), QStringLiteral("task_editor_goal_name"));
  click(name, name->rect().center());
  GoalPageDialog* page = openedPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page()->goalId(), QStringLiteral("move"));
  EXPECT_TRUE(editor->isVisible()) << "the page opens over the editor";
  EXPECT_EQ(app.taskById("pack")->goalId, QStringLiteral("move")) << "nothing changed";
}

TEST_F(GoalEntryPointsTest, AGoalChipOfTheTasksPanelOrTheBacklogOpensItsPage) {
  // The goals tab by the bar's own toggle: its segment, or the compact
  // bar's cycling button.
  const auto goalChip = [&](QWidget* panel) -> QWidget* {
    // A missing panel or bar gives null instead of a crash, and the caller's ASSERT_TRUE reports
    // it under the traced place.
    auto* bar = panel ? panel->findChild<ChipSwitchBar*>() : nullptr;
    if (!bar) return nullptr;
    auto* segment = bar->findChild<QToolButton*>(
        QStringLiteral("chipBarSegment%1").arg(int(ChipBarTab::goals)));
    if (segment && segment->isVisible()) click(segment, segment->rect().center());
    auto* cycle = bar->findChild<QToolButton*>(QStringLiteral("chipBarCycle"));
    // At most three clicks, stopping as soon as the bar stands on goals. If the segment was
    // clicked with success, the loop does not run at all.
    for (int i = 0; i < 3 && bar->tab() != ChipBarTab::goals && cycle; ++i)
      click(cycle, cycle->rect().center());
    root->paintNow();
    return bar->findChild<QWidget*>(QStringLiteral("goalChip-move"));
  };
  for (const char* where : {"tasks panel", "backlog"}) {
    SCOPED_TRACE(where);
    QWidget* panel = nullptr;
    // Wrapping one side in QByteArray compares the text; two plain char pointers would compare
    // addresses.
    if (QByteArray(where) == "backlog") {
      openPlanMode(QStringLiteral("Month"));
      for (BacklogPanel* shown : root->findChildren<BacklogPanel*>())
        if (shown->isVisible()) panel = shown;
    } else {
      openAgenda();
      panel = root->findChild<QWidget*>(QStringLiteral("tasksPanel"));
    }
    QWidget* chip = goalChip(panel);
    ASSERT_TRUE(chip && chip->isVisible());
    // On the name, clear of the add button at the chip's end.
    click(chip, QPoint(12, chip->height() / 2));
    GoalPageDialog* page = openedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page()->goalId(), QStringLiteral("move"));
    EXPECT_EQ(app.undo().undoStack().size(), 0) << "a tap changes nothing";
    // The page must be gone before the second round, or openedPage() could find the first round's
    // page and pass without the backlog having opened one.
    closeDialogsAndMenus();
  }
}

TEST_F(GoalEntryPointsTest, TheEventEditorsMoreActionsCloseItAndGoToTheGoal) {
  // The event names no goal itself. Its way there leads through the task: taskIds holds "pack",
  // whose goalId is "move".
  const auto event = make.event(QStringLiteral("Packing"), DateTime::local(2026, 3, 10, 9),
                                {.taskIds = {"pack"}});
  openSchedule();
  clickTile(*event);
  auto* editor = opened<EventEditDialog>();
  ASSERT_TRUE(editor);
  // Becomes null if the editor is deleted, so the last check can accept both a destroyed and a
  // merely hidden editor without touching freed memory.
  QPointer<EventEditDialog> guard(editor);
  QToolButton* more = editor->moreButton();
  ASSERT_TRUE(more && more->isVisible());
  click(more, more->rect().center());
  QMenu* menu = nullptr;
  waitUntil([&] { return (menu = shownMenu()) != nullptr; });
  ASSERT_TRUE(menu);
  // Looks at the last two rows only, so rows above them may change without breaking the test.
  EXPECT_EQ(menuRowTexts(menu).mid(menuRowTexts(menu).size() - 2),
            (QStringList{"Go to task", "Go to goal"}));
  saveSnapshot(menu->grab().toImage(), QStringLiteral("event_editor_more_go_to_goal"));
  chooseRow(menu, QStringLiteral("Go to goal"));
  GoalPageDialog* page = openedPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page()->goalId(), QStringLiteral("move"));
  EXPECT_TRUE(!guard || !guard->isVisible()) << "the editor closed first";
}

}  // namespace
}  // namespace lumenfold::test
