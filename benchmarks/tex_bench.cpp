#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QString>

#include "side_by_side.h"
#include "util/markdown/tex_parser.h"
#include "widgets/markdown/markdown_read_text.h"
#include "widgets/markdown/tex_typesetter.h"

using namespace lumenfold;

namespace {

// The bar every formula here has to meet: at most this many times the cost
// of plain letters of the same length, measured in the same run.
constexpr double kBar = 3;

// Runs `measure` on the formula and on plain letters of its length in
// turns, so that whatever else the machine does weighs on both alike, and
// reports both medians and the median ratio against the bar.
template <typename F>
void againstPlain(benchmark::State& state, const QString& formula, F&& measure) {
  const QString plain(formula.size(), u'x');
  bench::SideBySide turns;
  for (auto _ : state) {
    const double cost = bench::millisecondsOf([&] { measure(formula); });
    const double base = bench::millisecondsOf([&] { measure(plain); });
    turns.add(cost * 1000, base * 1000);
  }
  turns.report(state, "formula_us", "plain_us", kBar);
  state.counters["length"] = double(formula.size());
}

QString primes(int count) { return u'x' + QString(count, u'\''); }

QFont noteFont() {
  QFont font;
  font.setPixelSize(16);
  return font;
}

void BM_TexParsePrimes(benchmark::State& state) {
  againstPlain(state, primes(int(state.range(0))),
               [](const QString& s) { benchmark::DoNotOptimize(parseTex(s)); });
}
BENCHMARK(BM_TexParsePrimes)->Arg(40000)->Iterations(21)->Unit(benchmark::kMillisecond);

// The longest formula that is still typeset.
void BM_TexTypesetPrimes(benchmark::State& state) {
  againstPlain(state, primes(int(kTexSourceLimit) - 1),
               [](const QString& s) { benchmark::DoNotOptimize(typesetTex(s, noteFont(), true)); });
}
BENCHMARK(BM_TexTypesetPrimes)->Iterations(51)->Unit(benchmark::kMillisecond);

// Groups nested as deep as the parser takes, the rest of the formula at the
// bottom.
void BM_TexTypesetNested(benchmark::State& state) {
  const QString open = QStringLiteral("x^{").repeated(60);
  const QString close = QString(60, u'}');
  const QString formula =
      open + QString(kTexSourceLimit - open.size() - close.size(), u'x') + close;
  againstPlain(state, formula,
               [](const QString& s) { benchmark::DoNotOptimize(typesetTex(s, noteFont(), true)); });
}
BENCHMARK(BM_TexTypesetNested)->Iterations(51)->Unit(benchmark::kMillisecond);

// A whole note holding a run of primes between dollar signs, laid out and
// painted, against a note of plain letters of the same length: the longest
// formula that is still typeset, and 40,000 primes, which show as text.
void BM_TexNotePrimes(benchmark::State& state) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  againstPlain(state, u'$' + primes(int(state.range(0))) + u'$', [&](const QString& note) {
    MarkdownReadText view(note, noteFont());
    view.resize(400, view.heightForWidth(400));
    view.render(&image);
  });
}
BENCHMARK(BM_TexNotePrimes)
    ->Arg(int(kTexSourceLimit) - 1)
    ->Arg(40000)
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

}  // namespace
