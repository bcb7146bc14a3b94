#include <benchmark/benchmark.h>

#include <QImage>

#include "projects_canvas_fixture.h"
#include "side_by_side.h"

using namespace lumenfold;
using namespace lumenfold::bench;

namespace {

// Frames while a card is dragged across the busy canvas: the card, its
// arrows and the grid repaint on every step, and nothing is built again.
void BM_ProjectsCanvasDragFrame(benchmark::State& state) {
  BusyProjects projects;
  CanvasScene& scene = projects.scene();
  ProjectsPageState& s = projects.state();
  s.zoom = 0.5;
  s.pan = QPointF(-400, -300);
  const Theme& theme = ThemeScope::of(&scene);
  const GoalCardIcons icons = GoalCardIcons::forTheme(theme);
  QImage frame(scene.size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(scene.size(), QImage::Format_ARGB32_Premultiplied);
  // The goal under the middle of the view, with arrows in and out.
  const QPointF middle = s.localToCanvas(s.viewportCenter());
  const int index = int(middle.y() / 240) * kColumns + int(middle.x() / 300);
  s.actions.moveStart(QStringLiteral("g%1").arg(index));
  QApplication::processEvents();
  scene.render(&frame);
  SideBySide turns;
  int step = 0;
  int laidOut = 0;
  for (auto _ : state) {
    // Back and forth, so the card stays in view.
    const double dx = (step++ / 20) % 2 ? -6 : 6;
    s.actions.moveUpdate(QPointF(dx, 4 - (step / 20 % 2) * 8));
    const BareFrame shapes(projects.root->appState(), s, QSizeF(scene.size()));
    const double painted = millisecondsOf([&] { scene.render(&frame); });
    const double yardstick = millisecondsOf([&] { shapes.paint(bare, theme, icons); });
    turns.add(painted, yardstick);
    laidOut = scene.laidOutCards();
    state.SetIterationTime(painted / 1000);
  }
  s.actions.moveCancel();
  state.counters["goals"] = kGoals;
  state.counters["edges"] = projects.edges;
  state.counters["cards_laid_out"] = laidOut;
  turns.report(state, "paint_ms", "bare_ms", 2);
}

BENCHMARK(BM_ProjectsCanvasDragFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
