#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>
#include <QStringList>

#include "side_by_side.h"
#include "util/markdown/markdown_rules.h"
#include "widgets/markdown/markdown_read_text.h"

using namespace lumenfold;

namespace {

// What a tap or a keystroke in a long note may cost, with its layout and
// repaint: half a frame at 60 Hz, whatever the length of the note.
constexpr double kBarMs = 8;

QString longNote(int lines) {
  QStringList out;
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0: out << QStringLiteral("- [ ] task %1 with **bold** words").arg(i); break;
      case 1: out << QStringLiteral("plain line %1 and $x^2$").arg(i); break;
      case 2: out << QStringLiteral("  - bullet %1 *it*").arg(i); break;
      default: out << QStringLiteral("> quoted %1").arg(i); break;
    }
  }
  return out.join(u'\n');
}

void frameLabel(benchmark::State& state, const char* cost) {
  state.SetLabel(state.counters[cost] <= kBarMs ? "within the bar of 8 ms" : "OVER the bar of 8 ms");
}

// Every keystroke, not the typical one, must fit: the slowest and the 90th
// percentile both stay within the bar.
void tailLabel(benchmark::State& state, const std::string& cost) {
  const bool within = state.counters[cost + "_max"] <= kBarMs && state.counters[cost + "_p90"] <= kBarMs;
  state.SetLabel(within ? "slowest and 90th percentile within the bar of 8 ms"
                        : "slowest or 90th percentile OVER the bar of 8 ms");
}

// A long note in a scrolled window, as the Now page shows it.
struct ShownNote {
  explicit ShownNote(const QString& text) {
    QFont font;
    font.setPixelSize(16);
    view = new MarkdownReadText(text, font, [this](const QString& t) { view->setText(t); });
    area.setWidget(view);
    area.setWidgetResizable(true);
    area.resize(480, 800);
    area.show();
    settle();
  }
  void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    area.viewport()->repaint();
  }
  QScrollArea area;
  MarkdownReadText* view = nullptr;
};

// A tap on a box in the middle of a long note, with the layout and
// the repaint that follow, beside a repaint of the same note alone.
void BM_MarkdownNoteTap(benchmark::State& state) {
  ShownNote note(longNote(int(state.range(0))));
  bench::SideBySide turns;
  const int line = int(state.range(0)) / 2 / 4 * 4;
  for (auto _ : state) {
    const double cost = bench::millisecondsOf([&] {
      note.view->setText(*toggleCheckboxLine(note.view->text(), line));
      note.settle();
    });
    const double repaint = bench::millisecondsOf([&] { note.settle(); });
    turns.add(cost, repaint);
  }
  turns.report(state, "tap_ms", "repaint_ms");
  frameLabel(state, "tap_ms");
}

// Keystrokes in the middle of the note: one line changes, and grows until
// it wraps, which changes its height.
void BM_MarkdownNoteKeystroke(benchmark::State& state) {
  const QString text = longNote(int(state.range(0)));
  ShownNote note(text);
  bench::SideBySide turns;
  const int at = int(text.size() / 2);
  int typed = 0;
  for (auto _ : state) {
    const double cost = bench::millisecondsOf([&] {
      QString next = note.view->text();
      next.insert(at, QChar(u'a' + typed++ % 26));
      note.view->setText(next);
      note.settle();
    });
    const double repaint = bench::millisecondsOf([&] { note.settle(); });
    turns.add(cost, repaint);
  }
  turns.report(state, "keystroke_ms", "repaint_ms");
  turns.reportTail(state, "keystroke_ms");
  tailLabel(state, "keystroke_ms");
}

// A note replaced by a wholly different one: every row is new, so this
// grows with the note, but never with the square of it.
void BM_MarkdownNoteReplace(benchmark::State& state) {
  const QString a = longNote(int(state.range(0)));
  const QString b = QString(a).replace(u'-', u'+');
  ShownNote note(a);
  bench::SideBySide turns;
  bool flip = false;
  for (auto _ : state) {
    const double cost = bench::millisecondsOf([&] {
      note.view->setText((flip = !flip) ? b : a);
      note.settle();
    });
    const double repaint = bench::millisecondsOf([&] { note.settle(); });
    turns.add(cost, repaint);
  }
  turns.report(state, "replace_ms", "repaint_ms");
}

}  // namespace

BENCHMARK(BM_MarkdownNoteTap)->Arg(1000)->Arg(10000)->Iterations(21)->Unit(benchmark::kMillisecond);
// A run of 50 keystrokes, each one timed.
BENCHMARK(BM_MarkdownNoteKeystroke)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownNoteReplace)->Arg(1600)->Arg(16000)->Iterations(3)->Unit(benchmark::kMillisecond);
