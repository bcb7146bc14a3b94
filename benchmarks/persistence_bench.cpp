#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>

#include "state/mutation_tracker.h"
#include "state/persistence_coordinator.h"

using namespace lumenfold;

namespace {

constexpr int kRecords = 50000;

DateTime at(int i) { return DateTime::local(2024, 1, 1, 8) + std::chrono::minutes(i * 7); }

// Stores, profiles and a coordinator over a file of its own, holding a mix
// of `size` records that resembles a long-used planner.
class PlannerFile {
 public:
  explicit PlannerFile(int size) {
    qputenv("APPDATA", dir_.path().toUtf8());
    QCoro::waitFor(coordinator.load());
    fill(size);
    QCoro::waitFor(coordinator.save());
  }

  void fill(int size) {
    const int tasksEnd = size / 2;
    const int eventsEnd = tasksEnd + size * 3 / 10;
    const int goalsEnd = eventsEnd + size * 6 / 100;
    const int tagsEnd = goalsEnd + size * 4 / 100;
    const int chaptersEnd = tagsEnd + size * 4 / 100;
    const int templatesEnd = chaptersEnd + size * 3 / 100;
    const int canvasesEnd = templatesEnd + size * 2 / 100;
    const int weatherEnd = canvasesEnd + size * 8 / 1000;
    for (int i = 0; i < size; ++i) {
      const QString id = QStringLiteral("rec-%1").arg(i);
      if (i < tasksEnd) {
        tasks.add(std::make_shared<Task>(
            Task::Args{.id = id,
                       .name = QStringLiteral("Task %1").arg(i),
                       .description = QStringLiteral("Some notes on the task"),
                       .assignedDate = at(i),
                       .estimatedMinutes = 30,
                       .eventIds = {QStringLiteral("rec-%1").arg(tasksEnd + i % 1000)},
                       .pathIds = {QStringLiteral("path-1")},
                       .modeId = QStringLiteral("mode-2"),
                       .labelIds = {QStringLiteral("label-3"), QStringLiteral("label-4")},
                       .goalId = QStringLiteral("rec-%1").arg(eventsEnd + i % 100)}));
      } else if (i < eventsEnd) {
        events.add(std::make_shared<Event>(
            Event::Args{.id = id,
                        .name = QStringLiteral("Event %1").arg(i),
                        .notes = QStringLiteral("Agenda"),
                        .start = at(i),
                        .durationMinutes = 45,
                        .taskIds = {QStringLiteral("rec-%1").arg(i - tasksEnd)},
                        .reminders = QList<Reminder>{{10}},
                        .labelIds = {QStringLiteral("label-3")}}));
      } else if (i < goalsEnd) {
        goals.add(std::make_shared<Goal>(Goal::Args{.id = id,
                                                    .canvasId = QStringLiteral("canvas"),
                                                    .name = QStringLiteral("Goal %1").arg(i),
                                                    .x = i % 40 * 10.0,
                                                    .y = i % 25 * 12.0,
                                                    .dependencyIds = {QStringLiteral("rec-1")}}));
      } else if (i < tagsEnd) {
        tags.add(std::make_shared<Tag>(
            Tag::Args{.id = id, .kind = TagKind::Label, .name = QStringLiteral("Tag %1").arg(i)}));
      } else if (i < chaptersEnd) {
        chapters.add(
            std::make_shared<Chapter>(Chapter::Args{.id = id,
                                                    .name = QStringLiteral("Chapter %1").arg(i),
                                                    .note = QStringLiteral("note"),
                                                    .startDate = at(i),
                                                    .endDate = at(i + 1440)}));
      } else if (i < templatesEnd) {
        templates.add(std::make_shared<Template>(
            Template::Args{.id = id,
                           .name = QStringLiteral("Template %1").arg(i),
                           .subtasks = {TemplateSubtaskDef{QStringLiteral("Step"), {}, 5}}}));
      } else if (i < canvasesEnd) {
        canvases.add(
            std::make_shared<Canvas>(Canvas::Args{.id = id, .name = QStringLiteral("Project")}));
      } else if (i < weatherEnd) {
        weather.add(std::make_shared<WeatherRecord>(
            WeatherRecord::Args{.id = id,
                                .day = QStringLiteral("2024-01-01"),
                                .lat = 52.5,
                                .lon = 13.4,
                                .tempsC = std::vector<std::optional<double>>(24, 4.5),
                                .codes = std::vector<std::optional<qint64>>(24, 3)}));
      } else {
        calendars.add(std::make_shared<Calendar>(
            Calendar::Args{.id = id, .name = QStringLiteral("Calendar %1").arg(i)}));
      }
    }
  }

  QTemporaryDir dir_;
  MutationTracker tracker{[](const TouchList&) {}, [] {}};
  EventStore events{tracker};
  TaskStore tasks{tracker};
  TagStore tags{tracker};
  GoalStore goals{tracker};
  CanvasStore canvases{tracker};
  CalendarStore calendars{tracker};
  WeatherStore weather{tracker};
  ChapterStore chapters{tracker};
  TemplateStore templates{tracker};
  UserStore users{[] { return MutationTracker::newId(); }, [] {},
                  [this](const UserStore::UserList& list) { return coordinator.saveUsers(list); }};
  PersistenceCoordinator coordinator{users,    events,    tasks,   tags,     goals,
                                     canvases, calendars, weather, chapters, templates};
};

void BM_LoadMixedRecords(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QCoro::waitFor(file.coordinator.reloadCurrentUser());
  }
  state.counters["records"] = double(
      file.tasks.live().size() + file.events.live().size() + file.goals.live().size() +
      file.tags.live().size() + file.chapters.live().size() + file.templates.live().size() +
      file.canvases.live().size() + file.weather.live().size() + file.calendars.live().size());
}
BENCHMARK(BM_LoadMixedRecords)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// One changed task among `size` records; the file is written each time.
void BM_SaveOneChange(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  const auto task = file.tasks.byId(QStringLiteral("rec-123"));
  int round = 0;
  for (auto _ : state) {
    task->estimatedMinutes = 30 + ++round % 50;
    task->setUnsaved(true);
    QCoro::waitFor(file.coordinator.save());
  }
}
BENCHMARK(BM_SaveOneChange)->Arg(5000)->Arg(kRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A hundred changed tasks among 50,000, to show the cost follows the change.
void BM_SaveHundredChanges(benchmark::State& state) {
  PlannerFile file(kRecords);
  std::vector<std::shared_ptr<Task>> changed;
  for (int i = 0; i < 100; ++i)
    changed.push_back(file.tasks.byId(QStringLiteral("rec-%1").arg(i * 97)));
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const auto& t : changed) {
      t->estimatedMinutes = 30 + round % 50;
      t->setUnsaved(true);
    }
    QCoro::waitFor(file.coordinator.save());
  }
}
BENCHMARK(BM_SaveHundredChanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FullSave(benchmark::State& state) {
  PlannerFile file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QCoro::waitFor(file.coordinator.saveFull());
  }
}
BENCHMARK(BM_FullSave)->Arg(kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
