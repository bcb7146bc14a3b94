/*
 * Drives `BacklogPanel` inside the real application root, with pointer drags and clicks in place
 * of direct calls. A test first makes its records, then calls `open`, which lays out drag sources
 * on the left and a new panel on the right, and then drags onto the list or the new task zone.
 * Results are read from the panel's list, the records and the undo stack, whose depth shows
 * whether a drop was one step or none. The clock stands at noon on 10 March 2026, so a task
 * planned for `kDay` is planned for today.
 */
#include "widgets/tasks/backlog_panel.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/event_drags.h"
#include "widgets/payload_pad.h"
#include "widgets/picture_sweep.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// The panel in a 340 px column beside the sources a test drags from: cards
// of planned tasks and pads standing for event tiles.
class BacklogPanelTest : public AgendaHarness {
 protected:
  // Overwrites any day given in `args`, so the task belongs to today and stays out of the backlog
  // until something clears its day.
  TaskPtr planned(const QString& id, Task::Args args = {}) {
    args.assignedDate = kDay;
    return make.task(id, std::move(args));
  }
  std::shared_ptr<Chapter> chapterEnding(const QString& id, DateTime end) {
    auto chapter = make.chapter(id);
    chapter->endDate = end;
    return chapter;
  }
  // Links both sides: the event names the task and the task names the event. The second half is
  // written by hand here, and without it the two records would disagree.
  std::shared_ptr<Event> eventHolding(const QString& id, DateTime start, const TaskPtr& task) {
    auto event = make.event(id, start, {.taskIds = {task->id}});
    task->eventIds << id;
    return event;
  }

  // The records behind `sourceCards` must exist before the call, because the cards take their
  // tasks from `app` by id. Calling it again builds a new screen and points `panel` and the named
  // pads at it, so fetch child widgets afresh after each call.
  void open(bool hideScheduled = false, QStringList sourceCards = {}, QStringList eventPads = {}) {
    auto* screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    auto* sources = new QVBoxLayout;
    for (const QString& id : sourceCards) sources->addWidget(new TaskCard({.task = app.taskById(id)}));
    for (const QString& id : eventPads)
      sources->addWidget(pads[id] = new PayloadPad(nullptr, DragPayload::of(EventDrag{id})));
    // The stretch takes up the spare height and keeps the sources together at the top.
    sources->addStretch();
    row->addLayout(sources, 1);
    panel = new BacklogPanel(hideScheduled);
    panel->setFixedWidth(340);
    row->addWidget(panel);
    root->setScreen(screen);
    root->show();
    settle();
  }
  void settle() { drags.settle(); }

  // Gives the ids in list order; tests that expect several tasks pass them through `sorted`, so
  // they do not depend on that order.
  QStringList listed() const {
    QStringList ids;
    for (const auto& t : panel->list()->tasks()) ids << t->id;
    return ids;
  }
  // A sourced card outside the panel, or the panel's own.
  TaskCard* sourceCard(const QString& id) const { return card(id); }
  // Half way across and 20 px above the lower edge, away from the first cards of a short list.
  QPoint listSpot() const {
    LazyTaskList* list = panel->list();
    return {list->width() / 2, list->height() - 20};
  }

  // Hovers and releases in one go. Tests that look at the state during the hover call `over` and
  // `drop` themselves.
  void dropOnList(QWidget* from) {
    drags.over(from, panel->list(), listSpot());
    drags.drop();
  }
  bool listTakes() const { return drags.takingWidget() == panel->list(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  // An absent or hidden note gives an empty string, so comparing with one checks that no note
  // shows.
  QString note() const {
    auto* note = panel->findChild<QWidget*>(QStringLiteral("emptyListNote"));
    return note && note->isVisible() ? note->accessibleName() : QString();
  }

  // `make` and `drags` are built from `app` and `root`, which exist by then because the base class
  // is constructed first. They are also destroyed before the harness resets the root.
  ModelRecords make{app};
  BacklogPanel* panel = nullptr;
  QHash<QString, PayloadPad*> pads;
  PointerDrags drags{*root};
};

QStringList sorted(QStringList ids) {
  ids.sort();
  return ids;
}

TEST_F(BacklogPanelTest, ListsTheTasksTheFlagAndTheChaptersLeave) {
  const DateTime tomorrow = DateTime::local(2026, 3, 11);
  const DateTime yesterday = DateTime::local(2026, 3, 9);
  // "planned" has a day and so appears in neither backlog case. Against noon on the 10th, the
  // event of "held" is still ahead and that of "heldBefore" is over, so the flag hides only the
  // first.
  eventHolding(QStringLiteral("evToday"), DateTime::local(2026, 3, 10, 14), planned("planned"));
  eventHolding(QStringLiteral("evAhead"), DateTime::local(2026, 3, 11, 9), make.task("held"));
  eventHolding(QStringLiteral("evPast"), DateTime::local(2026, 3, 9, 9), make.task("heldBefore"));
  chapterEnding(QStringLiteral("open"), tomorrow);
  chapterEnding(QStringLiteral("ended"), yesterday);
  make.task("filed", {.chapterId = QStringLiteral("open")});
  make.task("filedEnded", {.chapterId = QStringLiteral("ended")});
  make.task("plain");
  make.task("archived", {.archived = true});
  make.task("archivedHeld", {.archived = true, .chapterId = QStringLiteral("open")});

  // In "chapter over" the clock stands at 12 March, after the end of "open" on the 11th, so
  // "filed" joins the list. The expected ids are in sorted order because they are compared with a
  // sorted list.
  const struct {
    const char* name;
    bool hideScheduled;
    DateTime now;
    bool archive;
    QStringList shown;
  } cases[] = {
      {"all", false, DateTime::local(2026, 3, 10, 12), false, {"filedEnded", "held", "heldBefore", "plain"}},
      {"hide scheduled", true, DateTime::local(2026, 3, 10, 12), false, {"filedEnded", "heldBefore", "plain"}},
      {"chapter over", false, DateTime::local(2026, 3, 12, 12), false,
       {"filed", "filedEnded", "held", "heldBefore", "plain"}},
      {"archive ignores both", true, DateTime::local(2026, 3, 10, 12), true, {"archived", "archivedHeld"}},
  };
  for (const auto& tc : cases) {
    clock.set(tc.now);
    // Clock and caches are dealt with before the panel is built, so that each case lists against
    // its own `now`.
    app.invalidateDerivedCaches();
    open(tc.hideScheduled);
    // A new panel starts in the backlog, so one click reaches the archive.
    if (tc.archive) QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("archiveToggle")), Qt::LeftButton);
    EXPECT_EQ(sorted(listed()), tc.shown) << tc.name;
  }
}

TEST_F(BacklogPanelTest, UnplansTheSelectionWithWholeBatchesInOneStep) {
  for (const char* id : {"a", "d"}) planned(id);
  // The counter lives in the loop header and gives b, c and e the orders 0, 1 and 2 within one
  // batch.
  for (int i = 0; const char* id : {"b", "c", "e"})
    planned(id, {.batchId = QStringLiteral("B"), .batchOrder = i++});
  make.task("loose");
  open(false, {"a", "d"});
  // Leaves out e, which shares a batch with b and c: the drop must bring it along. "loose" has no
  // day to clear and must not keep the others from being taken.
  app.selection().replace(SelectionKind::Task, {"a", "b", "c", "d", "loose"});
  const qsizetype depth = undoDepth();

  dropOnList(sourceCard("a"));

  // Five tasks change but the stack grows by one, so the single undo below has to give all five
  // their day back.
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Move to backlog"));
  for (const char* id : {"a", "b", "c", "d", "e"}) EXPECT_FALSE(app.taskById(id)->assignedDate) << id;
  EXPECT_EQ(sorted(listed()), (QStringList{"a", "b", "c", "d", "e", "loose"}));
  app.undo().undo();
  for (const char* id : {"a", "b", "c", "d", "e"}) EXPECT_EQ(app.taskById(id)->assignedDate, kDay) << id;
}

TEST_F(BacklogPanelTest, RefusesATaskWithoutDayOrChapter) {
  make.task("loose");
  open();
  const qsizetype depth = undoDepth();
  // No sources were opened, so this is the panel's own card, dragged over the list it already
  // stands in.
  TaskCard* card = sourceCard("loose");
  ASSERT_TRUE(card);
  drags.over(card, panel->list(), listSpot());
  // Checked during the hover, before the release; the unchanged depth afterwards shows that the
  // drop did nothing.
  EXPECT_FALSE(listTakes());
  drags.drop();
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(BacklogPanelTest, TheNewTaskZoneClearsDayAndChapterTogether) {
  // The chapter ends on the 20th and is still open, so clearing the day alone would leave x out of
  // the backlog.
  chapterEnding(QStringLiteral("ch"), DateTime::local(2026, 3, 20));
  planned("x", {.chapterId = QStringLiteral("ch")});
  open(false, {"x"});
  const qsizetype depth = undoDepth();
  auto* zone = panel->findChild<AddDropZone*>(QStringLiteral("backlogDropZone"));
  // Aims at the middle of the zone's box, which need not be the middle of the widget.
  drags.over(sourceCard("x"), zone, zone->box().center());
  EXPECT_TRUE(zone->active());
  drags.drop();
  const TaskPtr x = app.taskById(QStringLiteral("x"));
  EXPECT_FALSE(x->assignedDate);
  EXPECT_FALSE(x->chapterId);
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(listed(), QStringList{"x"});
}

TEST_F(BacklogPanelTest, TheNewTaskZoneOpensTheDialogWithoutADay) {
  // Made before the click, so that the request for a new task is recorded here and its origin and
  // context can be compared.
  EditorIntentStubs editors{root.get()};
  open();
  auto* zone = panel->findChild<AddDropZone*>(QStringLiteral("backlogDropZone"));
  ASSERT_TRUE(zone);
  QTest::mouseClick(zone, Qt::LeftButton, {}, zone->box().center());
  EXPECT_EQ(editors.newTasks, QStringList{"backlog"});
  EXPECT_EQ(editors.lastContext.data(), panel);
}

TEST_F(BacklogPanelTest, DroppedEventsGoAndTheirTasksReturn) {
  const TaskPtr t1 = planned("t1");
  const TaskPtr t2 = planned("t2");
  eventHolding(QStringLiteral("e1"), DateTime::local(2026, 3, 10, 14), t1);
  eventHolding(QStringLiteral("e2"), DateTime::local(2026, 3, 10, 16), t2);
  eventHolding(QStringLiteral("e3"), DateTime::local(2026, 3, 10, 18), make.task("t3", {.assignedDate = kDay}));
  // Opens pads only, no task cards: each pad carries the event's id as its drag payload.
  open(false, {}, {"e1", "e2", "e3"});
  auto* hint = panel->findChild<DropToDeleteEventHint*>();
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->message(), QStringLiteral("Release to delete event — its tasks return to the backlog"));

  // The hint shows only while the event is over the list.
  drags.over(pads["e1"], panel->list(), listSpot());
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->geometry(), panel->list()->rect());
  // The drag is still held: it leaves the list for another pad, which must hide the hint, and then
  // returns for the drop.
  drags.moveTo(pads["e3"], QPoint(5, 5));
  EXPECT_FALSE(hint->isVisible());
  drags.moveTo(panel->list(), listSpot());
  drags.drop();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(app.eventById(QStringLiteral("e1")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete event"));
  EXPECT_FALSE(t1->assignedDate);
  // Only t1 is back; t2 and t3 keep their day while their events stand.
  EXPECT_EQ(listed(), QStringList{"t1"});

  // A selected event takes the selection along.
  app.selection().replace(SelectionKind::Event, {"e2", "e3"});
  // Only the pad of e2 is dragged, but e3 is selected with it, so both events go and both tasks
  // return.
  dropOnList(pads["e2"]);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 2 events"));
  EXPECT_EQ(sorted(listed()), (QStringList{"t1", "t2", "t3"}));
}

TEST_F(BacklogPanelTest, ADroppedSubtaskBecomesABacklogTask) {
  const TaskPtr parent = planned("p");
  make.task("s", {.parentId = QStringLiteral("p")});
  open(false, {"p"});
  // The handle belongs to the parent's card, so the drag starts there but carries the subtask.
  QWidget* handle = sourceCard("p")->findChild<QWidget*>(QStringLiteral("subtaskHandle"));
  ASSERT_TRUE(handle);
  dropOnList(handle);
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote subtask"));
  EXPECT_FALSE(app.taskById(QStringLiteral("s"))->parentId);
  // The parent is still planned for today, so the list holds just the promoted subtask.
  EXPECT_EQ(listed(), QStringList{"s"});
}

TEST_F(BacklogPanelTest, TheArchiveHasItsTextsAndStillUnplans) {
  planned("x");
  open(false, {"x"});
  auto* toggle = panel->findChild<QToolButton*>(QStringLiteral("archiveToggle"));
  auto* title = panel->findChild<QLabel*>(QStringLiteral("backlogTitle"));
  auto* zone = panel->findChild<AddDropZone*>(QStringLiteral("backlogDropZone"));
  EXPECT_EQ(title->text(), QStringLiteral("Backlog"));
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show archived tasks"));
  EXPECT_TRUE(zone->isVisible());
  EXPECT_EQ(note(), QStringLiteral("Backlog is empty.\nDrop a task here to unassign it, or an event to delete it."));

  QTest::mouseClick(toggle, Qt::LeftButton);
  settle();
  EXPECT_EQ(title->text(), QStringLiteral("Archive"));
  EXPECT_EQ(toggle->toolTip(), QStringLiteral("Back to the backlog"));
  EXPECT_FALSE(zone->isVisible());
  EXPECT_EQ(note(), QStringLiteral("Nothing archived.\nArchive a task from its menu to park it here."));

  // A drop while the archive shows clears the day but does not archive the task. So the archive
  // stays empty, and x turns up only after switching back.
  dropOnList(sourceCard("x"));
  const TaskPtr x = app.taskById(QStringLiteral("x"));
  EXPECT_FALSE(x->assignedDate);
  EXPECT_FALSE(x->archived);
  EXPECT_TRUE(listed().isEmpty());
  QTest::mouseClick(toggle, Qt::LeftButton);
  settle();
  EXPECT_EQ(listed(), QStringList{"x"});
  EXPECT_EQ(note(), QString());
}

TEST_F(BacklogPanelTest, OnlyCardsNearTheViewExistAndRangesSpanTheWholeList) {
  constexpr int kTasks = 5000;
  for (int i = 0; i < kTasks; ++i) make.task(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')));
  open();
  LazyTaskList* list = panel->list();
  // Counts tasks, not widgets: all 5000 are units although few have a card.
  ASSERT_EQ(list->unitCount(), kTasks);
  const QString first = list->tasks().front()->id;
  // Control sets the anchor of a range.
  QTest::mouseClick(card(first), Qt::LeftButton, Qt::ControlModifier,
                    QPoint(card(first)->width() / 2, card(first)->height() / 2));
  ASSERT_TRUE(app.selection().containsTask(first));

  QScrollBar* bar = list->verticalScrollBar();
  const int view = list->viewport()->height();
  int most = 0;
  // Goes down one page at a time. The cap of 2000 ends the loop if the bar never reaches its
  // maximum, and the assertion after it then fails.
  for (int screens = 0; bar->value() < bar->maximum() && screens < 2000; ++screens) {
    bar->setValue(bar->value() + bar->pageStep());
    settle();
    const auto cards = root->findChildren<TaskCard*>();
    // Searches the whole root, so cards that were scrolled away but not deleted would count as
    // well.
    most = std::max(most, int(cards.size()));
    for (QWidget* live : list->liveUnits()) {
      const QRect at = live->geometry();
      // Allows one view height either side of the visible part: with a view of 600, a card may end
      // no higher than -600 and start no lower than 1200.
      EXPECT_TRUE(at.bottom() >= -view && at.top() <= 2 * view) << at.top();
    }
  }
  ASSERT_EQ(bar->value(), bar->maximum());
  EXPECT_LT(most, 60);

  // The last card; the range runs through cards that were never made.
  TaskCard* last = card(list->tasks().back()->id);
  ASSERT_TRUE(last);
  // The anchor is the first card, clicked before scrolling, so the range has to come from the
  // list's tasks and cover all 5000.
  QTest::mouseClick(last, Qt::LeftButton, Qt::ShiftModifier, QPoint(last->width() / 2, last->height() / 2));
  EXPECT_EQ(app.selection().count(), kTasks);
}

TEST_F(BacklogPanelTest, Pictures) {
  // Runs before any record is made, since these pictures need an empty backlog.
  eachPictureSetting(*root, [&](const QString& suffix) {
    open();
    saveSnapshot(root->grab().toImage(), QStringLiteral("backlog_empty") + suffix);
  });

  make.task("Plan the garden");
  make.task("Call the plumber about the leaking kitchen tap");
  for (int i = 0; const char* id : {"Buy soil", "Sow tomatoes", "Water seedlings"})
    make.task(id, {.batchId = QStringLiteral("B"), .batchOrder = i++});
  make.task("Old receipts", {.archived = true});
  eventHolding(QStringLiteral("ev"), DateTime::local(2026, 3, 10, 15), planned("Fix the fence"));
  app.invalidateDerivedCaches();
  eachPictureSetting(*root, [&](const QString& suffix) {
    // Reopening for each setting brings back the backlog view, which the archive click at the end
    // of the previous pass had left.
    open(false, {"Fix the fence"}, {"ev"});
    saveSnapshot(root->grab().toImage(), QStringLiteral("backlog_cards") + suffix);

    drags.over(pads["ev"], panel->list(), listSpot());
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("backlog_event_hint") + suffix);
    // Cancelling ends the drag without a drop, so the event and the planned task are still there
    // for the following pictures and settings.
    drags.cancel();

    auto* zone = panel->findChild<AddDropZone*>(QStringLiteral("backlogDropZone"));
    drags.over(sourceCard("Fix the fence"), zone, zone->box().center());
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("backlog_zone_active") + suffix);
    drags.cancel();

    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("archiveToggle")), Qt::LeftButton);
    settle();
    saveSnapshot(root->grab().toImage(), QStringLiteral("backlog_archive") + suffix);
  });
}

}  // namespace
}  // namespace lumenfold::test
