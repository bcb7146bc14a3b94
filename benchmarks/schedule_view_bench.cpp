#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "models/event.h"
#include "models/task.h"
#include "bare_tiles.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/scope.h"
#include "widgets/settings_scope.h"
#include "widgets/theme.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 1000;
constexpr QSize kFrame(1600, 1000);
// Room for the whole day below the header row, so every event is painted.
constexpr double kHourHeight = 39;

// A week of 1,000 events: overlapping runs, spills past midnight, all-day
// bands and a few zero-length markers.
struct BusyWeek {
  FakeClock clock{DateTime::local(2026, 3, 4, 13, 0)};
  AppState app;
  SettingsController settings{app};
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  QWidget root;
  QList<DateTime> days;

  BusyWeek() {
    for (int i = 0; i < 7; ++i) days.append(DateTime::local(2026, 3, 2).addDays(i));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 6), minute(0, 1439), length(15, 150), kind(0, 19);
    for (int i = 0; i < kEvents; ++i) {
      const int k = kind(rng);
      const int d = day(rng);
      int start = minute(rng) / 5 * 5;
      int duration = length(rng);
      if (k == 0) {
        start = 0;
        duration = 1440;
      } else if (k == 1) {
        start = 22 * 60 + 30;
        duration = 120;
      } else if (k == 2) {
        duration = 0;
      }
      app.eventStore().add(std::make_shared<Event>(
          Event::Args{.id = QStringLiteral("e%1").arg(i, 4, 10, QLatin1Char('0')),
                      .name = QStringLiteral("Event number %1 with a longer title").arg(i),
                      .start = days[d] + std::chrono::minutes(start),
                      .durationMinutes = duration,
                      .isHard = k == 3,
                      .batchId = k == 4 ? std::optional<QString>(QStringLiteral("b%1").arg(d))
                                        : std::nullopt}));
    }
    SettingsScope::provide(&root, &settings);
    Scope<ThemeScope>::provide(&root, &themes);
    root.resize(kFrame);
  }

  ScheduleView* makeView() {
    ScheduleViewConfig c;
    c.days = days;
    c.hourHeight = kHourHeight;
    auto* view = new ScheduleView(app, c, &root);
    view->resize(kFrame);
    root.show();
    return view;
  }
};

BusyWeek& week() {
  // Kept to the end of the process: the application goes first.
  static BusyWeek* w = new BusyWeek;
  return *w;
}

double render(QWidget* view, QImage& image) {
  QElapsedTimer t;
  t.start();
  view->render(&image);
  return t.nsecsElapsed() / 1e9;
}

void BM_ScheduleWeekCold(benchmark::State& state) {
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    ScheduleView* view = week().makeView();
    state.SetIterationTime(render(view, image));
    delete view;
  }
}
BENCHMARK(BM_ScheduleWeekCold)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// One event moved, then the frame painted again: the whole view, or the
// grid content alone (`gridOnly`).
void warmFrame(benchmark::State& state, bool gridOnly) {
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  ScheduleView* view = week().makeView();
  QWidget* target = gridOnly ? view->content() : view;
  render(target, image);
  const auto moved = week().app.eventStore().byId(QStringLiteral("e0500"));
  int step = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    moved->start = moved->start + std::chrono::minutes(++step % 2 ? 5 : -5);
    moved->updatedAt = moved->updatedAt + std::chrono::seconds(1);
    week().app.touch({moved});
    target->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  delete view;
}

void BM_ScheduleWeekWarm(benchmark::State& state) { warmFrame(state, false); }
BENCHMARK(BM_ScheduleWeekWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ScheduleGridWarm(benchmark::State& state) { warmFrame(state, true); }
BENCHMARK(BM_ScheduleGridWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The yardstick: the same 1,000 rounded rectangles with their titles, drawn
// by bare QPainter calls into the same image.
using bench::BareTiles;

BareTiles bareTiles(const ScheduleView& view) {
  const ScheduleGeometry& g = view.geometry();
  const int headerH = view.scrollArea()->y();
  BareTiles tiles;
  for (int j = 0; j < g.columnCount(); ++j)
    for (const auto& e : view.columnEvents()[j]) {
      const auto [left, width] = view.slotRect(j, e->id);
      const double top = headerH + g.minutesToY(g.winMinutes(e->start));
      tiles.append(
          {QRectF(left, top, width, std::max(18.0, g.minutesToY(e->durationMinutes))), e->name});
    }
  return tiles;
}

void paintBare(QImage& image, const BareTiles& tiles) {
  bench::paintBareTiles(image, ThemeScope::of(&week().root), tiles);
}

void BM_BareRoundedRects(benchmark::State& state) {
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  ScheduleView* view = week().makeView();
  view->render(&image);
  const BareTiles tiles = bareTiles(*view);
  delete view;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    paintBare(image, tiles);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_BareRoundedRects)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// Drags a soft event of Tuesday to Friday in 91 steps: `step` moves it to
// step i of the path, then the whole grid content is painted again. Taken
// in turns with the bare frame of the same tiles and of what `extra` adds.
void dragAcrossColumns(benchmark::State& state,
                       const std::function<void(ScheduleView&, const Event&, int)>& step,
                       const std::function<BareTiles(const ScheduleView&)>& extra = {}) {
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  ScheduleView* view = week().makeView();
  QApplication::processEvents();
  view->render(&image);
  const BareTiles tiles = bareTiles(*view);
  const auto& column = view->columnEvents()[1];
  const std::shared_ptr<Event> dragged =
      *std::find_if(column.cbegin(), column.cend(), [](const auto& e) {
        return !e->isHard && e->durationMinutes >= 30 && e->durationMinutes < 240;
      });
  QWidget* canvas = view->content();
  bench::SideBySide turns;
  int i = 0;
  for (auto _ : state) {
    const double frame = bench::millisecondsOf([&] {
      step(*view, *dragged, i++ % 91);
      canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    const BareTiles shapes = extra ? tiles + extra(*view) : tiles;
    const double bare = bench::millisecondsOf([&] { paintBare(image, shapes); });
    turns.add(frame, bare);
    state.SetIterationTime(frame / 1000);
  }
  view->eventDragLeft();
  view->taskDragLeft();
  week().app.dragPreview().set(std::nullopt);
  delete view;
  turns.report(state, "frame_ms", "bare_ms", 3);
}

// Step i of a pointer weaving up and down from Tuesday to Friday, global.
QPoint weavingPointer(const ScheduleView& view, int i) {
  const ScheduleGeometry& g = view.geometry();
  QWidget* viewport = view.scrollArea()->viewport();
  const double from = g.colLeftX(1) + g.colWX(1) / 2;
  const double to = g.colLeftX(4) + g.colWX(4) / 2;
  const QPoint at(static_cast<int>(from + (to - from) * i / 90),
                  static_cast<int>(viewport->height() / 2 + 250 * std::sin(i / 7.0)));
  return viewport->mapToGlobal(at);
}

// Over the drop target, the pointer weaving up and down, each step handed
// to the target as the drag manager would: only the ghost moves.
void BM_ScheduleDragAcrossColumns(benchmark::State& state) {
  dragAcrossColumns(state, [](ScheduleView& view, const Event& dragged, int i) {
    view.eventDragMoved(dragged.id, weavingPointer(view, i));
  });
}
BENCHMARK(BM_ScheduleDragAcrossColumns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(270);

// A 45-minute task hovering the same path over the task target: its preview
// follows, or outlines the event under the pointer. The bare frame draws the
// preview's boxes too.
void BM_ScheduleTaskHoverAcrossColumns(benchmark::State& state) {
  static const QString hovering = [] {
    const auto task = std::make_shared<Task>(
        Task::Args{.id = QStringLiteral("hovering"), .name = QStringLiteral("Hovering task"),
                   .estimatedMinutes = 45});
    week().app.taskStore().add(task);
    return task->id;
  }();
  dragAcrossColumns(
      state,
      [](ScheduleView& view, const Event&, int i) {
        view.taskDragMoved(hovering, weavingPointer(view, i));
      },
      [](const ScheduleView& view) {
        const int headerH = view.scrollArea()->y();
        BareTiles boxes;
        for (const auto& piece : view.taskHoverPieces())
          boxes.append({piece.rect.translated(0, headerH), piece.text});
        return boxes;
      });
}
BENCHMARK(BM_ScheduleTaskHoverAcrossColumns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(270);

// As a drag preview, as an in-grid drag publishes it: the days are queried
// again each step, and only the columns whose events changed are painted
// afresh.
void BM_ScheduleDragPreviewAcrossColumns(benchmark::State& state) {
  dragAcrossColumns(state, [](ScheduleView&, const Event& dragged, int i) {
    const DateTime start = week().days[1 + i / 30] + std::chrono::minutes(6 * 60 + (i % 30) * 15);
    week().app.dragPreview().set(DragPreview{{{dragged.id, start}}, {}});
  });
}
BENCHMARK(BM_ScheduleDragPreviewAcrossColumns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(270);

}  // namespace
