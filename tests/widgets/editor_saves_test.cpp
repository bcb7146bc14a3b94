// What the task, event and template editors save: every field changed as
// a user changes it, the rule left alone, reaches the database row and the
// document pushed to the cloud, and one undo takes the whole save back.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "models/event.h"
#include "models/record_kind.h"
#include "models/task.h"
#include "models/template.h"
#include "platform/cloud/in_process_cloud.h"
#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "state/database/row_mapping.h"
#include "state/database/sqlite_connection.h"
#include "state/services/template_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/sync_timers.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/events/event_editor_sections.h"
#include "widgets/events/event_time_cells.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/menu_test_support.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold::test {
namespace {

// Sync runs when the test says so: its timers never run out.
class StillTimer : public SyncTimer {
 public:
  void start(std::chrono::milliseconds) override { active_ = true; }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }

 private:
  bool active_ = false;
};

// The production root over a model with its own database file, signed in
// to a verified account of an in-process cloud that the test syncs with.
class EditorSavesTest : public AgendaHarness {
 protected:
  EditorSavesTest() {
    QCoro::waitFor(app.load());
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    session = std::make_unique<CloudSession>(
        CloudClients::inProcess(cloud), app,
        [](bool, std::function<void()>) -> std::unique_ptr<SyncTimer> { return std::make_unique<StillTimer>(); });
    session->start();
    AuthService& auth = session->auth();
    QCoro::waitFor(auth.signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), {}));
    uid = auth.uid().value_or(QString());
    cloud->confirmEmail(uid);
    QCoro::waitFor(auth.refreshEmailVerified());
    QCoro::waitFor(app.adoptFirebaseUser(uid));
    session->resumeAfterSignIn();
    settleUi();
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  ~EditorSavesTest() override {
    closeDialogsAndMenus();
    settleUi();
    session.reset();
    QCoro::waitFor(app.flush());
  }

  static void settleUi() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void click(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
    settleUi();
  }
  static void retype(QLineEdit* field, const QString& text) {
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  static void retype(QPlainTextEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  // The dialog shown over `editor`.
  static QDialog* over(QDialog* editor) {
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d != editor && d->isVisible()) found = d;
    return found;
  }
  // Opens the picker behind `button`, sets it and presses its OK.
  template <class Picker>
  static void pick(QDialog* editor, QWidget* button, const std::function<void(Picker*)>& set) {
    click(button);
    QDialog* picker = over(editor);
    ASSERT_TRUE(picker && picker->findChild<Picker*>());
    set(picker->findChild<Picker*>());
    click(buttonReading(picker, QStringLiteral("OK")));
  }

  // The record pushed and saved as it is, so that only the edit can make
  // it dirty again.
  void pushAndSave() {
    QCoro::waitFor(session->sync().syncNow());
    settleUi();
    QCoro::waitFor(app.flush());
  }
  std::optional<Json> pushed(RecordKind kind, const QString& id) {
    const auto doc = QCoro::waitFor(InProcessDocumentStore(*cloud).getDocument(
        QStringLiteral("users/") + uid + u'/' + tableName(kind), id));
    return doc ? std::optional(doc->data) : std::nullopt;
  }
  SqlRow row(RecordKind kind, const QString& id) {
    const auto db = SqliteConnection::open(dir.filePath(QStringLiteral("planner/planner.db")), false);
    const auto rows = db->query("SELECT * FROM " + tableName(kind).toStdString() + " WHERE id = ?", {id});
    return rows.empty() ? SqlRow() : rows.front();
  }

  // Every key the edit changed is in the pushed document and every column
  // of the record's row is as the record now is; one undo gives the record
  // back as it was before the edit.
  template <class R>
  void expectSavedPushedAndUndone(const std::shared_ptr<R>& record, RecordKind kind, const Json& before,
                                  const QStringList& keys, SqlRow (*toRow)(const R&),
                                  std::size_t stepsBefore, const QString& label) {
    ASSERT_TRUE(record);
    const Json after = record->toJson();
    EXPECT_EQ(app.undo().undoStack().size(), stepsBefore + 1) << "one step";
    EXPECT_EQ(app.undo().undoLabel(), label);
    pushAndSave();
    const std::optional<Json> doc = pushed(kind, record->id);
    ASSERT_TRUE(doc);
    const SqlRow saved = row(kind, record->id);
    const SqlRow expected = toRow(*record);
    for (const QString& column : expected.columns()) {
      EXPECT_TRUE(saved[column] == expected[column])
          << column.toStdString() << ": " << saved[column].describe().toStdString() << " saved, "
          << expected[column].describe().toStdString() << " held";
    }
    // A field left out of a form reads as null.
    const auto field = [](const Json& form, const std::string& k) { return form.contains(k) ? form[k] : Json(); };
    for (const QString& key : keys) {
      const std::string k = key.toStdString();
      EXPECT_NE(field(before, k), field(after, k)) << k << " was edited";
      EXPECT_EQ(field(*doc, k), field(after, k)) << k;
    }
    EXPECT_EQ(app.undo().undo(), label);
    EXPECT_TRUE(UndoService::sameContent(UndoService::snapshot(*record), std::make_shared<const Json>(before)))
        << record->toJson().dump() << "\n" << before.dump();
  }

  QTemporaryDir dir;
  // The model's database goes into `dir` for the life of the test.
  struct AppDataAt {
    explicit AppDataAt(const QString& path) { qputenv("APPDATA", path.toUtf8()); }
    ~AppDataAt() { qunsetenv("APPDATA"); }
  } appData{dir.path()};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>(QString());
  std::unique_ptr<CloudSession> session;
  QString uid;
  QWidget* host = nullptr;
};

TEST_F(EditorSavesTest, TheTaskEditorsEveryField) {
  const auto task = app.addTask(QStringLiteral("Draft the plan"));
  ASSERT_TRUE(task);
  pushAndSave();
  ASSERT_FALSE(task->dirty);
  const Json before = task->toJson();
  const std::size_t steps = app.undo().undoStack().size();

  [[maybe_unused]] auto flow = showTaskEditDialog(host, task);
  settleUi();
  auto* editor = shownDialog<TaskEditDialog>();
  ASSERT_TRUE(editor);
  retype(editor->nameField(), QStringLiteral("Write the report"));
  retype(editor->descriptionField(), QStringLiteral("Outline first"));
  retype(editor->locationField(), QStringLiteral("Office"));
  retype(editor->durationField()->lineEdit(), QStringLiteral("90"));
  pick<QCalendarWidget>(editor, editor->findChild<QWidget*>(QStringLiteral("dayButton")),
                        [](QCalendarWidget* c) { c->setSelectedDate(QDate(2026, 3, 12)); });
  pick<QCalendarWidget>(editor, editor->findChild<QWidget*>(QStringLiteral("dueDateButton")),
                        [](QCalendarWidget* c) { c->setSelectedDate(QDate(2026, 3, 20)); });
  pick<QTimeEdit>(editor, editor->findChild<QWidget*>(QStringLiteral("dueTimeButton")),
                  [](QTimeEdit* t) { t->setTime(QTime(17, 45)); });
  click(editor->endOfDayField()->segment(EndOfDay::discard));
  const QPointer<QDialog> open(editor);
  click(editor->saveButton());
  ASSERT_TRUE(!open || !open->isVisible());

  EXPECT_EQ(task->name, QStringLiteral("Write the report"));
  EXPECT_EQ(task->dueMinutes, 17 * 60 + 45);
  expectSavedPushedAndUndone<Task>(task, RecordKind::Task, before,
                                   {"name", "description", "location", "estimatedMinutes", "assignedDate",
                                    "dueDate", "dueMinutes", "isDisposable"},
                                   &detail::taskToRow, steps, QStringLiteral("Edit task"));
}

TEST_F(EditorSavesTest, TheEventEditorsEveryField) {
  const auto event = app.addEvent(30, QStringLiteral("Standup"), DateTime::local(2026, 3, 12, 9));
  ASSERT_TRUE(event);
  pushAndSave();
  ASSERT_FALSE(event->dirty);
  const Json before = event->toJson();
  const std::size_t steps = app.undo().undoStack().size();

  [[maybe_unused]] auto flow = showEventEditDialog(host, event);
  settleUi();
  auto* editor = shownDialog<EventEditDialog>();
  ASSERT_TRUE(editor);
  retype(editor->nameField(), QStringLiteral("Planning"));
  retype(editor->notesField(), QStringLiteral("Bring the numbers"));
  retype(editor->locationField(), QStringLiteral("Room 4"));
  EventTimeFields* times = editor->timeFields();
  // The date commits once typed out, the time on Enter.
  for (const auto& [field, text] : {std::pair{times->dateCell()->lineEdit(), QStringLiteral("03132026")},
                                    std::pair{times->startCell()->lineEdit(), QStringLiteral("10:30 AM")},
                                    std::pair{times->durationField()->lineEdit(), QStringLiteral("45")}}) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  QTest::keyClick(times->startCell()->lineEdit(), Qt::Key_Return);
  click(editor->lockButton());
  click(editor->remindersSection()->addButton());
  chooseRow(shownMenu(), QStringLiteral("10 min before"));
  settleUi();
  const QPointer<QDialog> open(editor);
  click(editor->saveButton());
  ASSERT_TRUE(!open || !open->isVisible());

  EXPECT_EQ(event->start, DateTime::local(2026, 3, 13, 10, 30));
  EXPECT_EQ(event->durationMinutes, 45);
  EXPECT_TRUE(event->reminders.contains(Reminder{10}));
  expectSavedPushedAndUndone<Event>(event, RecordKind::Event, before,
                                    {"name", "notes", "location", "start", "durationMinutes", "isHard",
                                     "reminders"},
                                    &detail::eventToRow, steps, QStringLiteral("Edit event"));
}

TEST_F(EditorSavesTest, TheTemplateEditorsEveryField) {
  ModelRecords make{app};
  make.canvas(QStringLiteral("Health"));
  make.goal(QStringLiteral("run"), {.canvasId = QStringLiteral("Health"), .name = QStringLiteral("Marathon")});
  const auto tmpl = app.addTemplate({.name = QStringLiteral("Morning run")});
  ASSERT_TRUE(tmpl);
  pushAndSave();
  ASSERT_FALSE(tmpl->dirty);
  const Json before = tmpl->toJson();
  const std::size_t steps = app.undo().undoStack().size();

  [[maybe_unused]] auto flow = showTemplateEditDialog(host, tmpl);
  settleUi();
  auto* editor = shownDialog<TemplateEditDialog>();
  ASSERT_TRUE(editor);
  retype(editor->nameField(), QStringLiteral("Evening run"));
  retype(editor->estimateField(), QStringLiteral("45"));
  retype(editor->descriptionField(), QStringLiteral("Easy pace"));
  retype(editor->locationField(), QStringLiteral("Park"));
  click(editor->endOfDayField()->segment(EndOfDay::discard));
  QTest::keyClicks(editor->subtasksField()->newSubtaskLine(), QStringLiteral("Stretch"));
  QTest::keyClick(editor->subtasksField()->newSubtaskLine(), Qt::Key_Return);
  click(editor->activeSwitch());
  click(editor->statsSwitch());
  click(editor->quickAccessSwitch());
  click(editor->startsNowSegment());
  click(editor->goalButton());
  QDialog* picker = over(editor);
  ASSERT_TRUE(picker);
  auto* preview = picker->findChild<CanvasPreview*>();
  ASSERT_TRUE(preview);
  preview->grab();
  const std::optional<QRectF> card = preview->cardRect(QStringLiteral("run"));
  ASSERT_TRUE(card);
  click(preview, card->center().toPoint());
  const QPointer<QDialog> open(editor);
  click(editor->confirmButton());
  ASSERT_TRUE(!open || !open->isVisible());

  EXPECT_EQ(tmpl->name, QStringLiteral("Evening run"));
  expectSavedPushedAndUndone<Template>(tmpl, RecordKind::Template, before,
                                       {"name", "estimatedMinutes", "description", "location", "isDisposable",
                                        "subtasks", "active", "showStats", "quickAccess", "quickAccessStartsNow",
                                        "goalId"},
                                       &detail::templateToRow, steps, QStringLiteral("Edit template"));
}

}  // namespace
}  // namespace lumenfold::test
