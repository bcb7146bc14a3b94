// The quick new-task dialog, typed into as a user would, in the production
// root.
#include "widgets/dialogs/new_task_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/task.h"
#include "models/template.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "state/app_state/app_state_fixture.h"
#include "state/database_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_hooks.h"
#include "widgets/snapshot.h"
#include "widgets/task_name_autocomplete.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

class QuickTaskDialogTest : public AgendaHarness {
 public:
  QuickTaskDialogTest() {
    // The choice is kept in the settings table, so the model has a file.
    QCoro::waitFor(app.load());
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
  }
  std::optional<QString> stored() {
    auto read = app.getSetting(QStringLiteral("quick_task_target"));
    return QCoro::waitFor(read);
  }
  QuickTaskDialog* open() {
    flow.emplace(showQuickBacklogTaskDialog(host));
    settle();
    return qobject_cast<QuickTaskDialog*>(shownDialog<QDialog>());
  }
  void press(QDialog* dialog, const QString& text) {
    QTest::mouseClick(buttonReading(dialog, text), Qt::LeftButton);
    settle();
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ModelRecords make{app};
  QWidget* host;
  std::optional<QCoro::Task<>> flow;
};

TEST_F(QuickTaskDialogTest, TheTargetIsStoredOnEveryAnswerButCancel) {
  TaskPtr existing = make.task(QStringLiteral("Pay the rent"));
  auto tmpl = std::make_shared<Template>(
      Template::Args{.id = QStringLiteral("tp"), .name = QStringLiteral("Pay bills")});
  app.templateStore().add(tmpl);
  struct Case {
    const char* what;
    bool today;
    std::function<void(QuickTaskDialogTest&, QuickTaskDialog*)> act;
    std::optional<QString> target;
  };
  const std::vector<Case> cases = {
      {"cancel", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) { t.press(d, QStringLiteral("Cancel")); },
       std::nullopt},
      {"add with a blank name", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) { t.press(d, QStringLiteral("Add")); },
       QStringLiteral("today")},
      {"add a name to the backlog", false,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         QTest::keyClicks(d->nameField(), QStringLiteral("Buy stamps"));
         QTest::keyClick(d->nameField(), Qt::Key_Return);
         t.settle();
       },
       QStringLiteral("backlog")},
      {"pick an existing task for today", true,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         QTest::keyClicks(d->nameField(), QStringLiteral("rent"));
         t.settle();
         QTest::keyClick(d->nameField(), Qt::Key_Tab);
         t.settle();
       },
       QStringLiteral("today")},
      {"take the template", false,
       [](QuickTaskDialogTest& t, QuickTaskDialog* d) {
         QTest::keyClicks(d->nameField(), QStringLiteral("Pay"));
         t.settle();
         QTest::keyClick(d->nameField(), Qt::Key_Tab);
         t.settle();
       },
       QStringLiteral("backlog")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    [[maybe_unused]] auto reset = app.setSetting(QStringLiteral("quick_task_target"), QString());
    settle();
    QuickTaskDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->backlogSegment()->isChecked()) << "anything but today means the backlog";
    if (c.today) QTest::mouseClick(dialog->todaySegment(), Qt::LeftButton);
    c.act(*this, dialog);
    ASSERT_TRUE(flow && flow->isReady());
    settle();
    EXPECT_EQ(stored().value_or(QString()), c.target.value_or(QString()));
  }
  // What each answer made.
  const DateTime today = dateOnly(Clock::now());
  EXPECT_EQ(existing->assignedDate, today) << "the picked task went to today";
  bool stamps = false, bills = false;
  for (const TaskPtr& t : app.tasks()) {
    if (t->name == QStringLiteral("Buy stamps")) stamps = !t->assignedDate && t->estimatedMinutes == 30;
    if (t->name == QStringLiteral("Pay bills")) bills = !t->assignedDate;
  }
  EXPECT_TRUE(stamps);
  EXPECT_TRUE(bills);
  EXPECT_EQ(app.tasks().size(), 3u) << "a blank name makes nothing";

  // The next dialog starts where the last one went.
  [[maybe_unused]] auto today_ = app.setSetting(QStringLiteral("quick_task_target"), QStringLiteral("today"));
  settle();
  QuickTaskDialog* again = open();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->todaySegment()->isChecked());
  press(again, QStringLiteral("Cancel"));
}

TEST_F(QuickTaskDialogTest, AnExistingTaskPickedForTheBacklogOpensItsEditor) {
  TaskPtr existing = make.task(QStringLiteral("Pay the rent"));
  TaskPtr opened;
  EditorHooks::TaskEditor saved = EditorHooks::taskEditor();
  EditorHooks::taskEditor() = [&](QWidget*, const TaskPtr& t) { opened = t; };
  QuickTaskDialog* dialog = open();
  ASSERT_TRUE(dialog);
  QTest::keyClicks(dialog->nameField(), QStringLiteral("rent"));
  settle();
  QTest::keyClick(dialog->nameField(), Qt::Key_Tab);
  settle();
  EXPECT_EQ(opened, existing);
  EXPECT_FALSE(existing->assignedDate);
  EditorHooks::taskEditor() = saved;
}

TEST_F(QuickTaskDialogTest, Pictures) {
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    settle();
    QuickTaskDialog* dialog = open();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Call the dentist"));
    saveSnapshot(dialog->grab().toImage(),
                 QStringLiteral("quick-task-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    press(dialog, QStringLiteral("Cancel"));
  }
}

}  // namespace
}  // namespace lumenfold::test
