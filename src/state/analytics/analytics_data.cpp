#include "state/analytics/analytics_data.h"

#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

void prefetchTags(const Taggable& record) {
  __builtin_prefetch(&record.pathIds);
  __builtin_prefetch(&record.labelIds);
}

TimeEntry eventEntry(AppState& state, const Event& event) {
  TimeEntry entry{event.durationMinutes, event.modeId, IdList::of(event.labelIds),
                  IdList::of(event.pathIds)};
  if (event.taskIds.isEmpty()) return entry;
  // A label on the event and on one of its tasks stands twice: it counts
  // twice, while its minutes are added once.
  QStringList labels = event.labelIds;
  for (const QString& taskId : event.taskIds) {
    if (const auto task = state.taskStore().byId(taskId)) labels += task->labelIds;
  }
  entry.labelIds = std::move(labels);
  return entry;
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
  // The records are picked first and their entries made in one block of
  // the right size: a year's entries grown one by one would take fresh
  // pages from the system at every doubling.
  std::vector<const Event*> events;
  // The events eventsBetween lists, walked in place with the cheap range
  // test first, since most of a long history lies outside the range.
  for (const auto& event : state.events()) {
    if (event->start < range.start || event->start >= range.end ||
        !state.calendarVisible(event->calendarId) || state.isGhosted(*event))
      continue;
    events.push_back(event.get());
    // Asked for now, the tag fields are at hand when the entries are made.
    prefetchTags(*event);
  }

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
  std::vector<const Task*> tasks;
  for (const auto& task : state.tasks()) {
    // The date first: it rules out most of a long history. A task with
    // events has its time carried by them.
    if (!task->assignedDate || !planned(*task->assignedDate) || !task->isCompleted ||
        task->parentId || task->habitId || !task->eventIds.isEmpty())
      continue;
    tasks.push_back(task.get());
    prefetchTags(*task);
  }

  std::vector<TimeEntry> entries;
  entries.reserve(events.size() + tasks.size());
  for (const Event* event : events) entries.push_back(eventEntry(state, *event));
  for (const Task* task : tasks)
    entries.push_back({task->estimatedMinutes, task->modeId, IdList::of(task->labelIds),
                       IdList::of(task->pathIds)});
  return entries;
}

TagMinutes minutesByMode(const std::vector<TimeEntry>& entries) {
  TagMinutes sums;
  for (const TimeEntry& e : entries) sums.add(e.modeId, e.minutes);
  return sums;
}

TagMinutes minutesByPath(const std::vector<TimeEntry>& entries) {
  TagMinutes sums;
  for (const TimeEntry& e : entries) {
    if (e.pathIds.isEmpty()) {
      sums.add(std::nullopt, e.minutes);
      continue;
    }
    for (const QString& id : e.pathIds) sums.add(id, e.minutes);
  }
  return sums;
}

LabelSums minutesByLabel(const std::vector<TimeEntry>& entries) {
  LabelSums sums;
  for (const TimeEntry& e : entries) {
    // Lists are short: a scan of the ids before beats a set.
    for (qsizetype i = 0; i < e.labelIds.size(); ++i)
      if (!e.labelIds.standsBefore(i)) sums.add(e.labelIds[i], e.minutes);
  }
  return sums;
}

LabelSums countByLabel(const std::vector<TimeEntry>& entries) {
  LabelSums sums;
  for (const TimeEntry& e : entries)
    for (const QString& id : e.labelIds) sums.add(id, 1);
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
