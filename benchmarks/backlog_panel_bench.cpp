#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <memory>

#include "app/planner_app.h"
#include "models/task.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "widgets/backlog_panel.h"
#include "widgets/task_card.h"
#include "widgets/theme.h"

using namespace lumenfold;

namespace {

constexpr int kTasks = 5000;
constexpr QSize kWindow(1280, 900);
constexpr int kColumn = 340;

// A backlog of 5,000 tasks in the production root, the panel alone on its
// screen in a 340 px column.
struct LongBacklog {
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  BacklogPanel* panel = nullptr;

  LongBacklog() {
    root->resize(kWindow);
    AppState& app = root->appState();
    for (int i = 0; i < kTasks; ++i) {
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

// The yardstick: each visible card as a rounded rectangle with a check
// circle, its name and its estimate, by bare QPainter calls.
struct BareCard {
  QRect box;
  QString name;
  QString estimate;
};

void paintBare(QImage& image, const Theme& theme, const std::vector<BareCard>& cards) {
  const QFont font = theme.font(theme.text.bodyMedium);
  const QFont small = theme.font(theme.text.labelSmall);
  QPainter p(&image);
  p.fillRect(image.rect(), theme.color(theme.colors.surface));
  p.setRenderHint(QPainter::Antialiasing);
  for (const BareCard& card : cards) {
    const QRectF box = QRectF(card.box).adjusted(4, 3, -4, -3);
    p.setPen(theme.color(theme.colors.outlineVariant));
    p.setBrush(theme.color(theme.colors.surfaceContainerLow));
    p.drawRoundedRect(box, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.color(theme.colors.outline), 1.5));
    p.drawEllipse(QRectF(box.left() + 12, box.top() + 12, 18, 18));
    p.setFont(font);
    p.setPen(theme.color(theme.colors.onSurface));
    p.drawText(box.adjusted(40, 10, -12, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, card.name);
    p.setFont(small);
    p.setPen(theme.color(theme.colors.onSurfaceVariant));
    p.drawText(box.adjusted(40, 10, -12, -8), Qt::AlignRight | Qt::AlignBottom, card.estimate);
  }
}

std::vector<BareCard> visibleCards(LazyTaskList* list) {
  std::vector<BareCard> cards;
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
  LongBacklog backlog;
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
      scrolled = bench::millisecondsOf(
          [&] { bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep()); });
      list->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    scrolls.push_back(scrolled);
    const std::vector<BareCard> cards = visibleCards(list);
    const double bare = bench::millisecondsOf([&] { paintBare(image, theme, cards); });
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
BENCHMARK(BM_BacklogScrollByScreens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
