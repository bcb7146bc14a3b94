// The Now panel in the left half of the Active page, in the production
// shell with the fake clock.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <chrono>

#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/active/current_event.h"
#include "pages/active/current_event_panel.h"
#include "pages/active/do_now_widgets.h"
#include "pages/active/event_progress.h"
#include "pages/active/free_time.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;
using EventPtr = std::shared_ptr<Event>;
using TaskPtr = std::shared_ptr<Task>;

// Runs the panel on a clock that moves just when a test moves it. Tests seed events, call open,
// then change records or time and read the panel's widgets. Queued rebuilds need settle before the
// result can be read, whereas tick calls the panel directly.
class NowPanelTest : public AgendaHarness {
 protected:
  // Starts at 13:20 on 10 March 2026, the moment from which the expected times left are counted.
  NowPanelTest() { clock.set(at(13, 20)); }

  static DateTime at(int hour, int minute) { return DateTime::local(2026, 3, 10, hour, minute); }

  // The id goes in as the record's name too, which is why tests can look for it in titles and
  // chips. The minutes are written after the record is made and so override a duration given in
  // args.
  EventPtr event(const char* id, DateTime start, int minutes, Event::Args args = {}) {
    EventPtr e = make.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }
  // The 24 entries are equal, so whichever one the panel reads for the current time gives 7.4
  // degrees, shown as 7°. Tests that want the clock to appear call this before open.
  void weatherToday() {
    app.weatherStore().mergeDay(std::vector<std::optional<qint64>>(24, 0), kDay,
                                QStringLiteral("me"), std::vector<std::optional<double>>(24, 7.4),
                                52.5, 13.4);
  }

  // The shell opens on Active, whose left half is the panel.
  void open(QSize size = {1280, 800}) {
    // Sized before the shell is shown, so that the first layout already has the width under test.
    // Picture tests call open again for each size, which also fetches the panel anew.
    root->resize(size);
    auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    ASSERT_TRUE(shell);
    root->show();
    root->paintNow();
    for (CurrentEventPanel* p : root->findChildren<CurrentEventPanel*>())
      if (p->isVisible()) panel = p;
    ASSERT_TRUE(panel);
  }
  void changed() {
    // The bus is handed out as const, so the cast is needed to announce a change by hand. Tests
    // use it after editing records directly, to make the panel read them again.
    const_cast<ChangeBus&>(app.itemsBus()).notify();
    settle();
  }
  // The rebuild is queued, and so is the showing of what it adds.
  static void settle() {
    for (int i = 0; i < 3; ++i) runQueued();
  }
  // Moves the clock first and then ticks, one second at a time, so the panel sees each second as
  // it would in use. It does not run queued work; a caller that expects a rebuild adds settle.
  void tick(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      panel->tick();
    }
  }
  // Goes to the moment in a single tick, so the panel does not see the times between. Stop on the
  // way if a state in between matters.
  void jumpTo(DateTime moment) {
    clock.set(moment);
    panel->tick();
    settle();
  }

  // Marks the selected chip with " [x]", so one list comparison covers order, time left and
  // selection.
  QStringList chipLabels() const {
    QStringList out;
    for (RunningEventChip* chip : panel->chips())
      out << chip->label() + (chip->selected() ? QStringLiteral(" [x]") : QString());
    return out;
  }
  QLabel* shownLabel(const char* name) const {
    // Asks for visibility relative to the panel, so a label hidden inside it is passed over even
    // if it has the right name.
    for (QLabel* l : panel->findChildren<QLabel*>(QString::fromLatin1(name)))
      if (l->isVisibleTo(panel)) return l;
    return nullptr;
  }
  // Empty when there is no single event view, which is the case both in free time and in the
  // split.
  QString shownEventId() const {
    return panel->currentView() ? panel->currentView()->currentEvent()->id : QString();
  }

  ModelRecords make{app};
  // Null until open has run; a test that loops over cases uses this to open the shell once.
  CurrentEventPanel* panel = nullptr;
};

TEST_F(NowPanelTest, NothingTodayIsFreeTimeWithTheClockAndNoDoNowRow) {
  weatherToday();
  // Tomorrow's event is no "next" of today.
  event("tomorrow", DateTime::local(2026, 3, 11, 9, 0), 60);
  open();
  ASSERT_TRUE(panel->freeTime());
  ASSERT_TRUE(shownLabel("freeTimeTitle"));
  EXPECT_EQ(shownLabel("freeTimeTitle")->text(), QStringLiteral("Nothing scheduled"));
  EXPECT_FALSE(panel->pomodoroToggle());
  EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("doNowRow")));

  auto* clockView = panel->findChild<NowClock*>(QStringLiteral("nowOverlayClock"));
  ASSERT_TRUE(clockView);
  EXPECT_TRUE(clockView->isVisible());
  EXPECT_EQ(clockView->timeText(), QStringLiteral("1:20 PM"));
  EXPECT_EQ(clockView->temperatureText(), QStringLiteral("7°"));
  const QRect box = clockView->geometry();
  EXPECT_EQ(box.top(), CurrentEventPanel::kPadding);
  // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the + 1.
  EXPECT_EQ(box.right() + 1, clockView->parentWidget()->width() - CurrentEventPanel::kPadding);

  // Weather switched off takes the clock with it.
  [[maybe_unused]] auto off = root->settings().setWeatherEnabled(false);
  settle();
  tick();
  EXPECT_FALSE(clockView->isVisible());
}

TEST_F(NowPanelTest, WhatCountsAsCurrentAndNext) {
  struct Seed {
    const char* id;
    DateTime start;
    int minutes;
    bool ghosted = false;
  };
  struct Case {
    const char* what;
    std::vector<Seed> events;
    QString current;
    QString next;
  };
  // All times are relative to 13:20. The over event runs from 12:20 for 60 minutes and ends at
  // exactly that moment, so it no longer counts; the ghost would be running, but is skipped in
  // favour of the later event.
  const std::vector<Case> cases = {
      {"a zero-length event at now is neither", {{"zero", at(13, 20), 0}}, {}, {}},
      {"a zero-length event later is the next", {{"zero", at(13, 40), 0}}, {}, "zero"},
      {"an event ending now is over", {{"over", at(12, 20), 60}}, {}, {}},
      {"a ghosted event never shows",
       {{"ghost", at(13, 0), 60, true}, {"later", at(15, 0), 30}},
       {},
       "later"},
      {"a running event is current", {{"run", at(13, 0), 60}}, "run", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the store between cases, since the app and the open panel are shared by all of them.
    // The changed() call below makes the panel drop what it showed for the previous case.
    for (const EventPtr& e : app.eventStore().allRecords()) app.eventStore().hardRemove(*e);
    for (const Seed& e : c.events) event(e.id, e.start, e.minutes, {.ghosted = e.ghosted});
    if (!panel) open();
    changed();
    EXPECT_EQ(shownEventId(), c.current);
    if (c.current.isEmpty()) {
      ASSERT_TRUE(panel->freeTime());
      ASSERT_TRUE(shownLabel("freeTimeTitle"));
      EXPECT_EQ(shownLabel("freeTimeTitle")->text(),
                c.next.isEmpty() ? QStringLiteral("Nothing scheduled") : c.next);
    }
    // The row needs something to act on: it is there if an event is current or still to come, and
    // absent otherwise.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("doNowRow")) != nullptr,
              !c.current.isEmpty() || !c.next.isEmpty());
  }
}

TEST_F(NowPanelTest, TwoRunningEventsHaveChipsAPickAndASplit) {
  weatherToday();
  // At 13:20 Standup, which ends at 13:30, has 10 minutes left and Review, which ends at 14:10,
  // has 50. The chips stand in start order, while the later start is the one shown.
  event("Standup", at(13, 0), 30);
  event("Review", at(13, 10), 60);
  open();
  ASSERT_TRUE(shownLabel("nowTitle"));
  EXPECT_EQ(shownLabel("nowTitle")->text(), QStringLiteral("NOW"));
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("nowHeader"))
                ->findChild<NowClock*>()
                ->timeText(),
            QStringLiteral("1:20 PM"));
  // The later start is shown; the chips give the time left.
  EXPECT_EQ(shownEventId(), QStringLiteral("Review"));
  EXPECT_EQ(chipLabels(),
            (QStringList{QStringLiteral("Standup · 10m"), QStringLiteral("Review · 50m [x]")}));
  EXPECT_EQ(panel->splitToggle()->toolTip(), QStringLiteral("Split screen"));

  QTest::mouseClick(panel->chips().first(), Qt::LeftButton);
  EXPECT_EQ(shownEventId(), QStringLiteral("Standup"));
  EXPECT_EQ(chipLabels(),
            (QStringList{QStringLiteral("Standup · 10m [x]"), QStringLiteral("Review · 50m")}));

  QTest::mouseClick(panel->splitToggle(), Qt::LeftButton);
  settle();
  ASSERT_EQ(panel->splitViews().size(), 2);
  // In the split neither event is the chosen one, so the single view is gone and no chip is
  // marked.
  EXPECT_FALSE(panel->currentView());
  EXPECT_EQ(chipLabels(),
            (QStringList{QStringLiteral("Standup · 10m"), QStringLiteral("Review · 50m")}));
  EXPECT_EQ(panel->splitToggle()->toolTip(), QStringLiteral("One event"));
  EXPECT_TRUE(panel->splitToggle()->isChecked());
  root->paintNow();
  const QRect left = panel->splitViews()[0]->geometry();
  const QRect right = panel->splitViews()[1]->geometry();
  EXPECT_EQ(left.top(), right.top()) << "side by side on the desktop";
  // Leaves a pixel of slack on the gap, as does the width comparison, since an odd total cannot be
  // halved evenly.
  EXPECT_GE(right.left() - left.right(), 24 - 1);
  EXPECT_NEAR(left.width(), right.width(), 1);

  // A chip ends the split and picks its event.
  QTest::mouseClick(panel->chips().last(), Qt::LeftButton);
  EXPECT_TRUE(panel->splitViews().isEmpty());
  EXPECT_EQ(shownEventId(), QStringLiteral("Review"));

  // Once the picked event ends, the last running one is shown; once one
  // runs alone, the header goes.
  QTest::mouseClick(panel->chips().first(), Qt::LeftButton);
  // Standup ends at exactly 13:30 and is out at that moment, which leaves Review running alone.
  jumpTo(at(13, 30));
  EXPECT_EQ(shownEventId(), QStringLiteral("Review"));
  EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("nowHeader")));
  EXPECT_TRUE(panel->chips().isEmpty());
}

TEST_F(NowPanelTest, TheTickMovesTimesInPlaceAndADragPreviewReachesTheChips) {
  event("Standup", at(13, 0), 30);
  event("Review", at(13, 10), 60);
  open();
  CurrentEventView* view = panel->currentView();
  RunningEventChip* chip = panel->chips().first();
  // Sixty one-second ticks lead to 13:21, so Standup has 9 of its minutes left. The pointers taken
  // before must still be the panel's own: a rebuild on every tick would replace the widgets and
  // lose what the user is doing in them.
  tick(60);
  EXPECT_EQ(panel->currentView(), view) << "the view stays across ticks";
  EXPECT_EQ(panel->chips().first(), chip);
  EXPECT_EQ(chip->label(), QStringLiteral("Standup · 9m"));

  // The preview overrides the length without touching the record: 13:00 plus 50 minutes is 13:50,
  // 29 minutes from 13:21. With 15 minutes the event would have ended at 13:15, so it leaves the
  // running set until the preview is cleared.
  app.dragPreview().set(DragPreview{.durations = {{QStringLiteral("Standup"), 50}}});
  settle();
  EXPECT_EQ(panel->chips().first()->label(), QStringLiteral("Standup · 29m"));
  // A preview that ends the event takes it off the running set.
  app.dragPreview().set(DragPreview{.durations = {{QStringLiteral("Standup"), 15}}});
  settle();
  EXPECT_TRUE(panel->chips().isEmpty());
  EXPECT_EQ(shownEventId(), QStringLiteral("Review"));
  app.dragPreview().set(std::nullopt);
  settle();
  EXPECT_EQ(panel->chips().size(), 2);
}

TEST_F(NowPanelTest, ADismissedSuggestionStaysAwayUntilTheNextFreeTime) {
  make.task(QStringLiteral("Stretch"), {.assignedDate = kDay});
  make.task(QStringLiteral("Read"), {.assignedDate = kDay});
  event("Call", at(14, 0), 30);
  open();
  ASSERT_TRUE(panel->freeTime() && panel->freeTime()->strip());
  EXPECT_EQ(panel->freeTime()->strip()->tasks().size(), 2u);
  auto* close = panel->freeTime()->strip()->findChild<QToolButton*>(QStringLiteral("dismissSuggestion"));
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_EQ(panel->dismissed().size(), 1);
  ASSERT_TRUE(panel->freeTime()->strip());
  EXPECT_EQ(panel->freeTime()->strip()->tasks().size(), 1u);

  // The stop inside the event matters. Dismissals are forgotten when a running event gives way to
  // free time, so the panel has to see Call run before the jump to its end at 14:30.
  jumpTo(at(14, 10));
  EXPECT_EQ(shownEventId(), QStringLiteral("Call"));
  EXPECT_EQ(panel->dismissed().size(), 1) << "kept while the event runs";
  jumpTo(at(14, 30));
  EXPECT_TRUE(panel->dismissed().isEmpty());
  ASSERT_TRUE(panel->freeTime() && panel->freeTime()->strip());
  EXPECT_EQ(panel->freeTime()->strip()->tasks().size(), 2u);
}

TEST_F(NowPanelTest, ThePomodoroToggleOpensAndClosesTheTimer) {
  event("Call", at(14, 0), 30);
  open();
  ASSERT_TRUE(panel->pomodoroToggle());
  EXPECT_EQ(panel->pomodoroToggle()->toolTip(), QStringLiteral("Pomodoro timer"));
  QTest::mouseClick(panel->pomodoroToggle(), Qt::LeftButton);
  ASSERT_TRUE(panel->pomodoro());
  EXPECT_TRUE(panel->pomodoroToggle()->isChecked());
  // The pointer is compared after the ticks, because a timer that was built again would start
  // over.
  PomodoroWidget* timer = panel->pomodoro();
  tick(5);
  EXPECT_EQ(panel->pomodoro(), timer) << "the timer keeps its state across ticks";
  QTest::mouseClick(panel->pomodoroToggle(), Qt::LeftButton);
  EXPECT_FALSE(panel->pomodoro());
  EXPECT_FALSE(panel->pomodoroToggle()->isChecked());
}

TEST_F(NowPanelTest, NewTaskOpensTheQuickTaskDialog) {
  event("Call", at(14, 0), 30);
  open();
  ASSERT_TRUE(panel->newTaskButton());
  EXPECT_EQ(panel->newTaskButton()->toolTip(), QStringLiteral("New task"));
  QTest::mouseClick(panel->newTaskButton(), Qt::LeftButton);
  settle();
  QDialog* dialog = shownDialog<QDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New task"));
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("quickTaskName")),
                   QStringLiteral("Water the plants"));
  // The dialog is filled in and confirmed as a user would do it, so the check covers the way from
  // the button to the stored task.
  QTest::mouseClick(buttonReading(dialog, QStringLiteral("Add")), Qt::LeftButton);
  settle();
  ASSERT_EQ(app.tasks().size(), 1u);
  const TaskPtr made = *app.tasks().begin();
  EXPECT_EQ(made->name, QStringLiteral("Water the plants"));
  EXPECT_FALSE(made->assignedDate) << "the backlog by default";
}

TEST_F(NowPanelTest, AClickOnEmptySpaceTakesTheFocusOffAField) {
  event("Call", at(14, 0), 30);
  open();
  // hasFocus() is true only in the active window, so the test has to wait for activation before it
  // clicks into the field.
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  QLineEdit* field = panel->freeTime()->createNowField()->field();
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(field->hasFocus());
  // The click is sent to the panel itself near its corner, where it should hit none of the fields.
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(field->hasFocus());
}

TEST_F(NowPanelTest, ANoteBeingTypedKeepsFocusCaretAndTextAcrossTicks) {
  EventPtr running = event("Write", at(13, 0), 60);
  event("Call", at(15, 0), 30);
  open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  CurrentEventView* view = panel->currentView();
  ASSERT_TRUE(view);
  auto* placeholder = view->findChild<QWidget*>(QStringLiteral("notePlaceholder"));
  ASSERT_TRUE(placeholder);
  // The note shows a placeholder until it is clicked; the editor is created or shown by that
  // click, so it is fetched after the settle.
  QTest::mouseClick(placeholder, Qt::LeftButton);
  settle();
  QPlainTextEdit* editor = view->noteField()->editor();
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->hasFocus());
  QTest::keyClicks(editor, QStringLiteral("Agenda"));
  // Two steps left from the end of the six letters put the caret at 4. Setting the text again
  // would move the caret, so its position tells whether the editor was left alone.
  QTest::keyClick(editor, Qt::Key_Left);
  QTest::keyClick(editor, Qt::Key_Left);
  for (int i = 0; i < 60; ++i) {
    tick();
    // Other records change meanwhile.
    if (i == 30) changed();
  }
  settle();
  EXPECT_EQ(panel->currentView(), view);
  EXPECT_EQ(view->noteField()->editor(), editor);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Agenda"));
  EXPECT_EQ(editor->textCursor().position(), 4);
  // The text has reached the record although the editor never lost the focus.
  EXPECT_EQ(running->notes, QStringLiteral("Agenda"));

}

TEST_F(NowPanelTest, ThePickedEventKeepsItsNoteWhenTheOtherEnds) {
  event("Write", at(13, 0), 60);
  event("Standup", at(13, 1), 30);
  open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  // Write starts first and has the first chip, but Standup, the later start, would be shown
  // without a pick.
  QTest::mouseClick(panel->chips().first(), Qt::LeftButton);
  settle();
  CurrentEventView* view = panel->currentView();
  ASSERT_EQ(view->currentEvent()->id, QStringLiteral("Write"));
  QWidget* header = view->findChild<QWidget*>(QStringLiteral("eventHeader"));
  EXPECT_FALSE(header->isVisible()) << "the panel shows NOW above the chips";
  QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("notePlaceholder")), Qt::LeftButton);
  settle();
  QPlainTextEdit* editor = view->noteField()->editor();
  ASSERT_TRUE(editor && editor->hasFocus());
  QTest::keyClicks(editor, QStringLiteral("Draft"));

  // Once the standup is over, the view takes "NOW" back and keeps the note.
  clock.set(at(13, 31));
  // Standup ended at 13:31, and three ticks carry the clock to 13:31:03. The event's view must
  // take over its header within those ticks and without being rebuilt, or the draft's editor and
  // focus would go.
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(panel->currentView(), view);
  EXPECT_TRUE(header->isVisible());
  EXPECT_EQ(view->noteField()->editor(), editor);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Draft"));
}

TEST_F(NowPanelTest, AddLabelLeadsToTheTagDialogsAndAddTaskSuggestsTasks) {
  make.tag(QStringLiteral("Deep"), TagKind::Mode);
  TaskPtr slides = make.task(QStringLiteral("Prepare the slides"));
  EventPtr running = event("Write", at(13, 0), 60);
  open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  CurrentEventView* view = panel->currentView();

  auto* addLabel = view->findChild<QToolButton*>(QStringLiteral("addLabel"));
  ASSERT_TRUE(addLabel && addLabel->isVisible());
  EXPECT_EQ(addLabel->toolTip(), QStringLiteral("Add label"));
  QTest::mouseClick(addLabel, Qt::LeftButton);
  settle();
  QDialog* tags = shownDialog<QDialog>();
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->windowTitle(), QStringLiteral("Tags"));
  auto* block = tags->findChild<TagFields*>();
  ASSERT_TRUE(block);
  // Deep is the one mode that was made, so the first chip is that tag. The record is checked while
  // the dialog is still open, before Done is pressed.
  QTest::mouseClick(block->modeChips().first(), Qt::LeftButton);
  settle();
  EXPECT_EQ(running->modeId, QStringLiteral("Deep")) << "changes apply at once";
  // Finds a visible dialog other than the given one. The tag dialog stays open underneath, so
  // asking for just a shown dialog could return that one again.
  const auto over = [](QDialog* below) -> QDialog* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d != below && d->isVisible()) return d;
    return nullptr;
  };
  QTest::mouseClick(block->manageButton(), Qt::LeftButton);
  settle();
  QDialog* manager = over(tags);
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->windowTitle(), QStringLiteral("Manage tags"));
  QTest::mouseClick(buttonReading(manager, QStringLiteral("Close")), Qt::LeftButton);
  settle();
  QTest::mouseClick(block->newModeChip(), Qt::LeftButton);
  settle();
  QDialog* editor = over(tags);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("New mode"));
  QTest::mouseClick(buttonReading(editor, QStringLiteral("Cancel")), Qt::LeftButton);
  settle();
  // The closed dialog is deleted soon after.
  QPointer<QDialog> closed(tags);
  QTest::mouseClick(buttonReading(tags, QStringLiteral("Done")), Qt::LeftButton);
  settle();
  EXPECT_TRUE(!closed || !closed->isVisible());

  // "Add task…" offers the backlog task; Tab attaches it in one step.
  root->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  QTest::mouseClick(view->addTaskField()->openButton(), Qt::LeftButton);
  settle();
  QLineEdit* field = view->addTaskField()->field();
  ASSERT_TRUE(field->hasFocus());
  QTest::keyClicks(field, QStringLiteral("slides"));
  settle();
  auto* suggest = field->findChild<TaskNameAutocomplete*>();
  ASSERT_TRUE(suggest && suggest->panel() && suggest->panel()->isVisible());
  // Tab takes the offered task instead of moving the focus on. It does two things, adding the id
  // to the event and dating the task, and the single undo below must take back both.
  QTest::keyClick(field, Qt::Key_Tab);
  settle();
  EXPECT_EQ(running->taskIds, QStringList{slides->id});
  EXPECT_TRUE(slides->assignedDate) << "a backlog task is dated today";
  EXPECT_EQ(app.undo().undo(), QStringLiteral("Add task to event"));
  EXPECT_TRUE(running->taskIds.isEmpty());
  EXPECT_FALSE(slides->assignedDate);
}

// Without a weather reading (offline) the panel shows no clock either.
TEST_F(NowPanelTest, PicturesOffline) {
  make.task(QStringLiteral("Stretch"), {.assignedDate = kDay});
  event("Design review", at(14, 0), 60, {.location = QStringLiteral("Room 4")});
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 560}) {
      // The clock and the theme are set again on each pass, so the four pictures differ in theme
      // and width alone.
      [[maybe_unused]] auto mode =
          root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
      clock.set(at(13, 20));
      open({width, 800});
      root->paintNow();
      saveSnapshot(root->grab().toImage(), QStringLiteral("now-offline-%1-%2")
                                               .arg(dark ? "dark" : "light")
                                               .arg(width));
    }
  }
}

TEST_F(NowPanelTest, Pictures) {
  weatherToday();
  make.task(QStringLiteral("Stretch"), {.assignedDate = kDay});
  make.task(QStringLiteral("Answer the letters"), {.assignedDate = kDay});
  event("Design review", at(14, 0), 60, {.location = QStringLiteral("Room 4")});
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 560}) {
      SCOPED_TRACE(width);
      [[maybe_unused]] auto mode =
          root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
      clock.set(at(13, 20));
      open({width, 800});
      const QString suffix = QStringLiteral("-%1-%2").arg(dark ? "dark" : "light").arg(width);
      // Paints before grabbing, so the picture shows the state after the latest settle. It
      // captures by reference and is used within the same pass, where suffix is still alive.
      const auto shot = [&](const char* name) {
        root->paintNow();
        saveSnapshot(root->grab().toImage(), QString::fromLatin1(name) + suffix);
      };
      shot("now-free");
      QTest::mouseClick(panel->pomodoroToggle(), Qt::LeftButton);
      settle();
      shot("now-pomodoro");
      // Closes the timer again, so that it does not appear in the pictures that follow.
      QTest::mouseClick(panel->pomodoroToggle(), Qt::LeftButton);
      // At 14:20 Design review (14:00 to 15:00) is running. Overlap, from 14:10 to 14:55, is added
      // after the single-event picture to bring up the chips and the split toggle.
      jumpTo(at(14, 20));
      shot("now-event");
      event("Overlap", at(14, 10), 45);
      changed();
      shot("now-two");
      QTest::mouseClick(panel->splitToggle(), Qt::LeftButton);
      settle();
      shot("now-split");
      // Takes the second event away again, so the next pass begins with the same records as the
      // first one did.
      app.eventStore().hardRemove(*app.eventStore().byId(QStringLiteral("Overlap")));
      changed();
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
