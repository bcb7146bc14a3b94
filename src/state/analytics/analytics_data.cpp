#include "state/analytics/analytics_data.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/event_service.h"
#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

// How many records or entries ahead a walk asks for the memory it will
// read: a long history is mostly cache misses, and taken one at a time
// they would wait on each other.
constexpr std::size_t kAhead = 12;

// Calls fn on each record of the list, having called `ahead` on the record
// kAhead places further on.
template <typename T, typename Ahead, typename Fn>
void walkAhead(const RecordList<T>& list, Ahead ahead, Fn fn) {
  const auto records = list.slotSpan();
  const std::size_t n = records.size();
  std::size_t i = 0;
  for (; i + kAhead < n; ++i) {
    if (const T* next = records[i + kAhead].get()) ahead(*next);
    if (const T* record = records[i].get()) fn(*record);
  }
  for (; i < n; ++i)
    if (const T* record = records[i].get()) fn(*record);
}

// Asks for the ids that the entry a few places on will read.
template <typename Ids>
void prefetchIds(const std::vector<TimeEntry>& entries, std::size_t i, Ids ids) {
  if (i + kAhead < entries.size()) ids(entries[i + kAhead]).prefetch();
}

void addEntry(std::vector<TimeEntry>& entries, int minutes, const Taggable& record) {
  entries.emplace_back(minutes, IdRef::of(record.modeId), IdList::of(record.labelIds),
                       IdList::of(record.pathIds));
}

// Adds the labels of an event's tasks to its entry; a label on the event
// and on one of its tasks stands twice: it counts twice, while its minutes
// are added once.
void addTaskLabels(TimeEntry& entry, const Event& event, std::span<const Task* const> tasks) {
  const Task* labelled = nullptr;
  qsizetype count = event.labelIds.size();
  int labelledTasks = 0;
  for (const Task* task : tasks) {
    if (!task || task->labelIds.isEmpty()) continue;
    labelled = task;
    count += task->labelIds.size();
    ++labelledTasks;
  }
  // One labelled task, the common case, is read in place after the event.
  if (labelledTasks == 1) entry.labelIds = IdList::of(event.labelIds, labelled->labelIds);
  if (labelledTasks < 2) return;
  QStringList labels;
  labels.reserve(count);
  labels += event.labelIds;
  for (const Task* task : tasks)
    if (task) labels += task->labelIds;
  entry.labelIds = std::move(labels);
}

// The live tag's name and colour, or the fallbacks.
template <typename Key>
std::pair<QString, std::optional<Argb>> tagLook(const AppState& state, const Key& key,
                                                const QString& fallbackLabel) {
  std::shared_ptr<Tag> tag = state.tagById(key);
  if (!tag) return {fallbackLabel, std::nullopt};
  std::optional<Argb> color;
  if (tag->colorValue) color = Argb(*tag->colorValue);
  return {tag->name, color};
}

// The entries above zero, largest first; equal values keep their order.
template <typename Key>
std::vector<std::pair<Key, int>> largestFirst(const OrderedSums<Key>& sums) {
  std::vector<std::pair<Key, int>> kept;
  kept.reserve(sums.size());
  for (const auto& entry : sums.entries())
    if (entry.second > 0) kept.push_back(entry);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return kept;
}

}  // namespace

QString toString(ChartRange range) {
  static const char* const names[] = {"day", "week", "month", "year"};
  return QStringLiteral("ChartRange.") + QLatin1String(names[int(range)]);
}

QString toString(Completion completion) {
  static const char* const names[] = {"any", "complete", "incomplete"};
  return QStringLiteral("Completion.") + QLatin1String(names[int(completion)]);
}

DateRange rangeFor(ChartRange range, DateTime day) {
  const DateTime d = dateOnly(day);
  const int y = d.year();
  const int m = d.month();
  const int dd = d.day();
  // Built from fields, so every boundary is a local midnight, whatever the
  // daylight-saving changes in between.
  switch (range) {
    case ChartRange::day:
      return {d, DateTime::local(y, m, dd + 1)};
    case ChartRange::week: {
      const DateTime start = DateTime::local(y, m, dd - d.weekday() + 1);
      return {start, DateTime::local(start.year(), start.month(), start.day() + 7)};
    }
    case ChartRange::month:
      return {DateTime::local(y, m, 1), DateTime::local(y, m + 1, 1)};
    case ChartRange::year:
      return {DateTime::local(y, 1, 1), DateTime::local(y + 1, 1, 1)};
  }
  return {d, DateTime::local(y, m, dd + 1)};
}

int daysInRange(const DateRange& range) {
  // Counted in calendar dates, so a day of 23 or 25 hours is one like any other.
  return int(CalendarDay::of(range.end).toDayNumber() - CalendarDay::of(range.start).toDayNumber());
}

std::vector<TimeEntry> timeEntries(AppState& state, const DateRange& range) {
  // Each entry is made as its record passes, while the record is at hand;
  // a second walk over the picked records would fetch them all again.
  std::vector<TimeEntry> entries;
  // Room for every record, so the entries never move: grown by doubling, a
  // year's entries would take fresh pages from the system each time, while
  // pages never written cost nothing.
  entries.reserve(state.events().size() + state.tasks().size());
  // The entries of events with tasks, whose labels are added once all those
  // tasks are found, so that their lookups overlap.
  std::vector<std::pair<std::size_t, const Event*>> withTasks;
  const EventService& ghosts = state.eventService();
  walkAhead(
      state.events(), [](const Event& event) { __builtin_prefetch(&event.start); },
      [&](const Event& event) {
        // The cheap range test first: most of a long history lies outside.
        if (event.start < range.start || event.start >= range.end ||
            !state.calendarVisible(event.calendarId) || ghosts.isGhosted(event))
          return;
        if (!event.taskIds.isEmpty()) withTasks.emplace_back(entries.size(), &event);
        addEntry(entries, event.durationMinutes, event);
      });

  // Calendar dates of the range's ends; a local date-time is on or after a
  // date exactly when it is at or after that date's local midnight.
  const CalendarDay firstDay = CalendarDay::of(range.start);
  const CalendarDay endDay = CalendarDay::of(range.end);
  const DateTime from = firstDay.toLocalMidnight();
  const DateTime to = endDay.toLocalMidnight();
  const auto planned = [&](DateTime at) {
    if (!at.isUtc()) return at >= from && at < to;
    const CalendarDay day = CalendarDay::of(at);
    return day >= firstDay && day < endDay;
  };
  walkAhead(
      state.tasks(), [](const Task& task) { __builtin_prefetch(&task.assignedDate); },
      [&](const Task& task) {
        // The date first: it rules out most of a long history. A task with
        // events has its time carried by them.
        if (!task.assignedDate || !planned(*task.assignedDate) || !task.isCompleted ||
            task.parentId || task.habitId || !task.eventIds.isEmpty())
          return;
        addEntry(entries, task.estimatedMinutes, task);
      });

  std::vector<const Task*> linked;
  for (const auto& [at, event] : withTasks) {
    for (const QString& taskId : event->taskIds) {
      const Task* task = state.taskStore().peek(taskId);
      // Only the labels of a linked task are read, once all are found.
      if (task) __builtin_prefetch(&task->labelIds);
      linked.push_back(task);
    }
  }
  std::size_t next = 0;
  for (const auto& [at, event] : withTasks) {
    const std::size_t count = std::size_t(event->taskIds.size());
    addTaskLabels(entries[at], *event, std::span(linked).subspan(next, count));
    next += count;
  }
  return entries;
}

TagMinutes minutesByMode(const std::vector<TimeEntry>& entries) {
  TagMinutes sums;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    prefetchIds(entries, i, [](const TimeEntry& e) -> const IdRef& { return e.modeId; });
    const TimeEntry& e = entries[i];
    if (e.modeId)
      sums.add(*e.modeId, e.minutes);
    else
      sums.add(std::nullopt, e.minutes);
  }
  return sums;
}

TagMinutes minutesByPath(const std::vector<TimeEntry>& entries) {
  TagMinutes sums;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    prefetchIds(entries, i, [](const TimeEntry& e) -> const IdList& { return e.pathIds; });
    const TimeEntry& e = entries[i];
    if (e.pathIds.isEmpty()) {
      sums.add(std::nullopt, e.minutes);
      continue;
    }
    for (const auto part : e.pathIds.parts())
      for (const QString& id : part) sums.add(id, e.minutes);
  }
  return sums;
}

LabelSums minutesByLabel(const std::vector<TimeEntry>& entries) {
  LabelSums sums;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    prefetchIds(entries, i, [](const TimeEntry& e) -> const IdList& { return e.labelIds; });
    const TimeEntry& e = entries[i];
    // Lists are short: a scan of the ids before beats a set.
    const auto [first, then] = e.labelIds.parts();
    const auto standsIn = [](std::span<const QString> ids, const QString& id) {
      return std::any_of(ids.begin(), ids.end(), [&](const QString& o) { return sameId(o, id); });
    };
    for (std::size_t k = 0; k < first.size(); ++k)
      if (!standsIn(first.first(k), first[k])) sums.add(first[k], e.minutes);
    for (std::size_t k = 0; k < then.size(); ++k)
      if (!standsIn(first, then[k]) && !standsIn(then.first(k), then[k]))
        sums.add(then[k], e.minutes);
  }
  return sums;
}

LabelSums countByLabel(const std::vector<TimeEntry>& entries) {
  LabelSums sums;
  for (const TimeEntry& e : entries)
    for (const auto part : e.labelIds.parts())
      for (const QString& id : part) sums.add(id, 1);
  return sums;
}

int scheduledMinutes(const std::vector<TimeEntry>& entries) {
  int total = 0;
  for (const TimeEntry& e : entries) total += e.minutes;
  return total;
}

int capacityMinutes(const DateRange& range) { return daysInRange(range) * kMinutesPerDay; }

int unscheduledMinutes(const DateRange& range, const std::vector<TimeEntry>& entries) {
  return std::max(0, capacityMinutes(range) - scheduledMinutes(entries));
}

bool overCapacity(const DateRange& range, const std::vector<TimeEntry>& entries) {
  return scheduledMinutes(entries) > capacityMinutes(range);
}

std::vector<DonutSlice> donutSlices(const AppState& state, const TagMinutes& minutes,
                                    const QString& fallbackLabel, Argb fallbackColor) {
  std::vector<DonutSlice> slices;
  for (const auto& [id, value] : largestFirst(minutes)) {
    auto [label, color] = tagLook(state, id, fallbackLabel);
    slices.push_back({id, std::move(label), color.value_or(fallbackColor), value});
  }
  return slices;
}

void appendUnscheduled(std::vector<DonutSlice>& slices, int minutes, Argb color) {
  if (minutes > 0) slices.push_back({std::nullopt, QStringLiteral("Unscheduled"), color, minutes});
}

std::vector<Bar> labelBars(const AppState& state, const LabelSums& sums, bool countMode,
                           Argb color) {
  std::vector<Bar> bars;
  for (const auto& [id, value] : largestFirst(sums)) {
    const double shown = countMode ? double(value) : value / 60.0;
    bars.push_back({id, tagLook(state, id, QStringLiteral("Label")).first, shown, color});
  }
  return bars;
}

}  // namespace lumenfold
