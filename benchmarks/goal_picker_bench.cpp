/*
 * Compares painting the goal preview widget with drawing the same cards and arrows by plain
 * QPainter calls, once with the whole project fitted in view and once zoomed in. BusyCanvas builds
 * the project and shows the widget; BareCanvas then copies the shapes and the view transform out
 * of it. Because it is a copy, it has to be made after the view has reached its final zoom. The
 * loops paint the widget and the copy in turns into two images of equal size and format.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>
#include <memory>

#include "app/planner_app.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;

namespace {

constexpr int kGoals = 1000;
// Gives 1000 / 40 = 25 rows, and so 960 goals that have another goal above them.
constexpr int kColumns = 40;
constexpr QSize kPreview(900, 600);

// One project of 1,000 goals in a grid, each depending on the goal above
// it, previewed in the production root.
struct BusyCanvas {
  // Members are built in the order declared, so the clock is in place before the root is made, and
  // it outlives the root.
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = std::make_unique<PlannerApp>();
  // Not owned here: the view is a Qt child of the screen made in the constructor and goes when
  // that screen does.
  CanvasPreview* view = nullptr;

  BusyCanvas() {
    root->resize(kPreview);
    AppState& app = root->appState();
    app.canvasStore().add(std::make_shared<Canvas>(
        Canvas::Args{.id = QStringLiteral("P"), .name = QStringLiteral("Project")}));
    for (int i = 0; i < kGoals; ++i) {
      QStringList prerequisites;
      // The first row has nothing above it. Goal 85 depends on g45, one row up in the same column.
      if (i >= kColumns) prerequisites << QStringLiteral("g%1").arg(i - kColumns);
      // Column and row come from the remainder and the whole-number quotient: goal 85 is in column
      // 5 and row 2, at x = 1400 and y = 400. The whole grid spans about 11,200 by 5,000 units,
      // far more than the preview shows at full size.
      app.goalStore().add(std::make_shared<Goal>(Goal::Args{
          .id = QStringLiteral("g%1").arg(i),
          .canvasId = QStringLiteral("P"),
          .name = QStringLiteral("Goal number %1 of the project").arg(i + 1),
          .x = double(i % kColumns) * 280,
          .y = double(i / kColumns) * 200,
          .description = QStringLiteral("What this goal is for, in a sentence or two that runs "
                                        "over a few lines of the card."),
          .dependencyIds = prerequisites}));
    }
    auto* screen = new QWidget;
    view = new CanvasPreview(
        app, QStringLiteral("P"), {}, [](std::shared_ptr<Goal>) {}, screen);
    view->setGeometry(QRect(QPoint(), kPreview));
    root->setScreen(screen);
    root->show();
    // Lets the events queued by showing the window run now, so that they don't fall into the first
    // measured frame.
    QApplication::processEvents();
  }
};

// The yardstick: the same cards, lines and arrowheads under the same view
// transform, each by bare QPainter calls with the text laid out as drawn.
struct BareCanvas {
  struct Card {
    QRectF box;
    QString name;
    QString description;
  };
  std::vector<Card> cards;
  std::vector<QLineF> lines;
  QTransform transform;

  BareCanvas(AppState& app, const CanvasPreview& view) : transform(view.viewTransform()) {
    // cardRect answers in widget coordinates, but paint() applies the view transform itself.
    // Mapping the boxes back first keeps them from being scaled twice.
    const QTransform back = transform.inverted();
    for (const std::shared_ptr<Goal>& goal : app.goals()) {
      // The result is dereferenced unchecked, so each goal in the model must have a card in this
      // view. The fixture keeps to that with its single project.
      const QRectF box = back.mapRect(*view.cardRect(goal->id));
      cards.push_back({box, goal->name, goal->description});
    }
    lines = view.edgeLines();
  }

  void paint(QImage& image, const Theme& theme) const {
    QPainter p(&image);
    // Comes before setTransform because image.rect() is in image pixels; under the view transform
    // it would cover a different area.
    p.fillRect(image.rect(), theme.color(theme.colors.surface));
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    const QColor edge = theme.color(theme.colors.onSurfaceVariant);
    p.setPen(QPen(edge, 1.4));
    // Lines go first so that the cards cover whatever runs beneath them.
    for (const QLineF& line : lines) {
      p.drawLine(line);
      // u points along the line and v across it, which places the head's corners 7 back from the
      // tip and 4 to each side. A line straight down to (100, 200) gives corners at (96, 193) and
      // (104, 193). The two ends must differ, as the division needs a length above zero.
      const QPointF u = (line.p2() - line.p1()) / line.length();
      const QPointF v(-u.y(), u.x());
      const QPointF b = line.p2() - 7 * u;
      QPainterPath head;
      head.addPolygon(QPolygonF({line.p2(), b + 4 * v, b - 4 * v, line.p2()}));
      p.fillPath(head, edge);
    }
    const QFont name = theme.font(TextStyle{13.5, 17, 600, 0});
    const QFont small = theme.font(TextStyle{11, 14, 400, 0});
    for (const Card& card : cards) {
      p.setPen(QPen(theme.color(theme.colors.outlineVariant), 1));
      p.setBrush(theme.color(theme.colors.surfaceContainerHigh));
      p.drawRoundedRect(card.box, 12, 12);
      p.setFont(name);
      p.setPen(theme.color(theme.colors.onSurface));
      const QRectF body = card.box.adjusted(10, 10, -10, -10);
      p.drawText(body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, card.name);
      p.setFont(small);
      p.setPen(theme.color(theme.colors.onSurfaceVariant));
      // The description starts 42 below the top of the name, so a name taller than that would run
      // into it.
      p.drawText(body.adjusted(0, 42, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 card.description);
    }
  }
};

// A frame of the fitted preview, every card in view, taken in turns with a
// bare frame of the same shapes.
void BM_GoalPickerPreviewPaint(benchmark::State& state) {
  BusyCanvas canvas;
  CanvasPreview* view = canvas.view;
  const Theme& theme = ThemeScope::of(view);
  const BareCanvas shapes(canvas.root->appState(), *view);
  QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(view->size(), QImage::Format_ARGB32_Premultiplied);
  bench::SideBySide turns;
  for (auto _ : state) {
    // Cleared outside the timed part, so that no frame is blended over the one before it. The bare
    // image needs no such step, since paint() fills it.
    frame.fill(Qt::transparent);
    const double painted = bench::millisecondsOf([&] { view->render(&frame); });
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme); });
    turns.add(painted, yardstick);
    state.SetIterationTime(painted / 1000);
  }
  state.counters["cards"] = double(shapes.cards.size());
  state.counters["arrows"] = double(shapes.lines.size());
  // m11 is the horizontal scale, and tells how small the cards were when the whole grid was
  // fitted.
  state.counters["scale"] = view->viewTransform().m11();
  turns.report(state, "paint_ms", "bare_ms", 3);
}
BENCHMARK(BM_GoalPickerPreviewPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The same at full size, zoomed to a corner: only the cards in view paint.
void BM_GoalPickerPreviewPaintZoomed(benchmark::State& state) {
  BusyCanvas canvas;
  CanvasPreview* view = canvas.view;
  // Zoom in about the first card until the cards show at full size.
  const QPointF at = view->cardRect(QStringLiteral("g0"))->topLeft();
  // Each event is one wheel notch of 120. sendEvent delivers it before returning, so the next
  // check sees the new scale; the limit of 60 ends the loop even if the zoom stops short of 1.
  for (int i = 0; i < 60 && view->viewTransform().m11() < 1; ++i) {
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
  const Theme& theme = ThemeScope::of(view);
  const BareCanvas all(canvas.root->appState(), *view);
  // The yardstick paints only what shows, as a bare frame would.
  BareCanvas shapes = all;
  // The view's rectangle is taken back to canvas units, where the card boxes are: at scale 1 it
  // covers 900 by 600 of them. Cards that are only partly inside are kept.
  const QRectF shown = view->viewTransform().inverted().mapRect(QRectF(view->rect()));
  std::erase_if(shapes.cards, [&](const BareCanvas::Card& c) { return !c.box.intersects(shown); });
  QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(view->size(), QImage::Format_ARGB32_Premultiplied);
  bench::SideBySide turns;
  for (auto _ : state) {
    const double painted = bench::millisecondsOf([&] { view->render(&frame); });
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme); });
    turns.add(painted, yardstick);
    state.SetIterationTime(painted / 1000);
  }
  state.counters["cards_in_view"] = double(shapes.cards.size());
  state.counters["scale"] = view->viewTransform().m11();
  turns.report(state, "paint_ms", "bare_ms", 3);
}
// With manual time, the time shown is that of the widget's frame alone; the yardstick appears only
// through the report.
BENCHMARK(BM_GoalPickerPreviewPaintZoomed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace
