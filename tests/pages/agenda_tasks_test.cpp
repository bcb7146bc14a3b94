/*
 * Checks the task cards that the agenda shows beside the day's schedule. The first test compares
 * the cards on screen with what the app state lists for the day, then changes tasks and the shown
 * day and compares again. The second sets up one card for each kind of look, drags one card over
 * another in both themes and two widths, and saves pictures. Records have to exist before
 * openAgenda() in the second test, because it edits them directly instead of through the app.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/active/active_scheduling_view.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

class AgendaTasksTest : public AgendaHarness {
 protected:
  // The cards in the order the list shows them, top to bottom.
  QStringList shownIds() const {
    // findChildren() follows the object tree, which need not match the order on screen, so the
    // cards are sorted by their global y position.
    QList<TaskCard*> cards = root->findChildren<TaskCard*>();
    std::sort(cards.begin(), cards.end(), [](TaskCard* a, TaskCard* b) {
      return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    QStringList ids;
    for (TaskCard* c : cards) ids << c->task()->id;
    return ids;
  }
};

TEST_F(AgendaTasksTest, ListsTheShownDaysTasksAndKeepsOneCardPerTask) {
  const auto first = app.addTask(QStringLiteral("Write the report"), kDay);
  app.addTask(QStringLiteral("Call Bea"), kDay);
  app.addTask(QStringLiteral("Tomorrow's"), DateTime::local(2026, 3, 11));
  app.addTask(QStringLiteral("Someday"));
  openAgenda();
  // The expected order comes from the app state itself. The size check makes sure that the task
  // for the 11th and the undated one are both left out, so the comparison cannot pass on two
  // equally wrong lists.
  QStringList expected;
  for (const auto& t : app.tasksOn(kDay)) expected << t->id;
  ASSERT_EQ(expected.size(), 2);
  EXPECT_EQ(shownIds(), expected);
  TaskCard* kept = card(first->id);
  ASSERT_TRUE(kept && kept->isVisible());
  EXPECT_EQ(kept->fields().position, BatchPosition::none);
  // Each card also gets the list it belongs to; its size follows the tasks of the day, 2 here and
  // 3 after the next task is added.
  ASSERT_TRUE(kept->fields().orderedTasks);
  EXPECT_EQ(kept->fields().orderedTasks->size(), 2u);

  // A change on the items bus rebuilds the list around the same card.
  const auto added = app.addTask(QStringLiteral("Buy stamps"), kDay);
  app.toggleTaskComplete(first->id);
  root->paintNow();
  // Comparing pointers shows that the card was reused, not replaced by an equal one, so anything
  // held in the widget lives through a rebuild.
  EXPECT_EQ(card(first->id), kept);
  EXPECT_TRUE(kept->task()->isCompleted);
  EXPECT_TRUE(shownIds().contains(added->id));
  EXPECT_EQ(kept->fields().orderedTasks->size(), 3u);
  app.deleteTask(added->id);
  root->paintNow();
  EXPECT_FALSE(shownIds().contains(added->id));
  EXPECT_EQ(card(added->id), nullptr);

  // The next day lists its own.
  for (QToolButton* b : root->findChildren<QToolButton*>())
    if (b->toolTip() == QStringLiteral("Next day")) QTest::mouseClick(b, Qt::LeftButton);
  // Read from the app state after the click, and compared in order like the first day.
  QStringList tomorrow;
  for (const auto& t : app.tasksOn(DateTime::local(2026, 3, 11))) tomorrow << t->id;
  EXPECT_EQ(shownIds(), tomorrow);
}

TEST_F(AgendaTasksTest, PicturesOfTheAgendaCards) {
  ModelRecords make{app};
  auto path = make.tag("P", TagKind::Path);
  path->colorValue = 0xff3f8fd0;
  auto mode = make.tag("M", TagKind::Mode);
  mode->colorValue = 0xff2e9d5b;
  auto label = make.tag("urgent", TagKind::Label);
  make.goal("Launch");
  // Makes a task on the shown day with a short id, which the links and the drag below refer to,
  // and a separate name as the visible text.
  auto on = [&](const char* id, const char* name) {
    Task::Args args;
    args.assignedDate = kDay;
    auto t = make.task(id, args);
    t->name = QString::fromUtf8(name);
    return t;
  };
  auto overdue = on("o", "Send the invoice (overdue)");
  overdue->dueDate = DateTime::local(2026, 3, 8);
  auto due = on("d", "Book the train (due today)");
  due->dueDate = kDay;
  auto tinted = on("m", "Write the chapter draft with a mode tint and a path stripe");
  tinted->modeId = QStringLiteral("M");
  tinted->pathIds = {QStringLiteral("P")};
  auto labelled = on("l", "Labels and goal");
  // One tag record listed three times gives the card three label entries to lay out.
  labelled->labelIds = {QStringLiteral("urgent"), QStringLiteral("urgent"), QStringLiteral("urgent")};
  labelled->goalId = QStringLiteral("Launch");
  // "o" is an open task made above, while no task with the id "gone" is made here, so the card has
  // to cope with a dependency it cannot look up.
  labelled->dependencyIds = {QStringLiteral("o"), QStringLiteral("gone")};
  auto parent = on("s", "With subtasks");
  for (auto [id, name, done] : {std::tuple{"s1", "Pick the photos", false},
                                std::tuple{"s2", "Write the captions", true}}) {
    // Subtasks get a parent but no date of their own; one is open and one done, so the parent
    // shows partial progress.
    Task::Args sub;
    sub.parentId = QStringLiteral("s");
    auto t = make.task(id, sub);
    t->name = QString::fromUtf8(name);
    t->isCompleted = done;
  }
  auto done = on("c", "Completed one");
  done->isCompleted = true;
  on("x", "Selected one");
  on("h", "Hovered by a drag");
  app.selection().replace(SelectionKind::Task, {QStringLiteral("x")});
  openAgenda();

  for (const ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(theme);
    for (const int width : {1280, 900}) {
      root->resize(width, 900);
      root->paintNow();
      // Task "o" held over card "h".
      TaskCard* from = card("o");
      // Both cards are looked up again in each pass, so nothing relies on them outliving a change
      // of theme or width.
      TaskCard* over = card("h");
      ASSERT_TRUE(from && over);
      const QPoint start(from->width() / 2, from->height() / 2);
      QTest::mousePress(from, Qt::LeftButton, {}, start);
      // A press turns into a drag once the pointer has moved past the platform's start distance;
      // three times that distance clears it before the pointer heads for the other card.
      QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
      // The mouse events keep going to the pressed card, so the target point, 12 px below the top
      // of "h", is converted into the coordinates of "o".
      QTest::mouseMove(from, from->mapFromGlobal(over->mapToGlobal(QPoint(over->width() / 2, 12))));
      root->paintNow();
      EXPECT_EQ(root->dragManager().acceptingTarget()->widget(), over);
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("agenda_cards_%1_%2")
                       .arg(theme == ThemeMode::dark ? "dark" : "light")
                       .arg(width));
      // Cancelling before the release keeps it from counting as a drop, so the next pass finds the
      // tasks as they were.
      root->dragManager().cancel();
      QTest::mouseRelease(from, Qt::LeftButton);
      root->paintNow();
      // Every card is as tall as its own layout asks.
      for (TaskCard* c : root->findChildren<TaskCard*>())
        EXPECT_EQ(c->height(), c->heightForWidth(c->width())) << c->task()->id.toStdString();
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
