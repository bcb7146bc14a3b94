#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "app/planner_app.h"
#include "models/event.h"
#include "pages/active/current_event.h"
#include "pages/active/current_event_panel.h"
#include "pages/active/event_progress.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 300;
constexpr QSize kWindow(1280, 860);
constexpr int kBarWidth = 400;
// The whole day fits under the header, so every event is painted.
constexpr double kHourHeight = 32;
// Sideways steps of 40 px over a 60-minute event's 400 px bar change its
// length by about 6 minutes, so every step proposes a new length: from the
// 30 minutes already spent to 90.
constexpr int kStepPx = 40;
constexpr int kStepsEachWay = 5;

void sendMouse(QEvent::Type type, QWidget* widget, QPoint local) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Tuesday 10 March 2026 at noon with 300 soft events over the day, in
// overlapping runs as a busy day has; "Quarterly report" runs 11:30–12:30.
// The Now panel stands on the left, the day's schedule on the right, in
// the production root.
struct BusyDay {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  std::shared_ptr<Event> running;
  QWidget* screen = nullptr;
  CurrentEventPanel* panel = nullptr;
  DraggableProgress* bar = nullptr;
  ScheduleView* schedule = nullptr;

  BusyDay() {
    root->resize(kWindow);
    AppState& app = root->appState();
    const DateTime day = DateTime::local(2026, 3, 10);
    running = std::make_shared<Event>(Event::Args{.id = QStringLiteral("running"),
                                                  .name = QStringLiteral("Quarterly report"),
                                                  .start = day + std::chrono::minutes(11 * 60 + 30),
                                                  .durationMinutes = 60});
    app.eventStore().add(running);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> minute(0, 23 * 60 + 30), length(15, 120);
    for (int i = 1; i < kEvents; ++i)
      app.eventStore().add(std::make_shared<Event>(
          Event::Args{.id = QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')),
                      .name = QStringLiteral("Event number %1 of a busy day").arg(i),
                      .start = day + std::chrono::minutes(minute(rng) / 5 * 5),
                      .durationMinutes = length(rng) / 5 * 5}));

    screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    row->setContentsMargins(0, 0, 0, 0);
    // The Now panel as Active shows it; its running event's bar is the one
    // dragged.
    panel = new CurrentEventPanel;
    panel->setFixedWidth(kBarWidth + 2 * CurrentEventPanel::kPadding);
    row->addWidget(panel);
    ScheduleViewConfig config;
    config.days = {day};
    config.hourHeight = kHourHeight;
    schedule = new ScheduleView(app, config);
    row->addWidget(schedule, 1);
    root->setScreen(screen);
    root->show();
    root->paintNow();
    QApplication::processEvents();
    // Many events run at noon; the report is picked from the bar of them.
    for (RunningEventChip* chip : panel->chips())
      if (chip->eventId() == running->id) {
        sendMouse(QEvent::MouseButtonPress, chip, QPoint(4, 4));
        sendMouse(QEvent::MouseButtonRelease, chip, QPoint(4, 4));
      }
    QApplication::processEvents();
    bar = panel->currentView()->progress();
  }
};


struct BareTile {
  QRectF box;
  QString name;
};

// The yardstick: what the step shows, in the screen's coordinates: the
// tiles of the day with their names, the hour lines, and the bar with its
// line of text, by bare QPainter calls.
struct BareStep {
  std::vector<BareTile> tiles;
  std::vector<QLineF> hourLines;
  QRectF track;
  double filled = 0;
  QRectF labelLine;
  QString label;

  BareStep(const BusyDay& day) {
    const ScheduleView& view = *day.schedule;
    const ScheduleGeometry& g = view.geometry();
    const QPointF content = view.content()->mapTo(day.screen, QPoint());
    for (const auto& e : view.columnEvents()[0]) {
      const auto [left, width] = view.slotRect(0, e->id);
      const QRectF box(left, g.minutesToY(g.winMinutes(e->start)), width,
                       std::max(18.0, g.minutesToY(e->durationMinutes)));
      tiles.push_back({box.translated(content), e->name});
    }
    for (int h = 0; h <= 24; ++h) {
      const double y = g.minutesToY(h * 60);
      hourLines.push_back(QLineF(ScheduleGeometry::kGutter, y, g.colLeftX(0) + g.colWX(0), y)
                              .translated(content));
    }
    const QPointF at = day.bar->mapTo(day.screen, QPoint());
    track = QRectF(at + QPointF(0, DraggableProgress::kBarGap),
                   QSizeF(day.bar->width(), DraggableProgress::kBarHeight));
    filled = track.width() * day.bar->progress();
    labelLine = QRectF(track.left(), track.bottom() + DraggableProgress::kBarGap, track.width(),
                       day.bar->height() - track.bottom() + at.y() - DraggableProgress::kBarGap);
    label = day.bar->label();
  }

  void paint(QImage& image, const Theme& theme) const {
    QPainter p(&image);
    p.fillRect(image.rect(), theme.color(theme.colors.surface));
    p.setPen(theme.color(theme.colors.outlineVariant));
    p.drawLines(hourLines.data(), int(hourLines.size()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(theme.font(TextStyle{13, 16, 600, 0}));
    for (const BareTile& tile : tiles) {
      p.setPen(theme.color(theme.colors.outline));
      p.setBrush(theme.color(theme.colors.primaryContainer));
      p.drawRoundedRect(tile.box, 6, 6);
      p.setPen(theme.color(theme.colors.onPrimaryContainer));
      p.drawText(tile.box.adjusted(6.5, 3, -6, 0), Qt::AlignLeft | Qt::AlignTop, tile.name);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(theme.colors.surfaceContainerHighest));
    p.drawRoundedRect(track, 4, 4);
    p.setBrush(theme.color(theme.colors.primary));
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(filled, track.height())), 4, 4);
    p.setFont(theme.font(theme.text.bodyMedium));
    p.setPen(theme.color(theme.colors.onSurfaceVariant));
    p.drawText(labelLine, Qt::AlignLeft | Qt::AlignVCenter, label);
  }
};

// The running event's bar dragged sideways back and forth, each step a
// mouse move on the bar: the preview of its new length reaches the schedule
// beside it, and the bar and the schedule are painted again. Taken in turns
// with a bare frame of the same shapes.
void BM_NowProgressDragOverBusyDay(benchmark::State& state) {
  BusyDay day;
  DraggableProgress* bar = day.bar;
  const Theme& theme = ThemeScope::of(bar);
  QImage frame(day.screen->size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(day.screen->size(), QImage::Format_ARGB32_Premultiplied);
  const int y = DraggableProgress::kBarGap + DraggableProgress::kBarHeight / 2;
  const int middle = bar->width() / 2;
  sendMouse(QEvent::MouseButtonPress, bar, QPoint(middle, y));
  int previews = 0;
  QObject::connect(&day.root->appState().dragPreview(), &DragPreviewValue::changed,
                   [&] { ++previews; });
  bench::SideBySide turns;
  int step = 0;
  int missed = 0;
  for (auto _ : state) {
    // A triangle wave from the middle out to either side and back.
    const int phase = step++ % (4 * kStepsEachWay);
    const int offset = phase < 2 * kStepsEachWay ? phase - kStepsEachWay
                                                 : 3 * kStepsEachWay - phase;
    const QPoint at(middle + offset * kStepPx, y);
    const double cost = bench::millisecondsOf([&] {
      sendMouse(QEvent::MouseMove, bar, at);
      // The panel rebuilds once the event in progress is over, as it does for
      // a user; the window's own repaint is left out, since `render` paints.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      day.screen->render(&frame);
    });
    // The schedule painted the length the bar proposes.
    const auto& shown = day.schedule->columnEvents()[0];
    const auto it = std::find_if(shown.cbegin(), shown.cend(),
                                 [](const auto& e) { return e->id == QStringLiteral("running"); });
    if (previews != step || !bar->dragMinutes() || it == shown.cend() ||
        (*it)->durationMinutes != std::max(*bar->dragMinutes(), 31))
      ++missed;
    const BareStep shapes(day);
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme); });
    turns.add(cost, yardstick);
    state.SetIterationTime(cost / 1000);
  }
  sendMouse(QEvent::MouseButtonRelease, bar, QPoint(middle, y));
  if (missed) state.SkipWithError("a step proposed no new length, or the schedule missed it");
  state.counters["tiles"] = double(day.schedule->columnEvents()[0].size());
  turns.report(state, "step_ms", "bare_ms", 3, 16);
}
BENCHMARK(BM_NowProgressDragOverBusyDay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
