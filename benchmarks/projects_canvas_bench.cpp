#include <benchmark/benchmark.h>

#include <QImage>

#include "projects_canvas_fixture.h"
#include "side_by_side.h"

using namespace lumenfold;
using namespace lumenfold::bench;

namespace {

void frames(benchmark::State& state, bool zooming) {
  BusyProjects projects;
  CanvasScene& scene = projects.scene();
  ProjectsPageState& s = projects.state();
  s.zoom = 0.5;
  s.pan = QPointF(-400, -300);
  const Theme& theme = ThemeScope::of(&scene);
  const GoalCardIcons icons = GoalCardIcons::forTheme(theme);
  QImage frame(scene.size(), QImage::Format_ARGB32_Premultiplied);
  QImage bare(scene.size(), QImage::Format_ARGB32_Premultiplied);
  // The first frame lays the cards in view out; later ones reuse them.
  scene.render(&frame);
  bench::SideBySide turns;
  const QPointF centre = s.viewportCenter();
  int step = 0;
  double cards = 0;
  for (auto _ : state) {
    if (zooming) {
      const double factor = (step++ / 8) % 2 ? 1 / 1.03 : 1.03;
      s.zoomAt(centre, centre, s.zoom * factor);
    } else {
      s.panBy(QPointF(-9, -4));
    }
    const BareFrame shapes(projects.root->appState(), s, QSizeF(scene.size()));
    cards = double(shapes.cards.size());
    const double painted = bench::millisecondsOf([&] { scene.render(&frame); });
    const double yardstick = bench::millisecondsOf([&] { shapes.paint(bare, theme, icons); });
    turns.add(painted, yardstick);
    state.SetIterationTime(painted / 1000);
  }
  state.counters["goals"] = kGoals;
  state.counters["edges"] = projects.edges;
  state.counters["cards_in_view"] = cards;
  state.counters["zoom"] = s.zoom;
  turns.report(state, "paint_ms", "bare_ms", 2);
}

void BM_ProjectsCanvasPanFrame(benchmark::State& state) { frames(state, false); }
void BM_ProjectsCanvasZoomFrame(benchmark::State& state) { frames(state, true); }

BENCHMARK(BM_ProjectsCanvasPanFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(BM_ProjectsCanvasZoomFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
