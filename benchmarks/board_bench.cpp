#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <memory>

#include "app/planner_app.h"
#include "bare_cards.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "pages/planning/planning_page.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/controllers/bins_panel_controller.h"
#include "state/controllers/settings_controller.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/kit/theme.h"
#include "widgets/tasks/bins_panel.h"
#include "widgets/tasks/task_card.h"

using namespace lumenfold;

namespace {

constexpr int kEvents = 1000;
constexpr QSize kWindow(1280, 900);

// The week board of 8–14 March 2026 with 1,000 events over its seven days,
// `perBin` tasks in each day's bin and a chapter over Tuesday to Thursday
// whose bin is open with as many, in the production root.
struct BusyWeek {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  PlanningPage* page = nullptr;

  explicit BusyWeek(int perBin) {
    root->resize(kWindow);
    AppState& app = root->appState();
    for (int i = 0; i < kEvents; ++i) {
      const int day = 8 + i % 7;
      const int minute = (i / 7) * 9 % (24 * 60 - 30);
      app.eventStore().add(std::make_shared<Event>(
          Event::Args{.id = QStringLiteral("e%1").arg(i),
                      .name = QStringLiteral("Event %1").arg(i),
                      .start = DateTime::local(2026, 3, day, minute / 60, minute % 60),
                      .durationMinutes = 30 + i % 3 * 15}));
    }
    for (int d = 0; d < 7; ++d)
      for (int i = 0; i < perBin; ++i)
        app.taskStore().add(std::make_shared<Task>(
            Task::Args{.id = QStringLiteral("t%1-%2").arg(d).arg(i),
                       .name = QStringLiteral("A task of day %1, number %2").arg(d + 1).arg(i + 1),
                       .assignedDate = DateTime::local(2026, 3, 8 + d),
                       .estimatedMinutes = 15 + i % 4 * 15}));
    app.chapterStore().add(std::make_shared<Chapter>(
        Chapter::Args{.id = QStringLiteral("move"),
                      .name = QStringLiteral("Move house"),
                      .startDate = DateTime::local(2026, 3, 10),
                      .endDate = DateTime::local(2026, 3, 12)}));
    for (int i = 0; i < perBin; ++i)
      app.taskStore().add(std::make_shared<Task>(
          Task::Args{.id = QStringLiteral("m%1").arg(i),
                     .name = QStringLiteral("A task of the move, number %1").arg(i + 1),
                     .estimatedMinutes = 30,
                     .chapterId = QStringLiteral("move")}));
    root->settings().binsPanel().reset(0.5);
    auto* screen = new QWidget;
    page = new PlanningPage({}, screen);
    page->setGeometry(QRect(QPoint(), kWindow));
    root->setScreen(screen);
    root->show();
    QApplication::processEvents();
    page->bins()->toggleChapter(QStringLiteral("move"));
    QApplication::processEvents();
  }
};

void sendMouse(QEvent::Type type, QWidget* widget, QPoint local) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The cards the bins show now, where the bins box shows them.
std::vector<bench::BareCard> visibleBinCards(PlanningPage* page) {
  std::vector<bench::BareCard> cards;
  DayAndChapterBins* bins = page->bins();
  QWidget* box = bins->parentWidget();
  const QRect shown = box->rect();
  for (TaskCard* card : bins->findChildren<TaskCard*>()) {
    if (!card->isVisibleTo(box)) continue;
    const QRect at(card->mapTo(box, QPoint()), card->size());
    if (!at.intersects(shown)) continue;
    cards.push_back({at, card->task()->name,
                     QString::number(card->task()->estimatedMinutes) + QStringLiteral("m")});
  }
  return cards;
}

// The bar dragged up and down between a third and two thirds of the height,
// each step painted as the window would paint it; taken in turns with a bare
// frame of the bin cards in view.
void BM_BinsBarDragOverBusyWeek(benchmark::State& state) {
  BusyWeek week(int(state.range(0)));
  BinsPanelBar* bar = week.page->binsBar();
  QPoint at(bar->width() / 2, bar->height() / 2);
  sendMouse(QEvent::MouseButtonPress, bar, at);
  const Theme& theme = ThemeScope::of(bar);
  bench::SideBySide turns;
  int step = -12;
  int cardsSeen = 0;
  for (auto _ : state) {
    const double fraction = week.root->settings().binsPanel().fraction();
    if (fraction > 0.66) step = 12;
    if (fraction < 0.34) step = -12;
    const QPoint global = bar->mapToGlobal(at) + QPoint(0, step);
    const double frame = bench::millisecondsOf([&] {
      sendMouse(QEvent::MouseMove, bar, bar->mapFromGlobal(global));
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    });
    at = bar->mapFromGlobal(global);
    const std::vector<bench::BareCard> cards = visibleBinCards(week.page);
    cardsSeen = std::max(cardsSeen, int(cards.size()));
    QImage image(week.page->bins()->parentWidget()->size().expandedTo({1, 1}),
                 QImage::Format_ARGB32_Premultiplied);
    const double bare = bench::millisecondsOf([&] { bench::paintBareCards(image, theme, cards); });
    turns.add(frame, bare);
    state.SetIterationTime(frame / 1000);
  }
  sendMouse(QEvent::MouseButtonRelease, bar, at);
  state.counters["cards_in_view"] = cardsSeen;
  turns.report(state, "frame_ms", "bare_ms", 2);
}
// Two sizes a decade apart: a dozen tasks a bin, then 120; the frame must
// not grow with the bins' length.
BENCHMARK(BM_BinsBarDragOverBusyWeek)
    ->Arg(12)
    ->Arg(120)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
