// The Now panel's view of the running event, in the production root with
// the fake clock: its controls, the note and the add-task field.
#include "pages/active/current_event.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPushButton>
#include <QToolButton>

#include "models/calendar.h"
#include "models/event.h"
#include "models/task.h"
#include "pages/active/event_progress.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/event_editor_stubs.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/theme.h"
#include "widgets/markdown/linkable_text.h"
#include "widgets/markdown/markdown_checkbox.h"
#include "widgets/markdown/markdown_editing_controller.h"
#include "widgets/markdown/markdown_editor_shell.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;
using EventPtr = std::shared_ptr<Event>;

// "Deep work" runs 11:30–12:30; the clock stands at noon.
class CurrentEventTest : public AgendaHarness {
 protected:
  // No duration is given, so the event gets the default of 60 minutes and has half of it left at
  // noon. The members declared further down are already built when this body runs, which is why
  // make can be used here.
  CurrentEventTest() {
    focus = make.event(QStringLiteral("focus"), DateTime::local(2026, 3, 10, 11, 30));
    focus->name = QStringLiteral("Deep work");
  }
  // Tests start without editors and install fakes; the installed ones come
  // back afterwards.
  EditorIntentsCleared editors{root.get()};

  // Links the two records in both directions, as the task names the event and the event names the
  // task. A date passed in args is overwritten with kDay. The links are written straight into the
  // records and leave no undo step, so tests that count steps see just their own; call show()
  // afterwards to build a view with the task in it.
  TaskPtr attached(const char* id, Task::Args args = {}) {
    args.assignedDate = kDay;
    TaskPtr t = make.task(QString::fromLatin1(id), std::move(args));
    t->eventIds << focus->id;
    focus->taskIds << t->id;
    return t;
  }
  // A subtask hangs on its parent alone and is not linked to the event; the view finds it through
  // the parent.
  TaskPtr subtaskOf(const TaskPtr& parent, const char* id) {
    TaskPtr s = make.task(QString::fromLatin1(id), {.parentId = parent->id});
    return s;
  }

  // Builds a new view on every call, so widget pointers taken from the view before must not be
  // used afterwards. The window is activated because a Qt widget reports focus just while its
  // window is active.
  void show(QSize size = {640, 720}) {
    view = new CurrentEventView(focus, clock.now(), true, nullptr);
    root->resize(size);
    root->setScreen(view);
    root->show();
    root->activateWindow();
    root->paintNow();
    settle();
  }
  // Lets queued rebuilds run and lays the result out.
  void settle() {
    // One rebuild can queue another, hence several rounds. processEvents() does not carry out
    // deleteLater() here, so those deletions are sent by hand; otherwise lookups could still find
    // rows that were already replaced.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->paintNow();
  }

  // Returns the first match that is not hidden inside the view, or null. Tests use the null as
  // their sign that something is not offered, so hidden widgets with the right name must not
  // count.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    for (T* w : view->findChildren<T*>(name))
      if (w->isVisibleTo(view)) return w;
    return nullptr;
  }
  // Collects the texts of labels first and then of buttons, so the order is not the one on screen;
  // use it to ask whether a text is there.
  QStringList visibleTexts() const {
    QStringList out;
    for (QLabel* l : view->findChildren<QLabel*>())
      if (l->isVisibleTo(view)) out << l->text();
    for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(view) && !b->text().isEmpty()) out << b->text();
    return out;
  }
  QWidget* row(const QString& id) const { return shown(QStringLiteral("checkRow-") + id); }
  // The assertion ends this helper, not the calling test: a null widget marks the test as failed,
  // and its next lines still run. Settling afterwards means callers can check the result right
  // away.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    settle();
  }
  void setMarkdown(bool on) {
    [[maybe_unused]] auto setting = root->settings().setMarkdownNotesEnabled(on);
    settle();
  }
  // Clicks the placeholder when there is one and the note's text otherwise, so it works for empty
  // and filled notes. The result is null when there is nothing to click or when the click opens no
  // editor, which the read-only tests rely on. The click lands near the left edge and not in the
  // middle, where a short text may already have ended.
  QPlainTextEdit* startNote() {
    QWidget* target = shown(QStringLiteral("notePlaceholder"));
    if (!target) target = shown(QStringLiteral("noteText"));
    if (!target) return nullptr;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    settle();
    return view->noteField()->editor();
  }
  QStringList undoLabels() const {
    QStringList out;
    for (const auto& entry : app.undo().undoStack()) out << entry.label;
    return out;
  }

  ModelRecords make{app};
  EventPtr focus;
  CurrentEventView* view = nullptr;
};

TEST_F(CurrentEventTest, BareSoftEventOffersNoteAddTaskAndEnding) {
  show();
  // A new size restyles the application, which polishes the next view
  // before it hangs under the root.
  show({600, 700});
  const QStringList texts = visibleTexts();
  EXPECT_TRUE(texts.contains(QStringLiteral("NOW")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Deep work")));
  EXPECT_TRUE(texts.contains(fmtTimeRange(focus->start, focus->end())));
  EXPECT_TRUE(texts.contains(QStringLiteral("Click to add note")));
  // The heading belongs to the task rows, so an event without tasks does without it, while the
  // button to add one is still there.
  EXPECT_FALSE(texts.contains(QStringLiteral("Tasks")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Add task")));
  EXPECT_EQ(view->progress()->label(), QStringLiteral("30m left"));

  click(shown<QPushButton>(QStringLiteral("endEventNow")));
  // The event is shortened, not removed: from 11:30 to noon leaves 30 of its 60 minutes.
  EXPECT_EQ(focus->durationMinutes, 30) << "ends at noon";
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("End event"));
}

TEST_F(CurrentEventTest, EndingWaitsForEveryTaskAndSubtaskOfASoftEvent) {
  const TaskPtr task = attached("Write");
  const TaskPtr sub = subtaskOf(task, "Outline");
  const struct {
    const char* what;
    // The last column says whether the button to end the event is expected. A finished task with
    // an open subtask still holds it back, and a hard event does not offer it even with everything
    // done.
    bool hard, taskDone, subDone, offered;
  } cases[] = {
      {"open task", false, false, true, false},
      {"open subtask", false, true, false, false},
      {"all done", false, true, true, true},
      {"hard, all done", true, true, true, false},
  };
  for (const auto& c : cases) {
    focus->isHard = c.hard;
    task->isCompleted = c.taskDone;
    sub->isCompleted = c.subDone;
    // The flags above are set directly on the records, so each case needs a newly built view to
    // show them.
    show();
    EXPECT_EQ(shown(QStringLiteral("endEventNow")) != nullptr, c.offered) << c.what;
  }

  // Ticking the last open box brings the button.
  focus->isHard = false;
  // The parent task is still completed from the last case, which leaves this subtask as the one
  // open box.
  sub->isCompleted = false;
  show();
  // This tick goes through the view, so it must leave an undo step and bring the button without
  // another show().
  click(shown<QToolButton>(QStringLiteral("check-Outline")));
  EXPECT_TRUE(sub->isCompleted);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Toggle subtask"));
  EXPECT_TRUE(shown(QStringLiteral("endEventNow")));
}

TEST_F(CurrentEventTest, TaskRowsTickOpenAndAddSubtasks) {
  const TaskPtr write = attached("Write", {.description = "First draft"});
  const TaskPtr call = attached("Call");
  // An estimate of 0 takes away the row's button for adding subtasks; "Write" keeps its default
  // estimate and so has one.
  call->estimatedMinutes = 0;
  subtaskOf(write, "Outline");
  show();
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Tasks")));
  ASSERT_TRUE(row(QStringLiteral("Write")));
  ASSERT_TRUE(row(QStringLiteral("Outline")));
  // Both positions are mapped to the view first, as x() alone is relative to each row's own
  // parent.
  EXPECT_GT(row(QStringLiteral("Outline"))->mapTo(view, QPoint()).x(),
            row(QStringLiteral("Write"))->mapTo(view, QPoint()).x())
      << "subtasks are indented";
  // With a single task the description would move to the place of the note instead, so two tasks
  // are needed to see it in the row.
  EXPECT_TRUE(row(QStringLiteral("Write"))->findChild<QWidget*>(QStringLiteral("rowDescription")))
      << "two tasks: each row shows its description";
  EXPECT_TRUE(shown(QStringLiteral("addSubtask-Write")));
  EXPECT_FALSE(shown(QStringLiteral("addSubtask-Call"))) << "estimate 0";
  // Subtasks cannot have subtasks of their own from here.
  EXPECT_FALSE(shown(QStringLiteral("addSubtask-Outline")));
  EXPECT_EQ(row(QStringLiteral("Write"))->cursor().shape(), Qt::ArrowCursor)
      << "no editor installed: rows are not tappable";

  click(shown<QToolButton>(QStringLiteral("check-Call")));
  EXPECT_TRUE(call->isCompleted);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Toggle task"));

  click(shown<QToolButton>(QStringLiteral("addSubtask-Write")));
  // The click has to return while the dialog is still open, otherwise the test could not type into
  // it.
  auto* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(buttonReading(dialog, QStringLiteral("Add")));
  auto* name = dialog->findChild<QLineEdit*>();
  ASSERT_TRUE(name);
  EXPECT_EQ(name->placeholderText(), QStringLiteral("Name"));
  QTest::keyClicks(name, QStringLiteral("Sources"));
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Add")), Qt::LeftButton);
  settle();
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add subtask"));
  // The id of the new subtask is generated, so it is read back from the parent; the newest one is
  // last.
  EXPECT_TRUE(row(app.subtasksOf(*write).back()->id));
}

TEST_F(CurrentEventTest, InstalledEditorsMakeTitleRowsAndLabelsTappable) {
  attached("Write");
  show();
  // With the editors cleared nobody receives a request for tags, and the button that would send it
  // is missing. It appears in the view built after the connections below.
  EXPECT_FALSE(shown(QStringLiteral("addLabel"))) << "no tags dialog yet";
  EXPECT_EQ(shown(QStringLiteral("eventTitle"))->cursor().shape(), Qt::ArrowCursor);

  // Gathers the requests in the order they arrive, so one comparison covers which editor opened,
  // for which record, and that none opened twice.
  QStringList opened;
  const auto eventEditor = StubEventEditors::overAllWindows(true);
  eventEditor->onEdit = [&](const EventPtr& e) { opened << "event " + e->id; };
  QObject::connect(&editors.intents(), &EditorIntents::taskEditorRequested,
                   [&](QWidget*, const TaskPtr& t) { opened << "task " + t->id; });
  QObject::connect(&editors.intents(), &EditorIntents::eventTagsRequested,
                   [&](QWidget*, const EventPtr& e) { opened << "tags " + e->id; });
  // The view is built again so that it meets the editors that are now in place.
  show();
  click(shown(QStringLiteral("eventTitle")));
  QWidget* taskRow = row(QStringLiteral("Write"));
  ASSERT_TRUE(taskRow);
  // The press goes to the title label inside the row, which shows that a click on the text still
  // counts as a click on the row.
  QTest::mouseClick(taskRow->findChild<QLabel*>(QStringLiteral("rowTitle")), Qt::LeftButton);
  settle();
  click(shown(QStringLiteral("addLabel")));
  EXPECT_EQ(opened, (QStringList{"event focus", "task Write", "tags focus"}));
  EXPECT_FALSE(focus->taskIds.isEmpty());
  EXPECT_FALSE(app.taskById(QStringLiteral("Write"))->isCompleted) << "a row tap is no tick";
}

TEST_F(CurrentEventTest, OneTasksDescriptionStandsInForTheNote) {
  // With exactly one task and no note on the event, the task's description is shown where the note
  // would be.
  const TaskPtr task = attached("Write", {.description = "- [ ] intro\n- [ ] body"});
  setMarkdown(true);
  show();
  EXPECT_EQ(view->noteField()->shownText(), task->description);
  EXPECT_FALSE(row(QStringLiteral("Write"))->findChild<QWidget*>(QStringLiteral("rowDescription")))
      << "the description shows once, as the note";

  // A tick in the note edits the task, as one step.
  const auto boxes = view->noteField()->findChildren<MarkdownCheckbox*>();
  ASSERT_EQ(boxes.size(), 2);
  // Ticks the first box, which rewrites that line of the task's text from "- [ ]" to "- [x]" and
  // leaves the event's note empty.
  click(boxes[0]);
  EXPECT_EQ(task->description, QStringLiteral("- [x] intro\n- [ ] body"));
  EXPECT_TRUE(focus->notes.isEmpty());
  EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Edit task")});
  EXPECT_FALSE(view->noteField()->editing()) << "a tick is no tap on the note";

  // Typing writes the event's own note and leaves the task as it was.
  QPlainTextEdit* editor = startNote();
  ASSERT_TRUE(editor);
  // The editor opens with the borrowed description, so the user carries on from the text that was
  // on screen.
  EXPECT_EQ(editor->toPlainText(), task->description);
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  // Return at the end of a list item starts the next one with its own "- [ ] ", which is why
  // typing "end" adds a whole checkbox line.
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("end"));
  EXPECT_EQ(focus->notes, QStringLiteral("- [x] intro\n- [ ] body\n- [ ] end"));
  // The first change moves the complete text into the event's note. From then on the two texts are
  // separate, and the task keeps the version with one tick.
  EXPECT_EQ(task->description, QStringLiteral("- [x] intro\n- [ ] body"));
  EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Edit task")}) << "notes are saved quietly";

  // Losing the focus ends the edit. The shown text now comes from the event's own note, which
  // takes precedence over the description.
  editor->clearFocus();
  settle();
  EXPECT_FALSE(view->noteField()->editing());
  EXPECT_EQ(view->noteField()->shownText(), focus->notes);
  // Now the event's own note takes the ticks.
  click(view->noteField()->findChildren<MarkdownCheckbox*>()[1]);
  EXPECT_EQ(focus->notes, QStringLiteral("- [x] intro\n- [x] body\n- [ ] end"));
  EXPECT_EQ(task->description, QStringLiteral("- [x] intro\n- [ ] body"));
}

TEST_F(CurrentEventTest, AClickOnTheNoteEditsItStyledWhileThePreferenceIsOn) {
  focus->notes = QStringLiteral("## Plan\nsome words\n- [ ] one");
  setMarkdown(true);
  show();
  QPlainTextEdit* editor = startNote();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(qobject_cast<MarkdownEditorShell*>(editor->parentWidget()));
  auto* controller = editor->findChild<MarkdownEditingController*>();
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->liveStyling());
  // Live styling is laid over the text in the block's layout and does not show up in the
  // document's own formats, so it has to be read there. An empty format stands for a line without
  // styling.
  const auto firstFormat = [&] {
    const auto formats = editor->document()->firstBlock().layout()->formats();
    return formats.isEmpty() ? QTextCharFormat() : formats.first().format;
  };
  // The marker stays in the text and is merely shrunk to 1 px. This needs the caret away from the
  // first line; here it sits at the end, where the keys below continue the list.
  EXPECT_EQ(firstFormat().intProperty(QTextFormat::FontPixelSize), 1)
      << "the header's marker hides off the caret's line";
  EXPECT_EQ(controller->standInAreas(editor->viewport()->rect()).size(), 1) << "the box";
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("two"));
  // Tab moves the new item in by two spaces and is not passed on as a focus change, so the editor
  // still has the focus afterwards.
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(focus->notes, QStringLiteral("## Plan\nsome words\n- [ ] one\n  - [ ] two"));
  EXPECT_TRUE(editor->hasFocus());

  // Turned off mid-edit: plain text, no pairing, and Tab leaves the field.
  setMarkdown(false);
  // The editor stays open through the switch, so the styling has to be removed from the running
  // editor.
  settle();
  EXPECT_TRUE(firstFormat().isEmpty());
  // A single star must stay single; pairing would have put a second one after the caret.
  QTest::keyClicks(editor, QStringLiteral("*"));
  EXPECT_EQ(focus->notes, QStringLiteral("## Plan\nsome words\n- [ ] one\n  - [ ] two*"));
  // With the preference off, Shift+Tab moves the focus away instead of moving the item out, so the
  // text is the same before and after.
  QTest::keyClick(editor, Qt::Key_Backtab);
  settle();
  EXPECT_EQ(focus->notes, QStringLiteral("## Plan\nsome words\n- [ ] one\n  - [ ] two*"));
  EXPECT_FALSE(view->noteField()->editing()) << "the focus moved on";

  // An editor opened while the preference is off comes without the Markdown shell around it.
  editor = startNote();
  ASSERT_TRUE(editor);
  EXPECT_FALSE(qobject_cast<MarkdownEditorShell*>(editor->parentWidget()));
  EXPECT_TRUE(firstFormat().isEmpty()) << "plain text";
  // Return now gives a bare new line, without the "- [ ] " it added earlier in this test.
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("*"));
  EXPECT_EQ(focus->notes, QStringLiteral("## Plan\nsome words\n- [ ] one\n  - [ ] two*\n*"));
}

TEST_F(CurrentEventTest, NoteIsReadOnlyForFeedsAndSharesWithoutEditRights) {
  // Grants edit rights for any share id but "viewer", so that id alone makes an event read-only.
  app.setShareEditResolver([](const QString& id) { return id != QLatin1String("viewer"); });
  // The source address is what marks this calendar as a subscription.
  app.calendarStore().add(std::make_shared<Calendar>(
      Calendar::Args{.id = QStringLiteral("feed"),
                     .name = QStringLiteral("Feed"),
                     .sourceUrl = QStringLiteral("https://example.com/feed.ics")}));
  setMarkdown(true);
  const struct {
    const char* what;
    std::function<void(Event&)> make;
  } cases[] = {
      {"from a subscription", [](Event& e) { e.calendarId = QStringLiteral("feed"); }},
      {"in a share the user only views", [](Event& e) { e.shareId = QStringLiteral("viewer"); }},
  };
  for (const auto& c : cases) {
    // Clearing both ids first leaves each case with a single reason for being read-only, so one
    // cannot hide a failure of the other.
    focus->calendarId.reset();
    focus->shareId.reset();
    focus->notes.clear();
    c.make(*focus);
    show();
    EXPECT_TRUE(view->noteField()->readOnly()) << c.what;
    // An empty note that cannot be edited offers no invitation to write, which also leaves nothing
    // that would open an editor.
    EXPECT_FALSE(shown(QStringLiteral("notePlaceholder"))) << c.what;
    EXPECT_FALSE(startNote()) << c.what;

    focus->notes = QStringLiteral("- [ ] agenda");
    show();
    const auto boxes = view->noteField()->findChildren<MarkdownCheckbox*>();
    ASSERT_EQ(boxes.size(), 1) << c.what;
    EXPECT_FALSE(boxes[0]->checkBox()->isEnabled()) << c.what;
    // A click on the disabled box must do neither of two things: tick it, or fall through to the
    // note and start an edit.
    click(boxes[0]);
    EXPECT_FALSE(startNote()) << c.what;
    // Asks for the edit directly, without a click, so the refusal has to lie in the field itself
    // and not just in its mouse handling.
    view->noteField()->startEditing();
    EXPECT_FALSE(view->noteField()->editing()) << c.what;
    EXPECT_EQ(focus->notes, QStringLiteral("- [ ] agenda")) << c.what;
  }
}

TEST_F(CurrentEventTest, TypingSurvivesRecordChangesAndSetEvent) {
  attached("Write");
  show();
  QPlainTextEdit* editor = startNote();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->hasFocus());
  QTest::keyClicks(editor, QStringLiteral("Draft the plan"));
  // Moves the caret from position 14 to 13, between "a" and "n". A caret at the very end would
  // look right even if the text had been set anew.
  QTest::keyClick(editor, Qt::Key_Left);
  const int caret = editor->textCursor().position();

  // A tick from another view rebuilds the rows, and a drag preview hands a
  // copy.
  app.toggleTaskComplete(QStringLiteral("Write"));
  settle();
  // The event's one task is now done, so the button's arrival proves that the rebuild has really
  // happened before the editor is checked.
  ASSERT_TRUE(shown(QStringLiteral("endEventNow"))) << "the rows were rebuilt";
  // The copy differs from the stored event in its length alone: 90 minutes from 11:30 end at
  // 13:00, an hour after the clock's noon.
  auto copy = std::make_shared<Event>(*focus);
  copy->durationMinutes = 90;
  view->setEvent(copy);
  settle();

  // The editor must be the very same widget. A replacement would lose the focus, the caret and
  // whatever was being typed.
  EXPECT_EQ(view->noteField()->editor(), editor);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->textCursor().position(), caret);
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Draft the plan"));
  EXPECT_EQ(shown<QLabel>(QStringLiteral("eventTime"))->text(),
            fmtTimeRange(copy->start, copy->end()));
  EXPECT_EQ(view->progress()->label(), QStringLiteral("1h 00m left"));

  // The character lands at the kept caret, giving "pla!n", and the copy's note stays as it was
  // when it was made.
  QTest::keyClicks(editor, QStringLiteral("!"));
  EXPECT_EQ(focus->notes, QStringLiteral("Draft the pla!n")) << "the stored event, not the copy";
  EXPECT_EQ(copy->notes, QStringLiteral("Draft the plan"));

  // Leaving the field shows the note again, line by line.
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("then act"));
  settle();
  // The text now has two lines, so the editor has to be at least two line heights tall.
  EXPECT_GE(editor->height(), 2 * editor->fontMetrics().lineSpacing()) << "grows with its text";
  editor->clearFocus();
  settle();
  EXPECT_FALSE(view->noteField()->editing());
  QWidget* note = shown(QStringLiteral("noteText"));
  ASSERT_TRUE(note);
  // Each line of the note becomes a text widget of its own: "Draft the pla!n" and "then act".
  EXPECT_EQ(note->findChildren<LinkableText*>().size(), 2);
}

TEST_F(CurrentEventTest, AddTaskFieldCreatesAndAttachesInOneStep) {
  show();
  AddEventTaskField* field = view->addTaskField();
  click(shown<QPushButton>(QStringLiteral("addEventTask")));
  ASSERT_TRUE(field->isOpen());
  EXPECT_EQ(field->field()->placeholderText(), QStringLiteral("Add task…"));
  EXPECT_TRUE(field->field()->hasFocus());

  // The spaces around the name are trimmed before the task is made.
  QTest::keyClicks(field->field(), QStringLiteral("  Email Sam "));
  QTest::keyClick(field->field(), Qt::Key_Return);
  settle();
  ASSERT_EQ(focus->taskIds.size(), 1);
  const TaskPtr made = app.taskById(focus->taskIds.first());
  EXPECT_EQ(made->name, QStringLiteral("Email Sam"));
  // The new task gets the event's day, so it is dated and does not land in the backlog.
  EXPECT_EQ(made->assignedDate, DateTime::local(2026, 3, 10));
  EXPECT_EQ(made->estimatedMinutes, 30);
  EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Add task to event")});
  EXPECT_TRUE(row(made->id)) << "the new row is listed";
  // After Return the field stays open, empty and focused, so several tasks can be entered in a
  // row.
  EXPECT_TRUE(field->isOpen());
  EXPECT_TRUE(field->field()->text().isEmpty());
  EXPECT_TRUE(field->field()->hasFocus()) << "ready for the next one";

  QTest::keyClicks(field->field(), QStringLiteral("   "));
  QTest::keyClick(field->field(), Qt::Key_Return);
  EXPECT_EQ(focus->taskIds.size(), 1) << "blank text adds nothing";

  // The blanks typed above count as empty, so leaving the field closes it.
  field->field()->clearFocus();
  settle();
  EXPECT_FALSE(field->isOpen()) << "closes once it loses focus empty";

  // Creating and attaching form one step: a single undo takes the task off the event and out of
  // the app.
  app.undo().undo();
  settle();
  EXPECT_TRUE(focus->taskIds.isEmpty());
  EXPECT_FALSE(app.taskById(made->id));
}

TEST_F(CurrentEventTest, AttachingDatesBacklogTasksAndThePoolSkipsTheIneligible) {
  // Of these six tasks two may be offered. Left out are the one already on the event, the
  // completed one, the subtask and the one dated to another day.
  const TaskPtr onEvent = attached("on event");
  const TaskPtr today = make.task(QStringLiteral("today"), {.assignedDate = kDay});
  const TaskPtr later = make.task(QStringLiteral("backlog"));
  make.task(QStringLiteral("done"), {.assignedDate = kDay, .isCompleted = true});
  make.task(QStringLiteral("sub"), {.assignedDate = kDay, .parentId = today->id});
  make.task(QStringLiteral("other day"), {.assignedDate = DateTime::local(2026, 3, 11)});
  show();
  AddEventTaskField* field = view->addTaskField();
  QStringList pool;
  for (const TaskPtr& t : field->pool(app)) pool << t->id;
  EXPECT_EQ(pool, (QStringList{"today", "backlog"}));

  // A task without a date takes on the event's day when it is attached; the undo has to remove
  // that date together with the link.
  field->attachExisting(later);
  EXPECT_TRUE(focus->taskIds.contains(later->id));
  EXPECT_EQ(later->assignedDate, DateTime::local(2026, 3, 10));
  EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Add task to event")});
  app.undo().undo();
  EXPECT_FALSE(focus->taskIds.contains(later->id));
  EXPECT_FALSE(later->assignedDate) << "one step undoes both";

  field->attachExisting(today);
  EXPECT_EQ(today->assignedDate, kDay) << "keeps its day as it was";
  // The earlier step was undone and has left the stack, so the one entry is this second
  // attachment.
  EXPECT_EQ(app.undo().undoStack().size(), 1);
  settle();
  EXPECT_TRUE(row(today->id));
  EXPECT_FALSE(onEvent->isCompleted);
}

TEST_F(CurrentEventTest, Pictures) {
  // This test exists for its pictures, so without a folder to put them in it stops before building
  // anything.
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  focus->name = QStringLiteral("Write the quarterly report");
  focus->location = QStringLiteral("Staatsbibliothek");
  make.tag(QStringLiteral("Writing"));
  make.tag(QStringLiteral("Q1"));
  focus->labelIds = {QStringLiteral("Writing"), QStringLiteral("Q1")};
  focus->notes = QStringLiteral("Keep it short. Figures: https://example.com/q1");
  const TaskPtr draft = attached("Draft the summary", {.description = "Two pages at most"});
  // One subtask is done and one open, so the pictures show both states of a row; the second task
  // is done as a whole.
  subtaskOf(draft, "Collect numbers")->isCompleted = true;
  subtaskOf(draft, "Ask Sam for the chart");
  attached("Send to the board")->isCompleted = true;
  // The handler does nothing, but having a receiver is what makes the view offer its button for
  // labels.
  QObject::connect(&editors.intents(), &EditorIntents::eventTagsRequested,
                   [](QWidget*, const EventPtr&) {});
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode =
        root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    QApplication::processEvents();
    for (const int width : {640, 360}) {
      show({width, 820});
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("current_event-%1-%2").arg(dark ? "dark" : "light").arg(width));
    }
  }
  // A bare event, and its note being written.
  focus->taskIds.clear();
  // The records are emptied directly, so the show() that follows is needed to get a view of the
  // bare event.
  focus->labelIds.clear();
  focus->location.clear();
  focus->notes.clear();
  show({640, 520});
  saveSnapshot(root->grab().toImage(), QStringLiteral("current_event-bare"));
  // The note was just cleared, so this click lands on the placeholder.
  QPlainTextEdit* editor = startNote();
  ASSERT_TRUE(editor);
  QTest::keyClicks(editor, QStringLiteral("Line one"));
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, QStringLiteral("Line two"));
  settle();
  saveSnapshot(root->grab().toImage(), QStringLiteral("current_event-typing"));
  // Opening this field takes the focus from the note, so the last picture has the finished
  // two-line note together with the open task field.
  click(shown<QPushButton>(QStringLiteral("addEventTask")));
  saveSnapshot(root->grab().toImage(), QStringLiteral("current_event-adding"));
}

}  // namespace
}  // namespace lumenfold::test
