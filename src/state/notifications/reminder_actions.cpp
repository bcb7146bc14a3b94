/*
 * Turns a notification response, an action id and a payload that may each be absent, into a change
 * to the model or a place to search a map for. Ticks of tasks and subtasks are recognised by their
 * action id alone; other responses go through resolveReminderAction, which settles the kind and
 * the event. When no event id can be read, the model is left as it is.
 */
#include "state/notifications/reminder_actions.h"

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/json.h"

namespace lumenfold {

namespace {

bool isReminderKind(const QString& text) {
  return text == QStringLiteral("ack") || text == QStringLiteral("snooze") ||
         text == QStringLiteral("cancel");
}

// "kind|event id" with a reminder kind, else none.
std::optional<ReminderAction> buttonAction(const std::optional<QString>& text) {
  if (!text || !text->contains(QLatin1Char('|'))) return std::nullopt;
  // Exactly two pieces are accepted, so "snooze|a|b" gives none, while "ack|" gives an id that is
  // present but empty.
  const QStringList pieces = text->split(QLatin1Char('|'));
  if (pieces.size() != 2 || !isReminderKind(pieces[0])) return std::nullopt;
  return ReminderAction{pieces[0], pieces[1]};
}

std::optional<QString> payloadEventId(const std::optional<QString>& payload) {
  if (!payload) return std::nullopt;
  // With exceptions switched off, malformed text parses to a discarded value, which the object
  // test below turns away.
  const Json json = Json::parse(payload->toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto id = json.find("id");
  if (id == json.end() || !id->is_string()) return std::nullopt;
  return QString::fromStdString(id->get<std::string>());
}

}  // namespace

ReminderAction resolveReminderAction(const std::optional<QString>& actionId,
                                     const std::optional<QString>& payload) {
  if (auto action = buttonAction(actionId)) return *action;
  if (auto action = buttonAction(payload)) return *action;
  const std::optional<QString> eventId = payloadEventId(payload);
  // A bare kind takes its event from the payload: "snooze" with {"id":"e1"} snoozes e1, and the
  // same payload without an action id acknowledges it.
  if (actionId && isReminderKind(*actionId)) return {*actionId, eventId};
  return {QStringLiteral("ack"), eventId};
}

void applyNotificationAction(AppState& state, bool accountabilityOn,
                             const std::optional<QString>& actionId,
                             const std::optional<QString>& payload) {
  state.undo().suppress([&] {
    if (actionId && (actionId->startsWith(QStringLiteral("checkT")) ||
                     actionId->startsWith(QStringLiteral("checkS")))) {
      const QStringList pieces = actionId->split(QLatin1Char('|'));
      // Toggling a completed task would reopen it, so a late or repeated click must find it still
      // open. Subtasks are looked up the same way, by the third piece of "checkS|…|id".
      const auto open = [&](const QString& id) {
        const std::shared_ptr<Task> task = state.taskById(id);
        return task && !task->isCompleted;
      };
      if (pieces.size() == 2 && pieces[0] == QStringLiteral("checkT") && open(pieces[1]))
        state.toggleTaskComplete(pieces[1]);
      else if (pieces.size() == 3 && pieces[0] == QStringLiteral("checkS") && open(pieces[2]))
        state.toggleSubtask(pieces[2]);
      // Leaves even when nothing was ticked; going on would read the click as an acknowledgement
      // of the payload's event.
      return;
    }
    const ReminderAction action = resolveReminderAction(actionId, payload);
    if (!action.eventId) return;
    const QString& id = *action.eventId;
    if (action.kind == QStringLiteral("snooze")) {
      state.snoozeEvent(id);
    } else if (action.kind == QStringLiteral("cancel")) {
      state.deleteEvent(id);
    } else if (accountabilityOn) {
      // The event may be gone by the time of the click, so it is looked up before it is confirmed.
      const std::shared_ptr<Event> event = state.eventById(id);
      if (event && !state.isGhosted(*event)) state.confirmAccountability(id);
    }
  });
}

std::optional<QString> mapTapLocation(
    const std::optional<QString>& actionId,
    const std::function<std::optional<QString>(const QString&)>& locationOf,
    const std::optional<QString>& payload, bool tapOpensMap) {
  if (!tapOpensMap || (actionId && !actionId->isEmpty())) return std::nullopt;
  // A payload in button form stands for a button, not for a click on the reminder itself.
  if (buttonAction(payload)) return std::nullopt;
  const std::optional<QString> eventId = resolveReminderAction(actionId, payload).eventId;
  if (!eventId) return std::nullopt;
  const std::optional<QString> location = locationOf(*eventId);
  if (!location || location->trimmed().isEmpty()) return std::nullopt;
  return location->trimmed();
}

}  // namespace lumenfold
