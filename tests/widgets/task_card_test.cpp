/*
 * Drives task cards with synthetic mouse events and then checks the selection, the undo history,
 * the task records and the cards' own geometry. The tests create their tasks before they open a
 * screen, either the Agenda or a bare column of cards built from explicit fields, and mostly look
 * cards up by task id afterwards. A drag is split into press-and-move and release, so that a test
 * can question the drag manager in between. Hold, tap and message delays are fired through named
 * timers or by advancing the drag manager, not by sleeping.
 */
#include "widgets/tasks/task_card.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/goal.h"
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
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/dwell_drag_target.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_drags.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

using TaskPtr = std::shared_ptr<Task>;

// Compared with the whole snack bar text, so the dash and the full stop count too.
const QString kCycle = QStringLiteral("Can't add dependency — it would create a cycle.");

// The tasks are planned for the harness's day; the cards are the Agenda's
// unless a test needs fields that the Agenda does not give.
class TaskCardTest : public AgendaHarness {
 protected:
  // Overwrites any assignedDate in args with kDay. Records that need another day, or none, go
  // through make.task directly, as the subtasks do.
  TaskPtr task(const QString& id, Task::Args args = {}) {
    args.assignedDate = kDay;
    return make.task(id, std::move(args));
  }

  // Cards outside the Agenda, for the fields it does not give.
  QWidget* openScreen(std::vector<TaskCard::Fields> cards) {
    // The cards become children of the screen when the layout adds them, and so live as long as it
    // does.
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    // Without the top alignment the column would stretch the cards to fill the screen, and height
    // comparisons between two screens would mean nothing.
    column->setAlignment(Qt::AlignTop);
    for (TaskCard::Fields& fields : cards) column->addWidget(new TaskCard(std::move(fields)));
    // Shown and painted before returning, so that callers can read rectangles and line counts or
    // send clicks at once.
    root->setScreen(screen);
    root->show();
    root->paintNow();
    return screen;
  }

  // Sorted, so that tests compare which ids are selected and not the order in which they were
  // added. Expected lists must therefore be written in ascending order.
  QStringList selected() const {
    QStringList ids = app.selection().ids();
    ids.sort();
    return ids;
  }
  // The middle of the card in its own coordinates. It is worked out afresh at each call, because a
  // card's height changes, for example while a drag hovers over it.
  QPoint nameSpot(TaskCard* c) const { return QPoint(c->width() / 2, c->height() / 2); }
  void click(const QString& id, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(card(id), Qt::LeftButton, mods, nameSpot(card(id)));
  }

  // Presses on `from`, moves far enough to start a drag, then onto `to`.
  void dragOnto(TaskCard* from, QPoint fromLocal, QWidget* to, QPoint toLocal) {
    // Remembered because the release has to go to the widget that took the press, wherever the
    // pointer ends up.
    grabbed_ = from;
    QTest::mousePress(from, Qt::LeftButton, {}, fromLocal);
    // The first move only gets the drag going: with a start distance of 10 px it goes 30 px to the
    // right. The second move carries it to the target.
    QTest::mouseMove(from, fromLocal + QPoint(3 * QApplication::startDragDistance(), 0));
    // Mapped after the drag has begun, so a shift of the layout at its start is taken into
    // account. The result is in the source's coordinates, since the source receives the events.
    pointer_ = from->mapFromGlobal(to->mapToGlobal(toLocal));
    QTest::mouseMove(from, pointer_);
  }
  // Releases where the pointer is; the cards may have moved under it.
  void drop() {
    // Needs a dragOnto before it, which sets both grabbed_ and pointer_. The point is the one from
    // the last move and is not mapped again.
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, pointer_);
    grabbed_ = nullptr;
  }
  // The optional point is in the target card's coordinates; without it the drop lands on the
  // middle. Both spots are taken before the press, from the cards at rest.
  void dragDrop(const QString& from, const QString& to, std::optional<QPoint> at = {}) {
    dragOnto(card(from), nameSpot(card(from)), card(to), at.value_or(nameSpot(card(to))));
    drop();
  }
  // An empty undo history reads as an empty string, so a comparison with an expected label simply
  // fails.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  // Compared before and after a refused drop, to show that it recorded no undo step.
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  // Built from the base class's app, which is constructed before this member.
  ModelRecords make{app};
  QWidget* grabbed_ = nullptr;
  QPoint pointer_;
};

// One running sequence: each expectation depends on the selection and the anchor that the clicks
// before it left behind.
TEST_F(TaskCardTest, ClicksFollowTheSelectionTable) {
  for (const char* id : {"a", "b", "c", "d"}) task(id);
  openAgenda();
  ASSERT_TRUE(card("a") && card("d"));

  click("a");
  EXPECT_EQ(selected(), QStringList{"a"});
  // The sole selected card clears.
  click("a");
  EXPECT_EQ(selected(), QStringList{});
  // Control toggles one card at a time.
  click("a");
  click("c", Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"a", "c"}));
  // Taking c out again still makes it the anchor, which the Shift click below relies on.
  click("c", Qt::ControlModifier);
  EXPECT_EQ(selected(), QStringList{"a"});
  // Shift runs from the anchor (the last card toggled, c) through the
  // list's order.
  click("a", Qt::ShiftModifier);
  // The range also runs backwards: from c at index 2 up to a at index 0 it takes in b, while d at
  // index 3 stays out.
  EXPECT_EQ(selected(), (QStringList{"a", "b", "c"}));
  // A plain click on one of several leaves it alone.
  click("b");
  EXPECT_EQ(selected(), QStringList{"b"});
}

// The cards are built without a list order, so Shift has no range to run through. The batch has
// three tasks but only two cards, which shows that selecting it goes by batchTasks and not by the
// cards on screen.
TEST_F(TaskCardTest, ShiftWithoutAnOrderAndBatchMembersToggle) {
  const TaskPtr a = task("a");
  std::vector<TaskPtr> batch;
  for (const char* id : {"m1", "m2", "m3"}) {
    Task::Args args;
    args.batchId = QStringLiteral("B");
    batch.push_back(task(id, args));
  }
  openScreen({{.task = a},
              {.task = batch[0], .position = BatchPosition::first, .batchTasks = batch},
              {.task = batch[1], .position = BatchPosition::middle, .batchTasks = batch}});

  // No order given: Shift toggles, with or without an anchor.
  click("a", Qt::ShiftModifier);
  EXPECT_EQ(selected(), QStringList{"a"});
  click("a", Qt::ShiftModifier);
  EXPECT_EQ(selected(), QStringList{});

  // A batch member selects its batch, and a second click clears it.
  click("m2");
  EXPECT_EQ(selected(), (QStringList{"m1", "m2", "m3"}));
  click("m2");
  EXPECT_EQ(selected(), QStringList{});
  // Control adds and removes the batch as a whole.
  click("a");
  click("m1", Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"a", "m1", "m2", "m3"}));
  click("m1", Qt::ControlModifier);
  EXPECT_EQ(selected(), QStringList{"a"});
  // Some of the batch selected: Control brings in the rest.
  app.selection().replace(SelectionKind::Task, {"m3"});
  // Flipping each member by itself would leave m1 and m2 and drop m3. A partly selected batch is
  // completed instead, and only a fully selected one is removed.
  click("m1", Qt::ControlModifier);
  EXPECT_EQ(selected(), (QStringList{"m1", "m2", "m3"}));
}

TEST_F(TaskCardTest, CheckBoxAndSubtaskRowsToggleTheirTask) {
  task("a");
  Task::Args sub;
  sub.parentId = QStringLiteral("a");
  make.task("s", sub);
  openAgenda();
  TaskCard* a = card("a");
  // Checked first, because the centre of an empty rectangle would send the click to some other
  // spot on the card.
  ASSERT_FALSE(a->checkBoxRect().isEmpty());
  QTest::mouseClick(a, Qt::LeftButton, {}, a->checkBoxRect().center());
  EXPECT_TRUE(app.taskById("a")->isCompleted);
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle task"));
  // Also guards the index below.
  ASSERT_EQ(a->subtaskTapRects().size(), 1);
  QTest::mouseClick(a, Qt::LeftButton, {}, a->subtaskTapRects()[0].center());
  EXPECT_TRUE(app.taskById("s")->isCompleted);
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle subtask"));
  // Neither click may count as a tap on the card as well, which would have selected it.
  EXPECT_EQ(selected(), QStringList{});
}

TEST_F(TaskCardTest, ADropLinksTasksAndACycleIsRefusedWithItsSentence) {
  task("a");
  task("b");
  openAgenda();
  // While A hovers B, B makes room for A's name after its prerequisites.
  const int plain = card("b")->heightForWidth(card("b")->width());
  dragOnto(card("a"), nameSpot(card("a")), card("b"), nameSpot(card("b")));
  const int hovered = card("b")->heightForWidth(card("b")->width());
  EXPECT_GT(hovered, plain);
  drop();
  EXPECT_EQ(app.taskById("b")->dependencyIds, QStringList{"a"});
  // The room made during the hover is exactly what the finished link needs, so the card does not
  // change height again on the drop.
  EXPECT_EQ(card("b")->heightForWidth(card("b")->width()), hovered);
  // A prerequisite already is not named twice.
  dragOnto(card("a"), nameSpot(card("a")), card("b"), nameSpot(card("b")));
  EXPECT_EQ(card("b")->heightForWidth(card("b")->width()), hovered);
  // Ends the drag without a drop. The release that follows only finishes the mouse press.
  root->dragManager().cancel();
  QTest::mouseRelease(card("a"), Qt::LeftButton);
  EXPECT_EQ(undoLabel(), QStringLiteral("Link tasks"));

  const qsizetype depth = undoDepth();
  // B already depends on A, so making A depend on B would close the loop a, b, a.
  dragDrop("b", "a");
  EXPECT_TRUE(app.taskById("a")->dependencyIds.isEmpty());
  EXPECT_EQ(undoDepth(), depth);
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  EXPECT_EQ(messenger.currentText(), kCycle);
  // Runs the message's timer out instead of waiting for it; the text must then be empty.
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), std::chrono::seconds(2)));
  EXPECT_EQ(messenger.currentText(), QString());
}

// Calls the drop handler directly, without a pointer, so that pairs can be tried which a drag
// might never offer. The first argument stays A's card, whichever task is dragged.
TEST_F(TaskCardTest, OnlyARealCycleIsTold) {
  const TaskPtr a = task("a");
  const TaskPtr b = task("b");
  const TaskPtr locked = task("locked");
  locked->shareId = QStringLiteral("viewer");
  // Denies editing for the share id "viewer" alone, which only the locked task carries.
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
  openAgenda();
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  dropDependencyOn(card("a"), app, a, b);
  // Fatal if it fails, because both the "already a prerequisite" case and the cycle at the end
  // rest on this link.
  ASSERT_EQ(b->dependencyIds, QStringList{"a"});
  struct Refusal {
    const char* what;
    TaskPtr dragged;
    TaskPtr target;
  };
  // These refusals are silent. They run before the cycle, whose sentence would otherwise still be
  // showing and hide a wrong message.
  for (const Refusal& r : {Refusal{"already a prerequisite", a, b}, Refusal{"same task", a, a},
                           Refusal{"no edit right", a, locked}}) {
    dropDependencyOn(card("a"), app, r.dragged, r.target);
    EXPECT_EQ(messenger.currentText(), QString()) << r.what;
  }
  dropDependencyOn(card("a"), app, b, a);
  EXPECT_EQ(messenger.currentText(), kCycle);
}

TEST_F(TaskCardTest, ACardRefusesItselfAndItsBatchMates) {
  Task::Args inBatch;
  inBatch.batchId = QStringLiteral("B");
  task("m1", inBatch);
  task("m2", inBatch);
  task("a");
  openAgenda();
  DragManager& manager = root->dragManager();
  // Taken once for the two refused drops below; neither may add an undo step.
  const qsizetype depth = undoDepth();
  // Ends 5 px from where it was pressed, yet the drag is on, because dragOnto first moves well
  // past the start distance.
  dragOnto(card("a"), nameSpot(card("a")), card("a"), nameSpot(card("a")) + QPoint(5, 0));
  EXPECT_TRUE(manager.dragging());
  EXPECT_EQ(manager.acceptingTarget(), nullptr);
  drop();
  dragDrop("m1", "m2");
  EXPECT_TRUE(app.taskById("m2")->dependencyIds.isEmpty());
  EXPECT_EQ(undoDepth(), depth);
  // Anything else takes it.
  dragDrop("m1", "a");
  EXPECT_EQ(app.taskById("a")->dependencyIds, QStringList{"m1"});
}

TEST_F(TaskCardTest, TheCheckBoxAbsorbsUnlessTheEstimateIsZero) {
  task("a");
  task("b");
  task("micro");
  // Set on the record before the Agenda is opened, so the card is built with the zero estimate.
  app.taskById("micro")->estimatedMinutes = 0;
  openAgenda();
  dragDrop("a", "b", card("b")->checkBoxRect().center());
  EXPECT_EQ(undoLabel(), QStringLiteral("Absorb task"));
  // Absorbing makes the dragged task a subtask of the one whose check box it was dropped on.
  EXPECT_EQ(app.taskById("a")->parentId, QStringLiteral("b"));

  // The same spot on a card with a zero estimate links, as a drop on the rest of the card does.
  dragDrop("b", "micro", card("micro")->checkBoxRect().center());
  EXPECT_EQ(undoLabel(), QStringLiteral("Link tasks"));
  EXPECT_EQ(app.taskById("micro")->dependencyIds, QStringList{"b"});
}

TEST_F(TaskCardTest, TheDragChipCountsTheSelection) {
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) task(id);
  openAgenda();
  app.selection().replace(SelectionKind::Task, {"a", "b", "c", "d", "e"});
  DragManager& manager = root->dragManager();
  // c belongs to the selection of five, so its chip counts 5; f lies outside it and is dragged
  // alone, so its chip counts 1.
  for (auto [id, count] : {std::pair{"c", 5}, std::pair{"f", 1}}) {
    dragOnto(card(id), nameSpot(card(id)), card(id), nameSpot(card(id)) + QPoint(40, 0));
    ASSERT_TRUE(manager.dragging()) << id;
    const TaskDrag* payload = manager.payload()->as<TaskDrag>();
    ASSERT_TRUE(payload);
    // The payload names the card that was pressed, even when the chip stands for several.
    EXPECT_EQ(payload->taskId, QString::fromLatin1(id));
    auto* chip = manager.feedback()->findChild<QWidget*>(QStringLiteral("taskDragChip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("count").toInt(), count) << id;
    manager.cancel();
    // Released after the cancel, the press is still no click.
    QTest::mouseRelease(card(id), Qt::LeftButton, {}, nameSpot(card(id)));
    EXPECT_EQ(selected(), (QStringList{"a", "b", "c", "d", "e"}));
  }
}

TEST_F(TaskCardTest, ASubtaskHandleDragsTheSubtaskOut) {
  task("a");
  Task::Args sub;
  sub.parentId = QStringLiteral("a");
  make.task("s", sub);
  openAgenda();
  // The handle is a child widget of the card, unlike the check box, which is only a rectangle in
  // it; the press therefore goes to the handle itself.
  auto* handle = card("a")->findChild<QWidget*>(QStringLiteral("subtaskHandle"));
  ASSERT_TRUE(handle && handle->isVisible());
  EXPECT_EQ(handle->cursor().shape(), Qt::OpenHandCursor);
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, handle->rect().center() + QPoint(0, 30));
  DragManager& manager = root->dragManager();
  ASSERT_TRUE(manager.dragging());
  // A payload type of its own, which carries the parent's id along with the subtask's.
  const SubtaskDrag* payload = manager.payload()->as<SubtaskDrag>();
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->parentId, QStringLiteral("a"));
  EXPECT_EQ(payload->subtaskId, QStringLiteral("s"));
  manager.cancel();
  QTest::mouseRelease(handle, Qt::LeftButton);
  EXPECT_EQ(selected(), QStringList{});
}

TEST_F(TaskCardTest, TheBatchStripShowsWithThePreferenceAndAQuickDropLinks) {
  task("a");
  task("b");
  openAgenda();
  const QString strip = QStringLiteral("batchStrip-b");
  root->settings().setBatchDragEnabled(false);
  // Lets the cards take up the changed setting. The strip is looked up only after this, as it
  // comes and goes with the preference.
  QApplication::processEvents();
  EXPECT_EQ(card("b")->findChild<QWidget*>(strip), nullptr);
  root->settings().setBatchDragEnabled(true);
  QApplication::processEvents();
  QWidget* bottom = card("b")->findChild<QWidget*>(strip);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->height(), TaskCard::kBatchStripHeight);
  // Dropped at once it links, as on the rest of the card.
  dragOnto(card("a"), nameSpot(card("a")), bottom, bottom->rect().center());
  // The strip itself accepts the drop, not the card beneath it, so the link below is the strip's
  // own doing.
  EXPECT_EQ(root->dragManager().acceptingTarget()->widget(), bottom);
  drop();
  EXPECT_EQ(app.taskById("b")->dependencyIds, QStringList{"a"});
  // Held until armed, the drop asks to batch the two instead.
  dragOnto(card("b"), nameSpot(card("b")), card("a")->findChild<QWidget*>("batchStrip-a"),
           QPoint(20, 7));
  // Moves the drag's clock on by 450 ms without waiting, which is enough to arm the strip.
  root->dragManager().advance(450ms);
  auto* dwell = card("a")->findChild<DwellDragTarget*>();
  ASSERT_TRUE(dwell);
  EXPECT_EQ(dwell->state(), DwellState::armed);
  drop();
  EXPECT_TRUE(app.taskById("a")->dependencyIds.isEmpty());
  QDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  // The dragged task comes after the one it is dropped on.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch \"b\" after \"a\""));
  QTest::mouseClick(buttonReading(dialog, "Batch"), Qt::LeftButton);
  QApplication::processEvents();
  // Checked before the comparison, since two tasks without any batch would also compare equal.
  EXPECT_TRUE(app.taskById("b")->batchId.has_value());
  EXPECT_EQ(app.taskById("b")->batchId, app.taskById("a")->batchId);
  EXPECT_EQ(undoLabel(), QStringLiteral("Batch tasks"));
}

TEST_F(TaskCardTest, ATaskTheBatchRefusesFallsThroughTheStripToTheCard) {
  // A full batch of which only m1 is planned for the day, so that it shows
  // as a card of its own.
  Task::Args inBatch;
  inBatch.batchId = QStringLiteral("B");
  // m1 gets the harness's day and m2 to m6 the day after. They are made through make.task because
  // task() would put them all on the same day.
  for (int i = 1; i <= 6; ++i) {
    inBatch.batchOrder = i;
    inBatch.assignedDate = i == 1 ? kDay : kDay.addDays(1);
    make.task(QStringLiteral("m%1").arg(i), inBatch);
  }
  task("a");
  root->settings().setBatchDragEnabled(true);
  openAgenda();
  // Makes sure of the premise: if six were not a full batch, the drop would test something else.
  ASSERT_TRUE(app.batchAppendRefusal(app.taskById("a"), app.taskById("m1")));
  QWidget* strip = card("m1")->findChild<QWidget*>(QStringLiteral("batchStrip-m1"));
  ASSERT_TRUE(strip);
  dragOnto(card("a"), nameSpot(card("a")), strip, strip->rect().center());
  // The strip shows its refusal but does not take the drop, so the card under it becomes the
  // accepting target and links.
  EXPECT_EQ(strip->findChild<DwellDragTarget*>()->state(), DwellState::refused);
  EXPECT_EQ(root->dragManager().acceptingTarget()->widget(), card("m1"));
  drop();
  EXPECT_EQ(app.taskById("m1")->dependencyIds, QStringList{"a"});
}

TEST_F(TaskCardTest, ALongNameStopsAtItsLinesWithAnEllipsisLine) {
  const TaskPtr a = task("a");
  a->name = QString(500, QLatin1Char('x'));
  // Puts spaces at 1, 10, 19 and so on, which gives words of eight letters after a single first
  // one, so the name can wrap between words.
  for (int i = 1; i < 500; i += 9) a->name[i] = QLatin1Char(' ');
  const TaskPtr b = task("b");
  b->name = QStringLiteral("Short name");
  root->resize(700, 800);
  QWidget* screen = openScreen({{.task = a, .maxNameLines = 3}, {.task = b, .maxNameLines = 1}});
  // The second value is true for the name that did not fit in its lines, false for the one that
  // did.
  EXPECT_EQ(card("a")->nameLines(), (std::pair{3, true}));
  // Proved to fit by counting its characters.
  EXPECT_EQ(card("b")->nameLines(), (std::pair{1, false}));
  saveSnapshot(screen->grab().toImage(), QStringLiteral("task_card_long_name"));
}

// In a narrow bin a name breaks between words only; a word wider than its
// line is cut with an ellipsis, never split over two lines.
TEST_F(TaskCardTest, ANarrowNameWrapsAtWordsAndElidesWhatDoesNotFit) {
  // Two words that each fit a line, a first word wider than a line, and a short name.
  const std::vector<QString> names = {QStringLiteral("Collect numbers"),
                                      QStringLiteral("Telecommunications review for the quarter"),
                                      QStringLiteral("Pay rent")};
  std::vector<TaskCard::Fields> cards;
  for (int i = 0; i < int(names.size()); ++i) {
    const TaskPtr t = task(QStringLiteral("t%1").arg(i));
    t->name = names[i];
    cards.push_back({.task = t, .maxNameLines = 3});
  }
  openScreen(std::move(cards));
  for (int i = 0; i < int(names.size()); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    TaskCard* c = card(QStringLiteral("t%1").arg(i));
    // Narrows the card after it was laid out at the screen's width, so the name has to be laid out
    // again; the paint brings that about.
    c->setFixedWidth(96);
    root->paintNow();
    const QStringList words = names[i].split(QLatin1Char(' '));
    const QStringList lines = c->nameLineTexts();
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
      // A line may be empty; skipping empty parts leaves such a line with nothing to check.
      for (QString word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.endsWith(QStringLiteral("…"))) {
          // The ellipsis is one character. What is left must begin a word of the name, as "Tele"
          // begins "Telecommunications"; an ellipsis standing alone leaves an empty string, which
          // passes.
          word.chop(1);
          EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                  [&](const QString& w) { return w.startsWith(word); }))
              << line.toStdString();
        } else {
          // A word broken over two lines would show here as a fragment that is not among the
          // name's words.
          EXPECT_TRUE(words.contains(word)) << "split: " << line.toStdString();
        }
      }
    }
  }
  // A first word too wide beside the check box starts on the line below it.
  QStringList collect = card("t0")->nameLineTexts();
  // Drops the empty line that stands for the space beside the check box.
  collect.removeAll(QString());
  EXPECT_EQ(collect, (QStringList{"Collect", "numbers"}));
  QStringList longWord = card("t1")->nameLineTexts();
  longWord.removeAll(QString());
  ASSERT_FALSE(longWord.isEmpty());
  EXPECT_TRUE(longWord.first().endsWith(QStringLiteral("…")));
}

TEST_F(TaskCardTest, MobileGesturesCompleteAndToggle) {
  task("a");
  task("b");
  // Resized before opening; at this width the cards take their mobile layout.
  root->resize(560, 800);
  openAgenda();
  TaskCard* a = card("a");
  ASSERT_TRUE(a);
  // No check box in the mobile layout; a double tap completes.
  EXPECT_TRUE(a->checkBoxRect().isEmpty());
  QTest::mouseDClick(a, Qt::LeftButton, {}, nameSpot(a));
  EXPECT_TRUE(app.taskById("a")->isCompleted);
  EXPECT_EQ(selected(), QStringList{});

  // A long press starts selecting; then taps toggle and a double tap
  // completes nothing.
  QTest::mousePress(a, Qt::LeftButton, {}, nameSpot(a));
  EXPECT_EQ(selected(), QStringList{}) << "not before the hold";
  ASSERT_TRUE(fireTimer(*a, QStringLiteral("longPress"), kDragHoldDelay));
  // The release that ends the hold must not count as a tap, which would toggle the card off again.
  QTest::mouseRelease(a, Qt::LeftButton, {}, nameSpot(a));
  EXPECT_EQ(selected(), QStringList{"a"});
  click("b");
  EXPECT_EQ(selected(), (QStringList{"a", "b"}));
  // Selection mode is still on from the long press, so this double tap must not complete B.
  QTest::mouseDClick(card("b"), Qt::LeftButton, {}, nameSpot(card("b")));
  EXPECT_FALSE(app.taskById("b")->isCompleted);
}

TEST_F(TaskCardTest, TheEditButtonShowsWithAnEditorAndOpensItWithoutSelecting) {
  const TaskPtr a = task("a");
  const TaskPtr micro = task("micro");
  micro->estimatedMinutes = 0;
  // Looks inside one screen, since the test builds two that each hold a card for the same task.
  const auto cardIn = [](QWidget* screen, const char* id) {
    return screen->findChild<TaskCard*>(QStringLiteral("taskCard-") + id);
  };
  const auto button = [](TaskCard* c) {
    return c->findChild<QWidget*>(QStringLiteral("taskEditButton"));
  };
  // Takes the editors away for the first screen; the stubs below bring them back for the second.
  // Being declared later, the stubs are destroyed first.
  EditorIntentsCleared none{root.get()};
  QWidget* bare = openScreen({{.task = a}});
  EXPECT_EQ(button(cardIn(bare, "a")), nullptr) << "no editor, no button";
  // The height without a button, the baseline for the growth checked below.
  const int plain = cardIn(bare, "a")->height();

  EditorIntentStubs editors{root.get()};
  root->settings().setBatchDragEnabled(true);
  QWidget* screen = openScreen({{.task = a}, {.task = micro}});
  TaskCard* card = cardIn(screen, "a");
  ASSERT_TRUE(button(card) && button(card)->isVisible());
  EXPECT_EQ(button(card)->toolTip(), QStringLiteral("Edit task"));
  EXPECT_EQ(button(cardIn(screen, "micro"))->toolTip(), QStringLiteral("Edit microtask"));
  // A 28 px button at the footer's end, which grows to hold it.
  const QRect box = button(card)->geometry();
  EXPECT_EQ(box.size(), QSize(28, 28));
  EXPECT_GT(card->height(), plain);
  // QRect::right() is the last column inside the rectangle, hence the + 1. On a card 300 px wide
  // the button ends at 292, leaving 8 px.
  EXPECT_EQ(box.right() + 1, card->width() - 8);
  EXPECT_GT(box.top(), card->checkBoxRect().bottom());

  // Through the window, low on the button, where the batch strip lies too.
  ASSERT_TRUE(card->findChild<QWidget*>(QStringLiteral("batchStrip-a")));
  // Sent to the window so that Qt itself picks the widget under the point. A click sent straight
  // to the button would pass even if the strip lay on top of it.
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                    button(card)->mapTo(root.get(), QPoint(14, 25)));
  EXPECT_EQ(editors.edited, QStringList{"a"});
  EXPECT_EQ(editors.lastContext.data(), card);
  EXPECT_EQ(selected(), QStringList{}) << "the button's click is no tap on the card";
  // Released off the button, the press opens nothing.
  QTest::mousePress(button(card), Qt::LeftButton, {}, QPoint(14, 14));
  // x = 60 is well outside the 28 px button, so the list of edits keeps its single entry.
  QTest::mouseRelease(button(card), Qt::LeftButton, {}, QPoint(60, 14));
  EXPECT_EQ(editors.edited, QStringList{"a"});
}

TEST_F(TaskCardTest, AMobileTapOpensTheEditorUnlessASecondTapOrTheSelectionTakesIt) {
  task("a");
  task("b");
  EditorIntentStubs editors{root.get()};
  root->resize(560, 800);
  openAgenda();
  TaskCard* a = card("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->findChild<QWidget*>(QStringLiteral("taskEditButton")), nullptr)
      << "the mobile layout has no edit button";

  // The tap waits out a possible second tap; a double tap completes only.
  click("a");
  EXPECT_TRUE(editors.edited.isEmpty());
  const auto tapTimer = [&] { return a->findChild<QTimer*>(QStringLiteral("mobileTap")); };
  // Stands in for the system's double-click interval passing with no second tap.
  ASSERT_TRUE(fireTimer(tapTimer(),
                        std::chrono::milliseconds(QApplication::doubleClickInterval())));
  EXPECT_EQ(editors.edited, QStringList{"a"});
  EXPECT_EQ(editors.lastContext.data(), a);
  // A full first tap, which starts the wait, followed by the double click that must end it.
  QTest::mousePress(a, Qt::LeftButton, {}, nameSpot(a));
  QTest::mouseRelease(a, Qt::LeftButton, {}, nameSpot(a));
  QTest::mouseDClick(a, Qt::LeftButton, {}, nameSpot(a));
  QTest::mouseRelease(a, Qt::LeftButton, {}, nameSpot(a));
  EXPECT_FALSE(tapTimer()->isActive()) << "the second tap ends the wait";
  EXPECT_TRUE(app.taskById("a")->isCompleted);
  // Still only the entry from the single tap above.
  EXPECT_EQ(editors.edited, QStringList{"a"});

  // In selection mode a tap toggles and opens nothing.
  app.selection().replace(SelectionKind::Task, {"a"});
  click("b");
  // With a selection there is no wait either: the tap toggles at once.
  EXPECT_FALSE(card("b")->findChild<QTimer*>(QStringLiteral("mobileTap"))->isActive());
  EXPECT_EQ(selected(), (QStringList{"a", "b"}));
  EXPECT_EQ(editors.edited, QStringList{"a"});
}

TEST_F(TaskCardTest, AClickOnTheGoalChipOpensTheGoalsPage) {
  make.goal("g", {.name = "Move house", .status = GoalStatus::Active});
  const TaskPtr withGoal = task("Pack", {.goalId = "g"});
  QStringList opened;
  EditorIntentsCleared editors{root.get()};
  // The handler writes to opened by reference, which is why that list is declared before editors.
  QObject::connect(&editors.intents(), &EditorIntents::goalPageRequested,
                   [&](QWidget*, const QString& id) { opened << id; });
  QWidget* screen = openScreen({{.task = withGoal}});
  auto* card = screen->findChild<TaskCard*>();
  ASSERT_TRUE(card);
  const QRect chip = card->goalChipRect();
  // Without a visible chip the click would land elsewhere and the failure would be misleading.
  ASSERT_FALSE(chip.isEmpty());
  QTest::mouseClick(card, Qt::LeftButton, {}, chip.center());
  EXPECT_EQ(opened, QStringList{"g"});
  EXPECT_EQ(selected(), QStringList{}) << "the chip's click selects nothing";
}

TEST_F(TaskCardTest, PicturesOfTheEditButton) {
  make.goal("g", {.name = "Move house", .status = GoalStatus::Active});
  make.tag("Errands");
  make.tag("Waiting for reply");
  const TaskPtr plain = task("Pack the kitchen");
  const TaskPtr chips = task("Call the movers about Friday's slot and the piano",
                             {.labelIds = {"Errands", "Waiting for reply"}, .goalId = "g"});
  chips->estimatedMinutes = 120;
  const TaskPtr micro = task("Water the plants");
  micro->estimatedMinutes = 0;
  EditorIntentStubs editors{root.get()};
  // Two themes at two widths give four pictures, named like task_card_edit_dark_420.
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (int width : {420, 260}) {
      root->resize(width, 420);
      QWidget* screen = openScreen({{.task = plain}, {.task = chips}, {.task = micro}});
      // Looked up again on each pass, because each pass builds a new screen. value(0) yields null
      // for an empty list, which the assertion then catches.
      QWidget* hovered = screen->findChildren<QWidget*>(QStringLiteral("taskEditButton")).value(0);
      ASSERT_TRUE(hovered);
      // Puts the pointer over the first card's button, so the pictures show it hovered beside two
      // that are not.
      QTest::mouseMove(hovered, hovered->rect().center());
      root->paintNow();
      saveSnapshot(screen->grab().toImage(), QStringLiteral("task_card_edit_%1_%2")
                                                 .arg(mode == ThemeMode::dark ? "dark" : "light")
                                                 .arg(width));
    }
  }
}

TEST_F(TaskCardTest, PaintingAtOneWidthLaysOutOnceAndTwoHundredCardsAreQuick) {
  // Padded to three digits, so the first is t000 and ids sort in the order of creation.
  for (int i = 0; i < 200; ++i) task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
  QElapsedTimer timer;
  timer.start();
  openAgenda();
  const qint64 openMs = timer.elapsed();
  TaskCard* first = card("t000");
  ASSERT_TRUE(first);
  // Counted after the Agenda has been shown and painted, so only passes caused by the repaints
  // below would add to it.
  const int passes = first->layoutPasses();
  timer.restart();
  // repaint() paints at once, whereas several update() calls could merge into one paint and prove
  // less.
  for (int i = 0; i < 5; ++i) first->repaint();
  root->paintNow();
  EXPECT_EQ(first->layoutPasses(), passes);
  // The times are printed and not asserted, since they depend on the machine; the layout count is
  // what can fail.
  std::cout << "[ measure ] 200 cards: built and shown in " << openMs << " ms, "
            << "repainted in " << timer.elapsed() << " ms\n";
}

}  // namespace
}  // namespace lumenfold::test
