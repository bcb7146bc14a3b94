#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace lumenfold {

class AppState;

// What a click on a reminder or one of its buttons asks for.
struct ReminderAction {
  // "ack", "snooze" or "cancel".
  QString kind;
  std::optional<QString> eventId;
  bool operator==(const ReminderAction&) const = default;
};

// Reads a response's action id and payload: a button's "kind|event id", else
// the event id of the payload's JSON object acknowledged.
ReminderAction resolveReminderAction(const std::optional<QString>& actionId,
                                     const std::optional<QString>& payload);

// Applies a response to the model without leaving undo entries: ticks a
// task or subtask, snoozes or deletes the event, or confirms it when
// accountability is on.
void applyNotificationAction(AppState& state, bool accountabilityOn,
                             const std::optional<QString>& actionId,
                             const std::optional<QString>& payload);

// The place to search a map for after a click on an event reminder itself
// (no action id), when the user asked for that and the event has one.
std::optional<QString> mapTapLocation(
    const std::optional<QString>& actionId,
    const std::function<std::optional<QString>(const QString&)>& locationOf,
    const std::optional<QString>& payload, bool tapOpensMap);

}  // namespace lumenfold
