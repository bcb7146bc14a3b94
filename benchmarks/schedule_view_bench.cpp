#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "bare_tiles.h"
#include "models/event.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 1000;
// A full but ordinary week.
constexpr int kLightEvents = 150;
constexpr QSize kFrame(1600, 1000);
// Room for the whole day below the header row, so every event is painted.
constexpr double kHourHeight = 39;

// A week of `events` events: overlapping runs, spills past midnight,
// all-day bands and a few zero-length markers.
struct BusyWeek {
  FakeClock clock{DateTime::local(2026, 3, 4, 13, 0)};
  AppState app;
  SettingsController settings{app};
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  QWidget root;
  QList<DateTime> days;

  explicit BusyWeek(int events) {
    for (int i = 0; i < 7; ++i) days.append(DateTime::local(2026, 3, 2).addDays(i));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 6), minute(0, 1439), length(15, 150), kind(0, 19);
    for (int i = 0; i < events; ++i) {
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

  ScheduleView* makeView(bool touch = false) {
    ScheduleViewConfig c;
    c.days = days;
    c.hourHeight = kHourHeight;
    c.touch = touch;
    auto* view = new ScheduleView(app, c, &root);
    view->resize(kFrame);
    root.show();
    return view;
  }
};

BusyWeek& week() {
  // Kept to the end of the process: the application goes first.
  static BusyWeek* w = new BusyWeek(kEvents);
  return *w;
}

BusyWeek& lightWeek() {
  static BusyWeek* w = new BusyWeek(kLightEvents);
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
    const auto task = std::make_shared<Task>(Task::Args{.id = QStringLiteral("hovering"),
                                                        .name = QStringLiteral("Hovering task"),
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

// Adds up the area of every paint a widget gets.
class PaintedArea : public QObject {
 public:
  PaintedArea(QWidget* widget, double& sum) : sum_(sum) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
        sum_ += double(r.width()) * r.height();
    return false;
  }

 private:
  double& sum_;
};

void sendMouse(QEvent::Type type, QWidget* widget, QPoint local) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A finger drags a soft Tuesday event up and down inside its day on a week
// of 150 events, as the user sees it: each step is a move on the grid, then
// the window repaints whatever the step marked dirty, as its next frame
// would. Taken in turns with the bare frame of the whole week's tiles.
void BM_ScheduleInGridDragWeek(benchmark::State& state) {
  BusyWeek& w = lightWeek();
  [[maybe_unused]] auto scroll = w.settings.setOneFingerScroll(false);
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  ScheduleView* view = w.makeView(true);
  QApplication::processEvents();
  // The window's next frame, without waiting for it.
  const auto repaint = [&] { QCoreApplication::sendPostedEvents(&w.root, QEvent::UpdateRequest); };
  repaint();
  const BareTiles tiles = bareTiles(*view);
  const ScheduleGeometry& g = view->geometry();
  const auto& column = view->columnEvents()[1];
  const auto found = std::find_if(column.cbegin(), column.cend(), [&](const auto& e) {
    const int start = g.winMinutes(e->start);
    return !e->isHard && !e->batchId && e->durationMinutes >= 30 && e->durationMinutes < 120 &&
           start >= 10 * 60 && start < 13 * 60;
  });
  if (found == column.cend()) {
    state.SkipWithError("no soft event at midday on Tuesday");
    delete view;
    return;
  }
  const std::shared_ptr<Event> dragged = *found;
  QWidget* canvas = view->content();
  const QRectF box = view->layout().tileRect(*dragged, 1);
  const QPoint grab = box.center().toPoint();
  sendMouse(QEvent::MouseButtonPress, canvas, grab);
  // Share of the visible grid each frame repaints.
  double painted = 0;
  PaintedArea area(canvas, painted);
  bench::SideBySide turns;
  int i = 0;
  for (auto _ : state) {
    const QPoint at(grab.x(), grab.y() + static_cast<int>(150 * std::sin(++i / 7.0)) + 8);
    const double frame = bench::millisecondsOf([&] {
      sendMouse(QEvent::MouseMove, canvas, at);
      repaint();
    });
    const double bare = bench::millisecondsOf([&] { paintBare(image, tiles); });
    turns.add(frame, bare);
    state.SetIterationTime(frame / 1000);
  }
  const bool dragging =
      view->dragMode() == ScheduleView::DragMode::move && w.app.dragPreview().value().has_value();
  sendMouse(QEvent::MouseMove, canvas, grab);
  sendMouse(QEvent::MouseButtonRelease, canvas, grab);
  repaint();
  const QRect visible = canvas->visibleRegion().boundingRect();
  state.counters["painted_share"] =
      painted / state.iterations() / std::max(1.0, double(visible.width()) * visible.height());
  delete view;
  if (!dragging) state.SkipWithError("the move did not become an in-grid drag");
  turns.report(state, "frame_ms", "bare_ms", 1.5, 8);
}
BENCHMARK(BM_ScheduleInGridDragWeek)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(270);

}  // namespace
