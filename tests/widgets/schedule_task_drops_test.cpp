// Tasks dragged onto the schedule as a user drags them: the Agenda's cards
// in the shell, or a small pad beside a week.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "util/dates.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/drag_test_support.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_drags.h"
#include "widgets/paint_log.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

using Kind = ScheduleView::TaskHoverPiece::Kind;

const QString kBatchOnEvent =
    QStringLiteral("Batched tasks schedule as their own chain — drop them on empty space instead.");

// The messenger is a singleton, so a notice can outlast the drop that raised it; clear it first
// where an empty text is expected.
QString snackText() { return SnackBarMessenger::instance().currentText(); }

// Looks through labels at any depth and compares the whole text, so a label that merely contains
// the words does not count.
bool dialogSays(QWidget* dialog, const QString& text) {
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text() == text) return true;
  return false;
}

// The viewport point over a window minute of a column, scrolled first so
// that it sits mid-view.
QPoint spotIn(ScheduleView* view, int column, int minute) {
  // The scroll bar clamps the value, so near the start or end of the day the minute cannot reach
  // mid-view. The result therefore subtracts the bar's actual value instead of assuming half the
  // viewport's height.
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  const ScheduleGeometry& g = view->geometry();
  bar->setValue(static_cast<int>(g.minutesToY(minute)) -
                view->scrollArea()->viewport()->height() / 2);
  return QPoint(static_cast<int>(g.colLeftX(column) + g.colWX(column) / 2),
                static_cast<int>(std::lround(g.minutesToY(minute))) - bar->value());
}

// Returns a list rather than one event so that tests can tell a task scheduled once from one
// scheduled twice or not at all.
QList<std::shared_ptr<Event>> eventsHolding(AppState& app, const QString& taskId) {
  QList<std::shared_ptr<Event>> found;
  for (const auto& e : app.eventStore().live())
    if (e->taskIds.contains(taskId)) found.append(e);
  return found;
}

// --- The Agenda's cards dragged onto its day schedule.

class TaskDropsShellTest : public AgendaHarness {
 protected:
  // Events and tasks are created before this call. If several schedules are visible the last one
  // found is kept, and the grab forces a layout and paint before any point is measured.
  void open() {
    openAgenda();
    for (ScheduleView* v : root->findChildren<ScheduleView*>())
      if (v->isVisible()) view = v;
    ASSERT_TRUE(view);
    view->grab();
  }
  // Drags the card onto the schedule at a minute and lets go there.
  void dropCard(const QString& id, int minute) {
    TaskCard* from = card(id);
    ASSERT_TRUE(from);
    QWidget* viewport = view->scrollArea()->viewport();
    const QPoint at = spotIn(view, 0, minute);
    // spotIn() may have scrolled the view, so it is rendered again before the drag begins.
    view->grab();
    const QPoint press(from->width() / 2, from->height() / 2);
    QTest::mousePress(from, Qt::LeftButton, {}, press);
    // Three times the start-drag distance, well past the threshold, so the card's press becomes a
    // drag before the pointer heads for the schedule.
    QTest::mouseMove(from, press + QPoint(3 * QApplication::startDragDistance(), 0));
    // The card received the press and goes on receiving the moves and the release, so the target
    // in the viewport is expressed in the card's own coordinates, even though it lies outside the
    // card.
    const QPoint over = from->mapFromGlobal(viewport->mapToGlobal(at));
    QTest::mouseMove(from, over);
    ASSERT_TRUE(root->dragManager().dragging());
    EXPECT_TRUE(view->dropHoverShown());
    QTest::mouseRelease(from, Qt::LeftButton, {}, over);
    // Checked after the release: a drop must leave no hover state behind, whether it was accepted
    // or turned away.
    EXPECT_FALSE(view->dropHoverShown());
    EXPECT_FALSE(view->taskHover());
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  ModelRecords make{app};
  ScheduleView* view = nullptr;
};

// The drops share one app state, so their order matters: "call" has to be in the meeting before
// "pack" is refused, which shows that the refusal leaves the earlier task in place.
TEST_F(TaskDropsShellTest, ACardSchedulesOnEmptyTimeJoinsAnEventAndABatchedOneIsTurnedAway) {
  make.task(QStringLiteral("write"), {.assignedDate = kDay});
  make.task(QStringLiteral("call"), {.assignedDate = kDay});
  make.task(QStringLiteral("pack"), {.assignedDate = kDay, .batchId = QStringLiteral("B")});
  make.task(QStringLiteral("ship"),
            {.assignedDate = kDay, .batchId = QStringLiteral("B"), .batchOrder = 1});
  make.event(QStringLiteral("meeting"), DateTime::local(2026, 3, 10, 16));
  open();

  dropCard(QStringLiteral("write"), 14 * 60);
  const auto made = eventsHolding(app, QStringLiteral("write"));
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0]->start, DateTime::local(2026, 3, 10, 14));
  EXPECT_EQ(undoLabel(), QStringLiteral("Schedule task"));

  // 16:30 falls half an hour into the meeting, so the task joins it instead of getting an event of
  // its own.
  dropCard(QStringLiteral("call"), 16 * 60 + 30);
  EXPECT_EQ(app.eventById(QStringLiteral("meeting"))->taskIds, QStringList{"call"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Add task to event"));

  // Taken just before the refused drop, since an unchanged depth proves that no undo step was
  // recorded.
  const auto depth = app.undo().undoStack().size();
  dropCard(QStringLiteral("pack"), 16 * 60 + 30);
  EXPECT_EQ(snackText(), kBatchOnEvent);
  EXPECT_EQ(app.undo().undoStack().size(), depth);
  EXPECT_EQ(app.eventById(QStringLiteral("meeting"))->taskIds, QStringList{"call"});
  EXPECT_TRUE(eventsHolding(app, QStringLiteral("pack")).isEmpty());

  // On empty time the whole batch is laid out in one step.
  dropCard(QStringLiteral("pack"), 9 * 60);
  // Only "pack" is dragged, yet "ship" is scheduled too, because both carry batch id B.
  EXPECT_EQ(undoLabel(), QStringLiteral("Schedule batch"));
  EXPECT_EQ(eventsHolding(app, QStringLiteral("pack")).size(), 1);
  EXPECT_EQ(eventsHolding(app, QStringLiteral("ship")).size(), 1);
}

// --- A week beside a pad that drags whichever task `dragged` names.

// Berlin, Monday 2 to Sunday 8 March 2026; "now" lies weeks before, so the
// now magnet stays out of the way.
class TaskDropsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the zone is in force before the clock and
  // the records create local times. Keep it first.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 2, 20, 12)};
  DragHarness h{{1300, 820}};
  AppState& app = h.root().appState();
  ModelRecords records{app};
  ScheduleView* view = nullptr;
  Pad* pad = nullptr;
  QString dragged;
  // The last pointer position, in viewport coordinates. hover() and moveTo() set it; drop() and
  // cancel() release the button there.
  QPoint at_;

  static inline const DateTime kThursday = DateTime::local(2026, 3, 5);

  // The tests read undo labels and count undo steps, so recording has to be on before the first
  // drop.
  TaskDropsTest() { app.undo().enable(); }
  // Empties the shared messenger so that a notice from this test cannot show up in the next one.
  ~TaskDropsTest() override { SnackBarMessenger::instance().clear(); }

  // Column 0 is Monday 2 March, so column 3 is Thursday the 5th. The pad ends at x = 130 and the
  // view starts at 180, so the two never overlap.
  void showWeek(double width = 48 + 7 * 150) {
    ScheduleViewConfig c;
    for (int i = 0; i < 7; ++i) c.days.append(DateTime::local(2026, 3, 2).addDays(i));
    view = new ScheduleView(app, c, h.screen());
    view->setGeometry(180, 10, static_cast<int>(width), 780);
    pad = new Pad(h.screen(), {10, 10, 120, 40});
    // The payload callback reads `dragged` when it runs, not when the pad is built, so one pad can
    // stand for any task.
    new DragSource(
        pad, [this] { return DragPayload::of(TaskDrag{dragged}); },
        [] {
          auto* chip = new QWidget;
          chip->setFixedSize(40, 20);
          return centeredDragFeedback(chip);
        });
    h.show();
    view->grab();
  }
  // The estimate is a separate argument and is written after the record is made, so it replaces
  // whatever estimate the record had.
  std::shared_ptr<Task> task(const char* id, int estimate, Task::Args args = {}) {
    auto t = records.task(QString::fromLatin1(id), std::move(args));
    t->estimatedMinutes = estimate;
    return t;
  }
  std::shared_ptr<Event> event(const char* id, DateTime start, int minutes = 60,
                               Event::Args args = {}) {
    auto e = records.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }
  QWidget* viewport() const { return view->scrollArea()->viewport(); }
  // Names the task, scrolls to the spot and starts a drag from the pad, leaving it in progress.
  // End it with cancel() or a release before hovering again; drop() does the latter.
  void hover(const QString& id, int column, int minute) {
    dragged = id;
    at_ = spotIn(view, column, minute);
    // The grid hit-tests what it last laid out.
    view->grab();
    h.startDrag(pad, {60, 20});
    ASSERT_TRUE(h.manager().dragging());
    h.moveTo(viewport(), at_);
  }
  // Continues a drag that hover() began. Unlike spotIn() it does not scroll, so the minute must
  // already be in view and any repaint that follows comes from the move itself.
  void moveTo(int column, int minute) {
    const ScheduleGeometry& g = view->geometry();
    at_ = QPoint(static_cast<int>(g.colLeftX(column) + g.colWX(column) / 2),
                 static_cast<int>(std::lround(g.minutesToY(minute))) -
                     view->scrollArea()->verticalScrollBar()->value());
    h.moveTo(viewport(), at_);
  }
  void drop(const QString& id, int column, int minute) {
    hover(id, column, minute);
    h.release(viewport(), at_);
  }
  // The drag is cancelled before the button goes up; the other way round, the release would drop
  // the task. Releasing still matters, because the next hover() presses the pad again.
  void cancel() {
    h.manager().cancel();
    h.release(viewport(), at_);
  }
  // Waits for the setting to be stored, so the next drop already sees it, then renders the view
  // again.
  void setDropToBin(bool on) {
    auto set = h.root().settings().setDropSchedulingAssignsDay(on);
    await(set);
    view->grab();
  }
  void setMerging(bool on) {
    auto set = app.setMergeDurationOnDrop(on);
    await(set);
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  size_t undoDepth() const { return app.undo().undoStack().size(); }
};

}  // namespace

// Several tasks make one event named in a dialog, lasting their summed
// estimates within 15..1440 minutes; batched ones are left out with a
// notice. Several dropped on an event join it.
TEST_F(TaskDropsTest, SeveralTasksMakeOneNamedEventOfTheirEstimates) {
  // Sits in column 1, away from the drops on Thursday; the last part of the test drops two tasks
  // on it.
  event("meeting", DateTime::local(2026, 3, 3, 10));
  showWeek();
  // The start leaves room for the dragged task's own estimate.
  const struct {
    int first, second;
    bool withBatched;
    int minutes;
    int dropAt;
    // Sums of 0 and 1700 are held to 15 and 1440 minutes. The last drop, at minute 840, is pulled
    // back to 1440 - 1000 = 440, which is 7:20: the dragged task's 1000 minutes count here, not
    // the sum.
    DateTime start;
  } cases[] = {{0, 0, true, 15, 8 * 60, DateTime::local(2026, 3, 5, 8)},
               {20, 30, false, 50, 11 * 60, DateTime::local(2026, 3, 5, 11)},
               {1000, 700, false, 1440, 14 * 60, DateTime::local(2026, 3, 5, 7, 20)}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    // Earlier passes leave their tasks and events in the app, so ids are numbered to stay unique.
    // The drop times also avoid the events already made, since a drop on one would join it.
    const QString a = QStringLiteral("a%1").arg(n), b = QStringLiteral("b%1").arg(n);
    const QString batched = QStringLiteral("batched%1").arg(n);
    task(qPrintable(a), c.first);
    task(qPrintable(b), c.second);
    QStringList ids{a, b};
    if (c.withBatched) {
      task(qPrintable(batched), 30, {.batchId = QStringLiteral("B")});
      ids << batched;
    }
    // The pad's payload names just one task; the others come along because they are selected with
    // it. The selection must therefore be set before the drop.
    app.selection().replace(SelectionKind::Task, ids);
    // Passes without a batched task expect no notice, so the one from the first pass has to go.
    SnackBarMessenger::instance().clear();
    drop(a, 3, c.dropAt);
    EXPECT_EQ(snackText(), c.withBatched ? QStringLiteral(
                                               "1 batched task skipped — batches schedule as "
                                               "their own chain.")
                                         : QString());
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Schedule 2 tasks"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), a) << "the dragged task's name";
    QTest::mouseClick(buttonReading(dialog, QStringLiteral("Create")), Qt::LeftButton);
    // The event may appear some time after the click, so the test waits for it before reading its
    // fields.
    ASSERT_TRUE(waitUntil([&] { return !eventsHolding(app, a).isEmpty(); }));
    const auto made = eventsHolding(app, a).first();
    EXPECT_EQ(made->taskIds, (QStringList{a, b}));
    EXPECT_EQ(made->name, a);
    EXPECT_EQ(made->start, c.start);
    EXPECT_EQ(made->durationMinutes, c.minutes);
    EXPECT_EQ(undoLabel(), QStringLiteral("Schedule 2 tasks"));
    EXPECT_TRUE(eventsHolding(app, batched).isEmpty());
    ++n;
  }

  // A selection of batched tasks alone only tells why.
  task("batched9", 10, {.batchId = QStringLiteral("C")});
  app.selection().replace(SelectionKind::Task,
                          {QStringLiteral("batched0"), QStringLiteral("batched9")});
  const auto depth = undoDepth();
  drop(QStringLiteral("batched0"), 5, 18 * 60);
  EXPECT_EQ(snackText(),
            QStringLiteral("2 batched tasks skipped — batches schedule as their own chain."));
  EXPECT_FALSE(shownDialog());
  EXPECT_EQ(undoDepth(), depth);

  task("x", 10);
  task("y", 10);
  app.selection().replace(SelectionKind::Task, {QStringLiteral("x"), QStringLiteral("y")});
  // "y" is dragged, yet the event is expected to list "x" first: the tasks join in selection
  // order, not with the dragged one in front.
  drop(QStringLiteral("y"), 1, 10 * 60 + 30);
  EXPECT_EQ(app.eventById(QStringLiteral("meeting"))->taskIds, (QStringList{"x", "y"}));
  EXPECT_EQ(undoLabel(), QStringLiteral("Add 2 tasks to event"));
  // Both tasks join in a single step, so one undo takes them out together.
  EXPECT_EQ(undoDepth(), depth + 1);
}

// Drop-to-bin dates the dropped task to the column's day inside the drop's
// own step, unless it has a day or a chapter already.
TEST_F(TaskDropsTest, DropToBinDatesOnlyUndatedTasksWithoutAChapter) {
  // Shares column 3 with the drops. The two "joining" rows land on it at 10:30, while the other
  // rows use hours that are still empty when their turn comes.
  event("meeting", DateTime::local(2026, 3, 5, 10));
  showWeek();
  const DateTime monday = DateTime::local(2026, 3, 2);
  const struct {
    const char* id;
    bool toBin;
    Task::Args args;
    int minute;
    // No value means the task must stay undated; "dated" expects its own Monday back, not the
    // column's Thursday.
    std::optional<DateTime> day;
    const char* label;
  } cases[] = {
      {"loose", true, {}, 8 * 60, dateOnly(kThursday), "Schedule task"},
      {"off", false, {}, 12 * 60, std::nullopt, "Schedule task"},
      {"dated", true, {.assignedDate = monday}, 14 * 60, monday, "Schedule task"},
      {"chaptered", true, {.chapterId = QStringLiteral("ch")}, 16 * 60, std::nullopt,
       "Schedule task"},
      {"joining", true, {}, 10 * 60 + 30, dateOnly(kThursday), "Add task to event"},
      {"joining off", false, {}, 10 * 60 + 30, std::nullopt, "Add task to event"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    setDropToBin(c.toBin);
    task(c.id, 30, c.args);
    // Taken after the setting and the task are in place, so the difference below counts the drop
    // alone.
    const auto depth = undoDepth();
    drop(QString::fromLatin1(c.id), 3, c.minute);
    EXPECT_EQ(app.taskById(QString::fromLatin1(c.id))->assignedDate, c.day);
    EXPECT_EQ(undoLabel(), QString::fromLatin1(c.label));
    EXPECT_EQ(undoDepth(), depth + 1) << "one step, the dating included";
  }
}

// The estimate fits before the window's end; a ghost that lets drags through
// takes no task.
TEST_F(TaskDropsTest, TheEstimateFitsBeforeTheEndAndAGhostTakesNoTask) {
  // Occupies Wednesday 10:00 to 11:00, under the third drop, which must make its own event there
  // instead of joining.
  event("ghost", DateTime::local(2026, 3, 4, 10), 60, {.isHard = true, .ghosted = true});
  showWeek();
  const struct {
    const char* id;
    int estimate;
    int column;
    int minute;
    // Minute 1437 is 23:57. A 90-minute task is moved back to 1440 - 90 = 1350, or 22:30; a task
    // without an estimate still starts five minutes before midnight, at 1435.
    DateTime start;
  } cases[] = {
      {"long", 90, 3, 1437, DateTime::local(2026, 3, 5, 22, 30)},
      {"zero", 0, 4, 1437, DateTime::local(2026, 3, 6, 23, 55)},
      {"on the ghost", 30, 2, 10 * 60 + 30, DateTime::local(2026, 3, 4, 10, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    task(c.id, c.estimate);
    drop(QString::fromLatin1(c.id), c.column, c.minute);
    const auto made = eventsHolding(app, QString::fromLatin1(c.id));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->start, c.start);
    EXPECT_EQ(undoLabel(), QStringLiteral("Schedule task"));
  }
  EXPECT_TRUE(app.eventById(QStringLiteral("ghost"))->taskIds.isEmpty());
}

TEST_F(TaskDropsTest, AnUnreadyPrerequisiteAsksFirstAndCancellingChangesNothing) {
  task("buy", 30);
  task("paint", 60, {.dependencyIds = {QStringLiteral("buy")}});
  showWeek();
  // Cancelling comes first because it must leave the column empty for the second pass, which
  // repeats the same drop and confirms it.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    const auto depth = undoDepth();
    drop(QStringLiteral("paint"), 3, 15 * 60);
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialogSays(dialog, QStringLiteral("Dependencies not ready")));
    QTest::mouseClick(
        buttonReading(dialog, confirm ? QStringLiteral("Schedule anyway") : QStringLiteral("Cancel")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shownDialog(); }));
    // Lets work queued by the closing dialog run, so that a late change would show up in the
    // counts below.
    QApplication::processEvents();
    EXPECT_EQ(eventsHolding(app, QStringLiteral("paint")).size(), confirm ? 1 : 0);
    EXPECT_EQ(undoDepth(), depth + (confirm ? 1 : 0));
  }
}

// What a drop would make, while the task hovers: a block labelled with the
// drop time, a faded marker, the batch laid out with its gaps, or the event
// it would join with what merging would add. A move repaints only the
// preview.
TEST_F(TaskDropsTest, ThePreviewShowsWhatADropWouldMake) {
  task("write", 45);
  task("note", 0);
  task("a", 30, {.batchId = QStringLiteral("B"), .batchOrder = 0});
  task("b", 2, {.batchId = QStringLiteral("B"), .batchOrder = 1, .batchGapBefore = 10});
  // Completed, so the preview must leave it out: it takes no time between "b" and "c".
  task("done", 30, {.isCompleted = true, .batchId = QStringLiteral("B"), .batchOrder = 2});
  task("c", 20, {.batchId = QStringLiteral("B"), .batchOrder = 3, .batchGapBefore = 20});
  // One event without tasks and one that already holds a task; that difference decides below
  // whether merging adds time.
  event("empty", DateTime::local(2026, 3, 5, 9));
  event("busy", DateTime::local(2026, 3, 5, 11), 60, {.taskIds = {QStringLiteral("a")}});
  showWeek();
  const ScheduleGeometry& g = view->geometry();
  // Blocks are inset from the column: 3 px on the left and 10 px narrower overall, leaving 7 px on
  // the right.
  const double left = g.colLeftX(3) + 3, width = g.colWX(3) - 10;

  hover(QStringLiteral("write"), 3, 14 * 60);
  auto pieces = view->taskHoverPieces();
  ASSERT_EQ(pieces.size(), 1);
  EXPECT_EQ(pieces[0].kind, Kind::block);
  EXPECT_EQ(pieces[0].rect, QRectF(left, g.minutesToY(840), width, g.minutesToY(45)));
  EXPECT_EQ(pieces[0].text, QStringLiteral("write · 2:00 PM"));
  // Finishes pending paints before the log is attached; otherwise the first hover's painting would
  // be counted as part of the move.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  {
    PaintLog log(view->content());
    moveTo(3, 14 * 60 + 30);
    QApplication::processEvents();
    EXPECT_EQ(view->taskHover()->min, 870);
    ASSERT_FALSE(log.region.isEmpty());
    // The block moved 40 px; the drag's chip moved with it.
    EXPECT_LT(log.region.boundingRect().height(), 200) << "the old and new block, not the grid";
    EXPECT_LE(log.region.boundingRect().width(), width + 6);
  }
  cancel();
  EXPECT_FALSE(view->taskHover());

  hover(QStringLiteral("note"), 3, 14 * 60);
  pieces = view->taskHoverPieces();
  ASSERT_EQ(pieces.size(), 1);
  EXPECT_EQ(pieces[0].kind, Kind::marker);
  // The marker reaches 10 px further left than a block but ends at the same right edge. It starts
  // 17 px above the drop time and is 20 px tall, so 3 px fall below it.
  EXPECT_EQ(pieces[0].rect, QRectF(left - 10, g.minutesToY(840) - 17, width + 10, 20));
  cancel();

  // Open members in order from the hover minute, each gap before it; the
  // 2-minute one drawn as 5 minutes but never under 14 px.
  hover(QStringLiteral("b"), 3, 13 * 60);
  pieces = view->taskHoverPieces();
  ASSERT_EQ(pieces.size(), 3);
  const struct {
    Kind kind;
    int minute;
    double height;
    const char* name;
  } members[] = {{Kind::companion, 780, g.minutesToY(30), "a"},
                 {Kind::member, 820, 14, "b"},
                 {Kind::companion, 842, g.minutesToY(20), "c"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pieces[i].kind, members[i].kind) << i;
    EXPECT_EQ(pieces[i].rect, QRectF(left, g.minutesToY(members[i].minute), width,
                                     members[i].height))
        << i;
    EXPECT_EQ(pieces[i].text, QString::fromLatin1(members[i].name)) << i;
  }
  cancel();

  const struct {
    const char* event;
    // The extension needs both merging and an event that already has a task: "empty" shows none
    // even with merging on, and "busy" loses it when merging is off.
    bool merging;
    bool extension;
  } joins[] = {{"empty", true, false}, {"busy", true, true}, {"busy", false, false}};
  for (const auto& j : joins) {
    SCOPED_TRACE(std::string(j.event) + (j.merging ? " merging" : ""));
    setMerging(j.merging);
    const auto e = app.eventById(QString::fromLatin1(j.event));
    hover(QStringLiteral("write"), 3, g.winMinutes(e->start) + 20);
    ASSERT_EQ(view->taskHover()->eventId, e->id);
    pieces = view->taskHoverPieces();
    ASSERT_EQ(pieces.size(), j.extension ? 2 : 1);
    // The outline follows the event's own slot rather than the column inset used for new blocks.
    const auto [slotLeft, slotWidth] = view->slotRect(3, e->id);
    const double top = g.minutesToY(g.winMinutes(e->start));
    EXPECT_EQ(pieces[0].kind, Kind::outline);
    EXPECT_EQ(pieces[0].rect, QRectF(slotLeft, top, slotWidth, g.minutesToY(60)));
    if (j.extension) {
      EXPECT_EQ(pieces[1].kind, Kind::extension);
      // Starts where the 60-minute event ends and is as tall as the 45 minutes of "write".
      EXPECT_EQ(pieces[1].rect,
                QRectF(slotLeft, top + g.minutesToY(60), slotWidth, g.minutesToY(45)));
      EXPECT_EQ(pieces[1].text, QStringLiteral("+45m"));
    }
    cancel();
  }
}

// Pictures for a person to look at (LUMENFOLD_SNAPSHOT_DIR): the previews,
// wide and narrow, dark and light.
TEST_F(TaskDropsTest, HoverPictures) {
  task("write the report", 45);
  task("pay rent", 0);
  task("a", 30, {.batchId = QStringLiteral("B"), .batchOrder = 0});
  task("b", 15, {.batchId = QStringLiteral("B"), .batchOrder = 1, .batchGapBefore = 10});
  task("c", 20, {.batchId = QStringLiteral("B"), .batchOrder = 2, .batchGapBefore = 20});
  // It already holds a task id and merging is switched on below, so the "join" picture includes
  // the added time.
  event("planning", DateTime::local(2026, 3, 5, 11), 60, {.taskIds = {QStringLiteral("x")}});
  event("standup", DateTime::local(2026, 3, 3, 9), 30, {.isHard = true});
  showWeek();
  setMerging(true);
  // Pairs both widths with both themes. The view begins at x = 180, so widths of 1280 and 560
  // leave it 1100 and 380 px.
  for (const auto& [width, look] :
       {std::pair{1280, ThemeMode::dark}, std::pair{560, ThemeMode::light},
        std::pair{1280, ThemeMode::light}, std::pair{560, ThemeMode::dark}}) {
    auto mode = h.root().settings().setThemeMode(look);
    await(mode);
    view->setGeometry(180, 10, width - 180, 780);
    QApplication::processEvents();
    const QString name =
        QStringLiteral("task_hover_%1_%2")
            .arg(width)
            .arg(look == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The shots share one layout, and the last lands 20 minutes into "planning". File names join
    // look and shot, as in task_hover_560_light_batch.
    const struct {
      const char* task;
      int column, minute;
      const char* suffix;
    } shots[] = {{"write the report", 2, 10 * 60, "block"},
                 {"pay rent", 4, 10 * 60, "marker"},
                 {"b", 1, 10 * 60, "batch"},
                 {"write the report", 3, 11 * 60 + 20, "join"}};
    for (const auto& s : shots) {
      hover(QString::fromLatin1(s.task), s.column, s.minute);
      // The pictures are saved, not compared; the test itself only requires that a preview exists.
      EXPECT_FALSE(view->taskHoverPieces().isEmpty()) << name.toStdString() << s.suffix;
      saveSnapshot(h.root().grab().toImage(), name + u'_' + QString::fromLatin1(s.suffix));
      // Ends the drag without scheduling anything, so later shots find the same empty columns.
      cancel();
    }
  }
}
