#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <memory>

#include "app/planner_app.h"
#include "bare_cards.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/theme.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/task_card.h"

using namespace lumenfold;

namespace {

constexpr QSize kWindow(1280, 900);
constexpr int kColumn = 340;

// A backlog of many tasks in the production root, the panel alone on its
// screen in a 340 px column.
struct LongBacklog {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  BacklogPanel* panel = nullptr;

  explicit LongBacklog(int tasks) {
    root->resize(kWindow);
    AppState& app = root->appState();
    for (int i = 0; i < tasks; ++i) {
      app.taskStore().add(std::make_shared<Task>(
          Task::Args{.id = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')),
                     .name = QStringLiteral("Backlog task number %1 with a longer name").arg(i),
                     .estimatedMinutes = 15 + i % 4 * 15}));
    }
  }

  LazyTaskList* open() {
    auto* screen = new QWidget;
    panel = new BacklogPanel(false, screen);
    panel->setGeometry(0, 0, kColumn, kWindow.height());
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();
    return panel->list();
  }
};

std::vector<bench::BareCard> visibleCards(LazyTaskList* list) {
  std::vector<bench::BareCard> cards;
  const QRect view = list->viewport()->rect();
  for (QWidget* unit : list->liveUnits()) {
    auto* card = qobject_cast<TaskCard*>(unit);
    if (!card || !unit->geometry().intersects(view)) continue;
    cards.push_back({unit->geometry(), card->task()->name,
                     QString::number(card->task()->estimatedMinutes) + QStringLiteral("m")});
  }
  return cards;
}

// Opens the panel, then scrolls down by whole screens, painting the list
// after each step; taken in turns with the bare frame of the cards seen.
void BM_BacklogScrollByScreens(benchmark::State& state) {
  LongBacklog backlog(int(state.range(0)));
  const double opened = bench::millisecondsOf([&] { backlog.open(); });
  LazyTaskList* list = backlog.panel->list();
  QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const Theme& theme = ThemeScope::of(list);
  QScrollBar* bar = list->verticalScrollBar();
  bench::SideBySide turns;
  int most = 0;
  std::vector<double> scrolls;
  for (auto _ : state) {
    double scrolled = 0;
    const double frame = bench::millisecondsOf([&] {
      scrolled = bench::millisecondsOf([&] {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
      });
      list->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    scrolls.push_back(scrolled);
    const std::vector<bench::BareCard> cards = visibleCards(list);
    const double bare = bench::millisecondsOf([&] { bench::paintBareCards(image, theme, cards); });
    turns.add(frame, bare);
    most = std::max(most, int(backlog.root->findChildren<TaskCard*>().size()));
    state.SetIterationTime(frame / 1000);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["open_ms"] = opened;
  // Of each frame, what the scroll itself took: units laid out and handed on.
  state.counters["scroll_ms"] = bench::median(scrolls);
  state.counters["cards_at_most"] = most;
  turns.report(state, "frame_ms", "bare_ms", 3);
}
// Two sizes a decade apart: the frame must not grow with the backlog.
BENCHMARK(BM_BacklogScrollByScreens)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
