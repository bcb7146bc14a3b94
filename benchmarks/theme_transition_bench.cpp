#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>

#include "app/planner_app.h"
#include "app/theme_transition.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;

// One frame of a theme transition in a window of 900 standard widgets,
// against a plain repaint of the same window, in the same loop. The bar: a
// frame costs at most 3 times the repaint (the `vsRepaint` counter). The
// restyling benchmark shows what a frame cost when every frame set the
// application's palette and style sheet.

namespace {

constexpr int kRows = 36;
constexpr int kColumns = 25;
constexpr QSize kWindow(1600, 1000);
constexpr double kBar = 3.0;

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

  // A different point of the transition each call, never its end.
  int nextTime() { return 20 + (++step % 2) * 120; }
};

double timed(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return t.nsecsElapsed() / 1e9;
}

void BM_ThemeTransitionFrame(benchmark::State& state) {
  ThemedWindow w;
  double frames = 0;
  double repaints = 0;
  for (auto _ : state) {
    const double frame = timed([&] {
      w.transition->setCurrentTime(w.nextTime());
      w.root.repaint();
    });
    repaints += timed([&] { w.root.repaint(); });
    frames += frame;
    state.SetIterationTime(frame);
  }
  state.counters["vsRepaint"] = frames / repaints;
  state.counters["bar"] = kBar;
  state.counters["widgets"] = kRows * kColumns;
}
BENCHMARK(BM_ThemeTransitionFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PlainRepaint(benchmark::State& state) {
  ThemedWindow w;
  for (auto _ : state) state.SetIterationTime(timed([&] { w.root.repaint(); }));
}
BENCHMARK(BM_PlainRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The frame as it once was: the whole application restyled to the mixed theme.
void BM_ThemeFrameRestylingTheApplication(benchmark::State& state) {
  ThemedWindow w;
  const Theme dark = plannerTheme(kOpaqueBlack, Brightness::Dark, false);
  const Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  for (auto _ : state) {
    state.SetIterationTime(timed([&] {
      applyTheme(*qApp, lerpTheme(dark, light, w.nextTime() / 200.0));
      w.root.repaint();
    }));
  }
}
BENCHMARK(BM_ThemeFrameRestylingTheApplication)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

}  // namespace
