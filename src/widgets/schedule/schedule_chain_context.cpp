// Which events take part in a chain drag, captured once when it starts, and
// the ghosts that let gestures through to the grid beneath.
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

// The event that chainFrom lists first is kept even when it is a ghost, because the test on an
// empty list comes before the ghost test. Later ghosts drop out, so a chain_ that is not empty has
// its head at index 0.
QList<std::shared_ptr<Event>> ScheduleView::chainWithoutGhosts(
    const std::shared_ptr<Event>& event) {
  QList<std::shared_ptr<Event>> chain;
  for (const auto& e : app_.chainFrom(event, config_.dayStartMinutes))
    if (chain.isEmpty() || !ghostPassThrough(*e)) chain.append(e);
  return chain;
}

// Turns task dependencies into event dependencies: taskMembers maps a task to the chain event that
// holds it, and the result names those events, each once. A dependency that is outside the chain,
// gone, completed or archived imposes no order and is skipped.
QStringList ScheduleView::memberPrereqsOf(const Event& event,
                                          const QHash<QString, QString>& taskMembers) {
  QStringList out;
  for (const QString& taskId : event.taskIds) {
    const auto task = app_.taskById(taskId);
    if (!task) continue;
    for (const QString& dependency : task->dependencyIds) {
      const auto member = taskMembers.constFind(dependency);
      if (member == taskMembers.cend()) continue;
      const auto prereq = app_.taskById(dependency);
      if (!prereq || prereq->isCompleted || prereq->archived) continue;
      if (!out.contains(*member)) out.append(*member);
    }
  }
  return out;
}

// Reads chain_ and dragDay_, so both must be set before the call.
void ScheduleView::snapshotChainContext() {
  ChainContext c;
  if (chain_.isEmpty()) {
    chainContext_ = c;
    return;
  }
  const auto& head = chain_.first();
  const int h = geo_.winMinutes(head->start);
  QSet<QString> memberIds;
  QHash<QString, QString> taskMembers;
  for (const auto& member : chain_) {
    memberIds.insert(member->id);
    // A task held by two members ends up mapped to the later one, since insert replaces the
    // earlier entry.
    for (const QString& taskId : member->taskIds) taskMembers.insert(taskId, member->id);
  }

  QList<ChainSlot> dependents;
  QList<std::pair<QString, QStringList>> recorded;
  QSet<QString> batchIds;
  const int dayStart = config_.dayStartMinutes;
  const DateTime nextDay = CalendarDay::of(dragDay_.toLocal()).addDays(1).toLocalMidnight();
  // The second pass shifts the following day by a full day, so one number line covers both: an
  // event 30 minutes into that day lies at 1470.
  for (const auto& [day, offset] : {std::pair{dragDay_, 0}, std::pair{nextDay, kMinutesPerDay}}) {
    for (const auto& e : app_.eventsInWindow(day, dayStart)) {
      if (e->batchId) batchIds.insert(*e->batchId);
      if (e->durationMinutes <= 0 || ghostPassThrough(*e)) continue;
      const int m = geo_.winMinutes(e->start) + offset;
      // Hard events count as obstacles wherever they lie, even before the head, hence this test
      // precedes the one on start times.
      if (e->isHard) {
        c.hardSpans.append({m, m + e->durationMinutes});
        continue;
      }
      // An event starting in the same minute as the head is not a dependent; it has to start
      // later.
      if (m <= h || memberIds.contains(e->id)) continue;
      dependents.append({e->id, m, e->durationMinutes});
      if (QStringList prereqs = memberPrereqsOf(*e, taskMembers); !prereqs.isEmpty())
        recorded.append({e->id, prereqs});
    }
  }
  std::stable_sort(c.hardSpans.begin(), c.hardSpans.end(),
                   [](const HardSpan& a, const HardSpan& b) { return a.start < b.start; });
  std::stable_sort(dependents.begin(), dependents.end(),
                   [](const ChainSlot& a, const ChainSlot& b) { return a.start < b.start; });

  QHash<QString, QString> runKeys;
  for (const QString& batchId : batchIds) runKeys.insert(boundRunKeys(app_.eventsInBatch(batchId)));
  const RunKeyLookup runKeyOf = [&runKeys](const QString& id) -> std::optional<QString> {
    const auto key = runKeys.constFind(id);
    return key == runKeys.cend() ? std::nullopt : std::optional(*key);
  };
  // Slots that share a run key merge into one. The members map keeps, per merged slot, the offset
  // of each event in it, which expandChainComposites needs to take the slot apart again.
  CoalescedSlots coalescedDependents = coalesceBoundRuns(dependents, runKeyOf);
  c.dependents = coalescedDependents.chainSlots;
  c.composites = coalescedDependents.members;

  QList<ChainSlot> members{{head->id, h, head->durationMinutes}};
  for (qsizetype i = 1; i < chain_.size(); ++i)
    members.append({chain_[i]->id, geo_.winMinutes(chain_[i]->start), chain_[i]->durationMinutes});
  CoalescedSlots coalescedChain = coalesceBoundRuns(members, runKeyOf);
  const ChainSlot headSlot = coalescedChain.chainSlots.takeFirst();
  c.headSpan = headSlot.duration;
  // take() removes the head's own run from the map before the rest joins composites, so the layout
  // cannot place those events a second time.
  for (const MemberOffset& member : coalescedChain.members.take(headSlot.id))
    if (member.id != head->id) c.headMembers.append(member);
  c.followers = coalescedChain.chainSlots;
  c.composites.insert(coalescedChain.members);

  // Prerequisites were recorded by event id, but the layout works on slots. Both sides are
  // translated here, and a prerequisite that falls into the same slot is dropped, since a slot
  // cannot wait for itself.
  QHash<QString, QString> compositeOf;
  for (auto it = c.composites.cbegin(); it != c.composites.cend(); ++it)
    for (const MemberOffset& member : it.value()) compositeOf.insert(member.id, it.key());
  for (const MemberOffset& member : c.headMembers) compositeOf.insert(member.id, head->id);
  for (const auto& [id, prereqs] : recorded) {
    const QString key = compositeOf.value(id, id);
    QStringList& list = c.prereqs[key];
    for (const QString& p : prereqs) {
      const QString s = compositeOf.value(p, p);
      if (s != key && !list.contains(s)) list.append(s);
    }
  }
  chainContext_ = std::move(c);
}

// Gives each event of a merged slot its own start: a slot laid out at 600 with offsets 0 and 30
// yields 600 and 630. An entry without a composite passes through unchanged.
QList<ChainStart> ScheduleView::expandChainComposites(const QList<ChainStart>& layout) const {
  QList<ChainStart> out;
  for (const ChainStart& entry : layout) {
    const auto composite = chainContext_.composites.constFind(entry.id);
    if (composite == chainContext_.composites.cend()) {
      out.append(entry);
      continue;
    }
    for (const MemberOffset& member : *composite)
      out.append({member.id, entry.start + member.offset});
  }
  return out;
}

}  // namespace lumenfold
