/*
 * Exercises stacks of batched tasks through simulated clicks, keys and drags, both in the Agenda
 * and on a bare screen that can show one batch twice. The fixture creates dated tasks and batches
 * in the app state first, then opens a screen, because stacks and cards are found afterwards by
 * object names built from their ids. An open stack offers a strip that folds it, a folded one
 * offers layers that unfold it, and with batch dragging switched on these same widgets are the
 * drop zones. A drag runs in steps: dragOnto() presses and moves, the test may advance the drag
 * manager's time, and then it drops or cancels. Results are read from the model, the undo stack
 * and the widgets together.
 */
#include "widgets/tasks/batch_stack.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/dwell_drag_target.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;
using TaskPtr = std::shared_ptr<Task>;

// Batches get ids of their own in every test: which batches are collapsed
// is remembered for the whole process.
class BatchStackTest : public AgendaHarness {
 protected:
  // An ASSERT that fails returns from the test at once and can leave its dialog open. The loop
  // closes dialogs one after another until none is shown, and it relies on reject() making
  // shownDialog() move on. Pending events then run while the fixture's members still exist.
  ~BatchStackTest() override {
    for (QDialog* dialog = shownDialog(); dialog; dialog = shownDialog()) dialog->reject();
    QApplication::processEvents();
  }

  // Overwrites any assignedDate in args with kDay, so a test cannot place a task on another day
  // through this helper.
  TaskPtr task(const QString& id, Task::Args args = {}) {
    args.assignedDate = kDay;
    return make.task(id, std::move(args));
  }
  // A batch of the given members, in this order, with the gaps before
  // them (the first gap is ignored).
  std::vector<TaskPtr> batch(const QString& batchId, const QStringList& ids,
                             const QList<int>& gaps = {}) {
    std::vector<TaskPtr> members;
    for (int i = 0; i < ids.size(); ++i) {
      Task::Args args;
      args.batchId = batchId;
      args.batchOrder = i;
      // The first member and members beyond the end of the list get 0. With ids f1, f2, f3 and
      // gaps {0, 0, 45} the stored gaps are 0, 0 and 45; with no list they are all 0.
      args.batchGapBefore = i > 0 && i < gaps.size() ? gaps[i] : 0;
      members.push_back(task(ids[i], args));
    }
    return members;
  }
  void setBatchDrag(bool on) {
    // Waits for the asynchronous setting to finish, then runs pending events so that widgets
    // reacting to the change are up to date before the test looks at them.
    QCoro::waitFor(root->settings().setBatchDragEnabled(on));
    QApplication::processEvents();
  }

  // Stacks outside the Agenda, side by side, as several lists would show
  // them, then a list of the loose tasks.
  void openScreen(std::vector<BatchStack::Fields> stacks, const QStringList& loose = {}) {
    // Tasks named in `loose` must already be in the app state, since their cards are built from
    // taskById(). Each stack's fields are moved out of the vector. The top alignment keeps stacks
    // and cards from being stretched over the height of the window.
    auto* screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    for (BatchStack::Fields& fields : stacks) {
      auto* list = new QVBoxLayout;
      list->setAlignment(Qt::AlignTop);
      list->addWidget(new BatchStack(std::move(fields)));
      row->addLayout(list);
    }
    auto* list = new QVBoxLayout;
    list->setAlignment(Qt::AlignTop);
    for (const QString& id : loose) list->addWidget(new TaskCard({.task = app.taskById(id)}));
    row->addLayout(list);
    root->setScreen(screen);
    root->show();
    root->paintNow();
  }

  // One batch can be shown by several stacks with the same object name, so this returns them all.
  QList<BatchStack*> stacks(const QString& batchId) const {
    return root->findChildren<BatchStack*>(QStringLiteral("batchStack-") + batchId);
  }
  // Gives the first match or null. A model change can rebuild the list, so tests often call this
  // again instead of keeping the pointer.
  BatchStack* stack(const QString& batchId) const {
    const QList<BatchStack*> all = stacks(batchId);
    return all.isEmpty() ? nullptr : all.first();
  }
  // Passes a null parent through as a null result, so a failed lookup reaches the caller's ASSERT
  // instead of crashing here.
  template <class W = QWidget>
  static W* piece(QWidget* in, const QString& name) {
    return in ? in->findChild<W*>(name) : nullptr;
  }
  // Present while the stack is open. The stack itself must not be null, because its batch id is
  // part of the name.
  static QWidget* strip(BatchStack* s) {
    return piece(s, QStringLiteral("batchAppend-collapse-") + s->batchId());
  }
  // The counterpart of strip() for a folded stack, including one that is forced to be folded.
  static QWidget* layers(BatchStack* s) {
    return piece(s, QStringLiteral("batchAppend-expand-") + s->batchId());
  }
  // Returns `none` for a card that is missing or hidden within the stack, so a comparison with
  // another position also proves that the card is showing. Visibility is asked relative to the
  // stack and does not depend on the widgets around it.
  static BatchPosition position(BatchStack* s, const QString& id) {
    auto* c = piece<TaskCard>(s, QStringLiteral("taskCard-") + id);
    return c && c->isVisibleTo(s) ? c->fields().position : BatchPosition::none;
  }
  // A null point stands for the centre of the widget, so (0, 0) itself cannot be tapped.
  static void tap(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    QApplication::processEvents();
  }

  // Drags the loose card `from` onto `to`; the caller drops or cancels.
  void dragOnto(const QString& from, QWidget* to, QPoint at = {}) {
    // The pressed card receives the mouse events for the whole drag, whatever lies under the
    // pointer. The point on `to` is therefore translated through global coordinates into the
    // card's own.
    grabbed_ = card(from);
    const QPoint start = grabbed_->rect().center();
    QTest::mousePress(grabbed_, Qt::LeftButton, {}, start);
    // A first move of three start distances takes the press clearly past the drag threshold before
    // the pointer jumps to the target.
    QTest::mouseMove(grabbed_, start + QPoint(3 * QApplication::startDragDistance(), 0));
    pointer_ = grabbed_->mapFromGlobal(to->mapToGlobal(at.isNull() ? to->rect().center() : at));
    QTest::mouseMove(grabbed_, pointer_);
  }
  void drop() {
    // Releases where the last move ended. The card is forgotten before events run, because a drop
    // that changes the model can rebuild the lists and delete it.
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, pointer_);
    grabbed_ = nullptr;
    QApplication::processEvents();
  }
  // A zone without a dwell target also reads as idle, so tests that care about the difference look
  // for the target itself.
  static DwellState look(QWidget* zone) {
    auto* dwell = zone->findChild<DwellDragTarget*>();
    return dwell ? dwell->state() : DwellState::idle;
  }

  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  // Compared before and after an action: an equal depth shows that no undo step was recorded.
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  ModelRecords make{app};
  // Not owned. Set by dragOnto() and cleared by drop(); a test that cancels the drag still needs
  // it to send the closing release.
  QWidget* grabbed_ = nullptr;
  QPoint pointer_;
};

TEST_F(BatchStackTest, TheAgendaShowsABatchAsOneStackThatFolds) {
  // The tasks before and after the batch check that loose cards keep the position `none` beside a
  // stack.
  task("a");
  batch("agenda", {"f1", "f2", "f3"}, {0, 0, 45});
  task("z");
  openAgenda();
  BatchStack* s = stack("agenda");
  ASSERT_TRUE(s);
  EXPECT_EQ(stacks("agenda").size(), 1);
  EXPECT_EQ(card("a")->fields().position, BatchPosition::none);
  EXPECT_EQ(position(s, "f1"), BatchPosition::first);
  EXPECT_EQ(position(s, "f2"), BatchPosition::middle);
  // The last member reads as middle as well, so only the first card of this open stack differs.
  EXPECT_EQ(position(s, "f3"), BatchPosition::middle);
  // Three members give two texts, since the gap before the first is not shown. A gap of 0 reads
  // "no gap".
  EXPECT_EQ(s->gapTexts(), (QStringList{"no gap", "45m gap"}));
  EXPECT_EQ(piece(s, "gapDivider-f3")->toolTip(),
            QStringLiteral("Gap before \"f3\" — tap to edit"));
  EXPECT_EQ(strip(s)->toolTip(),
            QStringLiteral("Collapse batch — or hold a dragged task here to add it"));

  tap(strip(s));
  // Compares pointers: folding rebuilds the contents but keeps the stack object, which is why `s`
  // stays usable below.
  ASSERT_EQ(stack("agenda"), s) << "the same stack, rebuilt";
  EXPECT_TRUE(s->collapsed());
  EXPECT_EQ(position(s, "f1"), BatchPosition::folded);
  // The cards of the other members are gone from the stack, not merely hidden.
  EXPECT_EQ(piece(s, "taskCard-f2"), nullptr);
  ASSERT_TRUE(layers(s));
  EXPECT_EQ(s->layerTexts().size(), 2u) << "one layer per member after the first";
  EXPECT_EQ(layers(s)->toolTip(),
            QStringLiteral("Expand batch — or hold a dragged task here to add it"));
  // A change in the model rebuilds the list; the stack stays folded.
  app.toggleTaskComplete("a");
  QApplication::processEvents();
  EXPECT_TRUE(stack("agenda")->collapsed());
  // Looked up again because the rebuilt list need not hold the earlier stack object.
  tap(layers(stack("agenda")));
  EXPECT_FALSE(stack("agenda")->collapsed());
  EXPECT_EQ(position(stack("agenda"), "f2"), BatchPosition::middle);
}

TEST_F(BatchStackTest, CardsOfAnOpenStackFillTheirWholeShape) {
  batch("shape", {"h1", "h2", "h3"});
  openAgenda();
  for (const char* id : {"h1", "h2", "h3"}) {
    SCOPED_TRACE(id);
    // Sizes are taken from the image and not from the card, because a grab is made in device
    // pixels.
    const QImage image = card(id)->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    const Theme& t = ThemeScope::of(card(id));
    // The expected fill comes from the theme in force at the card, so the check holds for
    // whichever theme the harness uses.
    const QRgb fill = t.color(t.colors.surfaceContainerLow).rgba();
    // Square bottom corners: the fill reaches them as it reaches the top.
    for (QPoint at : {QPoint(w / 2, 3), QPoint(w / 2, h - 3), QPoint(2, h - 3), QPoint(w - 3, h - 3)})
      EXPECT_EQ(image.pixel(at), fill) << at.x() << "," << at.y();
  }
}

TEST_F(BatchStackTest, CollapsingOneStackCollapsesEveryStackOfItsBatch) {
  // Both stacks of this batch get the same task pointers; the second batch shows that folding does
  // not spread to others.
  const auto members = batch("twice", {"t1", "t2"});
  const auto other = batch("other", {"o1", "o2"});
  openScreen({{.tasks = members}, {.tasks = members}, {.tasks = other}});
  const QList<BatchStack*> both = stacks("twice");
  ASSERT_EQ(both.size(), 2);
  tap(strip(both[0]));
  EXPECT_TRUE(both[0]->collapsed());
  EXPECT_TRUE(both[1]->collapsed());
  EXPECT_EQ(position(both[1], "t1"), BatchPosition::folded);
  EXPECT_FALSE(stack("other")->collapsed());
  // Unfolds through the second stack after folding through the first, so the shared state is
  // checked in both directions.
  tap(layers(both[1]));
  EXPECT_FALSE(both[0]->collapsed());
  EXPECT_EQ(position(both[0], "t1"), BatchPosition::first);
}

TEST_F(BatchStackTest, ForceCollapsedHasNoToggleTooltipOrZone) {
  const auto members = batch("forced", {"p1", "p2", "p3"});
  task("a");
  // With the preference on, the missing drop zone below can only come from forceCollapsed.
  setBatchDrag(true);
  openScreen({{.tasks = members, .forceCollapsed = true}}, {"a"});

  BatchStack* s = stack("forced");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->collapsed());
  EXPECT_EQ(position(s, "p1"), BatchPosition::folded);
  QWidget* zone = layers(s);
  ASSERT_TRUE(zone);
  EXPECT_EQ(s->layerTexts().size(), 2u);
  EXPECT_TRUE(zone->toolTip().isEmpty());
  EXPECT_EQ(zone->findChild<DwellDragTarget*>(), nullptr);
  tap(zone);
  // The layers are still drawn, but tapping them does not unfold a forced stack.
  EXPECT_TRUE(s->collapsed());

  dragOnto("a", zone);
  EXPECT_EQ(root->dragManager().acceptingTarget(), nullptr);
  // Taken just before the release, so equality afterwards shows that the drop neither linked nor
  // batched anything.
  const qsizetype depth = undoDepth();
  drop();
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(BatchStackTest, LayersTellGapsAndTheDoneCountOnceOneIsDone) {
  const auto pair = batch("pair", {"d1", "d2"}, {0, 15});
  const auto none = batch("nogap", {"n1", "n2"});
  openScreen({{.tasks = pair, .forceCollapsed = true}, {.tasks = none, .forceCollapsed = true}});
  BatchStack* s = stack("pair");
  ASSERT_EQ(s->layerTexts().size(), 1u);
  // A layer's label is the name followed by the gap before that member. With a gap of 0, as for n2
  // below, the name stands alone.
  EXPECT_EQ(s->layerTexts()[0].label, QStringLiteral("d2 · 15m gap"));
  EXPECT_FALSE(s->layerTexts()[0].struckThrough);
  // The done count stays empty until a member is completed; after d2 is done it reads 1 of 2.
  EXPECT_EQ(s->doneText(), QString());
  EXPECT_EQ(stack("nogap")->layerTexts()[0].label, QStringLiteral("n2"));

  app.toggleTaskComplete("d2");
  // The same stack is read straight after the change, without running events first.
  EXPECT_EQ(s->doneText(), QStringLiteral("1/2 done"));
  EXPECT_TRUE(s->layerTexts()[0].struckThrough);
}

TEST_F(BatchStackTest, WithThePreferenceOffTheZonesTakeNoDrop) {
  batch("off", {"x1", "x2"});
  task("a");
  setBatchDrag(false);
  openAgenda();
  BatchStack* s = stack("off");
  // The first pass tests the strip of the open stack and folds it at its end, so the second pass
  // finds the layers in its place.
  for (bool folded : {false, true}) {
    SCOPED_TRACE(folded ? "layers" : "strip");
    QWidget* zone = folded ? layers(s) : strip(s);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->findChild<DwellDragTarget*>(), nullptr);
    // Compared with the picture during the drag: a zone that takes nothing must not draw a hover
    // either.
    const QImage before = zone->grab().toImage();
    dragOnto("a", zone);
    EXPECT_EQ(root->dragManager().acceptingTarget(), nullptr);
    EXPECT_EQ(zone->grab().toImage(), before);
    drop();
    EXPECT_TRUE(app.taskById("x2")->dependencyIds.isEmpty());
    if (!folded) tap(strip(s));
  }
  // Unfolds the stack again, because the strip exists only while it is open.
  tap(layers(s));

  // Turned on, the same strip takes the task.
  setBatchDrag(true);
  dragOnto("a", strip(s));
  ASSERT_TRUE(root->dragManager().acceptingTarget());
  EXPECT_EQ(root->dragManager().acceptingTarget()->widget(), strip(s));
  EXPECT_EQ(look(strip(s)), DwellState::hovered);
  // Cancels first, so the release that follows only ends the mouse press and drops nothing.
  root->dragManager().cancel();
  QTest::mouseRelease(grabbed_, Qt::LeftButton);
}

TEST_F(BatchStackTest, AQuickDropLinksAndAnArmedDropAsksToAppend) {
  batch("append", {"q1", "q2", "q3"});
  task("a");
  task("b");
  setBatchDrag(true);
  openAgenda();
  BatchStack* s = stack("append");

  dragOnto("a", strip(s));
  // At 400 ms the zone is still hovered, 50 ms short of arming, so the drop counts as quick.
  root->dragManager().advance(400ms);
  EXPECT_EQ(look(strip(s)), DwellState::hovered);
  drop();
  // A quick drop makes the last member, q3, depend on the dragged task; the batch itself is not
  // extended.
  EXPECT_EQ(app.taskById("q3")->dependencyIds, QStringList{"a"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Link tasks"));
  EXPECT_EQ(shownDialog(), nullptr);

  // Folded, the layers are the zone; held there 450 ms it arms.
  tap(strip(stack("append")));
  QWidget* zone = layers(stack("append"));
  dragOnto("b", zone);
  root->dragManager().advance(450ms);
  EXPECT_EQ(look(zone), DwellState::armed);
  drop();
  QDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  // The title names the dragged task and the member it would follow, which is the last one.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch \"b\" after \"q3\""));
  auto* body = dialog->findChild<QLabel*>(QStringLiteral("dialogBody"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text(),
            QStringLiteral("They become one stitched card and schedule together as a chain."));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("batchGapField"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("0"));
  QTest::mouseClick(buttonReading(dialog, "Batch"), Qt::LeftButton);
  QApplication::processEvents();
  const TaskPtr b = app.taskById("b");
  EXPECT_EQ(b->batchId, QStringLiteral("append"));
  EXPECT_EQ(b->batchGapBefore, 0);
  EXPECT_EQ(undoLabel(), QStringLiteral("Batch tasks"));
  // Three members and the new one, which was appended at the end.
  EXPECT_EQ(stack("append")->fields().tasks.size(), 4u);
  EXPECT_EQ(stack("append")->fields().tasks.back()->id, QStringLiteral("b"));
}

TEST_F(BatchStackTest, ARefusalReplacesTheSnackBarForThreeSeconds) {
  // Six members fill the batch up to the limit named in the message below.
  batch("full", {"u1", "u2", "u3", "u4", "u5", "u6"});
  task("a");
  setBatchDrag(true);
  openAgenda();
  QWidget* zone = strip(stack("full"));
  SnackBarMessenger& messenger = SnackBarMessenger::instance();
  // Puts a message up first, so the end of the test can tell replacing it from queueing behind it.
  messenger.showSnackBar(QStringLiteral("Earlier news"));
  const qsizetype depth = undoDepth();
  dragOnto("a", zone);
  EXPECT_EQ(look(zone), DwellState::refused);
  // Well past the 450 ms that arm a zone willing to take the task.
  root->dragManager().advance(600ms);
  EXPECT_EQ(look(zone), DwellState::refused) << "a refused task never arms";
  drop();
  EXPECT_EQ(undoDepth(), depth);
  // The refusal covers the quick link too: the last member gains no dependency.
  EXPECT_TRUE(app.taskById("u6")->dependencyIds.isEmpty());
  EXPECT_EQ(messenger.currentText(), QStringLiteral("A batch holds at most 6 tasks."));
  // Fires the messenger's timer directly instead of waiting out the three seconds.
  ASSERT_TRUE(fireTimer(messenger, QStringLiteral("snackBarTimer"), std::chrono::seconds(3)));
  EXPECT_EQ(messenger.currentText(), QString()) << "the earlier one does not come back";
}

TEST_F(BatchStackTest, TheFrameShowsOnlyWhenEveryMemberIsSelected) {
  batch("framed", {"s1", "s2", "s3"});
  task("a");
  openAgenda();
  BatchStack* s = stack("framed");
  auto* frame = piece(s, "batchSelectionFrame");
  ASSERT_TRUE(frame);
  // Clicking one member is enough to select the whole batch, so the frame appears.
  QTest::mouseClick(card("s2"), Qt::LeftButton, {}, card("s2")->rect().center());
  EXPECT_TRUE(s->framed());
  EXPECT_TRUE(frame->isVisible());
  // Again three tasks are selected, but s3 is not among them. The frame must go by which members
  // are selected and not by how many tasks are.
  app.selection().replace(SelectionKind::Task, {"s1", "s2", "a"});
  EXPECT_FALSE(s->framed());
  EXPECT_FALSE(frame->isVisible());
  QTest::mouseClick(card("a"), Qt::LeftButton, {}, card("a")->rect().center());
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(BatchStackTest, TheStackDragsAsOnePieceCarryingItsFirstMember) {
  batch("drag", {"g1", "g2", "g3"});
  task("a");
  openAgenda();
  BatchStack* s = stack("drag");
  // The press lands on the second member, yet the drag's source is the stack and its payload names
  // the first member, g1.
  TaskCard* middle = card("g2");
  const QPoint at = middle->rect().center();
  QTest::mousePress(middle, Qt::LeftButton, {}, at);
  QTest::mouseMove(middle, at + QPoint(3 * QApplication::startDragDistance(), 0));
  DragManager& manager = root->dragManager();
  ASSERT_TRUE(manager.dragging());
  EXPECT_EQ(manager.source(), s);
  EXPECT_EQ(manager.payload()->as<TaskDrag>()->taskId, QStringLiteral("g1"));
  auto* chip = manager.feedback()->findChild<QWidget*>(QStringLiteral("taskDragChip"));
  ASSERT_TRUE(chip);
  // The chip counts all members, although the payload carries a single id.
  EXPECT_EQ(chip->property("count").toInt(), 3);
  // The stack carries a graphics effect while it is dragged, and the last line checks that it is
  // removed after the drop.
  EXPECT_TRUE(s->graphicsEffect());
  // The middle card holds the mouse, so the target point is expressed in its coordinates.
  const QPoint onA = middle->mapFromGlobal(card("a")->mapToGlobal(card("a")->rect().center()));
  QTest::mouseMove(middle, onA);
  QTest::mouseRelease(middle, Qt::LeftButton, {}, onA);
  // Dropping the batch on a loose task makes that task depend on the first member.
  EXPECT_EQ(app.taskById("a")->dependencyIds, QStringList{"g1"});
  EXPECT_FALSE(s->graphicsEffect());
}

TEST_F(BatchStackTest, TheGapDialogReadsWholeMinutesAndClamps) {
  batch("gaps", {"k1", "k2"}, {0, 15});
  openAgenda();
  struct Case {
    const char* typed;
    std::optional<int> stored;  // none: the initial value stays
  };
  // The rows build on each other. The gap starts at 15 and the first three inputs leave it so; "
  // 30 " is trimmed and stored as 30, 2000 is cut to 1440, and -5 is raised to 0.
  const Case cases[] = {
      {"12 min", {}}, {"1.5", {}}, {"", {}}, {" 30 ", 30}, {"2000", 1440}, {"-5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QWidget* divider = piece(stack("gaps"), "gapDivider-k2");
    ASSERT_TRUE(divider);
    const int before = app.taskById("k2")->batchGapBefore;
    const qsizetype depth = undoDepth();
    tap(divider);
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gap before \"k2\""));
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Save"}));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("batchGapField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QString::number(before));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->width(), 160);
    // Clears the field explicitly, because typing the empty string of the third case would
    // otherwise leave the initial text in place.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    // Return closes the dialog even when the text is not a whole number; the old gap is then kept.
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(app.taskById("k2")->batchGapBefore, c.stored.value_or(before));
    // An undo step is expected only when the stored gap really changes, which happens in the last
    // three cases.
    EXPECT_EQ(undoDepth(), depth + (c.stored && *c.stored != before ? 1 : 0));
    if (c.stored && *c.stored != before) {
      EXPECT_EQ(undoLabel(), QStringLiteral("Edit batch gap"));
    }
  }
  EXPECT_EQ(stack("gaps")->gapTexts(), QStringList{"no gap"});

  // Cancel and Escape change nothing.
  for (bool escape : {false, true}) {
    const qsizetype depth = undoDepth();
    tap(piece(stack("gaps"), "gapDivider-k2"));
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("batchGapField"));
    field->selectAll();
    // Typing replaces the selected text, so both ways out abandon a valid 50 that differs from the
    // stored 0.
    QTest::keyClicks(field, QStringLiteral("50"));
    if (escape) {
      QTest::keyClick(field, Qt::Key_Escape);
    } else {
      QTest::mouseClick(buttonReading(dialog, "Cancel"), Qt::LeftButton);
    }
    QApplication::processEvents();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(app.taskById("k2")->batchGapBefore, 0);
    EXPECT_EQ(undoDepth(), depth);
  }
}

TEST_F(BatchStackTest, Pictures) {
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "pictures only on request";
  task("a")->name = QStringLiteral("Write the weekly report");
  batch("open", {"o1", "o2", "o3"}, {0, 0, 45});
  batch("fold", {"c1", "c2", "c3", "c4"}, {0, 15, 0, 5});
  for (const char* id : {"o1", "o2", "o3", "c1", "c2", "c3", "c4"})
    app.taskById(id)->name = QStringLiteral("Batch member %1").arg(id);
  // Set directly on the task before the Agenda opens, so that the folded stack is pictured with a
  // completed member.
  app.taskById("c3")->isCompleted = true;
  setBatchDrag(true);
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root->settings().setThemeMode(mode));
    for (int width : {560, 1280}) {
      root->resize(width, 800);
      openAgenda();
      // The folded state outlasts openAgenda(), so later passes usually find the stack folded
      // already. The strip is then missing, and tapping it unconditionally would fail.
      if (!stack("fold")->collapsed()) tap(strip(stack("fold")));
      root->paintNow();
      auto* list = root->findChild<QScrollArea*>(QStringLiteral("agendaTasks"));
      ASSERT_TRUE(list);
      // Gives names such as batch_stacks_dark_1280. Two themes, two widths and four pictures for
      // each pair make 16 pictures.
      const QString name = QStringLiteral("batch_stacks_%1_%2")
                               .arg(mode == ThemeMode::dark ? "dark" : "light")
                               .arg(width);
      saveSnapshot(list->grab().toImage(), name);
      saveSnapshot(root->grab().toImage(), name + QStringLiteral("_window"));
      // A task held over each zone: hovered on the strip, armed on the layers.
      dragOnto("a", strip(stack("open")));
      saveSnapshot(list->grab().toImage(), name + QStringLiteral("_hovered"));
      // Continues the drag already under way, moving from the open stack's strip to the folded
      // stack's layers.
      QTest::mouseMove(grabbed_, grabbed_->mapFromGlobal(layers(stack("fold"))->mapToGlobal(
                                     layers(stack("fold"))->rect().center())));
      root->dragManager().advance(450ms);
      saveSnapshot(list->grab().toImage(), name + QStringLiteral("_armed"));
      // Cancelled and not dropped, so the next theme or width starts from the same tasks.
      root->dragManager().cancel();
      QTest::mouseRelease(grabbed_, Qt::LeftButton);
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
