/*
 * Times one full computation of a year's analytics over a large synthetic planner and sets it
 * against a bare loop over the same records. FiveYears fills the tag, event and task stores of an
 * AppState once, before the timing starts, and the iterations then only read them. An iteration
 * runs the analytics first and the bare loop second, hands both times to the SideBySide, and gives
 * the benchmark library only the first as its own time.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/analytics/analytics_data.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;

namespace {

constexpr int kYears = 5;
constexpr int kEventsPerDay = 20;
constexpr int kTasks = 20000;
constexpr int kModes = 6;
constexpr int kPaths = 10;
constexpr int kLabels = 12;

// Tags are stored and referred to through this one helper, so the ids on events and tasks match
// the stored ones: "path" and 3 give "path-3".
QString tagId(const char* kind, int i) { return QStringLiteral("%1-%2").arg(kind).arg(i); }

// Five years of a busy planner, 2022 to 2026: twenty events a day and
// 20,000 tasks, most of them finished, some carried by events.
struct FiveYears {
  AppState app;
  int events = 0;

  FiveYears() {
    // The colours stay opaque because the largest step, 5 * 0x203040 = 0xA0F140, leaves the top
    // byte alone. A ninth mode would carry into that byte and wrap the sum.
    for (int i = 0; i < kModes; ++i)
      app.tagStore().add(std::make_shared<Tag>(Tag::Args{
          .id = tagId("mode", i), .kind = TagKind::Mode, .name = tagId("Mode", i),
          .colorValue = 0xFF000000 + i * 0x203040}));
    for (int i = 0; i < kPaths; ++i)
      app.tagStore().add(std::make_shared<Tag>(
          Tag::Args{.id = tagId("path", i), .kind = TagKind::Path, .name = tagId("Path", i)}));
    for (int i = 0; i < kLabels; ++i)
      app.tagStore().add(std::make_shared<Tag>(
          Tag::Args{.id = tagId("label", i), .kind = TagKind::Label, .name = tagId("Label", i)}));

    const CalendarDay first(2022, 1, 1);
    // The end day is left out: 1 January 2022 up to 1 January 2027 is 4 * 365 + 366 = 1826 days,
    // which makes 36,520 events.
    const int days = first.daysUntil(CalendarDay(2022 + kYears, 1, 1));
    for (int d = 0; d < days; ++d) {
      const CalendarDay day = first.addDays(d);
      for (int k = 0; k < kEventsPerDay; ++k, ++events) {
        // The choices below are remainders of this running number, so each run seeds the same mix.
        // Event 9 gets labels 9 and 3 and paths 9 and 0; event 4 gets no path and event 7 no mode,
        // so the data also has events without either.
        const int i = events;
        QStringList labels{tagId("label", i % kLabels)};
        if (i % 3 == 0) labels << tagId("label", (i / 3) % kLabels);
        QStringList paths;
        if (i % 4 != 0) paths << tagId("path", i % kPaths);
        if (i % 9 == 0) paths << tagId("path", (i + 1) % kPaths);
        QStringList tasks;
        if (i % 10 == 0) tasks << QStringLiteral("t%1").arg(i / 10 % kTasks);
        // Starts lie half an hour apart, from 6:00 for k = 0 to 15:30 for k = 19, and lengths of
        // 25 to 29 minutes keep a day's events from overlapping. From k = 36 the hour would reach
        // 24.
        app.eventStore().add(std::make_shared<Event>(Event::Args{
            .id = QStringLiteral("e%1").arg(i),
            .name = QStringLiteral("Event %1").arg(i),
            .start = DateTime::local(day.year(), day.month(), day.day(), 6 + k / 2, k % 2 * 30),
            .durationMinutes = 25 + i % 5,
            .taskIds = tasks,
            .pathIds = paths,
            .modeId = i % 7 == 0 ? std::nullopt : std::optional(tagId("mode", i % kModes)),
            .labelIds = labels,
            .ghosted = i % 50 == 0}));
      }
    }
    for (int i = 0; i < kTasks; ++i) {
      // Multiplying before dividing spreads the tasks evenly: task 10,000 falls on day 913 and the
      // last one on day 1825. Dividing first would put them all on day 0.
      const CalendarDay day = first.addDays(i * days / kTasks);
      app.taskStore().add(std::make_shared<Task>(Task::Args{
          .id = QStringLiteral("t%1").arg(i),
          .name = QStringLiteral("Task %1").arg(i),
          .assignedDate = day.toLocalMidnight(),
          .estimatedMinutes = 15 + i % 4 * 15,
          .eventIds = i % 5 == 0 ? QStringList{QStringLiteral("e%1").arg(i * 10)} : QStringList{},
          .pathIds = {tagId("path", i % kPaths)},
          .modeId = tagId("mode", i % kModes),
          .labelIds = {tagId("label", i % kLabels)},
          .isCompleted = i % 3 != 0,
          .parentId = i % 11 == 0 ? std::optional(QStringLiteral("t0")) : std::nullopt}));
    }
  }
};

// The Year view's numbers, as the panel computes them on every rebuild:
// entries, the sums by mode, path and label, both donuts with the
// unscheduled slice and the hours bars; beside a plain pass that reads the same events and tasks and sums
// their minutes.
void BM_YearOfAnalytics(benchmark::State& state) {
  FiveYears data;
  AppState& app = data.app;
  // The date has to lie within the seeded years, or the range would find nothing to add up.
  const DateRange range = rangeFor(ChartRange::year, DateTime::local(2026, 6, 15));
  bench::SideBySide turns;
  std::size_t entryCount = 0;
  for (auto _ : state) {
    const double measured = bench::millisecondsOf([&] {
      // The vectors are made and freed inside the timed lambda, so their memory counts towards the
      // cost.
      const std::vector<TimeEntry> entries = timeEntries(app, range);
      std::vector<DonutSlice> modes =
          donutSlices(app, minutesByMode(entries), QStringLiteral("No mode"), 0xFF888888);
      std::vector<DonutSlice> paths =
          donutSlices(app, minutesByPath(entries), QStringLiteral("No project"), 0xFF888888);
      const int unscheduled = unscheduledMinutes(range, entries);
      appendUnscheduled(modes, unscheduled, 0xFFCCCCCC);
      appendUnscheduled(paths, unscheduled, 0xFFCCCCCC);
      std::vector<Bar> hours = labelBars(app, minutesByLabel(entries), false, 0xFF3355FF);
      benchmark::DoNotOptimize(overCapacity(range, entries));
      entryCount = entries.size();
      benchmark::DoNotOptimize(modes.data());
      benchmark::DoNotOptimize(paths.data());
      benchmark::DoNotOptimize(hours.data());
    });
    const double plain = bench::millisecondsOf([&] {
      // The sum is only a yardstick for time and is not compared with the analytics. It takes
      // ghosted events too, and treats the range as half-open, start included and end left out.
      long long minutes = 0;
      for (const auto& event : app.events())
        if (event->start >= range.start && event->start < range.end)
          minutes += event->durationMinutes;
      for (const auto& task : app.tasks())
        if (task->isCompleted && task->assignedDate && *task->assignedDate >= range.start &&
            *task->assignedDate < range.end)
          minutes += task->estimatedMinutes;
      benchmark::DoNotOptimize(minutes);
    });
    turns.add(measured, plain);
    // The library wants seconds here, while the measured value is in milliseconds.
    state.SetIterationTime(measured / 1000);
  }
  state.counters["events"] = data.events;
  state.counters["tasks"] = kTasks;
  state.counters["entries"] = double(entryCount);
  turns.report(state, "year_ms", "plain_ms", 3);
}
BENCHMARK(BM_YearOfAnalytics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
