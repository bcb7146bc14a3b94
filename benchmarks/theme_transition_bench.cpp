#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>

#include "app/planner_app.h"
#include "app/theme_transition.h"
#include "side_by_side.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;
using bench::millisecondsOf;

// One frame of a theme transition in a window of 900 standard widgets,
// against a bare repaint of the same window without the transition, taken
// in turns. The bar: a frame under 16 ms; the ratio to the repaint is
// reported beside it. The change itself (restyling once and taking the two
// pictures) is measured apart, and the restyling benchmark shows what a
// frame cost when every frame set the application's palette and style
// sheet.

namespace {

constexpr int kRows = 36;
constexpr int kColumns = 25;
constexpr QSize kWindow(1600, 1000);
constexpr double kFrameBarMs = 16;
QWidget* standardWidgets() {
  auto* screen = new QWidget;
  auto* grid = new QGridLayout(screen);
  grid->setSpacing(2);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      QWidget* w = nullptr;
      switch ((row + column) % 4) {
        case 0:
          w = new QLabel(QStringLiteral("Label"));
          break;
        case 1:
          w = new QPushButton(QStringLiteral("Save"));
          break;
        case 2:
          w = new QLineEdit(QStringLiteral("Text"));
          break;
        default:
          w = new QCheckBox(QStringLiteral("Done"));
          break;
      }
      grid->addWidget(w, row, column);
    }
  }
  return screen;
}

// A shown root with the widgets, in the middle of a dark-to-light transition
// that only the benchmark moves on.
struct ThemedWindow {
  PlannerApp root;
  QVariantAnimation* transition = nullptr;
  int step = 0;

  ThemedWindow() {
    root.setScreen(standardWidgets());
    root.resize(kWindow);
    root.show();
    QApplication::processEvents();
    root.settings().setThemeMode(ThemeMode::light);
    transition = root.findChild<QVariantAnimation*>(QStringLiteral("themeTransition"));
    transition->pause();
    QApplication::processEvents();
  }
  ~ThemedWindow() { qApp->setStyleSheet(QString()); }

  QWidget* fade() const { return root.findChild<ThemeCrossFade*>(); }
  // A different point of the transition each call, never its end.
  int nextTime() { return 20 + (++step % 2) * 120; }
  double frame() {
    return millisecondsOf([&] {
      transition->setCurrentTime(nextTime());
      root.repaint();
    });
  }
  // The window as it is between transitions.
  double bareRepaint() {
    fade()->hide();
    const double ms = millisecondsOf([&] { root.repaint(); });
    fade()->show();
    return ms;
  }
};

void labelFrameBar(benchmark::State& state, double frameMs) {
  state.SetLabel(QStringLiteral("%1 the bar of %2 ms a frame")
                     .arg(frameMs < kFrameBarMs ? QStringLiteral("within") : QStringLiteral("OVER"))
                     .arg(kFrameBarMs)
                     .toStdString());
}

void BM_ThemeTransitionFrame(benchmark::State& state) {
  ThemedWindow w;
  bench::SideBySide frames;
  for (auto _ : state) {
    const double frame = w.frame();
    frames.add(frame, w.bareRepaint());
    state.SetIterationTime(frame / 1e3);
  }
  frames.report(state, "frameMs", "repaintMs");
  labelFrameBar(state, state.counters["frameMs"]);
  state.counters["widgets"] = kRows * kColumns;
}
BENCHMARK(BM_ThemeTransitionFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The change that starts a transition: the application restyled once and
// the two pictures taken.
void BM_ThemeTransitionStart(benchmark::State& state) {
  ThemedWindow w;
  bench::SideBySide starts;
  bool light = true;
  for (auto _ : state) {
    light = !light;
    const double start = millisecondsOf(
        [&] { w.root.settings().setThemeMode(light ? ThemeMode::light : ThemeMode::dark); });
    w.transition->pause();
    starts.add(start, w.bareRepaint());
    state.SetIterationTime(start / 1e3);
  }
  starts.report(state, "startMs", "repaintMs");
}
BENCHMARK(BM_ThemeTransitionStart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The frame as it once was: the whole application restyled to the mixed theme.
void BM_ThemeFrameRestylingTheApplication(benchmark::State& state) {
  ThemedWindow w;
  w.fade()->hide();
  const Theme dark = plannerTheme(kOpaqueBlack, Brightness::Dark, false);
  const Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  for (auto _ : state) {
    state.SetIterationTime(millisecondsOf([&] {
                             applyTheme(*qApp, lerpTheme(dark, light, w.nextTime() / 200.0));
                             w.root.repaint();
                           }) /
                           1e3);
  }
}
BENCHMARK(BM_ThemeFrameRestylingTheApplication)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

}  // namespace
