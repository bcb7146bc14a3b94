// The event menus opened by right-clicks on the Agenda's tiles, and the
// chapter band and template menus on stand-ins for their cards.
#include "widgets/events/event_menus.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "models/calendar.h"
#include "models/chapter.h"
#include "models/template.h"
#include "pages/projects/goal_page.h"
#include "pages/templates/template_actions.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/menu_test_support.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Stands for a divider in the expected row lists: menus are compared as flat lists of texts, so a
// separator has to read as this dash.
const QString d = QStringLiteral("—");

QStringList rowTexts(QMenu* menu) { return menuRowTexts(menu); }

void settle() { settleMenus(); }
void closeAll() { closeDialogsAndMenus(); }
// Returns the menu that choosing the row leads to, which is how follow() and nested calls walk
// into a submenu.
QMenu* choose(QMenu* menu, const QString& text) { return chooseRow(menu, text); }

// The .invalid domain is reserved and never resolves, so no real feed can answer here.
const QString kFeedUrl = QStringLiteral("https://feeds.invalid/holidays.ics");

// The Agenda on Tuesday 10 March 2026 with half-hour events from 8:00, a
// local calendar "cal" and a subscribed one "feed".
class EventMenusTest : public AgendaHarness {
 protected:
  // Adds the one live task, "t", that the tests share. The id "gone", used in several task lists,
  // is never created, so it acts as a task that no longer exists.
  EventMenusTest() {
    app.calendarStore().add(std::make_shared<Calendar>(Calendar::Args{.id = "cal", .name = "Home"}));
    // The source address is what sets this calendar apart from "cal": the tests expect events
    // filed in it to offer no lock row.
    app.calendarStore().add(std::make_shared<Calendar>(
        Calendar::Args{.id = "feed", .name = "Holidays", .sourceUrl = kFeedUrl}));
    make.task("t");
  }
  // Runs before the harness's own destructor, so a menu or dialog that a test leaves open is
  // closed while the window under it still exists.
  ~EventMenusTest() override { closeAll(); }

  // Makes an event on the 10th unless `day` says otherwise. The returned pointer is the live
  // record, so a caller can still set fields such as shareId on it before the schedule opens.
  std::shared_ptr<Event> event(const char* id, int hour, int minute, Event::Args args = {},
                               int day = 10) {
    auto e = make.event(QString::fromLatin1(id), DateTime::local(2026, 3, day, hour, minute),
                        std::move(args));
    // Set after the arguments are applied, so it wins over a duration given in them. With half an
    // hour each, events at 8:00 and 8:30 touch but do not overlap.
    e->durationMinutes = 30;
    return e;
  }

  QWidget* canvas() const { return view->content(); }
  // Finds a point to click inside the tile: 40 to the right of its slot's left edge in the first
  // column and 12 below the line of its start time. The event must still be live, as the lookup is
  // used unchecked, and the schedule must be open to have a geometry.
  QPoint onTile(const char* id) const {
    const auto e = app.eventById(QString::fromLatin1(id));
    const ScheduleGeometry& g = view->geometry();
    const double left = view->slotRect(0, e->id).first;
    return QPointF(left + 40, g.minutesToY(g.winMinutes(e->start)) + 12).toPoint();
  }
  // Toggles the event in the selection: a second call on the same tile takes it out again, which
  // the test of several events relies on.
  void ctrlClick(const char* id) {
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, onTile(id));
  }
  // A right-click on the tile through the window, as a user makes it.
  QMenu* rightClick(const char* id) {
    // Sent to the native window rather than to the widget, because Qt makes the context menu event
    // while it dispatches window input; a mouse event sent straight to the canvas would bring
    // none. The position therefore has to be mapped from the canvas to the root.
    QTest::mouseClick(root->windowHandle(), Qt::RightButton, {},
                      canvas()->mapTo(root.get(), onTile(id)));
    // The menu may open later than the click, hence the wait. The result can still be null if none
    // came, which is why some callers check it.
    waitUntil([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  // Reads the rows and leaves no menu open. The right-click keeps its side effect, though: an
  // event outside the selection becomes the only one selected.
  QStringList rowsOn(const char* id) {
    const QStringList rows = rowTexts(rightClick(id));
    closeAll();
    return rows;
  }
  // Opens the tile's menu and chooses the texts one after another, each in the menu the last
  // choice returned. {"Set mode…", "None"} picks "None" in the submenu, while {"Set mode…"} alone
  // returns that submenu for the caller to read.
  QMenu* follow(const char* id, const QStringList& path) {
    QMenu* menu = rightClick(id);
    for (const QString& text : path) menu = choose(menu, text);
    return menu;
  }
  // Gives null once the event is deleted or sent to the backlog, so the tests use it to check
  // removal too.
  std::shared_ptr<Event> live(const char* id) const {
    return app.eventById(QString::fromLatin1(id));
  }
  // An empty string means there is nothing to undo.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  // Tests take this before an action and compare afterwards; a rise of exactly one shows that the
  // whole action is a single undo step.
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  // Waits for the setting to be stored, so the next menu opened already goes by it.
  void ghostToggle(bool on) { QCoro::waitFor(root->settings().setGhostToggleEnabled(on)); }

  // A member of this class rather than the base, yet initialised before the constructor body runs,
  // so make.task() can be used there.
  ModelRecords make{app};
};

TEST_F(EventMenusTest, EditHeadsTheMenuAndOpensTheEventEditor) {
  EditorIntentsCleared others{root.get()};
  // Reaches only the windows that exist at this moment. Under EditorIntentsCleared alone the menu
  // has no "Edit…" row, as OneEventsRowsFollowTheEvent shows; the stub brings it back and records
  // what is opened.
  const auto editors = StubEventEditors::overAllWindows(true);
  // A reference, not a copy, because the list is filled only when the row is chosen further down.
  const std::vector<std::shared_ptr<Event>>& opened = editors->edited;
  const auto plain = event("plain", 8, 0);
  openSchedule();
  EXPECT_EQ(rowsOn("plain"), (QStringList{"Edit…", "Lock (make hard)", "Add to calendar…", d, "Delete"}));
  follow("plain", {QStringLiteral("Edit…")});
  // Lets queued work run before the record of opened events is read.
  runQueued();
  ASSERT_EQ(opened.size(), 1u);
  // Compares shared pointers, so the editor must be given the very event the store holds, not an
  // equal copy.
  EXPECT_EQ(opened.front(), plain);
}

// "tasked" lists a missing task before "t", so the missing id has to be skipped. "dead" has only
// the missing one and loses both "Go to task" and "Send to backlog", as an event without tasks
// would.
TEST_F(EventMenusTest, GoToTaskOpensTheEditorOnTheFirstLiveTask) {
  EditorIntentStubs editors{root.get()};
  event("tasked", 8, 0, {.taskIds = {"gone", "t"}});
  event("dead", 8, 30, {.taskIds = {"gone"}});
  openSchedule();
  EXPECT_EQ(rowsOn("tasked"), (QStringList{"Lock (make hard)", "Send to backlog",
                                           "Add to calendar…", d, "Go to task", d, "Delete"}));
  EXPECT_EQ(rowsOn("dead"), (QStringList{"Lock (make hard)", "Add to calendar…", d, "Delete"}));
  if (QMenu* menu = rightClick("tasked")) {
    const QImage image = menu->grab().toImage();
    saveSnapshot(image.scaled(image.size() * 2), QStringLiteral("event_menu_go_to_task"));
  }
  // The menu grabbed for the picture is still open; follow() opens one of its own.
  closeAll();
  follow("tasked", {"Go to task"});
  EXPECT_EQ(editors.edited, QStringList{"t"});
  EXPECT_EQ(editors.lastContext.data(), view);
}

// For "led" the missing id is skipped and "under" is the first live task, so its goal "g" counts
// and the goal of "later" does not. For "second" the first live task is "t", which has no goal, so
// the row is absent although "under" comes next.
TEST_F(EventMenusTest, GoToGoalOpensThePageOfTheFirstTasksGoal) {
  make.goal("g", {.name = QStringLiteral("Move house")});
  make.goal("other");
  make.task("under", {.goalId = "g"});
  make.task("later", {.goalId = "other"});
  event("led", 8, 0, {.taskIds = {"gone", "under", "later"}});
  event("second", 8, 30, {.taskIds = {"t", "under"}});
  openSchedule();
  EXPECT_EQ(rowsOn("led"),
            (QStringList{"Edit…", "Lock (make hard)", "Send to backlog", "Add to calendar…", d,
                         "Go to task", "Go to goal", d, "Delete"}));
  EXPECT_FALSE(rowsOn("second").contains(QStringLiteral("Go to goal")))
      << "only the first live task's goal counts";
  follow("led", {"Go to goal"});
  GoalPageDialog* page = nullptr;
  // The page does not have to be up when the row returns, so the condition looks for it repeatedly
  // and keeps the pointer once it is found.
  waitUntil([&] { return (page = shownDialog<GoalPageDialog>()) != nullptr; });
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page()->goalId(), QStringLiteral("g"));
}

TEST_F(EventMenusTest, OneEventsRowsFollowTheEvent) {
  // The rows without the task editor; "Go to task" has its own test.
  EditorIntentsCleared hooksCleared{root.get()};
  event("plain", 8, 0);
  event("hard", 8, 30, {.isHard = true, .calendarId = "cal"});
  event("synced", 9, 0, {.isHard = true, .calendarId = "feed"});
  event("tasked", 9, 30, {.taskIds = {"gone", "t"}});
  event("dead", 10, 0, {.taskIds = {"gone"}});
  event("shared", 10, 30)->shareId = QStringLiteral("share1");
  // The three batch events differ in place and binding. "b1" starts first and gets no link row,
  // "b2" is bound and can be unlinked, and "b3" is unbound and can be relinked.
  event("b1", 11, 0, {.batchId = "B"});
  event("b2", 11, 30, {.batchId = "B"});
  event("b3", 12, 0, {.batchId = "B", .batchBound = false});
  event("ghost", 12, 30, {.ghosted = true});
  ghostToggle(false);
  openSchedule();

  // One right-click per case: the event, the state of the ghost setting and the full list of rows,
  // so an extra or misplaced row fails as well as a missing one.
  struct Case {
    const char* name;
    const char* id;
    bool ghostToggle;
    QStringList rows;
  };
  const Case cases[] = {
      {"soft, without tasks: one divider", "plain", false,
       {"Lock (make hard)", "Add to calendar…", d, "Delete"}},
      {"hard, in a calendar", "hard", false,
       {"Unlock (make soft)", "Add to calendar…", "Remove from calendar", d, "Delete"}},
      {"synced: no lock", "synced", false, {"Add to calendar…", "Remove from calendar", d, "Delete"}},
      {"a live task after a gone one", "tasked", false,
       {"Lock (make hard)", "Send to backlog", "Add to calendar…", d, "Delete"}},
      {"only a gone task", "dead", false, {"Lock (make hard)", "Add to calendar…", d, "Delete"}},
      {"shared: no calendar", "shared", false, {"Lock (make hard)", d, "Delete"}},
      {"the earliest of a batch", "b1", false, {"Lock (make hard)", "Add to calendar…", d, "Delete"}},
      {"a later bound one", "b2", false,
       {"Lock (make hard)", "Unlink from batch", "Add to calendar…", d, "Delete"}},
      {"a later unbound one", "b3", false,
       {"Lock (make hard)", "Relink to batch", "Add to calendar…", d, "Delete"}},
      {"ghosted, the toggle off", "ghost", false,
       {"Lock (make hard)", "Add to calendar…", d, "Delete"}},
      {"ghosted, the toggle on", "ghost", true,
       {"Lock (make hard)", "Restore from ghost", "Add to calendar…", d, "Delete"}},
      {"not ghosted, the toggle on", "plain", true,
       {"Lock (make hard)", "Ghost (nice to know)", "Add to calendar…", d, "Delete"}},
  };
  for (const Case& c : cases) {
    ghostToggle(c.ghostToggle);
    // Starts each case with a task selected, so the check below proves that the right-click
    // replaces a selection even of another kind.
    app.selection().replace(SelectionKind::Task, {"t"});
    EXPECT_EQ(rowsOn(c.id), c.rows) << c.name;
    EXPECT_EQ(app.selection().ids(), QStringList{c.id}) << c.name << ": it alone is selected";
  }
}

// The steps share their events and run in order: "plain" is locked, then ghosted, and is deleted
// only at the end.
TEST_F(EventMenusTest, OneEventsEntriesAreOneStepEach) {
  event("plain", 8, 0);
  event("tasked", 8, 30, {.taskIds = {"t"}});
  event("b1", 9, 0, {.batchId = "B"});
  event("b2", 9, 30, {.batchId = "B"});
  event("other", 10, 0);
  // Without the setting the menu has no "Ghost (nice to know)" row to choose.
  ghostToggle(true);
  openSchedule();

  struct Step {
    const char* id;
    QString row;
    QString label;
  };
  const Step steps[] = {
      {"plain", "Lock (make hard)", "Change event lock"},
      {"plain", "Ghost (nice to know)", "Ghost event"},
      {"b2", "Unlink from batch", "Unlink batch events"},
      {"tasked", "Send to backlog", "Send to backlog"},
  };
  for (const Step& step : steps) {
    // Taken anew for each step. Opening the menu also changes the selection, and a rise of exactly
    // one shows that this adds no undo step of its own.
    const qsizetype depth = undoDepth();
    follow(step.id, {step.row});
    EXPECT_EQ(undoDepth(), depth + 1) << step.row.toStdString();
    EXPECT_EQ(undoLabel(), step.label);
  }
  EXPECT_TRUE(live("plain")->isHard);
  EXPECT_TRUE(app.isGhosted(*live("plain")));
  EXPECT_FALSE(live("b2")->batchBound);
  // Sending to the backlog takes the event off the schedule, whereas unlinking "b2" above only
  // clears its binding.
  EXPECT_EQ(live("tasked"), nullptr);

  // Without a series Delete asks nothing and the selection stays.
  app.selection().replace(SelectionKind::Event, {"other", "b1"});
  // The right-click first narrows the selection from "other" and "b1" to "plain". Deleting then
  // leaves that id selected although its event is gone, unlike deleting several, which clears the
  // selection.
  follow("plain", {"Delete"});
  EXPECT_EQ(shownDialog(), nullptr);
  EXPECT_EQ(live("plain"), nullptr);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete event"));
  EXPECT_EQ(app.selection().ids(), QStringList{"plain"});
}

// The two events of the series lie on different days, so only "s1" is on the shown day, and "s2"
// tells whether the deletion reached further than asked.
TEST_F(EventMenusTest, DeletingOneOfASeriesAsksTheScope) {
  event("s1", 8, 0, {.seriesId = "S"});
  event("s2", 8, 0, {.seriesId = "S"}, 11);
  openSchedule();
  // Taken once for both rounds: Cancel must leave the depth as it is, and "This event" must add
  // one to the same number.
  const qsizetype depth = undoDepth();
  follow("s1", {"Delete"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "Cancel"), Qt::LeftButton);
  settle();
  EXPECT_NE(live("s1"), nullptr);
  EXPECT_EQ(undoDepth(), depth);

  follow("s1", {"Delete"});
  ASSERT_NE(shownDialog(), nullptr);
  QTest::mouseClick(buttonReading(shownDialog(), "This event"), Qt::LeftButton);
  settle();
  EXPECT_EQ(live("s1"), nullptr);
  EXPECT_NE(live("s2"), nullptr);
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete event"));
}

// The Delete rows show the key the window deletes the selection with.
TEST_F(EventMenusTest, DeleteRowsCarryTheDeleteKey) {
  event("plain", 8, 0);
  event("other", 9, 0);
  openSchedule();
  // Returns the shortcut of the row with this text. A missing menu counts as one without rows, and
  // a missing row is reported by ADD_FAILURE, which, unlike an ASSERT, can be used in a lambda
  // that returns a value.
  const auto keyOf = [](QMenu* menu, const QString& text) {
    for (QAction* row : menu ? menu->actions() : QList<QAction*>{})
      if (row->text() == text) return row->shortcut();
    ADD_FAILURE() << "no row " << text.toStdString();
    return QKeySequence();
  };
  EXPECT_EQ(keyOf(rightClick("plain"), "Delete"), QKeySequence(Qt::Key_Delete));
  closeAll();
  // The earlier right-click left "plain" selected, so adding "other" makes two, and the row has to
  // read "Delete 2 events".
  ctrlClick("other");
  EXPECT_EQ(keyOf(rightClick("other"), "Delete 2 events"), QKeySequence(Qt::Key_Delete));
}

TEST_F(EventMenusTest, SeveralEventsRowsCountWhatEachActsOn) {
  event("synced", 8, 0, {.isHard = true, .calendarId = "feed"});
  event("hard", 8, 30, {.isHard = true, .calendarId = "cal"});
  event("hard2", 9, 0, {.isHard = true});
  event("plain", 9, 30);
  event("tasked", 10, 0, {.taskIds = {"t"}});
  event("shared", 10, 30)->shareId = QStringLiteral("share1");
  event("alone", 11, 0);
  openSchedule();

  // Three events are selected, but the synced one cannot change its lock, so two are counted. Both
  // are hard, so the row offers to unlock them.
  for (const char* id : {"synced", "hard", "hard2"}) ctrlClick(id);
  EXPECT_EQ(rowsOn("hard"),
            (QStringList{"Unlock 2 events", "Add 3 to calendar…", "Remove from calendar",
                         "Set mode…", d, "Clear selection", d, "Delete 3 events"}))
      << "all editable ones hard; the synced one not counted";

  // The label is made only now: the list above has no "Add label…" row, while the next one does.
  make.tag("home", TagKind::Label);
  app.selection().clear();
  // Of these five, three are soft and editable ("plain", "tasked", "shared"), one has a live task,
  // and four can go to a calendar, as the shared one cannot. Only Delete counts all five.
  for (const char* id : {"hard", "plain", "tasked", "shared", "synced"}) ctrlClick(id);
  EXPECT_EQ(rowsOn("plain"),
            (QStringList{"Lock 3 events", "Send 1 to backlog", "Add 4 to calendar…",
                         "Remove from calendar", "Set mode…", "Add label…", d, "Clear selection",
                         d, "Delete 5 events"}));

  // Toggles the shared event out of the selection, which leaves "plain" and "tasked" as the soft
  // ones and turns "Lock 3 events" into "Lock 2 events".
  ctrlClick("shared");
  const qsizetype depth = undoDepth();
  follow("plain", {"Lock 2 events"});
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Lock events"));
  for (const char* id : {"hard", "plain", "tasked", "synced"})
    EXPECT_TRUE(live(id)->isHard) << id << ": locking leaves the hard ones hard";
  // Now "hard", "plain" and "tasked" are all hard, so the row has turned from locking two to
  // unlocking three.
  follow("plain", {"Unlock 3 events"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlock events"));
  EXPECT_FALSE(live("hard")->isHard);
  EXPECT_TRUE(live("synced")->isHard) << "a synced event keeps its lock";

  // An event outside the selection gets its own menu and the selection.
  EXPECT_EQ(rowsOn("alone").last(), QStringLiteral("Delete"));
  EXPECT_EQ(app.selection().ids(), QStringList{"alone"});
}

// "s1" belongs to a series, yet no scope is asked when several events go together. Just the
// selected one is deleted, so "s2" on the next day has to remain.
TEST_F(EventMenusTest, DeletingSeveralAsksNoSeriesQuestionAndUndoesAtOnce) {
  event("s1", 8, 0, {.seriesId = "S"});
  event("s2", 8, 0, {.seriesId = "S"}, 11);
  event("plain", 8, 30);
  event("synced", 9, 0, {.calendarId = "feed"});
  openSchedule();
  for (const char* id : {"s1", "plain", "synced"}) ctrlClick(id);
  const qsizetype depth = undoDepth();
  follow("plain", {"Delete 3 events"});
  EXPECT_EQ(shownDialog(), nullptr);
  for (const char* id : {"s1", "plain", "synced"}) EXPECT_EQ(live(id), nullptr) << id;
  EXPECT_NE(live("s2"), nullptr);
  EXPECT_FALSE(app.selection().isNotEmpty());
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 3 events"));
  // One undo must bring back all three, including the one from the subscribed calendar.
  app.undo().undo();
  for (const char* id : {"s1", "plain", "synced"}) EXPECT_NE(live(id), nullptr) << id;
}

TEST_F(EventMenusTest, ModesLabelsAndClearingReachEverySelectedEvent) {
  make.tag("focus", TagKind::Mode);
  make.tag("home", TagKind::Label);
  // Starts out in the mode "focus" so that choosing "None" has something to clear on the synced
  // event, not only on "plain".
  event("synced", 8, 0, {.modeId = "focus", .calendarId = "feed"});
  event("plain", 8, 30);
  openSchedule();
  for (const char* id : {"synced", "plain"}) ctrlClick(id);

  // Stops at the submenu to read it: it lists the Mode tag and "None" but not the Label tag, while
  // the label menu below lists only the Label tag.
  QMenu* modes = follow("plain", {"Set mode…"});
  EXPECT_EQ(rowTexts(modes), (QStringList{"focus", "None"}));
  choose(modes, "focus");
  EXPECT_EQ(live("plain")->modeId, QStringLiteral("focus"));
  follow("plain", {"Set mode…", "None"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Set mode 2 events"));
  EXPECT_FALSE(live("synced")->modeId.has_value()) << "synced events take modes too";
  EXPECT_FALSE(live("plain")->modeId.has_value());

  QMenu* labels = follow("plain", {"Add label…"});
  EXPECT_EQ(rowTexts(labels), QStringList{"home"});
  choose(labels, "home");
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label 2 events"));
  EXPECT_EQ(live("synced")->labelIds, QStringList{"home"});
  EXPECT_EQ(live("plain")->labelIds, QStringList{"home"});

  follow("plain", {"Clear selection"});
  EXPECT_FALSE(app.selection().isNotEmpty());
}

// The subscribed calendar "Holidays" is offered as a target next to the local one. Creating the
// calendar and filing the event in it must be undone together, so the depth may grow by one, not
// two.
TEST_F(EventMenusTest, NewCalendarWithAnEmptyNameIsOneStepWithTheEvent) {
  event("plain", 8, 0);
  openSchedule();
  QMenu* calendars = follow("plain", {"Add to calendar…"});
  EXPECT_EQ(rowTexts(calendars), (QStringList{"Home", "Holidays", d, "New calendar…"}));
  choose(calendars, "New calendar…");
  QDialog* prompt = shownDialog();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New calendar"));
  // Read with the prompt already open, so only what "Create" does is counted.
  const qsizetype depth = undoDepth();
  // Clicked without typing a name; the calendar is then called "New calendar".
  QTest::mouseClick(buttonReading(prompt, "Create"), Qt::LeftButton);
  settle();
  // The test does not know the new calendar's id, so it looks for it by name among the live ones.
  std::shared_ptr<Calendar> calendar;
  for (const auto& c : app.calendarStore().live())
    if (c->name == QStringLiteral("New calendar")) calendar = c;
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(live("plain")->calendarId, calendar->id);
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to calendar"));

  follow("plain", {"Remove from calendar"});
  EXPECT_FALSE(live("plain")->calendarId.has_value());
}

TEST_F(EventMenusTest, Pictures) {
  // Gives the menu for several events its "Add label…" row in the pictures.
  make.tag("home", TagKind::Label);
  event("plain", 9, 0, {.taskIds = {"t"}});
  event("hard", 9, 30, {.isHard = true, .calendarId = "cal"});
  event("b1", 10, 0, {.batchId = "B"});
  event("b2", 10, 30, {.batchId = "B"});
  ghostToggle(true);
  // With "Go to task", as the planner shows it.
  EditorIntentStubs editors{root.get()};
  openSchedule();
  // The window with the open menu painted where it shows.
  const auto picture = [&](QMenu* menu, const QString& name) {
    // Inside a lambda this leaves only the lambda, so a missing menu skips one picture and the
    // loop goes on.
    ASSERT_NE(menu, nullptr);
    // Rests the pointer on the second row so that the picture shows a hovered one; the menu needs
    // at least two actions.
    QTest::mouseMove(menu, menu->actionGeometry(menu->actions()[1]).center());
    QApplication::processEvents();
    // A menu is a window of its own and is missing from the root's picture, so it is grabbed
    // separately and painted at its global position mapped into the root.
    QImage image = root->grab().toImage();
    QPainter p(&image);
    p.drawPixmap(root->mapFromGlobal(menu->geometry().topLeft()), menu->grab());
    p.end();
    saveSnapshot(image, name);
    closeAll();
  };
  // Two widths in two themes with two menus each give eight pictures, with suffixes such as
  // "_1280_light".
  for (int width : {1280, 900}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(mode));
      root->resize(width, 800);
      settle();
      // The visible schedule view can be another one after the resize. onTile() and canvas() go
      // through `view`, so it is looked up again before anything is clicked.
      view = nullptr;
      for (ScheduleView* v : root->findChildren<ScheduleView*>())
        if (v->isVisible()) view = v;
      ASSERT_TRUE(view);
      // The picture is thrown away; grabbing makes the view lay itself out and paint at its new
      // size before onTile() reads its geometry.
      view->grab();
      const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(
          mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
      // The round before leaves four events selected, "b2" among them, and a right-click on it
      // would then open the menu for several.
      app.selection().clear();
      picture(rightClick("b2"), QStringLiteral("event_menu") + suffix);
      // "b2" is still selected from the right-click above, so together with these three the menu
      // is for four events.
      for (const char* id : {"plain", "hard", "b1"}) ctrlClick(id);
      picture(rightClick("hard"), QStringLiteral("event_menu_multi") + suffix);
    }
  }
}

// A card standing in for the views still to come: its right-click opens
// the menu as theirs will.
class CardStandIn : public QWidget {
 public:
  CardStandIn() { setMinimumSize(300, 200); }
  // Has to be set before the card is right-clicked, since calling an empty std::function throws.
  std::function<void(QPoint)> onMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override { onMenu(event->globalPos()); }
};

class BandAndTemplateMenusTest : public ::testing::Test {
 protected:
  // Zero durations keep the tests from waiting on animations. The factor is global, so the
  // destructor has to set it back.
  BandAndTemplateMenusTest() {
    animation::setDurationFactor(0);
    app.calendarStore().add(std::make_shared<Calendar>(Calendar::Args{.id = "cal", .name = "Home"}));
    card = new CardStandIn;
    placeAlone(*root, card);
  }
  ~BandAndTemplateMenusTest() override {
    // Closes the window while durations are still zero, and only then restores the factor for the
    // tests that follow.
    closeRoot(root);
    animation::setDurationFactor(1);
  }

  QMenu* rightClick() { return rightClickMenu(*root, card); }
  // Sets what the card's menu will be, then right-clicks it. The chapter is looked up when the
  // click arrives, so an id that is no longer in the store would pass on whatever byId() gives for
  // it.
  QMenu* onChapter(const QString& id) {
    card->onMenu = [this, id](QPoint at) {
      showChapterBandMenu(card, app, app.chapterStore().byId(id), at);
    };
    return rightClick();
  }
  QMenu* onTemplate(const std::shared_ptr<Template>& t) {
    card->onMenu = [this, t](QPoint at) { showTemplateCardMenu(card, app, t, at); };
    return rightClick();
  }
  // The store holds the same object that is returned, so a test can rename the template through
  // the pointer and the next menu sees the new name.
  std::shared_ptr<Template> taskTemplate(const QString& id, const QString& name) {
    auto t = std::make_shared<Template>(Template::Args{.id = id, .name = name});
    app.templateStore().add(t);
    return t;
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  // The order of these members matters: `app` refers into `root`, and `make` is built from `app`.
  std::unique_ptr<PlannerApp> root = makePlannerRoot({700, 500});
  AppState& app = root->appState();
  ModelRecords make{app};
  CardStandIn* card = nullptr;
};

TEST_F(BandAndTemplateMenusTest, BandEntriesFollowShareAndCalendar) {
  struct Case {
    const char* id;
    std::optional<QString> shareId;
    std::optional<QString> calendarId;
    QStringList rows;
  };
  // The two fields act independently: a share id takes away "Add to calendar…", and a calendar id
  // adds "Remove from calendar". The four cases are their combinations.
  const Case cases[] = {
      {"own", std::nullopt, std::nullopt, {"Edit…", "Add to calendar…", d, "Delete"}},
      {"filed", std::nullopt, "cal",
       {"Edit…", "Add to calendar…", "Remove from calendar", d, "Delete"}},
      {"sharedFiled", "share1", "cal", {"Edit…", "Remove from calendar", d, "Delete"}},
      {"shared", "share1", std::nullopt, {"Edit…", d, "Delete"}},
  };
  for (const Case& c : cases) {
    auto chapter = make.chapter(QString::fromLatin1(c.id));
    chapter->shareId = c.shareId;
    chapter->calendarId = c.calendarId;
    // Any selection will do here. Unlike a right-click on an event's tile, one on a band must
    // leave it alone.
    app.selection().replace(SelectionKind::Task, {"x"});
    EXPECT_EQ(rowTexts(onChapter(chapter->id)), c.rows) << c.id;
    EXPECT_EQ(app.selection().ids(), QStringList{"x"}) << "the selection is not touched";
    closeAll();
  }
  // Records first: the undo service takes them as its base.
  app.undo().enable();

  choose(onChapter("filed"), "Remove from calendar");
  EXPECT_FALSE(app.chapterStore().byId("filed")->calendarId.has_value());
  EXPECT_EQ(undoLabel(), QStringLiteral("Remove from calendar"));
  // The inner call returns the submenu of calendars, and the outer one picks "Home" in it.
  choose(choose(onChapter("own"), "Add to calendar…"), "Home");
  EXPECT_EQ(app.chapterStore().byId("own")->calendarId, QStringLiteral("cal"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to calendar"));
  choose(onChapter("own"), "Delete");
  EXPECT_EQ(app.chapterStore().byId("own"), nullptr);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete chapter"));
}

TEST_F(BandAndTemplateMenusTest, TemplateMenuExportsUnderACleanNameAndDeletes) {
  const auto mine = taskTemplate("mine", "  My Plan  ");
  app.undo().enable();
  // Signed out: no "Publish link…".
  EXPECT_EQ(rowTexts(onTemplate(mine)),
            (QStringList{"Add to Today", "Add to Backlog", "Make recurring…", "—", "Edit…", "Export…",
                         "Delete"}));
  closeAll();

  const std::pair<QString, QString> exports[] = {
      {"  My Plan  ", "Export My Plan.lumentask"},
      {"../x", "Export x.lumentask"},
      {"   ", "Export template.lumentask"},
  };
  for (const auto& [name, title] : exports) {
    // Renames the stored template directly, so each round exports the same record under another
    // name.
    mine->name = name;
    choose(onTemplate(mine), "Export…");
    auto* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr) << name.toStdString();
    EXPECT_EQ(dialog->windowTitle(), title);
    // Cancelling writes nothing and changes nothing.
    dialog->reject();
    // Lets the cancelled dialog finish closing before the next round looks for a shown one.
    settle();
  }

  choose(onTemplate(mine), "Delete");
  EXPECT_EQ(app.templateStore().byId("mine"), nullptr);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete template"));
}

TEST(TemplateExportFileName, KeepsTheNameInsideItsFolder) {
  // Separators, reserved characters and control characters are dropped, not replaced, so "a/b"
  // becomes "ab". Leading dots and outer spaces go too: "../x" loses its slash to become "..x",
  // then its dots to become "x". Dots further in stay, as in "v1.2", and a name with nothing left
  // becomes "template".
  const std::pair<QString, QString> cases[] = {
      {"", "template.lumentask"},
      {"   ", "template.lumentask"},
      {"  My Plan  ", "My Plan.lumentask"},
      {"../x", "x.lumentask"},
      {"a/b", "ab.lumentask"},
      {"a\\b", "ab.lumentask"},
      {"..", "template.lumentask"},
      {".hidden", "hidden.lumentask"},
      {"/etc/passwd", "etcpasswd.lumentask"},
      {"Q1: <plan>|\"what?\"*", "Q1 planwhat.lumentask"},
      {QStringLiteral("tab\there\n"), "tabhere.lumentask"},
      {"Café — plan", "Café — plan.lumentask"},
      {"v1.2", "v1.2.lumentask"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(templateExportFileName(name), expected) << name.toStdString();
}

}  // namespace
}  // namespace lumenfold::test
