#include <benchmark/benchmark.h>

#include <QImage>

#include "projects_canvas_fixture.h"

using namespace lumenfold;
using namespace lumenfold::bench;

namespace {

// Frames while a card is dragged across the busy canvas: the card, its
// arrows and the grid repaint on every step, and nothing is built again.
void BM_ProjectsCanvasDragFrame(benchmark::State& state) {
  CanvasFrames f;
  ProjectsPageState& s = f.s;
  // The goal under the middle of the view, with arrows in and out.
  const QPointF middle = s.localToCanvas(s.viewportCenter());
  const int index = int(middle.y() / 240) * kColumns + int(middle.x() / 300);
  s.actions.moveStart(QStringLiteral("g%1").arg(index));
  QApplication::processEvents();
  f.scene.render(&f.frame);
  int builds = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&s, &ProjectsPageState::rebuildRequested, [&builds] { ++builds; });
  int step = 0;
  for (auto _ : state) {
    // Back and forth, so the card stays in view.
    const double sign = (step++ / 20) % 2 ? -1 : 1;
    s.actions.moveUpdate(QPointF(6, 4) * sign);
    state.SetIterationTime(f.paintBoth() / 1000);
  }
  // The steps repaint only; the page builds at the drag's start and end.
  QObject::disconnect(counting);
  state.counters["builds_while_dragging"] = builds;
  s.actions.moveCancel();
  state.counters["goals"] = kGoals;
  state.counters["edges"] = f.projects.edges;
  f.turns.report(state, "paint_ms", "bare_ms", 2);
}

BENCHMARK(BM_ProjectsCanvasDragFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
