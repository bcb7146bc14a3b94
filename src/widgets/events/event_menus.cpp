/*
 * Fills and shows the context menus for one event, for several events, for a chapter and for
 * choosing a calendar. The event and chapter menus read the model once on opening to decide which
 * rows appear and how they are worded, then show them at the given point. The actions run later,
 * so they reach the state through the shared opening record or a guarded pointer and check it
 * before use. Edits to several events go out mostly as one command carrying the whole list. Naming
 * a new calendar and deleting a chapter are coroutines, as both may have to wait for an answer.
 */
#include "widgets/events/event_menus.h"

#include <QPointer>
#include <algorithm>

#include "models/calendar.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/events/menu_rows.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"

namespace lumenfold {
namespace {

using Opening = MenuOpeningRef;

// Joins the parts as they are, so the spaces belong to the prefix and suffix: "Lock ", 3 and "
// events" give "Lock 3 events".
QString counted(const QString& prefix, qsizetype n, const QString& suffix) {
  return prefix + QString::number(n) + suffix;
}

// Over several events nothing is checked: their modes and labels differ.
void eventModeMenu(const Opening& menu, const EventList& events) {
  // One closure serves every entry: a tag passes its id and "None" passes nullopt, each as a
  // single command over the whole list.
  const auto setMode = [menu, events](std::optional<QString> modeId) {
    if (menu->state) runCommand(*menu->state, cmd::setEventsMode, {.events = events, .ref = modeId});
  };
  ContextMenuSlots entries;
  if (menu->state) {
    for (const std::shared_ptr<Tag>& tag : menu->state->tagsOfKind(TagKind::Mode)) {
      entries.push_back(ContextMenuEntry{tag->name, [setMode, id = tag->id] { setMode(id); }});
    }
  }
  // Stands after the tags and is added even when there are none, so this submenu is never empty.
  entries.push_back(
      ContextMenuEntry{QStringLiteral("None"), [setMode] { setMode(std::nullopt); }});
  showSubmenu(menu, std::move(entries));
}

void eventLabelMenu(const Opening& menu, const EventList& events) {
  if (!menu->state) return;
  ContextMenuSlots entries;
  for (const std::shared_ptr<Tag>& tag : menu->state->tagsOfKind(TagKind::Label)) {
    // The id is copied into the action, because the loop's `tag` reference ends long before the
    // entry is chosen.
    entries.push_back(ContextMenuEntry{tag->name, [menu, events, id = tag->id] {
                                         if (menu->state)
                                           runCommand(*menu->state, cmd::addEventsLabel,
                                                      {.events = events, .ref = id});
                                       }});
  }
  showSubmenu(menu, std::move(entries));
}

// The menus' operations on one event by id. Plain functions rather than
// member pointers: the operations live on AppState's group bases.
using EventOperation = void (*)(AppState&, const QString&);
namespace ops {
void toggleHard(AppState& app, const QString& id) { app.toggleHard(id); }
void toggleEventGhost(AppState& app, const QString& id) { app.toggleEventGhost(id); }
void toggleEventBatchBound(AppState& app, const QString& id) { app.toggleEventBatchBound(id); }
void sendEventToBacklog(AppState& app, const QString& id) { app.sendEventToBacklog(id); }
}  // namespace ops

// The state pointer and the targets are taken by value so that they live in the coroutine's frame
// while the dialog is open; references to the caller's objects could dangle by then.
QCoro::Task<> createCalendarThenAdd(QWidget* context, QPointer<AppState> state,
                                    CommandInput targets) {
  PromptTextOptions options;
  options.confirmLabel = QStringLiteral("Create");
  const std::optional<QString> name =
      co_await promptTextDialog(context, QStringLiteral("New calendar"), options);
  // Checked after the wait: the prompt may have been cancelled, or the state may have gone while
  // it was open. In both cases nothing is created.
  if (!name || !state) co_return;
  // The new name goes in as text with the targets, to the same command that the existing calendars
  // use with `calendar` set.
  targets.text = *name;
  runCommand(*state, cmd::addToCalendar, targets);
}

}  // namespace

void showAddToCalendarMenu(QWidget* context, AppState& state, QPoint globalPosition,
                           const CommandInput& targets) {
  const QColor ink = menuInk(context);
  ContextMenuSlots entries;
  QPointer<AppState> guardedState(&state);
  for (const std::shared_ptr<Calendar>& calendar : state.calendarStore().live()) {
    entries.push_back(ContextMenuEntry{calendar->name,
                                       [guardedState, calendar, targets] {
                                         if (!guardedState) return;
                                         // The captured targets are const inside the lambda, so
                                         // the calendar is set on a copy.
                                         CommandInput input = targets;
                                         input.calendar = calendar;
                                         runCommand(*guardedState, cmd::addToCalendar, input);
                                       },
                                       glyphIcon(Glyph::calendarMonthOutlined, ink)});
  }
  // An empty slot parts the calendars from "New calendar…" and is left out when there are no
  // calendars to part it from.
  if (!entries.empty()) entries.push_back(std::nullopt);
  QPointer<QWidget> guardedContext(context);
  entries.push_back(ContextMenuEntry{
      QStringLiteral("New calendar…"),
      [guardedContext, guardedState, targets] {
        if (!guardedContext) return;
        // A QCoro task starts running when it is called, so the returned object can be dropped
        // here.
        createCalendarThenAdd(guardedContext, guardedState, targets);
      },
      glyphIcon(Glyph::plus, ink)});
  showCardContextMenu(context, globalPosition, std::move(entries));
}

void showEventBlockMenu(QWidget* context, AppState& state, const std::shared_ptr<Event>& event,
                        QPoint globalPosition) {
  if (!context || !event) return;
  SelectionController& selection = state.selection();
  // Opening the menu on an unselected event makes that event the whole selection. On one already
  // selected, the selection stays as it was, though the rows below act on this event alone.
  if (!selection.containsEvent(event->id)) selection.replace(SelectionKind::Event, {event->id});

  const Opening menu = openingAt(context, state, globalPosition);
  const QString id = event->id;
  const std::vector<std::shared_ptr<Task>> tasks = liveEventTasks(state, *event);
  const std::shared_ptr<Task> firstTask = tasks.empty() ? nullptr : tasks.front();
  const SettingsController* settings = SettingsScope::maybeOf(context);
  const bool ghosted = state.isGhosted(*event);
  // Turns an operation and an id into a row action. The state is checked when the action runs, not
  // when the row is made.
  const auto run = [menu](EventOperation operation, const QString& eventId) {
    return [menu, operation, eventId] {
      if (menu->state) operation(*menu->state, eventId);
    };
  };

  MenuRows rows(context);
  // Opened over the view the menu came from, once the menu has closed.
  rows.add(eventEditorsFor(context) != nullptr, QStringLiteral("Edit…"), Glyph::editOutlined,
           [context = QPointer<QWidget>(context), event] {
             if (context) openEventEditor(context, event);
           });
  // Left out for synced events. Label and icon name what the click will do, so a hard event offers
  // "Unlock".
  rows.add(!state.eventIsSynced(*event),
           event->isHard ? QStringLiteral("Unlock (make soft)") : QStringLiteral("Lock (make hard)"),
           event->isHard ? Glyph::lockOpen : Glyph::lockClosed, run(ops::toggleHard, id));
  // Calls the state's toggle directly, without the snack bar that the event editor's own ghost
  // entry shows.
  rows.add(settings && settings->ghostToggleEnabled(),
           ghosted ? QStringLiteral("Restore from ghost") : QStringLiteral("Ghost (nice to know)"),
           ghosted ? Glyph::visibilityOutlined : Glyph::visibilityOffOutlined,
           run(ops::toggleEventGhost, id));
  rows.add(followsInBatch(state, *event),
           event->batchBound ? QStringLiteral("Unlink from batch") : QStringLiteral("Relink to batch"),
           event->batchBound ? Glyph::linkOff : Glyph::link,
           run(ops::toggleEventBatchBound, id));
  rows.add(firstTask != nullptr, QStringLiteral("Send to backlog"), Glyph::moveToInboxOutlined,
           run(ops::sendEventToBacklog, id));
  addEventCalendarRows(rows, menu, event);
  rows.divider(firstTask != nullptr);
  rows.add(firstTask && offersEditor(menu->context, EditorIntents::Kind::taskEditor), QStringLiteral("Go to task"), Glyph::taskAlt,
           [menu, firstTask] { openTaskEditor(menu->context, firstTask); });
  const std::shared_ptr<Goal> eventGoal = firstTaskGoal(state, tasks);
  // The row needs both a goal found through the event's tasks and a goal page that can be opened
  // from here. The goal id is captured even when the row is left out, hence the empty string in
  // place of reading a null goal.
  rows.add(eventGoal && offersEditor(menu->context, EditorIntents::Kind::goalPage),
           QStringLiteral("Go to goal"), Glyph::accountTreeOutlined,
           [menu, goalId = eventGoal ? eventGoal->id : QString()] {
             openGoalPage(menu->context, goalId);
           });
  rows.divider();
  rows.add(QStringLiteral("Delete"), Glyph::deleteOutlined,
           [menu, event] {
             if (menu->state) deleteEventsFlow(menu->context, *menu->state, {event}, /*own=*/true);
           },
           QKeySequence(Qt::Key_Delete));
  rows.show(menu);
}

void showEventMultiMenu(QWidget* context, AppState& state,
                        const QList<std::shared_ptr<Event>>& events, QPoint globalPosition) {
  if (!context || events.isEmpty()) return;
  EventList withTasks;
  EventList editable;
  EventList soft;
  EventList unshared;
  bool anyInCalendar = false;
  // One pass sorts the events into lists that may overlap, so that each row below counts and
  // changes only the events it applies to.
  for (const std::shared_ptr<Event>& event : events) {
    // A task id counts only if the task can still be found, so an event whose tasks are all gone
    // isn't offered for the backlog.
    const bool hasTask = std::any_of(event->taskIds.begin(), event->taskIds.end(),
                                     [&](const QString& id) { return state.taskById(id) != nullptr; });
    if (hasTask) withTasks.append(event);
    // Events from subscription calendars can't be locked or unlocked here, so they enter neither
    // `editable` nor `soft`.
    if (!state.isSubscriptionCalendar(event->calendarId)) {
      editable.append(event);
      if (!event->isHard) soft.append(event);
    }
    if (!event->shareId) unshared.append(event);
    anyInCalendar = anyInCalendar || event->calendarId.has_value();
  }
  // Also true when nothing is editable, but the lock row is then left out by its own condition.
  const bool allHard = soft.isEmpty();
  const qsizetype n = events.size();
  const Opening menu = openingAt(context, state, globalPosition);
  // The input is built when the menu opens and stored in the action, so the command gets the same
  // events that the label counted.
  const auto step = [menu](const QString& id, CommandInput input) {
    return [menu, id, input] {
      if (menu->state) runCommand(*menu->state, id, input);
    };
  };

  MenuRows rows(context);
  // One soft event is enough to make this a lock, and only the soft ones are sent. With one hard
  // event, two soft ones and one from a subscription calendar it reads "Lock 2 events" and sends
  // flag true; once those are hard, it reads "Unlock 3 events" and sends all three with flag
  // false.
  rows.add(!editable.isEmpty(),
           allHard ? counted(QStringLiteral("Unlock "), editable.size(), QStringLiteral(" events"))
                   : counted(QStringLiteral("Lock "), soft.size(), QStringLiteral(" events")),
           allHard ? Glyph::lockOpen : Glyph::lockClosed,
           step(cmd::lockEvents, {.events = allHard ? editable : soft, .flag = !allHard}));
  const QString sendLabel =
      counted(QStringLiteral("Send "), withTasks.size(), QStringLiteral(" to backlog"));
  rows.add(!withTasks.isEmpty(), sendLabel, Glyph::moveToInboxOutlined,
           step(cmd::sendEventsToBacklog, {.events = withTasks}));
  rows.add(!unshared.isEmpty(),
           counted(QStringLiteral("Add "), unshared.size(), QStringLiteral(" to calendar…")),
           Glyph::calendarMonthOutlined, [menu, events] { addEventsToPickedCalendar(menu, events); });
  // Shown as soon as one event has a calendar; the action still passes the whole selection.
  rows.add(anyInCalendar, QStringLiteral("Remove from calendar"), Glyph::eventBusyOutlined,
           [menu, events] {
             if (menu->state) menu->state->removeEventsFromCalendar(events);
           });
  rows.add(QStringLiteral("Set mode…"), Glyph::paletteOutlined,
           [menu, events] { eventModeMenu(menu, events); });
  // Needs at least one label to exist, since the label submenu has no fixed entry such as the mode
  // menu's "None" and would open empty.
  rows.add(!state.tagsOfKind(TagKind::Label).empty(), QStringLiteral("Add label…"),
           Glyph::labelOutlined, [menu, events] { eventLabelMenu(menu, events); });
  rows.divider();
  rows.add(QStringLiteral("Clear selection"), Glyph::deselect, [menu] {
    if (menu->state) menu->state->selection().clear();
  });
  rows.divider();
  // No series question: the whole selection goes as it is.
  rows.add(
      counted(QStringLiteral("Delete "), n, QStringLiteral(" events")), Glyph::deleteOutlined,
      [menu, events] {
        if (menu->state) deleteEventsFlow(menu->context, *menu->state, events);
      },
      QKeySequence(Qt::Key_Delete));
  rows.show(menu);
}


namespace {

// A shared chapter goes for everyone (the owner, after a question) or is
// left (a member), as its editor does; only a personal one is deleted here.
QCoro::Task<> deleteChapterFromMenu(Opening menu, std::shared_ptr<Chapter> chapter) {
  if (!menu->state) co_return;
  const CloudServicesScope* cloud = menu->context ? CloudServicesScope::maybeOf(menu->context) : nullptr;
  ShareSession* shares = cloud ? cloud->shares() : nullptr;
  // Set only when there is a share session, the chapter has a share id and the session knows that
  // share.
  const std::optional<ShareHead> share =
      shares && chapter->shareId ? shares->shareById(*chapter->shareId) : std::nullopt;
  if (!share) {
    menu->state->deleteChapter(chapter->id);
    co_return;
  }
  // The question, and the choice between deleting and leaving, belong to this flow; here it only
  // gets the wording and the share.
  QCoro::Task<bool> flow = deleteOrLeaveShareFlow(
      menu->context,
      QStringLiteral("“") + chapter->name +
          QStringLiteral("” is shared. Deleting it removes it for every member."),
      shares, *share);
  // Waiting here keeps this frame alive, and with it `share` and the chapter, until the flow has
  // ended. Its result isn't needed, as nothing follows.
  co_await flow;
}

}  // namespace

void showChapterBandMenu(QWidget* context, AppState& state,
                         const std::shared_ptr<Chapter>& chapter, QPoint globalPosition) {
  if (!context || !chapter) return;
  const Opening menu = openingAt(context, state, globalPosition);
  MenuRows rows(context);
  // Opened over the view the menu came from, once the menu has closed.
  rows.add(QStringLiteral("Edit…"), Glyph::editOutlined,
           [context = QPointer<QWidget>(context), chapter] {
             if (!context) return;
             [[maybe_unused]] auto run = showChapterEditDialog(context, chapter);
           });
  // A chapter that is already shared gets no such row.
  rows.add(!chapter->shareId, QStringLiteral("Add to calendar…"), Glyph::calendarMonthOutlined,
           [menu, chapter] {
             // Both are checked because the calendar menu needs a widget to open on as well as the
             // state. It reuses the stored position and so appears where this menu was.
             if (!menu->context || !menu->state) return;
             showAddToCalendarMenu(menu->context, *menu->state, menu->position,
                                   {.chapter = chapter});
           });
  rows.add(chapter->calendarId.has_value(), QStringLiteral("Remove from calendar"),
           Glyph::eventBusyOutlined, [menu, chapter] {
             if (menu->state) menu->state->clearChapterCalendar(chapter);
           });
  rows.divider();
  rows.add(QStringLiteral("Delete"), Glyph::deleteOutlined, [menu, chapter] {
    // The coroutine takes the opening record and the chapter by value, so they outlast this
    // handler while a question is open.
    [[maybe_unused]] auto run = deleteChapterFromMenu(menu, chapter);
  });
  rows.show(menu);
}

}  // namespace lumenfold
