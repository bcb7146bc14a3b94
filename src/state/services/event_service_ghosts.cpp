#include <QSet>
#include <chrono>

#include "models/event.h"
#include "state/base/mutation_tracker.h"
#include "state/services/event_service.h"
#include "state/stores/event_store.h"

namespace lumenfold {

namespace {

bool sameMembers(const OrderedIdSet& set, const QStringList& ids) {
  const QSet<QString> wanted(ids.cbegin(), ids.cend());
  if (wanted.size() != set.size()) return false;
  for (const QString& id : set.ids()) {
    if (!wanted.contains(id)) return false;
  }
  return true;
}

void refill(OrderedIdSet& set, const QStringList& ids) {
  set.clear();
  for (const QString& id : ids) set.insert(id);
}

}  // namespace

bool EventService::isGhosted(const Event& event) const {
  // Without overrides on this device the flag stands, shared or not; a long
  // walk then reads no more of the event.
  if ((ghostOn_.isEmpty() && ghostOff_.isEmpty()) || !event.shareId) return event.ghosted;
  if (ghostOn_.contains(event.id)) return true;
  if (ghostOff_.contains(event.id)) return false;
  return event.ghosted;
}

void EventService::toggleGhosted(const QString& id) {
  auto event = events_.byId(id);
  if (!event) return;
  if (!event->shareId) {
    event->ghosted = !event->ghosted;
    ghostOn_.remove(id);
    ghostOff_.remove(id);
    tracker_.touch({event});
    return;
  }
  // Ghosting a shared event is this user's own view of it: the event is
  // left unchanged, so anyone who can see it may do it.
  const bool wanted = !isGhosted(*event);
  ghostOn_.remove(id);
  ghostOff_.remove(id);
  if (wanted != event->ghosted) {
    OrderedIdSet& set = wanted ? ghostOn_ : ghostOff_;
    set.insert(id);
    while (set.size() > kMaxGhostOverrides) set.remove(set.ids().first());
  }
  tracker_.touch();
  if (ghostListener_) ghostListener_(ghostOnIds(), ghostOffIds());
}

void EventService::adoptGhostOverrides(const QStringList& ghostOn, const QStringList& ghostOff) {
  if (sameMembers(ghostOn_, ghostOn) && sameMembers(ghostOff_, ghostOff)) return;
  refill(ghostOn_, ghostOn);
  refill(ghostOff_, ghostOff);
  tracker_.touch();
}

void EventService::snoozeEvent(const QString& id) {
  auto event = editableEvent(id);
  if (!event || event->isHard) return;
  event->start = event->start + std::chrono::minutes(kSnoozeMinutes);
  tracker_.touch({event});
}

void EventService::confirmAccountability(const QString& id) {
  auto event = editableEvent(id);
  if (!event) return;
  event->accountabilityConfirmed = true;
  const DateTime at = now();
  if (!event->isHard && at > event->start) event->start = at;
  tracker_.touch({event});
}

}  // namespace lumenfold
