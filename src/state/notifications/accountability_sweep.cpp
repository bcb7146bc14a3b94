/*
 * Holds the rules on which events accountability watches and when their grace is over, shared by
 * the timed service and by the one-off sweep that deletes in bulk.
 */
#include "state/notifications/accountability_sweep.h"

#include <chrono>

#include "models/calendar.h"
#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/base/undo_service.h"
#include "state/notifications/reminder_rules.h"

namespace lumenfold {

bool sweptForAccountability(AppState& state, const Event& event,
                            std::optional<DateTime> enabledAt) {
  if (!accountabilityEligible(event, enabledAt, state.isGhosted(event))) return false;
  if (!event.calendarId) return true;
  const std::shared_ptr<Calendar> calendar = state.calendarById(*event.calendarId);
  // An event whose calendar can no longer be found is still watched.
  return !calendar || calendar->enabled;
}

bool accountabilityOverdue(const Event& event, DateTime now) {
  // An event starting at 10:00 is not overdue at 10:20 exactly, only after it.
  return (event.start + std::chrono::minutes(kAccountabilityGraceMinutes)).isBefore(now);
}

QStringList sweepOverdueAccountability(AppState& state, std::optional<DateTime> enabledAt,
                                       DateTime now) {
  // Ids are gathered first, so no deletion changes the list being walked.
  QStringList overdue;
  for (const std::shared_ptr<Event>& event : state.events())
    if (sweptForAccountability(state, *event, enabledAt) && accountabilityOverdue(*event, now))
      overdue.append(event->id);
  for (const QString& id : overdue) state.undo().suppress([&] { state.deleteEvent(id); });
  return overdue;
}

}  // namespace lumenfold
