#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <random>

#include "bare_tiles.h"
#include "models/event.h"
#include "pages/mobile/date_bar.h"
#include "pages/mobile/today_tab.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 1000;
constexpr QSize kPhone(599, 900);

// The Schedule tab in its week mode over a week of 1,000 events, in a
// phone-sized window.
struct ScrubWeek {
  FakeClock clock{DateTime::local(2026, 3, 4, 13, 0)};
  AppState app;
  SettingsController settings{app};
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  QWidget root;
  TodayTab* tab = nullptr;

  ScrubWeek() {
    // The shown week and the weeks either side, which the scrub brings in.
    const DateTime first = DateTime::local(2026, 2, 22);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> day(0, 20), minute(0, 1439), length(15, 150);
    for (int i = 0; i < 3 * kEvents; ++i) {
      const int d = i < kEvents ? 7 + i % 7 : day(rng);
      app.eventStore().add(std::make_shared<Event>(
          Event::Args{.id = QStringLiteral("e%1").arg(i, 4, 10, QLatin1Char('0')),
                      .name = QStringLiteral("Event number %1 with a longer title").arg(i),
                      .start = first.addDays(d) + std::chrono::minutes(minute(rng) / 5 * 5),
                      .durationMinutes = length(rng)}));
    }
    AppScope::provide(&root, &app);
    SettingsScope::provide(&root, &settings);
    Scope<ThemeScope>::provide(&root, &themes);
    root.resize(kPhone);
    tab = new TodayTab(&root);
    tab->resize(kPhone);
    root.show();
    tab->setMode(TodayMode::week);
    QApplication::processEvents();
  }

  void send(QEvent::Type type, double x, qint64 ms) {
    DateBar* bar = tab->dateBar();
    const QPointF local(x, bar->height() / 2.0);
    QMouseEvent e(type, local, bar->mapToGlobal(local), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    e.setTimestamp(ms);
    QApplication::sendEvent(bar, &e);
  }
};

ScrubWeek& week() {
  static ScrubWeek* w = new ScrubWeek;
  return *w;
}

using bench::BareTiles;

// The tiles in view as the grid shows them now: moved by the pan and the
// scroll, those outside the viewport left out.
BareTiles tilesInView(const ScheduleView& view, QSize size) {
  const ScheduleGeometry& g = view.geometry();
  const double pan = view.config().panOffset->value();
  const double scroll = view.scrollArea()->verticalScrollBar()->value();
  const QRectF frame(ScheduleGeometry::kGutter, 0, size.width(), size.height());
  BareTiles tiles;
  for (int j = 0; j < g.columnCount(); ++j)
    for (const auto& e : view.columnEvents()[j]) {
      const auto [left, width] = view.slotRect(j, e->id);
      const QRectF box(left + pan, g.minutesToY(g.winMinutes(e->start)) - scroll, width,
                       std::max(18.0, g.minutesToY(e->durationMinutes)));
      if (box.intersects(frame)) tiles.append({box, e->name});
    }
  return tiles;
}

// A finger scrubbing the date bar out across about twelve day widths and back,
// 6 px a frame: each step pans the columns, and whole days commit to the
// anchor each time the runway of seven is passed. Each frame is the grid's
// viewport painted again, taken in turns with the bare frame of the tiles in
// view.
void BM_ScheduleTabScrubWeek(benchmark::State& state) {
  ScrubWeek& w = week();
  ScheduleView* view = w.tab->schedule();
  QWidget* viewport = view->scrollArea()->viewport();
  view->scrollArea()->verticalScrollBar()->setValue(
      static_cast<int>(view->geometry().minutesToY(9 * 60)));
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
  const double start = w.tab->dateBar()->width() / 2.0;
  qint64 ms = 1'000;
  w.send(QEvent::MouseButtonPress, start, ms);
  const int buildsBefore = w.tab->builds();
  bench::SideBySide turns;
  int i = 0;
  double x = start;
  for (auto _ : state) {
    // A triangle wave of 900 px each way.
    const int phase = i++ % 300;
    x = start + 6.0 * (phase < 150 ? phase : 300 - phase);
    const double frame = bench::millisecondsOf([&] {
      w.send(QEvent::MouseMove, x, ms += 16);
      viewport->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    const BareTiles tiles = tilesInView(*view, image.size());
    const double bare =
        bench::millisecondsOf([&] { bench::paintBareTiles(image, w.themes.theme(), tiles); });
    turns.add(frame, bare);
    state.SetIterationTime(frame / 1000);
  }
  w.send(QEvent::MouseButtonRelease, x, ms += 300);
  state.counters["steps"] = i;
  state.counters["builds"] = w.tab->builds() - buildsBefore;
  turns.report(state, "frame_ms", "bare_ms", 3);
}
BENCHMARK(BM_ScheduleTabScrubWeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
