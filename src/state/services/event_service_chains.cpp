/*
 * Works on events as chains: it finds the soft events that follow one, makes room for a new event
 * by pushing later ones around fixed ones, and schedules a list of tasks end to end. Making room
 * turns the surrounding events into minutes counted from the new start, joins bound batch members
 * into blocks, lets layoutChainFollowers place the blocks and turns the result back into instants.
 * An event is fixed there when it is hard or the user may not edit it, and a ghosted fixed one is
 * ignored.
 */
#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/event_service.h"
#include "state/services/tag_inheritance_service.h"
#include "state/stores/event_store.h"
#include "util/batch_chain_composites.h"
#include "state/services/batch_event_runs.h"
#include "util/chain_layout.h"
#include "util/chain_model.h"
#include "util/dates.h"

namespace lumenfold {

namespace {

constexpr std::chrono::minutes kHardLookahead{30};
// An event starting 24 hours or more after the new one is neither moved nor counted as an
// obstacle.
constexpr std::chrono::hours kMakingRoomWindow{24};

// The cast cuts toward zero: 90 seconds give 1 minute, and 30 seconds backwards give 0, not -1.
int wholeMinutesBetween(DateTime from, DateTime to) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(to - from).count());
}

// The moment with its seconds and smaller parts dropped. Subtracting them,
// rather than rebuilding from the wall clock, keeps the right reading in the
// hour that repeats when clocks go back.
DateTime cutToMinute(DateTime moment) {
  const DateTimeFields f = moment.fields();
  return moment - std::chrono::seconds(f.second) - std::chrono::milliseconds(f.millisecond) -
         std::chrono::microseconds(f.microsecond);
}

// Run keys with every run cut where a hard span lies in the gap between two
// of its members. A block reaches from its first member's start to its last
// one's end, and layout ignores any hard span a block already sat across, so
// an uncut run would carry its later members straight onto such a span.
// `chainSlots` are sorted by start.
QHash<QString, QString> cutRunsAtHardSpans(const QList<ChainSlot>& chainSlots,
                                           const QHash<QString, QString>& runKeys,
                                           const QList<HardSpan>& hardSpans) {
  // Each part is keyed by the id of its first member. Take A at 0–30 and B at 60–90 in one run: a
  // hard span at 40–50 lies in the gap 30–60, so B starts a part of its own under key B. Without
  // that span both get key A.
  QHash<QString, QString> cut;
  const QString* previousKey = nullptr;
  QString currentKey;
  int runEnd = 0;
  for (const ChainSlot& slot : chainSlots) {
    const auto key = runKeys.constFind(slot.id);
    if (key == runKeys.cend()) {
      // A slot outside any run also ends the current part, so members on either side of it are not
      // joined.
      previousKey = nullptr;
      continue;
    }
    bool joins = previousKey && *previousKey == *key;
    // Members that touch or overlap leave no gap, so there is nothing to search for a hard span.
    if (joins && slot.start > runEnd) {
      joins = std::none_of(hardSpans.cbegin(), hardSpans.cend(), [&](const HardSpan& h) {
        return intervalsOverlap(h.start, h.end, runEnd, slot.start);
      });
    }
    if (joins) {
      // An early member can outlast a later one: after 0–90 and 30–60 the part still ends at 90.
      runEnd = std::max(runEnd, slot.end());
    } else {
      currentKey = slot.id;
      runEnd = slot.end();
    }
    cut.insert(slot.id, currentKey);
    // Keeps the original run key, not the cut one, for the next comparison. The pointer stays
    // valid because runKeys is not changed here.
    previousKey = &*key;
  }
  return cut;
}

}  // namespace

// A ghosted event that is soft and editable does not pass through: it still gets pushed along with
// the others.
bool EventService::ghostPassThrough(const Event& event) const {
  return isGhosted(event) && (event.isHard || !canEdit(event.shareId));
}

void EventService::toggleHard(const QString& id) {
  auto event = editableEvent(id);
  if (!event || isSubscriptionCalendar_(event->calendarId)) return;
  event->isHard = !event->isHard;
  tracker_.touch({event});
}

EventService::EventList EventService::chainFrom(const EventPtr& event, int dayStartMinutes) const {
  const EventList day =
      eventsInWindow(logicalDay(event->start.toLocal(), dayStartMinutes), dayStartMinutes);
  const auto at =
      std::find_if(day.cbegin(), day.cend(), [&](const EventPtr& e) { return e->id == event->id; });
  // An event missing from its day's list, such as one on a hidden calendar, is a chain by itself.
  if (at == day.cend()) return {event};
  EventList chain{event};
  // Stops before the first hard event. The starting event is in the chain even if it is hard
  // itself.
  for (auto it = at + 1; it != day.cend() && !(*it)->isHard; ++it) chain.append(*it);
  return chain;
}

EventService::EventList EventService::hardEventsOverlapping(DateTime at) const {
  const DateTime end = at + kHardLookahead;
  EventList out;
  for (const auto& event : events_.live()) {
    if (!event->isHard || event->durationMinutes <= 0 || !visible(*event) ||
        ghostPassThrough(*event)) {
      continue;
    }
    // Both comparisons are strict. For 10:00, an event ending at 10:00 is out, one starting at
    // 10:29 is in and one starting at 10:30 is out.
    if (event->start < end && event->end() > at) out.append(event);
  }
  std::sort(out.begin(), out.end(), Event::byStartThenId);
  return out;
}

EventService::EventPtr EventService::addEventMakingRoom(int durationMinutes, int minGapMinutes,
                                                        const QString& name, DateTime start) {
  // Pushed events are placed whole minutes after this origin, so a start of 10:00:42 does not hand
  // its seconds on to them. The new event itself keeps the exact start.
  const DateTime origin = cutToMinute(start);
  const DateTime windowEnd = origin + kMakingRoomWindow;

  QList<ChainSlot> movable;
  QList<HardSpan> hardSpans;
  QStringList batchIds;
  // Runs before the new event is added to the store, so it cannot meet itself as an obstacle or a
  // follower.
  for (const auto& event : events_.live()) {
    if (event->durationMinutes <= 0 || !visible(*event) || ghostPassThrough(*event)) continue;
    if (!(event->start < windowEnd && event->end() > origin)) continue;
    const int minute = wholeMinutesBetween(origin, event->start);
    if (!event->isHard && canEdit(event->shareId)) {
      // Begun before the new event: it neither moves nor blocks.
      if (minute < 0) continue;
      movable.append({event->id, minute, event->durationMinutes});
      if (event->batchId && !batchIds.contains(*event->batchId)) batchIds.append(*event->batchId);
    } else {
      // The start may be negative: a 60-minute hard event begun 30 minutes earlier becomes -30 to
      // 30 and still blocks the first half hour.
      hardSpans.append({minute, minute + event->durationMinutes});
    }
  }
  std::stable_sort(hardSpans.begin(), hardSpans.end(),
                   [](const HardSpan& a, const HardSpan& b) { return a.start < b.start; });
  std::stable_sort(movable.begin(), movable.end(),
                   [](const ChainSlot& a, const ChainSlot& b) { return a.start < b.start; });

  QHash<QString, QString> runKeys;
  // Keys come from the whole batch, including members outside the window; the cut below keeps only
  // those that can move.
  for (const QString& batchId : batchIds) runKeys.insert(boundRunKeys(eventsInBatch(batchId)));
  runKeys = cutRunsAtHardSpans(movable, runKeys, hardSpans);
  const CoalescedSlots blocks =
      coalesceBoundRuns(movable, [&runKeys](const QString& id) -> std::optional<QString> {
        const auto key = runKeys.constFind(id);
        return key == runKeys.cend() ? std::nullopt : std::optional(*key);
      });

  auto created = std::make_shared<Event>(Event::Args{.id = MutationTracker::newId(),
                                                     .name = name,
                                                     .start = start,
                                                     .durationMinutes = durationMinutes,
                                                     .sync = {.ownerId = currentUid_()}});
  events_.add(created);

  const QList<ChainStart> moves =
      layoutChainFollowers(created->id, durationMinutes, 0, durationMinutes, {}, hardSpans,
                           minGapMinutes, blocks.chainSlots);

  TouchList changed{created};
  for (const ChainStart& move : moves) {
    const auto block = blocks.members.constFind(move.id);
    // A block without a member list is a lone event, treated as one member at offset 0.
    const QList<MemberOffset> members =
        block == blocks.members.cend() ? QList<MemberOffset>{{move.id, 0}} : *block;
    for (const MemberOffset& member : members) {
      auto event = editableEvent(member.id);
      if (!event) continue;
      // Members keep their distances within the block. With origin 10:00, a block placed at 45
      // with offsets 0 and 20 puts them at 10:45 and 11:05.
      event->start = origin + std::chrono::minutes(move.start + member.offset);
      changed.push_back(event);
    }
  }
  tracker_.touch(changed);
  return created;
}

EventService::EventPtr EventService::scheduleTaskChain(const TaskPtr& task, DateTime start,
                                                       const TaskList& chain) {
  TaskList open;
  for (const auto& t : chain) {
    if (!t->isCompleted && !t->archived) open.push_back(t);
  }
  // With fewer than two open tasks no batch is made. A single open task is scheduled even if it is
  // not the one asked for, and with none left the asked one is.
  if (open.size() < 2) return createEventFromTask(open.empty() ? task : open.front(), start);

  const QString batchId = MutationTracker::newId();
  DateTime at = start;
  EventPtr first;
  EventPtr forTask;
  for (std::size_t i = 0; i < open.size(); ++i) {
    const auto& t = open[i];
    // The gap belongs to the task that follows it, and the first task's is ignored. If the first
    // event ends at 9:30 and the next task has a gap of 10, its event starts at 9:40.
    if (i > 0) at = at + std::chrono::minutes(t->batchGapBefore);
    auto event = makeEventForTask(t, at);
    event->batchId = batchId;
    tracker_.touch({event, t});
    if (!first) first = event;
    if (t->id == task->id) forTask = event;
    at = event->end();
  }
  // The asked task has no event here when it was completed, archived or not in the chain; the
  // first event stands in.
  return forTask ? forTask : first;
}

}  // namespace lumenfold
