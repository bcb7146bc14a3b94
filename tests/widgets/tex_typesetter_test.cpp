/*
 * Checks the layout of TeX formulas by measuring the boxes that typesetTex returns: where a glyph
 * sits, its pixel size, the rules and strokes drawn and the extent of the whole box. The layout
 * tests go through set(), which typesets at a fixed 20 px so that sizes and spaces can be worked
 * out by hand, and look glyphs up by their text with glyph(). The later tests paint a box, compare
 * typesetting times, try the source length limit and feed random input to the typesetter and the
 * reading view.
 */
#include "widgets/markdown/tex_typesetter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>

#include "support/random_text.h"
#include "util/markdown/markdown_rules.h"
#include "widgets/markdown/inline_text.h"
#include "widgets/markdown/markdown_read_text.h"

using namespace lumenfold;

namespace {

// The sizes expected below derive from these 20 px: 14 for a script, 10 for a script of a script,
// 20 * 4 / 18 for a medium space. Changing the size means reworking those numbers.
QFont mathFont() {
  QFont font;
  font.setPixelSize(20);
  return font;
}

// A formula that does not typeset is recorded as a failure and an empty box is returned, since a
// gtest ASSERT cannot be used in a function that returns a value. Sources meant to be refused call
// typesetTex directly instead.
TexBox set(const char* source, bool display = false) {
  auto box = typesetTex(QString::fromUtf8(source), mathFont(), display);
  EXPECT_TRUE(box) << source;
  return box.value_or(TexBox{});
}

// Returns the first glyph whose whole text matches, or null when there is none. The pointer leads
// into the box's own list, so the box must be a named variable that outlives it, not a temporary.
const TexBox::Glyph* glyph(const TexBox& box, const QString& text) {
  for (const TexBox::Glyph& g : box.glyphs) {
    if (g.text == text) return &g;
  }
  return nullptr;
}

}  // namespace

TEST(TexTypesetter, FractionsStackAroundTheAxis) {
  const TexBox inline_ = set("\\frac{1}{2}");
  const TexBox display = set("\\frac{1}{2}", true);
  // Display style sets the parts at full size and further apart.
  EXPECT_GT(display.height + display.depth, inline_.height + inline_.depth);
  EXPECT_GT(glyph(display, "1")->font.pixelSize(), glyph(inline_, "1")->font.pixelSize());
  EXPECT_EQ(glyph(inline_, "1")->font.pixelSize(), 14);  // script size, 0.7
  // The bar is where a minus sign's middle is.
  const QRectF plus = QFontMetricsF(mathFont()).tightBoundingRect(QStringLiteral("+"));
  // Rules and font metrics both measure y from the baseline, growing downwards, so the two centres
  // can be compared directly, give or take a pixel.
  EXPECT_NEAR(display.rules[0].center().y(), plus.center().y(), 1.0);
  // \dfrac sets the display layout inline.
  const TexBox forced = set("\\dfrac{1}{2}");
  EXPECT_EQ(forced.height, display.height);
}

TEST(TexTypesetter, ScriptsAndLimits) {
  const TexBox power = set("x^2");
  const auto* two = glyph(power, "2");
  ASSERT_TRUE(two);
  // Up is negative: the exponent is raised by more than 4 px, while the index below it in this
  // test has a positive y.
  EXPECT_LT(two->position.y(), -4);
  EXPECT_EQ(two->font.pixelSize(), 14);
  const TexBox index = set("x_i");
  EXPECT_GT(glyph(index, "i")->position.y(), 0);
  // Both scripts: the subscript drops further than alone.
  const TexBox both = set("x_i^2");
  EXPECT_GE(glyph(both, "i")->position.y(), glyph(index, "i")->position.y());

  // A sum takes its limits above and below in display style only.
  const TexBox sumDisplay = set("\\sum_{i=1}^{n}", true);
  const auto* n = glyph(sumDisplay, "n");
  const auto* sigma = glyph(sumDisplay, QString::fromUtf8("∑"));
  ASSERT_TRUE(n && sigma);
  // Stacked limits start close to the sign's own left edge, so the n begins less than half the
  // sign's font size to its right. Set inline, it begins more than 5 px to the right.
  EXPECT_LT(n->position.x() - sigma->position.x(), sigma->font.pixelSize() * 0.5);
  EXPECT_LT(n->position.y(), -sumDisplay.height / 2);
  const TexBox sumInline = set("\\sum_{i=1}^{n}");
  EXPECT_GT(glyph(sumInline, "n")->position.x(),
            glyph(sumInline, QString::fromUtf8("∑"))->position.x() + 5);
}

TEST(TexTypesetter, SpacingFollowsTheAtomClasses) {
  const QFontMetricsF fm(mathFont());
  const TexBox sum = set("1+2");
  const TexBox unary = set("+2");
  const qreal bare = fm.horizontalAdvance(QStringLiteral("1+2"));
  // Medium spaces (4/18 em) around a binary plus, none around a sign.
  EXPECT_NEAR(sum.width, bare + 2 * 20 * 4.0 / 18, 1.5);
  EXPECT_NEAR(unary.width, fm.horizontalAdvance(QStringLiteral("+2")), 1.5);
  const TexBox relation = set("a=b");
  const TexBox script = set("x^{a=b}");
  EXPECT_GT(relation.width, 3 * 20 * 5.0 / 18);
  // The distance runs from the start of one letter to the start of the other, so it takes in the
  // first letter, the sign and any space around it.
  EXPECT_LT(glyph(script, "b")->position.x() - glyph(script, "a")->position.x(),
            glyph(relation, "b")->position.x() - glyph(relation, "a")->position.x());
}

TEST(TexTypesetter, RootsAndDelimitersGrowWithTheirContent) {
  const TexBox root = set("\\sqrt{x}");
  const TexBox tall = set("\\sqrt{\\frac{a}{b}}");
  // The root sign is not looked up as a glyph: it shows as three strokes, with one rule beside
  // them in the box.
  EXPECT_EQ(root.strokes.size(), 3);
  EXPECT_EQ(root.rules.size(), 1);
  EXPECT_GT(tall.height + tall.depth, root.height + root.depth);
  const TexBox indexed = set("\\sqrt[3]{x}");
  EXPECT_EQ(glyph(indexed, "3")->font.pixelSize(), 10);  // scriptscript size

  const TexBox plain = set("(x)");
  const TexBox grown = set("\\left(\\frac{a}{b}\\right)", true);
  EXPECT_EQ(glyph(plain, "(")->scaleY, 1);
  EXPECT_GT(glyph(grown, "(")->scaleY, 1.2);
  // The second group is never closed, so there is no box at all rather than a partial one.
  EXPECT_FALSE(typesetTex(u"\\frac{1}{", mathFont(), false));
}

TEST(TexTypesetter, PaintsInTheGivenColour) {
  const TexBox box = set("\\frac{1}{2}", true);
  QImage image(60, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  paintTexBox(painter, box, QPointF(5, 40), QColor(200, 0, 0));
  painter.end();
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // White has a green of 255 and so never counts. A pixel blended at the edge of a stroke
      // counts once the colour covers about 69 % of it, as 255 * 0.31 is just under 80, and black
      // ink would fail on red.
      if (c.red() > 150 && c.green() < 80) ++red;
    }
  }
  EXPECT_GT(red, 20);
}

namespace {

// The best of several turns at typesetting each source, taken alternately
// so that a busy machine weighs on both alike.
std::pair<qint64, qint64> bestTimes(const QString& a, const QString& b) {
  const auto time = [](const QString& source) {
    QElapsedTimer timer;
    timer.start();
    // The result is reduced to a flag and the clock read before the expectation runs, so that
    // gtest's own work is not part of the time.
    const bool typeset = typesetTex(source, mathFont(), true).has_value();
    const qint64 elapsed = timer.nsecsElapsed();
    EXPECT_TRUE(typeset) << source.left(40).toStdString();
    return elapsed;
  };
  // The smallest time is kept because interruptions only ever add to a measurement.
  qint64 bestA = std::numeric_limits<qint64>::max(), bestB = bestA;
  for (int turn = 0; turn < 7; ++turn) {
    bestA = std::min(bestA, time(a));
    bestB = std::min(bestB, time(b));
  }
  return {bestA, bestB};
}

}  // namespace

// Primes, and nesting as deep as the parser takes with the rest of the
// formula at the bottom, cost about what plain letters of the same length
// cost.
TEST(TexTypesetter, CostGrowsLinearlyWithTheFormula) {
  const int n = int(kTexSourceLimit);
  // Opens 60 levels, fills the middle with letters and closes them again, n characters in all. For
  // \frac the opening takes 360 and the closing 120, where the 1 after each brace is the
  // denominator, leaving n - 480 letters.
  const auto nested = [n](const char* open, const char* close) {
    const QString o = QString::fromUtf8(open).repeated(60);
    const QString c = QString::fromUtf8(close).repeated(60);
    return o + QString(n - o.size() - c.size(), u'x') + c;
  };
  const QStringList sources = {
      u'x' + QString(n - 1, u'\''),
      nested("{", "}"),
      nested("x^{", "}"),
      nested("\\frac{", "}1"),
      nested("\\left(", "\\right)"),
      nested("\\sqrt{", "}"),
  };
  for (const QString& source : sources) {
    ASSERT_EQ(source.size(), n);
    const auto [cost, plain] = bestTimes(source, QString(n, u'x'));
    // The factor of 4 leaves room for a constant extra cost per character, but not for one that
    // grows with the length or the depth.
    EXPECT_LT(cost, 4 * plain) << source.left(40).toStdString() << ": " << cost << " ns against "
                               << plain << " ns";
  }
}

// Past the limit a formula that parses is not typeset, and the note shows
// its source between dollar signs.
TEST(TexTypesetter, AFormulaPastTheLimitShowsItsSource) {
  const QString longest = u'x' + QString(kTexSourceLimit - 1, u'\'');
  // The limit itself is still accepted: this source has exactly kTexSourceLimit characters, the
  // next one a single prime more.
  EXPECT_TRUE(typesetTex(longest, mathFont(), false));
  const QString tooLong = longest + u'\'';
  EXPECT_FALSE(typesetTex(tooLong, mathFont(), false));

  MarkdownReadText view(QStringLiteral("see $%1$ and $%2$").arg(longest, tooLong), mathFont());
  const auto texts = view.findChildren<InlineText*>();
  ASSERT_EQ(texts.size(), 1);
  const auto& runs = texts[0]->runs();
  // The runs are the leading text, the first formula, the text between and the second source,
  // hence the indexes 1 and 3 below.
  ASSERT_EQ(runs.size(), 4);
  EXPECT_TRUE(runs[1].formula);
  EXPECT_FALSE(runs[3].formula);
  EXPECT_TRUE(runs[3].text == u'$' + tooLong + u'$');
}

// Random and truncated formulas and notes: nothing may crash or hang.
TEST(TexTypesetter, SurvivesRandomInput) {
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  QRandomGenerator rng(42);
  QStringList pieces = QStringLiteral(
                           "{ } ^ _ ' \\frac \\sqrt [3] \\left( \\right) \\left. \\right| x 2 "
                           "+ - = \\alpha \\text{a} \\sum \\int \\limits \\, \\quad \\! \\lim ( )")
                           .split(u' ');
  // The space is added by itself because the list above is split at spaces. The halves of a
  // surrogate pair are separate pieces, so they can turn up alone or in the wrong order.
  pieces << QStringLiteral(" ") << QString(QChar(0xD83D)) << QString(QChar(0xDE00))
         << QString(QChar(0));
  QElapsedTimer timer;
  timer.start();
  int typeset = 0;
  for (int round = 0; round < 3000; ++round) {
    // Ten of the 3000 rounds, 0, 300 and so on up to 2700, ask for 5000 pieces; the others for 0
    // to 23.
    const int count = round % 300 == 0 ? 5000 : int(rng.bounded(24));
    const QString source = test::randomTruncatedText(rng, pieces, count);
    if (const auto box = typesetTex(source, mathFont(), rng.bounded(2) == 1)) {
      ++typeset;
      ASSERT_TRUE(std::isfinite(box->width) && std::isfinite(box->height));
    }
  }
  // Guards against a test that passes only because nearly everything is refused before it is laid
  // out.
  EXPECT_GT(typeset, 100);

  // Whole notes through the reading view, with math, links and markers.
  QStringList notePieces =
      QStringLiteral("$|$$|*|**|\n|- |- [x] |> |# |https://a.b|\\frac{1}{2}|x| |\t").split(u'|');
  // A lone surrogate half, and a word without a break that is wider than the 1 to 299 px tried
  // below.
  notePieces << QString(QChar(0xD800)) << QString(120, u'w');
  for (int round = 0; round < 300; ++round) {
    const QString note = test::randomTruncatedText(rng, notePieces, int(rng.bounded(40)));
    MarkdownReadText view(note, mathFont(), [](const QString&) {});
    (void)view.heightForWidth(int(rng.bounded(1, 300)));
  }
  // One timer covers both loops, so the minute is shared by the formulas and the notes.
  EXPECT_LT(timer.elapsed(), 60000);
}
