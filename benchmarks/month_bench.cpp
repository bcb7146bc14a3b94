#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "app/planner_app.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/theme.h"
#include "widgets/month/month_view.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 3000;
constexpr int kTasks = 1500;
constexpr QSize kWindow(1280, 900);

// March 2026 with 3,000 events, 1,500 tasks and a few chapters over its
// days, in the production root; of `items` in all, the rest are events and
// tasks of the years around it, two events to a task.
struct BusyMonth {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  MonthView* view = nullptr;

  explicit BusyMonth(int items) {
    root->resize(kWindow);
    AppState& app = root->appState();
    for (int i = 0; i < kEvents; ++i) {
      const int day = 1 + i % 31;
      const int minute = (i / 31) * 13 % (24 * 60 - 30);
      app.eventStore().add(std::make_shared<Event>(
          Event::Args{.id = QStringLiteral("e%1").arg(i),
                      .name = QStringLiteral("Event %1").arg(i),
                      .start = DateTime::local(2026, 3, day, minute / 60, minute % 60),
                      .durationMinutes = 30}));
    }
    for (int i = 0; i < kTasks; ++i)
      app.taskStore().add(
          std::make_shared<Task>(Task::Args{.id = QStringLiteral("t%1").arg(i),
                                            .name = QStringLiteral("A task, number %1").arg(i + 1),
                                            .assignedDate = DateTime::local(2026, 3, 1 + i % 31)}));
    // Elsewhere: any day of 2024 to 2028 but February to April 2026.
    const int elsewhere = std::max(0, items - kEvents - kTasks);
    for (int i = 0; i < elsewhere; ++i) {
      const int month = 1 + i % 12;
      const int year = 2024 + i / 12 % 5;
      if (year == 2026 && month >= 2 && month <= 4) continue;
      const DateTime day = DateTime::local(year, month, 1 + i / 60 % 28);
      if (i % 3 == 2) {
        app.taskStore().add(std::make_shared<Task>(
            Task::Args{.id = QStringLiteral("x%1").arg(i),
                       .name = QStringLiteral("A task elsewhere, number %1").arg(i),
                       .assignedDate = day}));
      } else {
        app.eventStore().add(std::make_shared<Event>(
            Event::Args{.id = QStringLiteral("x%1").arg(i),
                        .name = QStringLiteral("Event elsewhere %1").arg(i),
                        .start = day + std::chrono::minutes(i % 1400),
                        .durationMinutes = 30}));
      }
    }
    for (int c = 0; c < 6; ++c)
      app.addChapter(QStringLiteral("Chapter %1").arg(c + 1), DateTime::local(2026, 3, 1 + c * 5),
                     DateTime::local(2026, 3, 4 + c * 5));
    auto* screen = new QWidget;
    view = new MonthView({}, screen);
    view->setGeometry(QRect(QPoint(), kWindow));
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();
  }
};

struct BareBox {
  QRectF box;
  QString text;
};

// The yardstick: the cells' borders and day numbers, the chips and the
// bands in view, each a rounded rectangle with its text, by bare QPainter.
struct BareMonth {
  std::vector<QRectF> cells;
  std::vector<BareBox> numbers;
  std::vector<BareBox> chips;
  std::vector<BareBox> bands;

  explicit BareMonth(MonthView* view) {
    QWidget* top = view;
    for (MonthWeekRow* week : view->weeks()) {
      for (MonthDayCell* cell : week->cells()) {
        const QPointF at = cell->mapTo(top, QPoint());
        cells.push_back(QRectF(at, cell->size()));
        numbers.push_back(
            {cell->dayNumberRect().translated(at), QString::number(cell->day().day())});
        for (const QRectF& chip : cell->chipRects())
          chips.push_back({chip.translated(at), QStringLiteral("9:30 Event 1234")});
      }
      for (MonthBand* band : week->bands())
        bands.push_back({QRectF(band->mapTo(top, QPoint()), band->size()), band->chapter()->name});
    }
  }

  void paint(QImage& image, const Theme& theme) const {
    QPainter p(&image);
    p.fillRect(image.rect(), theme.color(theme.colors.surface));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(theme.color(theme.colors.outlineVariant));
    for (const QRectF& cell : cells) {
      p.drawLine(cell.topLeft(), cell.bottomLeft());
      p.drawLine(cell.bottomLeft(), cell.bottomRight());
    }
    const auto boxes = [&](const std::vector<BareBox>& list, const QFont& font, double radius) {
      p.setFont(font);
      for (const BareBox& b : list) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(theme.colors.surfaceContainerHigh));
        p.drawRoundedRect(b.box, radius, radius);
        p.setPen(theme.color(theme.colors.onSurface));
        p.drawText(b.box.adjusted(4, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, b.text);
      }
    };
    boxes(numbers, theme.font(TextStyle{13.5, 16, 600, 0}), 13);
    boxes(chips, theme.font(TextStyle{10.5, 11.55, 400, 0}), 4);
    boxes(bands, theme.font(TextStyle{11.5, 12.65, 600, 0}), 5);
  }
};

// A fresh build of the busy month and its whole frame, as on arriving from
// the month before; taken in turns with a bare frame of the same shapes.
void BM_BusyMonthBuildAndPaint(benchmark::State& state) {
  BusyMonth month(int(state.range(0)));
  MonthView* view = month.view;
  const Theme& theme = ThemeScope::of(view);
  QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(view->size(), QImage::Format_ARGB32_Premultiplied);
  bench::SideBySide turns;
  int chips = 0;
  for (auto _ : state) {
    view->shiftMonths(-1);
    // The window's own repaint and the old rows' deletion stay outside.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double built = bench::millisecondsOf([&] {
      view->shiftMonths(1);
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      view->render(&frame);
    });
    QApplication::processEvents();
    const BareMonth shapes(view);
    chips = int(shapes.chips.size());
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme); });
    turns.add(built, yardstick);
    state.SetIterationTime(built / 1000);
  }
  state.counters["chips_in_view"] = chips;
  turns.report(state, "build_and_paint_ms", "bare_ms", 3);
}
// Two sizes a decade apart, the month in view the same: the frame must not
// grow with what lies outside it.
BENCHMARK(BM_BusyMonthBuildAndPaint)
    ->Arg(kEvents + kTasks)
    ->Arg(10 * (kEvents + kTasks))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
