/*
 * Measures frames of the busy projects canvas while the view pans or zooms. Both benchmarks run
 * the same loop, which moves the view by one step, lets CanvasFrames paint the scene and its bare
 * counterpart, and reports only the scene's time as the iteration time.
 */
#include <benchmark/benchmark.h>

#include <QImage>

#include "projects_canvas_fixture.h"

using namespace lumenfold;
using namespace lumenfold::bench;

namespace {

void frames(benchmark::State& state, bool zooming) {
  CanvasFrames f;
  ProjectsPageState& s = f.s;
  const QPointF centre = s.viewportCenter();
  int step = 0;
  double cards = 0;
  for (auto _ : state) {
    if (zooming) {
      // Eight steps in, then eight out: 1.03 to the eighth is about 1.27, so the zoom swings
      // between 0.5 and about 0.63.
      const double factor = (step++ / 8) % 2 ? 1 / 1.03 : 1.03;
      s.zoomAt(centre, centre, s.zoom * factor);
    } else {
      s.panBy(QPointF(-9, -4));
    }
    state.SetIterationTime(f.paintBoth(&cards) / 1000);
  }
  state.counters["goals"] = kGoals;
  state.counters["edges"] = f.projects.edges;
  state.counters["cards_in_view"] = cards;
  state.counters["zoom"] = s.zoom;
  f.turns.report(state, "paint_ms", "bare_ms", 2);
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
