/*
 * Puts `parseTex` through four kinds of input: sources it must accept or refuse, sources whose
 * node tree is inspected, nesting far past its limit, and long or random text. The result is an
 * optional list of top-level nodes, so a refusal is an empty optional and not a partial tree. The
 * table tests stream the source into the assertion to name the failing row. The cost test measures
 * through `bestTimes` against plain letters of the same length instead of a fixed time, so the
 * speed of the machine largely cancels out.
 */
#include "util/markdown/tex_parser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <limits>

#include "support/random_text.h"

using namespace lumenfold;

// Some rows mark the borders of the grammar: a script needs no base (`^2`), a blank source is
// valid, and an argument without braces is a single token, so `\frac12` is one half and
// `x^\frac12` needs no braces around the fraction.
TEST(TexParser, AcceptsTheSupportedPart) {
  for (const char* source : {"\\frac{1}{2}",
                             "\\frac12",
                             "x^2_3",
                             "x_3^2",
                             "x'^2",
                             "x''",
                             "^2",
                             "\\sqrt{x}",
                             "\\sqrt[3]{x+1}",
                             "\\left(\\frac{a}{b}\\right)",
                             "\\left.\\frac{a}{b}\\right|",
                             "\\sum_{i=1}^n i^2",
                             "\\int_0^\\infty e^{-x}\\,dx",
                             "\\lim\\limits_{x\\to 0} f(x)",
                             "\\text{if } x \\geq 0",
                             "\\alpha+\\Omega",
                             "a \\leq b \\neq c",
                             "\\mathrm{d}x",
                             "\\{x\\}",
                             "\\operatorname{sgn} x",
                             "\\dfrac{1}{2}\\tfrac{3}{4}",
                             "\\pm\\sqrt\\pi",
                             "x^\\frac12",
                             "\\mathbf{v}\\cdot\\mathbf{w}",
                             "f'(x) = 2x",
                             "a\\quad b\\!c",
                             " "}) {
    EXPECT_TRUE(parseTex(QString::fromUtf8(source))) << source;
  }
}

// `x^2'` fails where `x'^2` above passes: a prime counts as a superscript that a following `^` may
// extend, but after `^2` it would be a second one.
TEST(TexParser, RefusesWhatItCannotRead) {
  for (const char* source :
       {"\\frac{1}{", "\\frac{1}", "\\frac",    "x^",         "x_",
        "x^2^3",      "x_1_2",     "x^2'",      "}",          "{",
        "a}",         "\\unknown", "\\left( x", "x \\right)", "\\left\\alpha x\\right)",
        "a & b",      "\\sqrt[3",  "\\sqrt",    "\\text{a",   "\\limits",
        "x\\limits",  "#1",        "50%"}) {
    EXPECT_FALSE(parseTex(QString::fromUtf8(source))) << source;
  }
}

TEST(TexParser, BuildsTheStructure) {
  const auto frac = parseTex(u"\\frac{1}{2}");
  ASSERT_TRUE(frac);
  ASSERT_EQ(frac->size(), 1u);
  const TexNode& f = frac->front();
  EXPECT_EQ(f.kind, TexNode::Kind::fraction);
  ASSERT_EQ(f.body.size(), 1u);
  EXPECT_EQ(f.body[0].text, QStringLiteral("1"));
  ASSERT_EQ(f.denominator.size(), 1u);
  EXPECT_EQ(f.denominator[0].text, QStringLiteral("2"));

  const auto scripted = parseTex(u"x'^2_i - \\alpha");
  ASSERT_TRUE(scripted);
  // Three nodes, since the spaces add none and the scripts hang on x instead of standing beside
  // it.
  ASSERT_EQ(scripted->size(), 3u);
  const TexNode& x = (*scripted)[0];
  EXPECT_EQ(x.face, TexFace::italic);
  ASSERT_TRUE(x.hasSup && x.hasSub);
  // The prime and the `^2` share one superscript list, in the order typed.
  EXPECT_EQ(x.sup[0].text, QString::fromUtf8("′"));
  EXPECT_EQ(x.sup[1].text, QStringLiteral("2"));
  // The typed hyphen comes out as the minus sign, classed as a binary operator.
  EXPECT_EQ((*scripted)[1].text, QString::fromUtf8("−"));
  EXPECT_EQ((*scripted)[1].atom, TexAtom::bin);
  EXPECT_EQ((*scripted)[2].text, QString::fromUtf8("α"));

  const auto sum = parseTex(u"\\sum\\nolimits_k");
  ASSERT_TRUE(sum);
  EXPECT_TRUE(sum->front().largeOp);
  EXPECT_FALSE(sum->front().limits);
}

TEST(TexParser, NestingHasALimit) {
  // Thirty levels pass and 5000 fail. The cost test below also needs 60 levels to parse, so a
  // limit lowered beneath that breaks it.
  EXPECT_TRUE(parseTex(QString(30, u'{') + QString(30, u'}')));
  EXPECT_FALSE(parseTex(QString(5000, u'{') + QString(5000, u'}')));
  QString roots;
  for (int i = 0; i < 5000; ++i) roots += QStringLiteral("\\sqrt");
  EXPECT_FALSE(parseTex(roots + u'x'));
  // Nesting 100,000 deep, closed or not, is refused without using up the stack.
  const std::pair<const char*, const char*> openers[] = {{"{", "}"},
                                                         {"x^{", "}"},
                                                         {"\\frac{", "}{1}"},
                                                         {"\\frac", "1"},
                                                         {"\\left(", "\\right)"},
                                                         {"\\mathrm{", "}"},
                                                         {"\\sqrt[", "]x"}};
  for (const auto& [open, close] : openers) {
    const QString o = QString::fromUtf8(open), c = QString::fromUtf8(close);
    EXPECT_FALSE(parseTex(o.repeated(100000) + u'x' + c.repeated(100000))) << open;
    // An unclosed source is refused at small depth too, as `{` is above; what counts here is that
    // the call comes back.
    EXPECT_FALSE(parseTex(o.repeated(100000))) << open;
  }
}

namespace {

// The best of a few turns at parsing each source, taken alternately so that
// a busy machine weighs on both alike.
std::pair<qint64, qint64> bestTimes(const QString& a, const QString& b) {
  const auto time = [](const QString& source) {
    QElapsedTimer timer;
    timer.start();
    // The parsed tree dies within this statement, so the measured time includes freeing it.
    const bool parsed = parseTex(source).has_value();
    const qint64 elapsed = timer.nsecsElapsed();
    // A refusal could return early and look fast, so a timing only means something if the source
    // parsed.
    EXPECT_TRUE(parsed) << source.left(40).toStdString();
    return elapsed;
  };
  // Starting from the largest value lets the first turn set the mark; the smallest of the three is
  // the one least disturbed by other load.
  qint64 bestA = std::numeric_limits<qint64>::max(), bestB = bestA;
  for (int turn = 0; turn < 3; ++turn) {
    bestA = std::min(bestA, time(a));
    bestB = std::min(bestB, time(b));
  }
  return {bestA, bestB};
}

}  // namespace

// Long runs of primes and scripts and deep nesting cost about what plain
// letters of the same length cost.
TEST(TexParser, CostGrowsLinearlyWithTheInput) {
  // Repeat counts are divided by the length of the repeated piece to keep the sources near 40,000
  // characters: `\frac{a}{b}` has 11, so 3636 copies give 39,996.
  constexpr int n = 40000;
  const QStringList sources = {
      u'x' + QString(n, u'\''),
      QStringLiteral("x").append(QStringLiteral(" '").repeated(n / 2)),
      QStringLiteral("f_1").append(QString(n, u'\'')),
      QStringLiteral("x'").repeated(n / 2),
      QString(60, u'{') + QString(n, u'x') + QString(60, u'}'),
      QStringLiteral("x_1^2").repeated(n / 5),
      QStringLiteral("\\frac{a}{b}").repeated(n / 11),
  };
  for (const QString& source : sources) {
    // The factor of 8 leaves room for nodes that cost more than a letter, while quadratic work
    // over 40,000 characters would go far past it.
    const auto [cost, plain] = bestTimes(source, QString(source.size(), u'x'));
    EXPECT_LT(cost, 8 * plain) << source.left(40).toStdString() << ": " << cost << " ns against "
                               << plain << " ns";
  }
}

TEST(TexParser, SurvivesRandomInput) {
  // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
  QRandomGenerator rng(7);
  // Space-separated pieces, plus lone surrogates and a NUL.
  QStringList pieces = QStringLiteral(
                           "{ } ^ _ ' \\frac \\sqrt [ ] \\left( \\right) \\left \\right x 2 + "
                           "\\alpha \\text{ \\ \\sum \\limits & \\,")
                           .split(u' ');
  // Splitting at spaces cannot yield a space, so that piece is added here.
  pieces << QStringLiteral(" ") << QString(QChar(0xD83D)) << QString(QChar(0xDE00))
         << QString(QChar(0));
  QElapsedTimer timer;
  timer.start();
  for (int round = 0; round < 4000; ++round) {
    // Rounds 0, 200, 400 and so on, 20 in all, ask for 30,000 pieces; the others ask for 0 to 29.
    const int count = round % 200 == 0 ? 30000 : int(rng.bounded(30));
    (void)parseTex(test::randomTruncatedText(rng, pieces, count));
  }
  // Whether a text parses is not checked: the loop has to end without a crash and, long rounds
  // included, within 20 seconds.
  EXPECT_LT(timer.elapsed(), 20000);
}
