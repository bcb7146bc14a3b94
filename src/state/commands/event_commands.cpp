/*
 * Builds the commands that act on events, each a label and a body that hands the work to AppState;
 * none of them has a refusal. Those built by the bulk helper open their own step, so one event
 * runs in the step of its own operation and several share a counted one. The others leave the step
 * to runCommand, and their bodies only make the changes.
 */
#include "state/app_state/app_state.h"
#include "state/commands/command_groups.h"

namespace lumenfold::detail {
namespace {

using EventPtr = std::shared_ptr<Event>;
const QString kEvents = QStringLiteral(" events");

// `own` has to match the step the event's own operation makes, because for one event no step is
// opened here. With the verb "Delete", three events read "Delete 3 events" and one reads `own`.
Command eventBulk(QString id, QString own, QString verb,
                  std::function<void(AppState&, const CommandInput&, const EventPtr&)> action) {
  auto label = [own, verb](AppState&, const CommandInput& input) {
    return countedOrOwn(input.events.size(), own, verb, kEvents);
  };
  // The body reuses the label function, so the step for several events carries the same text that
  // commandLabel shows.
  return Command{std::move(id), label, nullptr,
                 [label, action](AppState& app, const CommandInput& input) {
                   applyCounted(app, input.events, label(app, input),
                                [&](const EventPtr& event) { action(app, input, event); });
                   return CommandOutcome{};
                 },
                 /*opensOwnStep=*/true};
}

}  // namespace

std::vector<Command> eventCommands() {
  std::vector<Command> commands;

  commands.push_back(Command{
      cmd::deleteEvents,
      [](AppState&, const CommandInput& input) {
        // One event alone, by its own menu or as a series member with its
        // scope, keeps the label of its own delete.
        if (input.events.size() == 1 && (input.flag || input.scope))
          return QStringLiteral("Delete event");
        return counted(QStringLiteral("Delete"), input.events.size(), kEvents);
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        // Leaves before the clear below, so an empty input keeps the selection.
        if (input.events.isEmpty()) return CommandOutcome{};
        // A chain deleted with an earlier event is gone by its turn.
        for (const auto& event : input.events) {
          // Decided for each event: in a mixed list the series members go by the scope, while the
          // others take the plain delete.
          if (input.scope && app.eventInSeries(*event)) {
            app.deleteEventScoped(event, *input.scope);
          } else {
            app.deleteEvent(event->id);
          }
        }
        if (!input.flag) app.selection().clear();
        return CommandOutcome{};
      }});

  commands.push_back(eventBulk(cmd::deleteEventsPlacingTasks, QStringLiteral("Delete event"),
                               QStringLiteral("Delete"),
                               [](AppState& app, const CommandInput& input, const EventPtr& event) {
                                 app.deleteEventPlacingTasks(event->id, input.when);
                               }));

  commands.push_back(Command{
      cmd::moveEvents,
      [](AppState&, const CommandInput& input) {
        // Counts `starts`, the entries that are moved; `events` is not read here.
        return QStringLiteral("Move %1 events").arg(input.starts.size());
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        if (!input.starts.isEmpty()) app.setEventStarts(input.starts);
        return CommandOutcome{};
      }});

  commands.push_back(Command{
      cmd::dragEvents,
      [](AppState&, const CommandInput& input) {
        // The order of the tests matters. A resize can change a start too, so `flag` comes first:
        // one start and one duration read "Resize event" with it and "Move event" without it.
        // Durations alone are a resize even when `flag` is not set.
        if (input.flag) return QStringLiteral("Resize event");
        if (input.starts.size() >= 2) return QStringLiteral("Move events");
        if (input.starts.isEmpty() && !input.durations.isEmpty())
          return QStringLiteral("Resize event");
        return QStringLiteral("Move event");
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        // Starts and durations are applied as one batch. Each path from here must reach endBatch,
        // so an early return must not be put in between.
        app.beginBatch();
        if (!input.starts.isEmpty()) app.setEventStarts(input.starts);
        // Durations are keyed by event id; an id that finds no event is skipped.
        for (auto it = input.durations.cbegin(); it != input.durations.cend(); ++it)
          if (app.eventById(it.key())) app.setEventDuration(it.key(), it.value());
        app.endBatch();
        return CommandOutcome{};
      }});

  commands.push_back(Command{
      cmd::lockEvents,
      [](AppState&, const CommandInput& input) {
        return input.flag ? QStringLiteral("Lock events") : QStringLiteral("Unlock events");
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        // The operation only toggles, so events already in the wanted state are passed over;
        // otherwise locking a mixed selection would unlock its locked events.
        for (const auto& event : input.events)
          if (event->isHard != input.flag) app.toggleHard(event->id);
        return CommandOutcome{};
      }});

  commands.push_back(Command{
      cmd::sendEventsToBacklog,
      [](AppState&, const CommandInput& input) {
        // The noun slot carries the rest of the phrase with its leading space: three events read
        // "Send 3 to backlog".
        return counted(QStringLiteral("Send"), input.events.size(), QStringLiteral(" to backlog"));
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        for (const auto& event : input.events) app.sendEventToBacklog(event->id);
        return CommandOutcome{};
      }});

  commands.push_back(eventBulk(cmd::setEventsMode, QStringLiteral("Edit tags"),
                               QStringLiteral("Set mode"),
                               [](AppState& app, const CommandInput& input, const EventPtr& event) {
                                 // No `ref` clears the mode here, whereas the label command below
                                 // does nothing without one.
                                 if (input.ref) {
                                   app.setMode(event, *input.ref);
                                 } else {
                                   app.clearMode(event);
                                 }
                               }));
  commands.push_back(eventBulk(cmd::addEventsLabel, QStringLiteral("Edit tags"),
                               QStringLiteral("Add label"),
                               [](AppState& app, const CommandInput& input, const EventPtr& event) {
                                 if (input.ref) app.addLabel(event, *input.ref);
                               }));

  commands.push_back(Command{cmd::editEvent,
                             [](AppState&, const CommandInput&) { return QStringLiteral("Edit event"); },
                             nullptr, [](AppState& app, const CommandInput& input) {
                               // Only the first event takes the draft; an empty scope is passed on
                               // as it is.
                               if (!input.events.isEmpty() && input.eventDraft)
                                 app.editEvent(input.events.front(), *input.eventDraft, input.scope);
                               return CommandOutcome{};
                             }});
  return commands;
}

}  // namespace lumenfold::detail
