/*
 * Drives undo and redo through the ways a user can reach them: keys, toolbar buttons and
 * multi-finger taps. The fixture builds the real root window and turns history on, and the tests
 * then add tasks, press keys or click, and read the result from the task list and the snack bar.
 * Batches left open on purpose make a step be refused. The tap rules are tested last on a bare
 * UndoTapTracker, without a window, from a table of pointer events.
 */
#include "widgets/kit/undo_shortcuts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "pages/shell/undo_redo_buttons.h"
#include "state/app_state/app_state.h"
#include "support/test_support.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/snack_bar.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

// The production root with its shell on screen and a history to step
// through.
class UndoShortcutsTest : public ::testing::Test {
 protected:
  // The order matters: the window must be active before keys are sent, since window shortcuts only
  // work in the active window. History is enabled after the screen is up, and left-over snack bars
  // are cleared, so a test starts with nothing to undo and nothing shown.
  UndoShortcutsTest() {
    animation::setDurationFactor(0);
    shell = root->showScreen(ScreenKind::shell);
    root->show();
    root->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    root->paintNow();
    app.undo().enable();
    SnackBarMessenger::instance().clear();
  }
  // The messenger and the duration factor outlive the fixture, so both are reset for later tests.
  // This runs before the members are destroyed, while the root still exists.
  ~UndoShortcutsTest() override {
    SnackBarMessenger::instance().clear();
    animation::setDurationFactor(1);
  }

  // A key press as the window gets it: to the focused widget, or the shell.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // A hidden bar gives an empty string even if it still holds an old text, so comparing with
  // QString() means that nothing is shown.
  QString overlay() const {
    const SnackBarOverlay& bar = root->snackBarOverlay();
    return bar.isVisible() ? bar.text() : QString();
  }
  // Looks at live tasks only, which is how the tests see whether adding a task is currently undone
  // or done.
  bool hasTask(const QString& name) const {
    for (const auto& task : app.taskStore().live()) {
      if (task->name == name) return true;
    }
    return false;
  }

  // Searches the root's whole tree and returns null when there is no such object.
  UndoRedoShortcuts* shortcuts() const { return root->findChild<UndoRedoShortcuts*>(); }

  // Members are initialised in this order, and the state is a reference into the root, so the root
  // has to stay first.
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1280, 800});
  AppState& app = root->appState();
  QWidget* shell = nullptr;
};

TEST_F(UndoShortcutsTest, TheKeysStepThroughTheHistoryWithSnackBarsOnTheShell) {
  ASSERT_NE(shell, nullptr);
  app.addTask(QStringLiteral("Water plants"));

  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Undid: Add task"));

  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Redid: Add task"));

  // Undone once more so that there is a step for Ctrl+Y, the second key for redo.
  press(Qt::Key_Z, Qt::ControlModifier);
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Redid: Add task"));

  // Other modifiers leave the keys alone.
  SnackBarMessenger::instance().clear();
  // The messages were cleared just before, so an empty overlay after the loop proves that none of
  // these combinations showed one.
  for (Qt::KeyboardModifiers other :
       {Qt::ControlModifier | Qt::AltModifier, Qt::KeyboardModifiers(Qt::AltModifier),
        Qt::KeyboardModifiers(Qt::NoModifier), Qt::ControlModifier | Qt::MetaModifier}) {
    press(Qt::Key_Z, other);
    EXPECT_TRUE(hasTask("Water plants"));
  }
  EXPECT_EQ(overlay(), QString());

  // Held down, the key repeats the undo.
  app.addTask(QStringLiteral("Feed cat"));
  // QTest::keyClick cannot mark a key as repeated, so the events are sent by hand. The first press
  // takes back the newest task, Feed cat, and the repeat takes back Water plants.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
  for (bool repeat : {false, true})
    qt_sendShortcutOverrideEvent(target, 0, Qt::Key_Z, Qt::ControlModifier, QString(), repeat);
  EXPECT_FALSE(hasTask("Feed cat"));
  EXPECT_FALSE(hasTask("Water plants"));
}

TEST_F(UndoShortcutsTest, NothingToUndoShowsNothingAndARefusalShowsItsReason) {
  // The history is still empty here, which passes in silence; a refusal further down does speak
  // up.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(overlay(), QString());

  app.addTask(QStringLiteral("Water plants"));
  SnackBarMessenger::instance().showSnackBar(QStringLiteral("Older news"));
  // An open batch makes the undo be refused. The task stays, and the reason takes the place of the
  // older message instead of waiting behind it.
  app.beginBatch();
  press(Qt::Key_Z, Qt::ControlModifier);
  app.endBatch();
  EXPECT_TRUE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Can't undo mid-gesture — try again"));
}

// How long each snack bar stays: 2 s for a step, 3 s for a refusal.
TEST_F(UndoShortcutsTest, AStepShowsForTwoSecondsARefusalForThree) {
  // Fires the snack bar's timer for the given duration and expects the bar to be gone, so no real
  // seconds pass. A failed ASSERT leaves only this lambda, not the test.
  const auto shownFor = [this](std::chrono::milliseconds duration) {
    ASSERT_TRUE(test::fireTimer(SnackBarMessenger::instance(), QStringLiteral("snackBarTimer"),
                                duration));
    EXPECT_EQ(overlay(), QString());
  };
  app.addTask(QStringLiteral("Water plants"));
  press(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(overlay(), QStringLiteral("Undid: Add task"));
  shownFor(std::chrono::seconds(2));

  app.beginBatch();
  // The undo above left a step to redo, so this is a real refusal and not the silent case of an
  // empty history.
  press(Qt::Key_Y, Qt::ControlModifier);
  app.endBatch();
  ASSERT_EQ(overlay(), QStringLiteral("Can't redo mid-gesture — try again"));
  shownFor(std::chrono::seconds(3));
}

TEST_F(UndoShortcutsTest, AFocusedTextFieldKeepsTheKeysForItsOwnText) {
  auto* fields = new QWidget(shell);
  auto* column = new QVBoxLayout(fields);
  auto* line = new QLineEdit;
  auto* text = new QTextEdit;
  auto* plain = new QPlainTextEdit;
  auto* combo = new QComboBox;
  combo->setEditable(true);
  auto* spin = new QSpinBox;
  auto* readOnly = new QLineEdit;
  readOnly->setReadOnly(true);
  // The read-only field joins the layout here but not the loop below, because it is expected to
  // let the keys through.
  for (QWidget* field : std::initializer_list<QWidget*>{line, text, plain, combo, spin, readOnly})
    column->addWidget(field);
  fields->show();
  app.addTask(QStringLiteral("Water plants"));

  // The fields are still empty, so they have nothing of their own to undo, and even then the keys
  // must not fall through to the planner's history.
  for (QWidget* field : std::initializer_list<QWidget*>{line, text, plain, combo, spin}) {
    field->setFocus();
    ASSERT_TRUE(field->hasFocus()) << field->metaObject()->className();
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(hasTask("Water plants")) << field->metaObject()->className();
    EXPECT_EQ(overlay(), QString());
  }

  // The field undoes its own typing.
  line->setFocus();
  // The three letters typed in a row form one undo step of the line edit, so a single Ctrl+Z
  // empties it.
  QTest::keyClicks(line, QStringLiteral("abc"));
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(line->text(), QString());
  EXPECT_TRUE(hasTask("Water plants"));

  // A field that cannot be edited keeps nothing.
  readOnly->setFocus();
  // This undo also leaves the redo step that the window checks below depend on.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Undid: Add task"));

  // The keys reach into a dialog opened from the shell, and stay out of
  // other windows.
  QWidget stranger;
  // The widget has no parent and is thus a window of its own. The redo step is waiting, so the
  // task would come back if the key worked here.
  auto* strangerButton = new QPushButton(QStringLiteral("Other"), &stranger);
  stranger.show();
  QApplication::setActiveWindow(&stranger);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stranger));
  QTest::keyClick(strangerButton, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_FALSE(hasTask("Water plants"));
  stranger.hide();

  // The same key on a window whose parent is the shell does bring the task back.
  QDialog dialog(shell);
  auto* button = new QPushButton(QStringLiteral("Close"), &dialog);
  dialog.open();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(button, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Redid: Add task"));
  // The shortcuts are listed on the window they work in.
  EXPECT_TRUE(dialog.actions().contains(shortcuts()->redoAction()));
}

TEST_F(UndoShortcutsTest, TheRootInstallsTheKeysThenTheInactiveTouchLayer) {
  QObjectList layers;
  // The loop keeps the order of children(), so the keys must come out at index 0 and the taps at
  // index 1. A second copy of either would break the count.
  for (QObject* child : root->children()) {
    if (qobject_cast<UndoRedoShortcuts*>(child) || qobject_cast<MultiFingerUndoTaps*>(child))
      layers << child;
  }
  ASSERT_EQ(layers.size(), 2);
  auto* keys = qobject_cast<UndoRedoShortcuts*>(layers[0]);
  ASSERT_TRUE(keys);
  // The keys are the window's actions, with their platform sequences.
  EXPECT_TRUE(root->actions().contains(keys->undoAction()));
  EXPECT_EQ(keys->undoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(keys->undoAction()->shortcutContext(), Qt::WindowShortcut);
  // Lists compare in order, so Ctrl+Y must be the first and thereby the primary shortcut.
  EXPECT_EQ(keys->redoAction()->shortcuts(),
            (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                 QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
  auto* taps = qobject_cast<MultiFingerUndoTaps*>(layers[1]);
  ASSERT_TRUE(taps);
  EXPECT_FALSE(taps->enabled());

  // Mouse input reaches the views below and undoes nothing.
  app.addTask(QStringLiteral("Water plants"));
  // There is an undo step at this moment, so a click mistaken for a tap would make the task
  // vanish.
  QTest::mouseClick(shell, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_TRUE(hasTask("Water plants"));
}

TEST_F(UndoShortcutsTest, ButtonsShowOnlyWhatTheyCanDoAndNameIt) {
  auto* buttons = new UndoRedoButtons(shell);
  buttons->show();
  QToolButton* undo = buttons->undoButton();
  QToolButton* redo = buttons->redoButton();
  // isHidden() tells the button's own state, whereas isVisible() would also depend on its parents
  // being on screen.
  EXPECT_TRUE(undo->isHidden());
  EXPECT_TRUE(redo->isHidden());

  app.addTask(QStringLiteral("Water plants"));
  EXPECT_FALSE(undo->isHidden());
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo: Add task"));
  EXPECT_TRUE(redo->isHidden());

  // A step taken with the button shows no snack bar, unlike one taken with the keys. It was the
  // only step, so the undo button hides and the redo button appears.
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_FALSE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QString());
  EXPECT_TRUE(undo->isHidden());
  ASSERT_FALSE(redo->isHidden());
  EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo: Add task"));

  // A refusal shows its reason for the button too, and the task stays undone.
  app.beginBatch();
  QTest::mouseClick(redo, Qt::LeftButton);
  app.endBatch();
  EXPECT_FALSE(hasTask("Water plants"));
  EXPECT_EQ(overlay(), QStringLiteral("Can't redo mid-gesture — try again"));

  // Both at once, to look at.
  app.addTask(QStringLiteral("Feed cat"));
  app.addTask(QStringLiteral("Water plants"));
  // Undoing one of the two new tasks leaves a step on each side, so both buttons show.
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_FALSE(undo->isHidden());
  EXPECT_FALSE(redo->isHidden());
  buttons->adjustSize();
  snapshot(buttons, QStringLiteral("undo_redo_buttons"));
}

// The touch tap rules, fed pointer by pointer.
TEST(UndoTapTracker, TwoFingersUndoThreeRedoAnythingElseNothing) {
  using Outcome = UndoTapTracker::Outcome;
  enum Kind { down, mouse, move, up, cancel };
  // One pointer event. The position matters only for down and move, and the time is not passed on
  // for a move, so the rows leave out what is not used.
  struct Step {
    Kind kind;
    int id = 0;
    QPointF at{};
    int ms = 0;
  };
  // An outcome of nullopt means that the whole sequence must report nothing.
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::optional<Outcome> outcome;
  };
  const QPointF p(100, 100);
  // The rows fix the limits. What counts is the most fingers down at once: in the third row three
  // touch in all but never more than two together, so it is an undo. A move of 18 px and a length
  // of 400 ms still pass, 19 px and 401 ms do not. The length runs from the first finger down to
  // the last one up, as the late third finger lands at 200 ms and the gesture still counts at 400.
  // An unknown pointer is ignored, and a spoilt gesture ends once its fingers are lifted.
  const std::vector<Row> rows{
      {"two fingers",
       {{down, 1, p, 0}, {down, 2, p, 10}, {up, 1, {}, 100}, {up, 2, {}, 120}},
       Outcome::undo},
      {"three fingers, the third joining late",
       {{down, 1, p, 0},
        {down, 2, p, 5},
        {down, 3, p, 200},
        {up, 1, {}, 300},
        {up, 2, {}, 350},
        {up, 3, {}, 400}},
       Outcome::redo},
      {"two, lifted one by one then a third",
       {{down, 1, p, 0},
        {down, 2, p, 5},
        {up, 1, {}, 50},
        {down, 3, p, 60},
        {up, 2, {}, 70},
        {up, 3, {}, 80}},
       Outcome::undo},
      {"one finger", {{down, 1, p, 0}, {up, 1, {}, 50}}, std::nullopt},
      {"four fingers",
       {{down, 1, p, 0},
        {down, 2, p, 0},
        {down, 3, p, 0},
        {down, 4, p, 0},
        {up, 1, {}, 50},
        {up, 2, {}, 50},
        {up, 3, {}, 50},
        {up, 4, {}, 50}},
       std::nullopt},
      {"moved 18 px",
       {{down, 1, p, 0},
        {down, 2, p, 0},
        {move, 2, p + QPointF(18, 0)},
        {up, 1, {}, 50},
        {up, 2, {}, 50}},
       Outcome::undo},
      {"moved 19 px",
       {{down, 1, p, 0},
        {down, 2, p, 0},
        {move, 2, p + QPointF(0, 19)},
        {up, 1, {}, 50},
        {up, 2, {}, 50}},
       std::nullopt},
      {"400 ms",
       {{down, 1, p, 1000}, {down, 2, p, 1000}, {up, 1, {}, 1400}, {up, 2, {}, 1400}},
       Outcome::undo},
      {"401 ms",
       {{down, 1, p, 1000}, {down, 2, p, 1000}, {up, 1, {}, 1400}, {up, 2, {}, 1401}},
       std::nullopt},
      {"a mouse press meanwhile",
       {{down, 1, p, 0}, {down, 2, p, 0}, {mouse}, {up, 1, {}, 50}, {up, 2, {}, 50}},
       std::nullopt},
      {"a cancelled touch",
       {{down, 1, p, 0}, {down, 2, p, 0}, {cancel, 1, {}, 50}, {up, 2, {}, 50}},
       std::nullopt},
      {"a spoilt gesture leaves the next one clean",
       {{down, 1, p, 0},
        {down, 2, p, 0},
        {move, 1, p + QPointF(30, 0)},
        {up, 1, {}, 50},
        {up, 2, {}, 50},
        {down, 3, p, 100},
        {down, 4, p, 100},
        {up, 3, {}, 150},
        {up, 4, {}, 150}},
       Outcome::undo},
      {"an unknown pointer lifting",
       {{down, 1, p, 0}, {down, 2, p, 0}, {up, 9, {}, 20}, {up, 1, {}, 50}, {up, 2, {}, 50}},
       Outcome::undo},
  };
  for (const Row& row : rows) {
    // Each row gets a new tracker, so a gesture can only affect later ones within its own row.
    UndoTapTracker tracker;
    std::vector<Outcome> outcomes;
    for (const Step& step : row.steps) {
      const std::chrono::milliseconds time(step.ms);
      std::optional<Outcome> outcome;
      switch (step.kind) {
        case down:
          tracker.pointerDown(step.id, step.at, time, true);
          break;
        case mouse:
          // The last argument tells a touch from other input. The mouse gets the id -1, which no
          // touch in the table uses.
          tracker.pointerDown(-1, p, time, false);
          break;
        case move:
          tracker.pointerMove(step.id, step.at);
          break;
        case up:
        case cancel:
          // Only lifting or cancelling a pointer can return an outcome, so both go through the
          // same call.
          outcome = tracker.pointerUp(step.id, time, step.kind == cancel);
          break;
      }
      if (outcome) outcomes.push_back(*outcome);
    }
    // The outcomes are compared as a list, so a gesture reported twice fails as well as a wrong or
    // missing one.
    const std::vector<Outcome> expected =
        row.outcome ? std::vector<Outcome>{*row.outcome} : std::vector<Outcome>{};
    EXPECT_EQ(outcomes, expected) << row.name;
  }
}

}  // namespace
}  // namespace lumenfold::test
