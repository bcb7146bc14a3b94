/*
 * Checks what Delete and Escape do to the app's selection: Delete removes the selected tasks,
 * events or goals as one undo step, Escape clears the selection, and both leave the key to others
 * when it is not theirs. Tests select by Ctrl-clicks or directly through app.selection(), send the
 * key with press or QTest, then compare the model, the selection and the undo stack. The last test
 * runs the key and the card menu from the same starting model and requires equal results.
 */
#include "widgets/kit/selection_shortcuts.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "models/event.h"
#include "state/app_state/app_state_fixture.h"
#include "state/app_state/app_state_operations_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/events/event_menus.h"
#include "widgets/menu_test_support.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/task_menus.h"

namespace lumenfold::test {
namespace {

// The production root: the shell's Agenda for real clicks, or a small
// screen with a text field for the focus cases.
class SelectionShortcutsTest : public AgendaHarness {
 protected:
  // A key press as the window gets it: the window's shortcuts first, then
  // the focused widget, else the window. Answers whether anything took it.
  bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    // Without a focused widget the key goes to the root window.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
    // As a user types: into the active window.
    if (QApplication::activeWindow() != target->window()) {
      target->window()->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(target->window()));
    }
    // True means that a shortcut took the key, and then no key press is sent, just as with a real
    // keyboard. The 0 is the timestamp.
    if (qt_sendShortcutOverrideEvent(target, 0, key, modifiers, QString(), repeat)) return true;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
    // A key event starts out accepted and a plain QWidget clears that flag, so false means that
    // nobody from the target up through its parents wanted the key.
    return event.isAccepted();
  }

  // A screen of a text field and a plain widget, the field focused.
  QLineEdit* openFieldScreen() {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    auto* field = new QLineEdit(QStringLiteral("abc"));
    column->addWidget(field);
    root->setScreen(screen);
    root->show();
    root->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    field->setFocus();
    // With the cursor before the "a", Delete turns "abc" into "bc", so a test can see that the
    // field got the key.
    field->setCursorPosition(0);
    return field;
  }

  // Clicks 30 pixels in from the left edge of the event's slot in the first day and 10 below its
  // start time. The event must exist and the schedule must be open, since both are used unchecked.
  // Control adds the tile to the selection instead of replacing it.
  void ctrlClickTile(const QString& id) {
    const auto e = app.eventById(id);
    const ScheduleGeometry& g = view->geometry();
    const QPoint at =
        QPointF(view->slotRect(0, id).first + 30, g.minutesToY(g.winMinutes(e->start)) + 10)
            .toPoint();
    QTest::mouseClick(view->content(), Qt::LeftButton, Qt::ControlModifier, at);
  }

  // An empty stack reads as an empty label. Tests compare depths before and after a key, so steps
  // recorded earlier do not matter.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  ModelRecords make{app};
};

TEST_F(SelectionShortcutsTest, DeleteAndEscapeActOnCardsSelectedByClicks) {
  for (const char* id : {"a", "b", "c"}) make.task(id, {.assignedDate = kDay});
  openAgenda();
  for (const char* id : {"a", "b"}) {
    ASSERT_TRUE(card(id));
    QTest::mouseClick(card(id), Qt::LeftButton, Qt::ControlModifier, card(id)->rect().center());
  }
  ASSERT_EQ(app.selection().ids(), (QStringList{"a", "b"}));

  // Another device deleted one of them meanwhile; the label still counts.
  app.deleteTask(QStringLiteral("a"));
  EXPECT_TRUE(press(Qt::Key_Delete));
  // Two cards were selected but just b is left to delete, so the label says 1; the noun stays
  // plural.
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 1 tasks"));
  EXPECT_EQ(app.taskById(QStringLiteral("b")), nullptr);
  EXPECT_FALSE(app.selection().isNotEmpty());
  // Held down, the repeat finds nothing selected and passes on.
  const qsizetype depth = undoDepth();
  EXPECT_FALSE(press(Qt::Key_Delete, {}, /*repeat=*/true));
  // An unchanged depth shows that the repeat did not record an empty undo step.
  EXPECT_EQ(undoDepth(), depth);

  // The agenda is painted again after the deletion, and c's card is looked up afresh before the
  // click.
  root->paintNow();
  ASSERT_TRUE(card("c"));
  QTest::mouseClick(card("c"), Qt::LeftButton, Qt::ControlModifier, card("c")->rect().center());
  ASSERT_TRUE(app.selection().containsTask(QStringLiteral("c")));
  // Held modifiers leave both keys alone.
  for (Qt::KeyboardModifiers held :
       {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
        Qt::KeyboardModifiers(Qt::AltModifier)}) {
    EXPECT_FALSE(press(Qt::Key_Delete, held));
    EXPECT_FALSE(press(Qt::Key_Escape, held));
  }
  EXPECT_TRUE(app.selection().isNotEmpty());
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_FALSE(app.selection().isNotEmpty());
  // Escape drops the selection and leaves the task alone.
  EXPECT_NE(app.taskById(QStringLiteral("c")), nullptr);
  // With nothing selected Escape is not taken here.
  EXPECT_FALSE(press(Qt::Key_Escape));
}

TEST_F(SelectionShortcutsTest, ATextFieldKeepsDeleteButNotEscape) {
  make.task("a");
  QLineEdit* field = openFieldScreen();
  app.selection().replace(SelectionKind::Task, {"a"});

  // A line edit claims Delete for its own editing before window shortcuts are tried, so the
  // selected task survives. It makes no such claim on Escape, which therefore reaches the window
  // and clears the selection.
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), QStringLiteral("bc"));
  EXPECT_NE(app.taskById(QStringLiteral("a")), nullptr);
  EXPECT_TRUE(app.selection().isNotEmpty());

  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(app.selection().isNotEmpty());
  EXPECT_EQ(field->text(), QStringLiteral("bc"));

  // A plain widget in focus with nothing selected: Delete passes by.
  root->setFocus();
  EXPECT_FALSE(press(Qt::Key_Delete));
}

TEST_F(SelectionShortcutsTest, ADialogKeepsItsOwnKeys) {
  make.task("a");
  openFieldScreen();
  app.selection().replace(SelectionKind::Task, {"a"});
  auto* dialog = new QDialog(root.get());
  // The dialog is a window of its own, so keys sent to it must not reach the selection kept by the
  // window beneath.
  dialog->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  dialog->setFocus();
  QTest::keyClick(dialog, Qt::Key_Delete);
  EXPECT_NE(app.taskById(QStringLiteral("a")), nullptr);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible()) << "Escape closes the dialog";
  EXPECT_TRUE(app.selection().isNotEmpty()) << "and only that";
  // Escape hides the dialog but does not destroy it, and it would otherwise stay a child of root.
  delete dialog;
}

TEST_F(SelectionShortcutsTest, FiveEventsGoInOneStepAndComeBackWithTheirChains) {
  // Each of e1 and e2 holds a task that a task of a later event waits on.
  make.task("p1", {.eventIds = {"e1"}});
  make.task("p2", {.eventIds = {"e2"}});
  make.task("d1", {.eventIds = {"c1"}, .dependencyIds = {"p1"}});
  make.task("d2", {.eventIds = {"c2"}, .dependencyIds = {"p2"}});
  const QStringList selected{"e1", "e2", "e3", "e4", "e5"};
  // The starts are 8:30, 9:30 and so on to 12:30, and each event lasts 30 minutes. The tiles
  // therefore never overlap, and each has a spot of its own to click. The first two events carry
  // p1 and p2.
  for (int i = 0; i < 5; ++i) {
    const QString id = selected[i];
    QStringList tasks;
    if (i < 2) tasks << QStringLiteral("p%1").arg(i + 1);
    make.event(id, DateTime::local(2026, 3, 10, 8 + i, 30), {.taskIds = tasks})->durationMinutes =
        30;
  }
  // The link is written on both sides, in the event's taskIds here and in the task's eventIds
  // above.
  make.event("c1", DateTime::local(2026, 3, 10, 16), {.taskIds = {"d1"}});
  make.event("c2", DateTime::local(2026, 3, 10, 17), {.taskIds = {"d2"}});
  openSchedule();
  for (const QString& id : selected) ctrlClickTile(id);
  ASSERT_EQ(app.selection().ids(), selected);

  const qsizetype depth = undoDepth();
  EXPECT_TRUE(press(Qt::Key_Delete));
  EXPECT_EQ(undoDepth(), depth + 1);
  // The label counts what was selected: 5, although seven events go.
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 5 events"));
  for (const char* id : {"e1", "e2", "e3", "e4", "e5", "c1", "c2"})
    EXPECT_EQ(app.eventById(QString::fromLatin1(id)), nullptr) << id;
  EXPECT_FALSE(app.selection().isNotEmpty());

  // One undo has to bring back all seven events, and with them the links from the tasks to their
  // events.
  app.undo().undo();
  for (const char* id : {"e1", "e2", "e3", "e4", "e5", "c1", "c2"})
    EXPECT_NE(app.eventById(QString::fromLatin1(id)), nullptr) << id;
  EXPECT_EQ(app.taskById(QStringLiteral("d1"))->eventIds, QStringList{"c1"});
  EXPECT_EQ(app.taskById(QStringLiteral("p2"))->eventIds, QStringList{"e2"});
}

TEST_F(SelectionShortcutsTest, SelectedGoalsAreDeletedTogether) {
  for (const char* id : {"g1", "g2", "g3"}) make.goal(id);
  openFieldScreen();
  // Moves the focus off the text field, which would otherwise keep Delete for itself.
  root->setFocus();
  // The goals are given out of order and with g2 left out, so its survival shows that deletion
  // goes by the selected ids and not by a range.
  app.selection().replace(SelectionKind::Goal, {"g3", "g1"});
  EXPECT_TRUE(press(Qt::Key_Delete));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 2 goals"));
  EXPECT_EQ(app.goalById(QStringLiteral("g1")), nullptr);
  EXPECT_EQ(app.goalById(QStringLiteral("g3")), nullptr);
  EXPECT_NE(app.goalById(QStringLiteral("g2")), nullptr);
  EXPECT_FALSE(app.selection().isNotEmpty());
}

// A series member deleted with the Delete key and with its card menu's
// "Delete" row: the same question, the same stores after, the same label.
TEST_F(SelectionShortcutsTest, TheKeyAndTheMenuDeleteASeriesMemberAlike) {
  // r1 and r2 share one series, s10 and s11 another; a belongs to neither.
  for (const char* id : {"r1", "r2"})
    make.task(id, {.recurrence = Recurrence(RecurrenceFreq::daily), .seriesId = "RS"});
  make.task("a");
  for (int day : {10, 11})
    make.event(QStringLiteral("s%1").arg(day), DateTime::local(2026, 3, day, 9),
               {.recurrence = Recurrence(RecurrenceFreq::daily), .seriesId = "ES"});
  openFieldScreen();
  // The snapshot that every undo below is measured against.
  const auto start = modelJson(app);

  // One round of the test: the member to delete, a sibling that must survive, the button that
  // limits the answer to this member, and the way to open its menu.
  struct Kind {
    SelectionKind kind;
    QString id;
    QString other;
    QString answer;
    std::function<void()> openMenu;
  };
  // The menus look their record up by id each time they open, so the second path does not hold a
  // pointer from before the first path's delete and undo.
  const std::vector<Kind> kinds{
      {SelectionKind::Task, "r1", "r2", "This task",
       [&] { showTaskCardMenu(root.get(), app, app.taskById("r1"), QPoint(40, 40)); }},
      {SelectionKind::Event, "s10", "s11", "This event",
       [&] { showEventBlockMenu(root.get(), app, app.eventById("s10"), QPoint(40, 40)); }},
  };
  for (const Kind& k : kinds) {
    const auto throughMenu = [&] {
      k.openMenu();
      // The row carries the key that does the same from the window.
      for (QAction* row : shownMenu()->actions()) {
        if (row->text() == QStringLiteral("Delete")) {
          EXPECT_EQ(row->shortcut(), QKeySequence(Qt::Key_Delete));
        }
      }
      chooseRow(shownMenu(), QStringLiteral("Delete"));
    };
    const auto throughKey = [&] {
      root->setFocus();
      EXPECT_TRUE(press(Qt::Key_Delete));
    };
    std::vector<QMap<QString, QString>> after;
    QStringList labels;
    // The two lambdas have different types, so they are wrapped to share a list. The key runs
    // first, which makes after[0] its result and after[1] the menu's.
    for (const auto& path :
         {std::function<void()>(throughKey), std::function<void()>(throughMenu)}) {
      app.selection().replace(k.kind, {k.id});
      const qsizetype depth = undoDepth();
      // Either path just raises the question; the deletion happens once the answer is clicked.
      path();
      settleMenus();
      QDialog* dialog = shownDialog();
      ASSERT_NE(dialog, nullptr) << "the series question";
      QTest::mouseClick(buttonReading(dialog, k.answer), Qt::LeftButton);
      settleMenus();
      EXPECT_EQ(undoDepth(), depth + 1);
      // Taken before the undo, so that the two deleted states can be compared after the loop.
      after.push_back(modelJson(app));
      labels << undoLabel();
      // Each path has to give the starting model back, or the second would begin from a different
      // state than the first.
      app.undo().undo();
      const auto undone = withoutNewTombstones(start, modelJson(app));
      EXPECT_EQ(undone, start) << firstDifference(start, undone).toStdString();
    }
    EXPECT_EQ(after[0], after[1]) << firstDifference(after[0], after[1]).toStdString();
    const QString table = k.kind == SelectionKind::Task ? "tasks/" : "events/";
    // A record counts as gone when it is marked deleted or is missing altogether: the fallback
    // value contains the mark itself, so an absent "tasks/r1" also answers true.
    const auto gone = [&](const QString& id) {
      return after[0].value(table + id, "\"deleted\":true").contains("\"deleted\":true");
    };
    EXPECT_TRUE(gone(k.id));
    EXPECT_FALSE(gone(k.other)) << "only this one of the series";
    // One series member with its scope keeps the scoped delete's own label.
    const QString own = k.kind == SelectionKind::Task ? "Delete task" : "Delete event";
    // The label is "Delete task" here, where the plain task in the first test gave "Delete 1
    // tasks".
    EXPECT_EQ(labels, (QStringList{own, own}));
  }
}

}  // namespace
}  // namespace lumenfold::test
