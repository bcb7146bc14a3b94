/*
 * Picks out what is running and what comes next among the logical day's events. Only the first
 * step reads the app state; the list it returns goes with a time into a plain calculation, whose
 * result then decides whether dismissed suggestions are dropped.
 */
#include "pages/active/now_moment.h"

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"

namespace lumenfold {

QList<std::shared_ptr<Event>> nowPanelEvents(AppState& state) {
  const int dsm = state.dayStartMinutes();
  QList<std::shared_ptr<Event>> events;
  for (const std::shared_ptr<Event>& event : state.previewedEventsOn(logicalToday(dsm), dsm))
    if (!state.isGhosted(*event)) events.append(event);
  return events;
}

NowMoment nowMoment(const QList<std::shared_ptr<Event>>& events, DateTime now,
                    const std::optional<QString>& focusedId) {
  NowMoment moment;
  for (const std::shared_ptr<Event>& event : events) {
    // Start counts, end does not: a 30-minute event at 9:00 runs at 9:00 but no longer at 9:30.
    if (event->durationMinutes > 0 && !event->start.isAfter(now) && event->end().isAfter(now))
      moment.running.append(event);
    // The first match is kept, so this relies on the list being ordered by start.
    if (!moment.next && event->start.isAfter(now)) moment.next = event;
  }
  if (moment.running.isEmpty()) return moment;
  moment.current = moment.running.last();
  if (focusedId)
    for (const std::shared_ptr<Event>& event : moment.running)
      if (event->id == *focusedId) moment.current = event;
  return moment;
}

bool forgetDismissalsAfterRun(bool hadRunning, const NowMoment& moment, QSet<QString>& dismissed) {
  const bool running = !moment.running.isEmpty();
  if (hadRunning && !running) dismissed.clear();
  return running;
}

}  // namespace lumenfold
