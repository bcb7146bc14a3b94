/*
 * Checks the actions that work on a set of tasks or events: which records a drag or a menu takes,
 * how bulk commands name their undo step, and how tasks are shared by email. The fixture builds a
 * complete planner with a small fixed set of records, and results are read from the undo stack,
 * the selection and the snack bar text. Sharing runs against a fake service that answers at once
 * and logs its calls. A sharing flow runs as far as its dialog, if it shows one, as soon as it is
 * started; the test answers and then awaits it.
 */
#include "widgets/kit/selection_actions.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/kit/theme.h"

namespace lumenfold::test {
namespace {

const QString kNoAccount = QStringLiteral("No account uses that email address.");

// The sharing service answering from fields; an address is an account when
// listed.
class FakeTaskSharing : public TaskSharing {
 public:
  QStringList accounts{QStringLiteral("ana@example.org")};
  // Task ids whose share fails, with the error text the service gives.
  QHash<QString, std::optional<QString>> failingShares;

  // The calls in the order they came. lookups and invited are logged before the outcome is
  // decided, so they include refused addresses; shared takes a task only when its share succeeds.
  QStringList lookups;
  QStringList shared;
  QStringList invited;
  QStringList managed;

  // The parameters are taken by value because a coroutine can outlive the call that started it.
  // Nothing is awaited inside, so the answer is ready when the call returns.
  QCoro::Task<SharingResult> lookUpAccount(QString email) override {
    lookups << email;
    if (accounts.contains(email)) co_return SharingResult{SharingStatus::ok};
    co_return SharingResult{SharingStatus::unknownAccount, {}, kNoAccount};
  }
  QCoro::Task<SharingResult> shareTask(std::shared_ptr<Task> task) override {
    // A listed task fails whatever its error text; an entry holding no text stands for a failure
    // the service does not explain.
    if (failingShares.contains(task->id)) {
      co_return SharingResult{SharingStatus::failed, {}, failingShares.value(task->id)};
    }
    shared << task->id;
    co_return SharingResult{SharingStatus::ok, QStringLiteral("share-") + task->id};
  }
  QCoro::Task<SharingResult> addMemberByEmail(QString shareId, QString email) override {
    invited << shareId + QLatin1Char(' ') + email;
    if (accounts.contains(email)) co_return SharingResult{SharingStatus::ok};
    co_return SharingResult{SharingStatus::unknownAccount, {}, kNoAccount};
  }
  QCoro::Task<> showManageShareDialog(QWidget*, QString shareId) override {
    managed << shareId;
    co_return;
  }
};

// A planner with a batch {x, a, y}, free tasks b to e, a recurring task,
// two goals and two events.
class SelectionActionsTest : public ::testing::Test {
 protected:
  SelectionActionsTest() {
    make.task("x", {.batchId = "B", .batchOrder = 0});
    make.task("a", {.batchId = "B", .batchOrder = 1});
    make.task("y", {.batchId = "B", .batchOrder = 2});
    for (const char* id : {"b", "c", "d", "e"}) make.task(id);
    make.task("r", {.recurrence = Recurrence(RecurrenceFreq::daily), .seriesId = "RS"});
    make.goal("g");
    make.goal("h");
    make.event("e1", DateTime::local(2026, 3, 10, 9));
    make.event("e2", DateTime::local(2026, 3, 10, 11));
    // Recording starts after the records are made, so the undo stack is empty when a test begins.
    app.undo().enable();
    // The messenger is one object for the whole program, so text left by another test is cleared
    // here and again in the destructor.
    SnackBarMessenger::instance().clear();
  }
  ~SelectionActionsTest() override { SnackBarMessenger::instance().clear(); }

  std::shared_ptr<Task> task(const QString& id) { return app.taskById(id); }
  std::shared_ptr<Event> event(const QString& id) { return app.eventById(id); }
  TaskList tasks(const QStringList& ids) {
    TaskList list;
    for (const QString& id : ids) list.push_back(task(id));
    return list;
  }
  static QStringList idsOf(const TaskList& list) {
    QStringList ids;
    for (const auto& t : list) ids << t->id;
    return ids;
  }
  static QStringList idsOf(const EventList& list) {
    QStringList ids;
    for (const auto& e : list) ids << e->id;
    return ids;
  }
  QString snackText() const { return SnackBarMessenger::instance().currentText(); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  // root owns the app state that app and make refer to, so it has to be declared first.
  std::unique_ptr<PlannerApp> root = makePlannerRoot();
  AppState& app = root->appState();
  ModelRecords make{app};
};

// The selection is made as d, b, c, which differs from the order of creation, so a set put back
// into that order would be noticed.
TEST_F(SelectionActionsTest, DragSetsFollowTheSelectionOnlyWhenTheRecordIsInIt) {
  SelectionController& selection = app.selection();
  selection.replace(SelectionKind::Task, {"d", "b", "c"});

  // An unselected task goes alone and the selection stays.
  EXPECT_EQ(idsOf(dragSet(app, task("e"))), QStringList{"e"});
  EXPECT_EQ(selection.ids(), (QStringList{"d", "b", "c"}));
  // A selected one carries the selection in the order it was made.
  EXPECT_EQ(idsOf(dragSet(app, task("c"))), (QStringList{"d", "b", "c"}));
  // A task deleted meanwhile leaves the selection first.
  app.deleteTask("b");
  EXPECT_EQ(idsOf(menuTargets(app, task("c"))), (QStringList{"d", "c"}));
  EXPECT_EQ(selection.ids(), (QStringList{"d", "c"}));

  // Dragging an event leaves a task selection as it was.
  EXPECT_EQ(idsOf(eventDragSet(app, event("e1"))), QStringList{"e1"});
  EXPECT_EQ(selection.ids(), (QStringList{"d", "c"}));

  selection.replace(SelectionKind::Event, {"e2", "e1"});
  EXPECT_EQ(idsOf(eventDragSet(app, event("e1"))), (QStringList{"e2", "e1"}));
  // A task drag or menu empties an event selection.
  EXPECT_EQ(idsOf(dragSet(app, task("d"))), QStringList{"d"});
  EXPECT_FALSE(selection.isNotEmpty());
  selection.replace(SelectionKind::Event, {"e2"});
  EXPECT_EQ(idsOf(menuTargets(app, task("d"))), QStringList{"d"});
  EXPECT_FALSE(selection.isNotEmpty());
}

// A member is replaced by its whole batch, in batch order, at the place where the batch first
// comes up. In b, y, x the y brings in x, a, y after b, and the x that follows adds nothing
// because it is already there.
TEST_F(SelectionActionsTest, ExpandBatchesTakesWholeBatchesOnce) {
  struct Row {
    QStringList in;
    QStringList out;
  };
  for (const Row& row :
       {Row{{"a", "b"}, {"x", "a", "y", "b"}}, Row{{"a", "b", "a", "b"}, {"x", "a", "y", "b"}},
        Row{{"b", "y", "x"}, {"b", "x", "a", "y"}}, Row{{}, {}}}) {
    EXPECT_EQ(idsOf(expandBatches(app, tasks(row.in))), row.out) << row.in.join(',').toStdString();
  }
}

TEST_F(SelectionActionsTest, BulkStepsCarryTheOperationsLabelOrACountedOne) {
  const auto toGoal = [this](const TaskList& targets) {
    runCommand(app, cmd::assignTasksToGoal, {.tasks = targets, .goals = {app.goalById("g")}});
  };

  toGoal({});
  EXPECT_EQ(undoDepth(), 0);

  toGoal(tasks({"b"}));
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign to goal"));

  app.selection().replace(SelectionKind::Task, {"c"});
  // x and y belong to a batch of three, yet the count is 5: the command works on the tasks it is
  // given and does not bring in a. The five together make one undo step.
  toGoal(tasks({"c", "d", "e", "x", "y"}));
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign to goal 5 tasks"));
  EXPECT_EQ(undoDepth(), 2);
  // The bulk helper leaves the selection alone.
  EXPECT_EQ(app.selection().ids(), QStringList{"c"});
  // One undo takes back the five together; b was assigned by an earlier step and keeps its goal.
  app.undo().undo();
  for (const char* id : {"c", "d", "e", "x", "y"}) EXPECT_FALSE(task(id)->goalId) << id;
  EXPECT_EQ(task("b")->goalId, QStringLiteral("g"));

  make.tag("L");
  runCommand(app, cmd::addEventsLabel, {.events = {event("e1"), event("e2")}, .ref = "L"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label 2 events"));
}

TEST_F(SelectionActionsTest, DeleteAndArchiveCountEvenOneTaskAndClearTheSelection) {
  struct Row {
    std::function<void()> run;
    QString label;
  };
  // The targets are looked up when a row runs, not when the table is built. The order of the rows
  // matters: e is archived by the third and brought back by the fourth.
  const std::vector<Row> rows{
      {[&] { runCommand(app, cmd::deleteTasks, {.tasks = tasks({"b"})}); },
       QStringLiteral("Delete 1 tasks")},
      {[&] { runCommand(app, cmd::deleteTasks, {.tasks = tasks({"c", "d"})}); },
       QStringLiteral("Delete 2 tasks")},
      {[&] { runCommand(app, cmd::archiveTasks, {.tasks = tasks({"e"}), .flag = true}); },
       QStringLiteral("Archive 1 tasks")},
      {[&] { runCommand(app, cmd::archiveTasks, {.tasks = tasks({"e"}), .flag = false}); },
       QStringLiteral("Unarchive 1 tasks")},
  };
  for (const Row& row : rows) {
    // e is selected even for the rows that delete b, c and d, so the selection is seen to be
    // emptied although it holds none of the deleted tasks.
    app.selection().replace(SelectionKind::Task, {"e"});
    row.run();
    EXPECT_EQ(undoLabel(), row.label);
    EXPECT_FALSE(app.selection().isNotEmpty()) << row.label.toStdString();
  }
  EXPECT_FALSE(task("b"));
  EXPECT_FALSE(task("e")->archived);
  const qsizetype depth = undoDepth();
  runCommand(app, cmd::deleteTasks, {});
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(SelectionActionsTest, AssignToGoalSkipsThoseAlreadyThereAndCountsRefusals) {
  for (const char* id : {"b", "c"}) task(id)->goalId = QStringLiteral("g");
  // A task of another share stays where it is.
  task("d")->shareId = QStringLiteral("elsewhere");
  task("x")->shareId = QStringLiteral("elsewhere");
  app.undo().storeReplaced();
  SnackBarMessenger::instance().showSnackBar(QStringLiteral("Older news"));

  struct Row {
    QStringList ids;
    QString label;
    QString snack;
  };
  const QString tail = QStringLiteral(
      " couldn't be added — recurring/habit tasks and tasks in another shared project stay "
      "where they are");
  // In the first row b and c are already in the goal, d is refused and e is assigned, so the label
  // has no count. In the second b and c are skipped again, d and x are refused, and a and y make
  // the counted 2 tasks. Those already there are left out of both numbers.
  for (const Row& row :
       {Row{{"b", "c", "d", "e"}, "Assign to goal", "1 task" + tail},
        Row{{"b", "c", "d", "x", "a", "y"}, "Assign to goal 2 tasks", "2 tasks" + tail}}) {
    const qsizetype depth = undoDepth();
    assignTasksToGoal(root.get(), app, tasks(row.ids), app.goalById("g"));
    EXPECT_EQ(undoDepth(), depth + 1);
    EXPECT_EQ(undoLabel(), row.label);
    // The refusal replaces what was on screen.
    EXPECT_EQ(snackText(), row.snack);
  }
  EXPECT_EQ(task("e")->goalId, QStringLiteral("g"));
  EXPECT_FALSE(task("d")->goalId);

  // Nothing refused: nothing said, and nothing to assign makes no step.
  SnackBarMessenger::instance().clear();
  const qsizetype depth = undoDepth();
  assignTasksToGoal(root.get(), app, tasks({"b", "c"}), app.goalById("g"));
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_EQ(snackText(), QString());
}

class ShareFlowTest : public SelectionActionsTest {
 protected:
  ShareFlowTest() {
    root->show();
    task("e")->shareId = QStringLiteral("S-e");
  }

  // QCoro tasks start running when they are created, so a dialog the flow needs is already open
  // when this returns. The caller keeps the task and awaits it after answering.
  QCoro::Task<> share(const QStringList& ids) {
    return shareTasksFlow(root.get(), app, &cloud, tasks(ids));
  }
  // Types the address into the open dialog and presses Enter.
  static void answer(QDialog* dialog, const QString& email) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("memberEmailField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, email);
    QTest::keyClick(field, Qt::Key_Return);
  }

  FakeTaskSharing cloud;
};

TEST_F(ShareFlowTest, OneSharedTaskOpensItsShareAndAsksNothing) {
  // e already has a share. Alone it leads to the dialog that manages that share; together with
  // another task, as in the next test, it is skipped.
  auto flow = share({"e"});
  EXPECT_EQ(shownDialog(), nullptr);
  await(flow);
  EXPECT_EQ(cloud.managed, QStringList{"S-e"});
  EXPECT_TRUE(cloud.lookups.isEmpty());
}

TEST_F(ShareFlowTest, NothingShareableSaysSoWithoutAsking) {
  auto flow = share({"r", "e"});
  EXPECT_EQ(shownDialog(), nullptr);
  await(flow);
  EXPECT_EQ(snackText(), QStringLiteral("Nothing to share — recurring/series/habit tasks and "
                                        "already-shared tasks are skipped."));
  EXPECT_TRUE(cloud.managed.isEmpty());
}

TEST_F(ShareFlowTest, TheDialogAsksForOneAddressAndCancelSharesNothing) {
  // r recurs and cannot be shared, so the title counts b and c.
  auto flow = share({"b", "r", "c"});
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share 2 tasks"));
  QStringList labels;
  for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Share 2 tasks"));
  EXPECT_TRUE(
      labels.contains("Each task becomes its own shared item. Members you invite can edit "
                      "it and see updates live."));
  EXPECT_TRUE(labels.contains("Member email"));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("memberEmailField"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->placeholderText().contains('@'));
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Share"}));
  QTest::keyClicks(field, QStringLiteral("ana@example.org"));
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
  await(flow);
  EXPECT_TRUE(cloud.lookups.isEmpty());
  EXPECT_TRUE(cloud.shared.isEmpty());

  // A blank address stops quietly too.
  auto blank = share({"b"});
  ASSERT_NE(shownDialog(), nullptr);
  EXPECT_EQ(shownDialog()->windowTitle(), QStringLiteral("Share 1 task"));
  // The spaces are trimmed away, and an empty address ends the flow as cancelling does, with no
  // lookup and no message.
  answer(shownDialog(), QStringLiteral("   "));
  await(blank);
  EXPECT_TRUE(cloud.lookups.isEmpty());
  EXPECT_EQ(snackText(), QString());
}

TEST_F(ShareFlowTest, AnAddressNobodyUsesMakesNoShare) {
  auto flow = share({"b", "c", "r"});
  ASSERT_NE(shownDialog(), nullptr);
  // The address is looked up without its outer spaces and before anything is shared. In the other
  // order an unknown address would leave b and c as shares without the invited person.
  answer(shownDialog(), QStringLiteral("  nobody@example.org "));
  await(flow);
  EXPECT_EQ(cloud.lookups, QStringList{"nobody@example.org"});
  EXPECT_TRUE(cloud.shared.isEmpty());
  EXPECT_TRUE(cloud.invited.isEmpty());
  EXPECT_EQ(snackText(), kNoAccount);
}

TEST_F(ShareFlowTest, TheSummaryCountsSharesSkipsAndFailures) {
  struct Row {
    QStringList ids;
    QHash<QString, std::optional<QString>> failing;
    QString summary;
  };
  // The fake does not mark a task as shared, so b can be used in row after row. The second row
  // skips r because it recurs and e because it already has a share. In the last row the failure
  // carries no text, which is reported as unknown error, and with nothing shared the summary loses
  // its opening part.
  const std::vector<Row> rows{
      {{"b"}, {}, "Shared 1 task with ana@example.org"},
      {{"b", "r", "c", "e"}, {}, "Shared 2 tasks with ana@example.org; 2 not shareable"},
      {{"b", "c", "d"},
       {{"c", QStringLiteral("Too many shares.")}},
       "Shared 2 tasks with ana@example.org; 1 failed — Too many shares."},
      {{"b", "r"}, {{"b", std::nullopt}}, "1 not shareable; 1 failed — unknown error"},
  };
  for (const Row& row : rows) {
    cloud.failingShares = row.failing;
    // invited is left to grow, unlike shared. The last row invites nobody, so the final entry
    // comes from the third row, where d was the last task.
    cloud.shared.clear();
    auto flow = share(row.ids);
    ASSERT_NE(shownDialog(), nullptr);
    auto* field = shownDialog()->findChild<QLineEdit*>(QStringLiteral("memberEmailField"));
    QTest::keyClicks(field, QStringLiteral("ana@example.org"));
    QTest::mouseClick(buttonReading(shownDialog(), QStringLiteral("Share")), Qt::LeftButton);
    await(flow);
    EXPECT_EQ(snackText(), row.summary);
    SnackBarMessenger::instance().clear();
  }
  // Each shared task is a share of its own with the person in it.
  EXPECT_EQ(cloud.invited.last(), QStringLiteral("share-d ana@example.org"));
}

// The share dialog under the planner's theme, light and dark; saved with
// LUMENFOLD_SNAPSHOT_DIR set.
TEST_F(ShareFlowTest, TheDialogOpensUnderBothThemes) {
  for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    applyTheme(*qApp, plannerTheme(0xff5b6cf0, brightness, false));
    auto flow = share({"b", "c"});
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("memberEmailField"));
    EXPECT_EQ(dialog->focusWidget(), field);
    snapshot(dialog, brightness == Brightness::Light ? QStringLiteral("share_email_light")
                                                     : QStringLiteral("share_email_dark"));
    dialog->done(QDialog::Rejected);
    await(flow);
  }
  // The theme was set on the whole application, so it is taken off again to keep it from reaching
  // later tests.
  qApp->setStyleSheet(QString());
  qApp->setPalette(QPalette());
}

}  // namespace
}  // namespace lumenfold::test
