/*
 * Times a search over a large made-up planner history against a plain text scan of the same
 * records. History fills an AppState by arithmetic on the record index, so each run sees the same
 * data. runSide then runs the search and plainScan in every iteration and hands both times to
 * bench::SideBySide, while the search alone counts as the iteration's time. The two benchmarks
 * differ in their filters, yet both are set beside a scan for the word gym.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/analytics/history_search.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 30000;
constexpr int kTasks = 17000;
constexpr int kGoals = 2000;
constexpr int kChapters = 1000;
// These three counts serve as moduli for the record index. As 6 divides 12, an event's label fixes
// its mode: label-5 means i % 12 = 5, hence mode-5. Changing a count changes which combinations
// exist.
constexpr int kModes = 6;
constexpr int kPaths = 10;
constexpr int kLabels = 12;

QString tagId(const char* kind, int i) { return QStringLiteral("%1-%2").arg(kind).arg(i); }

// Some of the words the texts are made of; one in 23 records mentions the gym.
QString words(int i) {
  // The 17 in the three index expressions below is the length of this pool, so both must change
  // together.
  static const char* const pool[] = {"Write",  "review", "call",  "Plan",    "sprint", "notes",
                                     "budget", "Design", "sync",  "walk",    "read",   "errand",
                                     "launch", "draft",  "Inbox", "meeting", "focus"};
  // One arg call fills in the three words and leaves %4 for the number. For i = 46 the indexes are
  // 46 % 17 = 12, 46 / 17 = 2 and 46 / 7 = 6, giving "launch call budget #46"; as 46 = 2 * 23, the
  // gym ending follows.
  QString text = QStringLiteral("%1 %2 %3 #%4")
                     .arg(QLatin1String(pool[i % 17]), QLatin1String(pool[(i / 17) % 17]),
                          QLatin1String(pool[(i / 7) % 17]))
                     .arg(i);
  if (i % 23 == 0) text += QStringLiteral(" at the GYM");
  return text;
}

// 50,000 records of every kind, each with a mode, a label and a project.
struct History {
  AppState app;

  History() {
    for (int i = 0; i < kModes; ++i)
      app.tagStore().add(std::make_shared<Tag>(Tag::Args{
          .id = tagId("mode", i), .kind = TagKind::Mode, .name = tagId("Mode", i)}));
    for (int i = 0; i < kPaths; ++i)
      app.tagStore().add(std::make_shared<Tag>(
          Tag::Args{.id = tagId("path", i), .kind = TagKind::Path, .name = tagId("Path", i)}));
    for (int i = 0; i < kLabels; ++i)
      app.tagStore().add(std::make_shared<Tag>(
          Tag::Args{.id = tagId("label", i), .kind = TagKind::Label, .name = tagId("Label", i)}));
    const CalendarDay first(2022, 1, 1);
    // Twenty events a day cover 1,500 days. Names and notes use different word indexes, so some
    // events match in their notes alone: event 36 has 36 * 7 + 1 = 253 = 11 * 23, while 36 itself
    // is no multiple of 23.
    for (int i = 0; i < kEvents; ++i) {
      const CalendarDay day = first.addDays(i / 20);
      app.eventStore().add(std::make_shared<Event>(Event::Args{
          .id = QStringLiteral("e%1").arg(i),
          .name = words(i),
          .notes = i % 3 == 0 ? words(i * 7 + 1) : QString(),
          .start = DateTime::local(day.year(), day.month(), day.day(), 6 + i % 12),
          .durationMinutes = 30,
          .pathIds = {tagId("path", i % kPaths)},
          .modeId = tagId("mode", i % kModes),
          .labelIds = {tagId("label", i % kLabels)},
          .location = i % 5 == 0 ? QStringLiteral("Office") : QString()}));
    }
    // The label is shifted by one against the events, so a mode-2 task carries label-3 or label-9.
    for (int i = 0; i < kTasks; ++i) {
      app.taskStore().add(std::make_shared<Task>(Task::Args{
          .id = QStringLiteral("t%1").arg(i),
          .name = words(i + 3),
          .description = i % 2 == 0 ? words(i * 5 + 2) : QString(),
          .assignedDate = first.addDays(i / 12).toLocalMidnight(),
          .pathIds = {tagId("path", i % kPaths)},
          .modeId = tagId("mode", i % kModes),
          .labelIds = {tagId("label", (i + 1) % kLabels)},
          .isCompleted = i % 3 != 0}));
    }
    for (int i = 0; i < kGoals; ++i)
      app.goalStore().add(std::make_shared<Goal>(Goal::Args{
          .id = QStringLiteral("g%1").arg(i),
          .name = words(i + 5),
          .description = words(i + 11),
          .pathIds = {tagId("path", i % kPaths)},
          .modeId = tagId("mode", i % kModes),
          .labelIds = {tagId("label", i % kLabels)}}));
    // Chapters start two days apart and end four days after their start, so neighbours overlap:
    // days 0 to 4, then 2 to 6.
    for (int i = 0; i < kChapters; ++i) {
      const CalendarDay start = first.addDays(i * 2);
      app.chapterStore().add(std::make_shared<Chapter>(Chapter::Args{
          .id = QStringLiteral("c%1").arg(i),
          .name = words(i + 7),
          .note = words(i + 13),
          .startDate = start.toLocalMidnight(),
          .endDate = start.addDays(4).toLocalMidnight(),
          .pathIds = {tagId("path", i % kPaths)},
          .modeId = tagId("mode", i % kModes),
          .labelIds = {tagId("label", i % kLabels)}}));
    }
  }
};

// The yardstick: one pass over the same records that matches their texts
// against the query case-insensitively and counts the matches.
int plainScan(AppState& app, const QString& query) {
  const auto has = [&](const QString& text) { return text.contains(query, Qt::CaseInsensitive); };
  int found = 0;
  // Each || adds 0 or 1 and stops at the first field that matches, so a record with the word in
  // two fields counts once.
  for (const auto& e : app.events()) found += has(e->name) || has(e->notes) || has(e->location);
  for (const auto& t : app.tasks())
    found += has(t->name) || has(t->description) || has(t->location);
  for (const auto& g : app.goals()) found += has(g->name) || has(g->description);
  for (const auto& c : app.chapterStore().live()) found += has(c->name) || has(c->note);
  return found;
}

void runSide(benchmark::State& state, const ReflectionFilters& filters) {
  // Built before the loop, so filling the stores is not timed.
  History data;
  AppState& app = data.app;
  // Warms the caches the model keeps between changes, as a shown panel has.
  benchmark::DoNotOptimize(runSearch(app, filters).size());
  bench::SideBySide turns;
  std::size_t hits = 0;
  for (auto _ : state) {
    const double measured = bench::millisecondsOf([&] { hits = runSearch(app, filters).size(); });
    const double plain = bench::millisecondsOf(
        [&] { benchmark::DoNotOptimize(plainScan(app, QStringLiteral("gym"))); });
    turns.add(measured, plain);
    // Manual time is given in seconds, so 12 ms goes in as 0.012. The scan's time reaches only the
    // side-by-side report.
    state.SetIterationTime(measured / 1000);
  }
  state.counters["records"] = kEvents + kTasks + kGoals + kChapters;
  state.counters["hits"] = double(hits);
  turns.report(state, "search_ms", "plain_ms", 3);
}

// A search for " Gym " over 50,000 records beside the plain text scan.
void BM_HistorySearchText(benchmark::State& state) {
  ReflectionFilters filters;
  // The stored texts end in "GYM", with no space after it, so this query finds them only if the
  // search ignores both case and outer spaces. A hits counter of 0 would show that it does not.
  filters.name = QStringLiteral(" Gym ");
  runSide(state, filters);
}
BENCHMARK(BM_HistorySearchText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A search by a mode, two labels and a project beside the same scan.
void BM_HistorySearchTags(benchmark::State& state) {
  ReflectionFilters filters;
  // Among the events, mode-2, label-2 and path-2 meet where i % 60 = 2, which is 500 of 30,000.
  // Label-5 never meets mode-2 there.
  filters.modeIds.insert(tagId("mode", 2));
  filters.labelIds.insert(tagId("label", 2));
  filters.labelIds.insert(tagId("label", 5));
  filters.pathIds.insert(tagId("path", 2));
  runSide(state, filters);
}
BENCHMARK(BM_HistorySearchTags)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
