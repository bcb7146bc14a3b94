// The Agenda's tasks panel, in the shell, driven as a user would.
#include "pages/active/tasks_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <functional>

#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/chip_switch_bar.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// Tests put records straight into the app state through `make`, open the panel with openAgenda()
// or openSchedule(), and read it back as lists of short strings. Records added after opening need
// the derived caches dropped and the day set again, as Pictures does.
class TasksPanelTest : public AgendaHarness {
 protected:
  // An empty day leaves the task unassigned, and an empty chapter or goal leaves that link unset.
  TaskPtr task(const char* id, std::optional<DateTime> day, std::optional<QString> chapter = {},
               std::optional<QString> goal = {}) {
    return make.task(QString::fromLatin1(id),
                     {.assignedDate = day, .goalId = std::move(goal), .chapterId = std::move(chapter)});
  }
  // A chapter from Sunday the 8th to Saturday the 14th with two goals.
  std::shared_ptr<Chapter> week() {
    make.goal(QStringLiteral("g1"), {.name = QStringLiteral("Ship the beta")});
    make.goal(QStringLiteral("g2"), {.name = QStringLiteral("Get fit")});
    auto chapter = make.chapter(QStringLiteral("ch"));
    chapter->name = QStringLiteral("Launch week");
    // The range takes in the test day, the 10th, and also the 12th, but not the 15th, which one
    // test uses as a day outside the chapter.
    chapter->startDate = DateTime::local(2026, 3, 8);
    chapter->endDate = DateTime::local(2026, 3, 14);
    // The order of the ids here is the order in which the goal headers are expected.
    chapter->goalIds = {QStringLiteral("g1"), QStringLiteral("g2")};
    return chapter;
  }
  std::shared_ptr<Event> holding(const char* id, int hour, const TaskPtr& t) {
    auto event = make.event(QString::fromLatin1(id), DateTime::local(2026, 3, 10, hour),
                            {.taskIds = {t->id}});
    // The link is stored on both sides, and since these records are filled in directly, both have
    // to be written here.
    t->eventIds << event->id;
    return event;
  }

  TasksPanel* panel() const { return root->findChild<TasksPanel*>(); }
  // The rows of the list top to bottom: task ids, "|" and the chapter's id
  // for the separator, "#" and the goal's id for a goal header.
  QStringList rows() const {
    QStringList out;
    QLayout* layout = panel()->list()->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
      // Spacers and nested layouts have no widget, and a cast of null yields null, so they add
      // nothing. Widgets of other classes are skipped the same way.
      QWidget* w = layout->itemAt(i)->widget();
      if (auto* c = qobject_cast<TaskCard*>(w)) out << c->task()->id;
      if (auto* s = qobject_cast<ChapterSeparator*>(w)) out << QStringLiteral("|") + s->chapter()->id;
      if (auto* h = qobject_cast<GoalSectionHeader*>(w)) out << QStringLiteral("#") + h->goal()->id;
      if (qobject_cast<BatchStack*>(w)) out << QStringLiteral("batch");
    }
    return out;
  }
  QStringList rangeOf(const char* id) const {
    QStringList ids;
    // Reads the order the card itself was given for range selection, so the card for this id has
    // to be in the list.
    for (const auto& t : *card(QString::fromLatin1(id))->fields().orderedTasks) ids << t->id;
    return ids;
  }
  QString note() const {
    auto* note = panel()->findChild<QWidget*>(QStringLiteral("emptyListNote"));
    // A missing note and a hidden one both read as an empty string.
    return note && note->isVisible() ? note->accessibleName() : QString();
  }
  void click(QWidget* w, QPoint at = {}) {
    // A null point means the centre. QPoint(0, 0) counts as null too, so this helper cannot click
    // the exact top-left corner.
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    root->paintNow();
  }
  // A spot of the list below every row.
  QPoint emptySpot() const {
    QWidget* viewport = panel()->list()->viewport();
    // Ten pixels above the viewport's bottom edge, which is empty only while the rows are too few
    // to fill the list.
    return {viewport->width() / 2, viewport->height() - 10};
  }

  // A point on the tile of the Agenda's schedule.
  QPoint onTile(const QString& id) const {
    const auto e = app.eventById(id);
    // The point is 40 in from the left of the event's slot and 20 below the line of its start
    // time, in the coordinates of the view's content. The event must exist, since it is
    // dereferenced unchecked.
    const ScheduleGeometry& g = view->geometry();
    return QPointF(view->slotRect(0, id).first + 40, g.minutesToY(g.winMinutes(e->start)) + 20).toPoint();
  }
  // Presses a source, starts a drag and holds it over `to` at `toLocal`.
  void dragOver(QWidget* from, QPoint fromLocal, QWidget* to, QPoint toLocal) {
    // The widget that was pressed keeps receiving the moves and the release, as it would under
    // Qt's mouse grab, so it is remembered for drop().
    grabbed_ = from;
    QTest::mousePress(from, Qt::LeftButton, {}, fromLocal);
    // The first move goes three times the drag distance, well past the threshold at which a press
    // becomes a drag.
    QTest::mouseMove(from, fromLocal + QPoint(0, 3 * QApplication::startDragDistance()));
    // The target point is converted to the source's coordinates by way of the screen, so it may
    // well lie outside the source.
    pointer_ = from->mapFromGlobal(to->mapToGlobal(toLocal));
    QTest::mouseMove(from, pointer_);
  }
  // Ends the drag that dragOver() began, at the last point it reached. It must not be called
  // without one, because the source would be null.
  void drop() {
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, pointer_);
    grabbed_ = nullptr;
    root->paintNow();
  }
  // Empty when there is nothing to undo.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  ModelRecords make{app};
  // The harness's day is made before its time zone; this one in Berlin.
  const DateTime theDay = DateTime::local(2026, 3, 10);
  QWidget* grabbed_ = nullptr;
  QPoint pointer_;
};

TEST_F(TasksPanelTest, TheDayThenTheChaptersOtherTasksGroupedByItsGoals) {
  week();
  // This task belongs to the chapter and to g1, but being on the day it is expected in the day's
  // run only, not again under its goal.
  task("today", kDay, QStringLiteral("ch"), QStringLiteral("g1"));
  task("plain", kDay);
  task("loose", std::nullopt, QStringLiteral("ch"));
  task("later", DateTime::local(2026, 3, 12), QStringLiteral("ch"), QStringLiteral("g1"));
  task("fit", std::nullopt, QStringLiteral("ch"), QStringLiteral("g2"));
  // This goal is not one of the chapter's, so the task is expected among those without a goal and
  // gets no header of its own.
  task("stray", std::nullopt, QStringLiteral("ch"), QStringLiteral("elsewhere"));
  task("ship", std::nullopt, QStringLiteral("ch"), QStringLiteral("g1"));
  openAgenda();

  EXPECT_EQ(panel()->findChild<QLabel*>(QStringLiteral("tasksPanelTitle"))->text(),
            QStringLiteral("Tasks · Tue, Mar 10"));
  QStringList day;
  // The order inside each run is taken from the app's own queries, so the test fixes the grouping
  // and leaves the sorting to them.
  for (const auto& t : app.tasksOn(kDay)) day << t->id;
  QStringList ungrouped, g1;
  for (const auto& t : app.tasksForChapter(*app.chapterById(QStringLiteral("ch")))) {
    if (t->id == "loose" || t->id == "stray") ungrouped << t->id;
    if (t->id == "later" || t->id == "ship") g1 << t->id;
  }
  // Reads as the day's tasks, the separator, loose and stray in the app's order, g1 with later and
  // ship, then g2 with fit.
  const QStringList expected =
      day + QStringList{"|ch"} + ungrouped + QStringList{"#g1"} + g1 + QStringList{"#g2", "fit"};
  EXPECT_EQ(rows(), expected);
  // Each run is its own order for range selection.
  EXPECT_EQ(rangeOf("plain"), day);
  EXPECT_EQ(rangeOf("stray"), ungrouped);
  EXPECT_EQ(rangeOf("ship"), g1);
  EXPECT_EQ(note(), QString());

  // A day outside the chapter shows its own tasks only.
  panel()->setDay(DateTime::local(2026, 3, 15));
  // The separator has to go as well, or "|ch" would still be listed.
  EXPECT_EQ(rows(), QStringList());
  EXPECT_EQ(note(), QStringLiteral("No tasks assigned to this day.\nAdd one above, or assign some in the Plan view."));
}

TEST_F(TasksPanelTest, ModeFilterNarrowsBothListsUntilItsTagGoes) {
  week();
  make.tag(QStringLiteral("deep"), TagKind::Mode);
  make.tag(QStringLiteral("idle"), TagKind::Mode);
  // Built through `make` directly because the fixture's helper takes no mode.
  make.task(QStringLiteral("focus"), {.assignedDate = kDay, .modeId = QStringLiteral("deep")});
  task("plain", kDay);
  make.task(QStringLiteral("filed"), {.modeId = QStringLiteral("deep"), .chapterId = QStringLiteral("ch")});
  task("other", std::nullopt, QStringLiteral("ch"));
  openAgenda();
  const auto chip = [&](const char* id) {
    return panel()->chipBar()->findChild<QWidget*>(QStringLiteral("modeChip-") + id);
  };

  click(chip("deep"));
  EXPECT_EQ(rows(), (QStringList{"focus", "|ch", "filed"}));
  // The second chip replaces the first. If the two added up, the deep tasks would still be listed.
  click(chip("idle"));
  EXPECT_EQ(rows(), QStringList());
  EXPECT_EQ(note(), QStringLiteral("No tasks match the current filters."));

  // Deleting the tag in use must also clear the filter, otherwise the list would stay empty. The
  // five rows are focus, plain, the separator, filed and other.
  app.deleteTag(app.tagById(QStringLiteral("idle")));
  root->paintNow();
  EXPECT_FALSE(panel()->filters().modeFilterId);
  EXPECT_EQ(rows().size(), 5);
  EXPECT_EQ(note(), QString());
}

TEST_F(TasksPanelTest, ADroppedEventGoesWithItsSelectionAndItsTasksLandOnTheDay) {
  week();
  // The three tasks start on a later day with a chapter, on no day, and on an earlier day, so each
  // has to move to reach the 10th.
  const TaskPtr t1 = task("t1", DateTime::local(2026, 3, 12), QStringLiteral("ch"));
  const TaskPtr t2 = task("t2", std::nullopt);
  const TaskPtr t3 = task("t3", DateTime::local(2026, 3, 9));
  holding("e1", 9, t1);
  holding("e2", 11, t2);
  holding("e3", 14, t3);
  holding("lone", 16, task("t4", std::nullopt));
  openSchedule();
  auto* hint = panel()->findChild<DropToDeleteEventHint*>();
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->message(), QStringLiteral("Release to delete event — its tasks land on this day"));

  // An unselected event goes alone, whatever else is selected.
  app.selection().replace(SelectionKind::Event, {"e2", "e3"});
  // Grabbing renders the view, so the slot positions onTile() reads belong to the current events.
  // It is repeated below because a deletion can rearrange the tiles.
  view->grab();
  dragOver(view->content(), onTile(QStringLiteral("lone")), panel()->list()->viewport(), emptySpot());
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->geometry(), panel()->rect());
  drop();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(app.eventById(QStringLiteral("lone")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete event"));
  for (const char* id : {"e1", "e2", "e3"}) EXPECT_TRUE(app.eventById(QString::fromLatin1(id))) << id;
  EXPECT_EQ(app.taskById(QStringLiteral("t4"))->assignedDate, theDay);

  // One of three selected events takes the others along, in one step.
  app.selection().replace(SelectionKind::Event, {"e1", "e2", "e3"});
  view->grab();
  // The depth is taken just before the drop. One more entry afterwards means the three deletions
  // and the moves of their tasks are undone together.
  const qsizetype depth = undoDepth();
  dragOver(view->content(), onTile(QStringLiteral("e2")), panel()->list()->viewport(), emptySpot());
  drop();
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 3 events"));
  for (const char* id : {"e1", "e2", "e3"}) EXPECT_FALSE(app.eventById(QString::fromLatin1(id))) << id;
  for (const TaskPtr& t : {t1, t2, t3}) {
    EXPECT_EQ(t->assignedDate, theDay) << t->id.toStdString();
    // Landing on the day also takes the task out of its chapter, which matters for t1, the only
    // one that had one.
    EXPECT_FALSE(t->chapterId) << t->id.toStdString();
  }
  EXPECT_TRUE(rows().contains("t1") && rows().contains("t2") && rows().contains("t3"));
}

TEST_F(TasksPanelTest, ADroppedSubtaskBecomesATaskOfTheDay) {
  task("p", kDay);
  make.task(QStringLiteral("s"), {.parentId = QStringLiteral("p")})->name = QStringLiteral("Pick the photos");
  openAgenda();
  root->paintNow();
  QWidget* handle = card("p")->findChild<QWidget*>(QStringLiteral("subtaskHandle"));
  ASSERT_TRUE(handle);
  const QImage before = panel()->grab().toImage();
  // The same spot expressed in the panel's coordinates, because the compared images are grabs of
  // the whole panel.
  const QPoint spot = panel()->list()->viewport()->mapTo(panel(), emptySpot());

  dragOver(handle, handle->rect().center(), panel()->list()->viewport(), emptySpot());
  // Checked before the drop, so a drag that found no target stops here and not at the later
  // checks.
  ASSERT_TRUE(root->dragManager().acceptingTarget());
  EXPECT_NE(panel()->grab().toImage().pixelColor(spot), before.pixelColor(spot)) << "tinted while it hovers";
  drop();

  // Looked up by the old id: promotion keeps the id and the name, and clears only the link to the
  // parent.
  const TaskPtr s = app.taskById(QStringLiteral("s"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote subtask"));
  EXPECT_FALSE(s->parentId);
  EXPECT_EQ(s->name, QStringLiteral("Pick the photos"));
  EXPECT_EQ(s->assignedDate, theDay);
  EXPECT_TRUE(rows().contains("s"));
  // The spot must still be empty after the new row appears, or the pixel would show a card and not
  // the background.
  EXPECT_EQ(panel()->grab().toImage().pixelColor(spot), before.pixelColor(spot)) << "the tint goes";
}

TEST_F(TasksPanelTest, ATapThatNoCardTakesClearsTheSelection) {
  task("a", kDay);
  task("b", kDay);
  openAgenda();
  app.selection().replace(SelectionKind::Task, {"a"});
  TaskCard* b = card("b");
  QTest::mouseClick(b, Qt::LeftButton, Qt::ControlModifier, QPoint(b->width() / 2, b->height() / 2));
  // Ctrl adds b to the selection and keeps a, which also shows that the click did not reach the
  // panel's clearing.
  EXPECT_EQ(app.selection().ids(), (QStringList{"a", "b"})) << "the card keeps its tap";

  // Each lambda has its own type, so the array needs std::function to hold them together.
  const std::function<void()> taps[] = {
      [&] { click(panel()->list()->viewport(), emptySpot()); },
      [&] { click(panel()->findChild<QLabel*>(QStringLiteral("tasksPanelTitle"))); },
  };
  for (const auto& tap : taps) {
    // Selected anew for each tap, since the one before has cleared it.
    app.selection().replace(SelectionKind::Task, {"a", "b"});
    tap();
    EXPECT_FALSE(app.selection().isNotEmpty());
  }
}

TEST_F(TasksPanelTest, Pictures) {
  const auto each = [&](const QString& name) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // The setter is a coroutine, so the test waits for it to finish before painting in the new
      // mode.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      for (const int width : {1280, 560}) {
        root->resize(width, 800);
        root->paintNow();
        // Builds names such as tasks_panel_empty_light_1280.
        saveSnapshot(root->grab().toImage(),
                     QStringLiteral("%1_%2_%3").arg(name, mode == ThemeMode::dark ? "dark" : "light").arg(width));
      }
    }
  };
  // The empty picture has to come first, because everything after it adds records.
  openAgenda();
  each(QStringLiteral("tasks_panel_empty"));

  week();
  task("Write the release notes", kDay, QStringLiteral("ch"), QStringLiteral("g1"));
  task("Call the plumber about the leaking kitchen tap", kDay);
  task("Tidy the desk", std::nullopt, QStringLiteral("ch"));
  task("Fix the login bug", DateTime::local(2026, 3, 12), QStringLiteral("ch"), QStringLiteral("g1"));
  task("Review the screenshots", std::nullopt, QStringLiteral("ch"), QStringLiteral("g1"));
  task("Run 5 km", std::nullopt, QStringLiteral("ch"), QStringLiteral("g2"));
  // These records were written behind the open panel, so the caches are dropped first and setting
  // the day then makes the panel read them.
  app.invalidateDerivedCaches();
  panel()->setDay(theDay);
  each(QStringLiteral("tasks_panel_chapter"));
}

}  // namespace
}  // namespace lumenfold::test
