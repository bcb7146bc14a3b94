/*
 * Turns TeX source into positioned glyphs, rules and strokes, and paints them. typesetTex parses
 * the source and hands the nodes to Typesetter::list, which recurses through node into the
 * builders for fractions, radicals, delimiters and scripts. A builder lays out its parts first,
 * reads their sizes, then places them in a Box relative to its own baseline origin. Box::gather
 * flattens the finished tree into the TexBox that paintTexBox draws. Since y grows downwards, a
 * shift up is a negative y, while height and depth are both distances from the baseline.
 */
#include "widgets/markdown/tex_typesetter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "util/markdown/tex_parser.h"

namespace lumenfold {

namespace {

// A piece of the layout in its own coordinates. A placed box keeps its
// children whole instead of copying their drawing into its own at every
// level of nesting; the drawing is gathered once, at the end.
struct Box {
  qreal width = 0;
  qreal height = 0;
  qreal depth = 0;
  QPointF at;  // where the parent placed this box's origin
  QList<TexBox::Glyph> glyphs;
  QList<QRectF> rules;
  QList<TexBox::Stroke> strokes;
  std::vector<Box> children;

  // Placing a child does not enlarge this box: the caller sets width, height and depth itself.
  // Whatever `at` the child had is overwritten.
  void add(Box child, qreal x, qreal y) {
    child.at = QPointF(x, y);
    children.push_back(std::move(child));
  }

  // `origin` is the parent's absolute position. A box at (10, 0) holding a child at (5, -3) draws
  // the child's glyphs from (15, -3).
  void gather(TexBox& out, QPointF origin) const {
    const QPointF o = origin + at;
    for (TexBox::Glyph g : glyphs) {
      g.position += o;
      out.glyphs.append(std::move(g));
    }
    for (const QRectF& r : rules) out.rules.append(r.translated(o));
    for (TexBox::Stroke s : strokes) {
      s.points.translate(o);
      out.strokes.append(std::move(s));
    }
    for (const Box& c : children) c.gather(out, o);
  }
};

// The four styles of TeX: display, text, script and scriptscript; a cramped
// style raises superscripts less.
struct Style {
  // The order matters: the comparisons below rely on levels running from the largest style to the
  // smallest.
  enum Level { display, text, script, scriptScript };
  Level level = text;
  bool cramped = false;

  // Display and text both go to script, and the two script levels to scriptscript, so nesting
  // stops shrinking there. Crampedness is inherited, while sub() forces it on.
  Style sup() const { return {level <= text ? script : scriptScript, cramped}; }
  Style sub() const { return {sup().level, true}; }
  // Unlike sup(), this steps down a single level: a display fraction has full-size parts, a text
  // fraction has script ones.
  Style numerator() const {
    return {level == display ? text : level == text ? script : scriptScript, cramped};
  }
  Style denominator() const { return {numerator().level, true}; }
  Style crampedStyle() const { return {level, true}; }
  bool isScript() const { return level >= script; }
  // A 20 px base gives 20, 14 and 10 px. Display is no larger than text; it differs in shifts,
  // clearances and operator size.
  qreal sizeFactor() const { return level <= text ? 1.0 : level == script ? 0.7 : 0.5; }
};

// Parameters of TeX's math symbol and extension fonts, in em.
constexpr qreal kNum1 = 0.677;
// The first shift of each pair is for display style, the second for the other styles.
constexpr qreal kNum2 = 0.394;
constexpr qreal kDenom1 = 0.686;
constexpr qreal kDenom2 = 0.345;
// Least superscript shifts: display, other uncramped styles, and cramped styles, in this order.
constexpr qreal kSup1 = 0.413;
constexpr qreal kSup2 = 0.363;
constexpr qreal kSup3 = 0.289;
// The first applies to a lone subscript, the second when there is a superscript too.
constexpr qreal kSub1 = 0.15;
constexpr qreal kSub2 = 0.247;
// Drops are measured in the script's em and apply to a nucleus that is not a single character.
constexpr qreal kSupDrop = 0.386;
constexpr qreal kSubDrop = 0.05;
// For limits: 1 and 2 are the least gaps above and below the operator, 3 and 4 the least distances
// from it to the limit's baseline, 5 the padding outside.
constexpr qreal kBigOpSpacing1 = 0.111;
constexpr qreal kBigOpSpacing2 = 0.167;
constexpr qreal kBigOpSpacing3 = 0.2;
constexpr qreal kBigOpSpacing4 = 0.6;
constexpr qreal kBigOpSpacing5 = 0.1;
constexpr qreal kRuleThickness = 0.04;
constexpr qreal kScriptSpace = 0.05;
constexpr qreal kNullDelimiterSpace = 0.12;
constexpr qreal kDelimiterFactor = 0.901;
constexpr qreal kDelimiterShortfall = 0.5;

// Spacing between adjacent atoms in math units: thin 3, medium 4, thick 5;
// negative entries apply only outside script styles.
constexpr std::array<std::array<int, 8>, 8> kAtomSpacing{{
    // ord op  bin rel open close punct inner
    {0, 3, -4, -5, 0, 0, 0, -3},      // ord
    {3, 3, 0, -5, 0, 0, 0, -3},       // op
    {-4, -4, 0, 0, -4, 0, 0, -4},     // bin
    {-5, -5, 0, 0, -5, 0, 0, -5},     // rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // open
    {0, 3, -4, -5, 0, 0, 0, -3},      // close
    {-3, -3, 0, -3, -3, -3, -3, -3},  // punct
    {-3, 3, -4, -5, -3, 0, -3, -3},   // inner
}};

bool isIntegral(const QString& glyph) {
  return glyph == u"∫" || glyph == u"∬" || glyph == u"∭" || glyph == u"∮";
}

// A laid-out node with the class that decides the gaps to its neighbours. A space carries only a
// width and is passed over when neighbours are paired.
struct Atom {
  Box box;
  TexAtom atom = TexAtom::ord;
  bool isSpace = false;
};

class Typesetter {
 public:
  explicit Typesetter(const QFont& base) : base_(base) {
    // Decorations would be drawn under each separate glyph run, and custom letter spacing would
    // distort the measured advances.
    base_.setUnderline(false);
    base_.setStrikeOut(false);
    base_.setLetterSpacing(QFont::PercentageSpacing, 100);
    // A font sized in points has no pixel size of its own, so the resolved one is used. The em
    // must stay positive because the spacing and shifts are multiples of it.
    em_ = base_.pixelSize() > 0 ? base_.pixelSize() : QFontInfo(base_).pixelSize();
    if (em_ <= 0) em_ = 14;
  }

  // Works in two passes, because the gap before an atom depends on its final class, which in turn
  // depends on the atoms on both sides.
  Box list(const TexList& items, Style st) {
    std::vector<Atom> atoms;
    atoms.reserve(items.size());
    for (const TexNode& n : items) atoms.push_back(node(n, st));

    // A binary operator with nothing to combine on its left, or right before
    // a relation, closing or punctuation, is an ordinary symbol.
    Atom* prev = nullptr;
    for (Atom& a : atoms) {
      if (a.isSpace) continue;
      // In "-x" the minus has no left neighbour, turns ordinary and sits tight against x; in "a-b"
      // it stays binary and gets 4 mu on each side.
      if (a.atom == TexAtom::bin && (!prev || prev->atom == TexAtom::bin ||
                                     prev->atom == TexAtom::op || prev->atom == TexAtom::rel ||
                                     prev->atom == TexAtom::open || prev->atom == TexAtom::punct)) {
        a.atom = TexAtom::ord;
      }
      if (prev && prev->atom == TexAtom::bin &&
          (a.atom == TexAtom::rel || a.atom == TexAtom::close || a.atom == TexAtom::punct)) {
        prev->atom = TexAtom::ord;
      }
      // Pointers into `atoms` stay valid because the vector no longer grows after the first loop.
      prev = &a;
    }
    if (prev && prev->atom == TexAtom::bin) prev->atom = TexAtom::ord;

    Box out;
    out.children.reserve(atoms.size());
    qreal x = 0;
    prev = nullptr;
    for (Atom& a : atoms) {
      if (a.isSpace) {
        // An explicit space adds to the class spacing and does not replace it, since `prev` still
        // names the atom before the space.
        x += a.box.width;
        continue;
      }
      if (prev) x += spacing(prev->atom, a.atom, st);
      const qreal width = a.box.width;
      out.height = std::max(out.height, a.box.height);
      out.depth = std::max(out.depth, a.box.depth);
      out.add(std::move(a.box), x, 0);
      x += width;
      prev = &a;
    }
    // Negative spacing may leave x below zero; the box then counts as having no width.
    out.width = std::max<qreal>(x, 0);
    return out;
  }

 private:
  struct Measured {
    qreal advance = 0;
    QRectF ink;
  };

  struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
    // A formula repeats few distinct glyphs many times; asking the font
    // engine each time costs more than all the rest of the layout.
    QHash<QString, Measured> measured;

    // Returns a copy, because a later insert may move the entries of the hash.
    Measured measure(const QString& text) {
      auto it = measured.find(text);
      if (it == measured.end()) {
        it = measured.insert(text,
                             {metrics.horizontalAdvance(text), metrics.tightBoundingRect(text)});
      }
      return *it;
    }
  };

  QFont base_;
  qreal em_ = 14;
  // Keyed by face, style level and magnification. Crampedness is left out, as it does not change
  // the size. References to entries stay valid while the map grows.
  std::map<std::tuple<int, int, int>, std::unique_ptr<FontEntry>> fonts_;

  qreal em(Style st) const { return em_ * st.sizeFactor(); }
  qreal mu(Style st) const { return em(st) / 18; }
  // Never below one unit: a 20 px em would give 0.8, which becomes 1.
  qreal ruleThickness(Style st) const { return std::max<qreal>(1.0, kRuleThickness * em(st)); }

  // `magnify` is in percent, for the bigger operator glyphs.
  FontEntry& font(TexFace face, Style st, int magnify = 100) {
    auto& slot = fonts_[{int(face), int(st.level), magnify}];
    if (!slot) {
      QFont f = base_;
      const qreal factor = st.sizeFactor() * magnify / 100.0;
      // Keeps the unit in which the base font was sized. Pixel sizes are whole numbers, so 14 px
      // in script style gives a 10 px font, while em() keeps 9.8 for spacing.
      if (base_.pixelSize() > 0) {
        f.setPixelSize(std::max(1, qRound(base_.pixelSize() * factor)));
      } else {
        f.setPointSizeF(std::max<qreal>(1, base_.pointSizeF() * factor));
      }
      // Set for every face, so an italic base font does not slant upright symbols. The weight
      // changes for bold alone; otherwise the base weight stays.
      f.setItalic(face == TexFace::italic);
      if (face == TexFace::bold) f.setWeight(QFont::Bold);
      slot = std::make_unique<FontEntry>(FontEntry{f, QFontMetricsF(f)});
    }
    return *slot;
  }

  // The axis is the height above the baseline at which fraction rules and delimiters are centred,
  // taken from the middle of the plus sign. Ink from -11 to -1 puts it at 6.
  qreal axis(Style st) {
    const QRectF plus = font(TexFace::upright, st).measure(QStringLiteral("+")).ink;
    if (plus.isEmpty()) return 0.25 * em(st);
    return -(plus.top() + plus.bottom()) / 2;
  }

  qreal xHeight(Style st) { return font(TexFace::upright, st).metrics.xHeight(); }

  qreal spacing(TexAtom left, TexAtom right, Style st) const {
    // The enum values of TexAtom index the table, so both must keep the same order. An ordinary
    // atom next to a relation finds -5: 5 px at an 18 px em, nothing in script styles.
    const int s = kAtomSpacing[int(left)][int(right)];
    if (s < 0 && st.isScript()) return 0;
    return std::abs(s) * mu(st);
  }

  // Width is the advance, but height and depth come from the ink, so stacked parts are spaced by
  // what is visible.
  Box glyph(const QString& text, FontEntry& f, qreal* italicCorrection = nullptr) {
    Box box;
    const Measured m = f.measure(text);
    box.width = m.advance;
    const QRectF ink = m.ink;
    if (!ink.isEmpty()) {
      box.height = std::max<qreal>(0, -ink.top());
      box.depth = std::max<qreal>(0, ink.bottom());
    }
    // How far the ink leans out past the advance: an advance of 10 with ink ending at 12 gives 2.
    if (italicCorrection) *italicCorrection = std::max<qreal>(0, ink.right() - box.width);
    box.glyphs.append({text, f.font, {0, 0}});
    return box;
  }

  Atom node(const TexNode& n, Style st) {
    Atom a;
    a.atom = n.atom;
    qreal italicCorrection = 0;
    // Stays false for big operators, text runs and built-up boxes, whose scripts are attached
    // relative to their top and bottom edges.
    bool isCharacter = false;
    switch (n.kind) {
      case TexNode::Kind::space:
        a.isSpace = true;
        a.box.width = n.spaceMu * mu(st);
        // Leaves before the script handling, so scripts on a space are not laid out.
        return a;
      case TexNode::Kind::symbol:
        if (n.largeOp) {
          a.box = largeOperator(n.text, st);
        } else {
          a.box = glyph(n.text, font(n.face, st), &italicCorrection);
          isCharacter = true;
        }
        break;
      case TexNode::Kind::text:
        a.box = glyph(n.text, font(TexFace::upright, st));
        break;
      case TexNode::Kind::group:
        a.box = list(n.body, st);
        break;
      case TexNode::Kind::fraction:
        a.box = fraction(n, st);
        break;
      case TexNode::Kind::radical:
        a.box = radical(n, st);
        break;
      case TexNode::Kind::delimited:
        a.box = delimited(n, st);
        break;
    }
    if (!n.hasSup && !n.hasSub) return a;
    // Outside display style, even an operator with limits gets them at its side as scripts.
    if (n.atom == TexAtom::op && n.limits && st.level == Style::display) {
      a.box = limits(std::move(a.box), n, st);
    } else {
      a.box = scripts(std::move(a.box), n, st, isCharacter, italicCorrection);
    }
    return a;
  }

  // Operators such as a sum grow in display style and sit on the axis.
  Box largeOperator(const QString& text, Style st) {
    const bool display = st.level == Style::display;
    const int magnify = isIntegral(text) ? (display ? 200 : 140) : (display ? 160 : 115);
    Box box = glyph(text, font(TexFace::upright, st, magnify));
    const qreal a = axis(st);
    // Moves the middle of the ink onto the axis. With height 20, depth 4 and axis 6, y is 2, and
    // the box becomes 18 high and 6 deep.
    const qreal y = -a + (box.height - box.depth) / 2;
    Box centred;
    centred.width = box.width;
    centred.height = box.height - y;
    centred.depth = box.depth + y;
    centred.add(std::move(box), 0, y);
    return centred;
  }

  Box fraction(const TexNode& n, Style st) {
    // A forced style replaces the level but keeps the crampedness, and the shifts, rule and axis
    // follow it as well.
    Style c = st;
    if (n.fractionStyle == TexNode::FractionStyle::display) c.level = Style::display;
    if (n.fractionStyle == TexNode::FractionStyle::text) c.level = Style::text;
    Box num = list(n.body, c.numerator());
    Box den = list(n.denominator, c.denominator());
    const bool display = c.level == Style::display;
    const qreal e = em(c);
    const qreal theta = ruleThickness(c);
    const qreal a = axis(c);
    qreal u = (display ? kNum1 : kNum2) * e;
    qreal v = (display ? kDenom1 : kDenom2) * e;
    const qreal clearance = display ? 3 * theta : theta;
    // The space between the numerator's bottom and the rule. With em 20, rule 1, axis 5 and
    // numerator depth 6 in display style, u is 13.54 and the space 2.04; raising u to 14.5 gives
    // the required 3.
    const qreal above = (u - num.depth) - (a + theta / 2);
    if (above < clearance) u += clearance - above;
    const qreal below = (a - theta / 2) - (den.height - v);
    if (below < clearance) v += clearance - below;

    // Padding on both sides keeps the rules of adjacent fractions from touching.
    const qreal pad = kNullDelimiterSpace * e;
    const qreal w = std::max(num.width, den.width);
    Box box;
    box.rules.append(QRectF(pad, -(a + theta / 2), w, theta));
    box.width = w + 2 * pad;
    box.height = std::max(u + num.height, a + theta / 2);
    box.depth = std::max(v + den.depth, theta / 2 - a);
    const qreal numX = pad + (w - num.width) / 2;
    const qreal denX = pad + (w - den.width) / 2;
    box.add(std::move(num), numX, -u);
    box.add(std::move(den), denX, v);
    return box;
  }

  Box radical(const TexNode& n, Style st) {
    Box x = list(n.body, st.crampedStyle());
    const qreal e = em(st);
    const qreal theta = ruleThickness(st);
    const qreal phi = st.level == Style::display ? xHeight(st) : theta;
    const qreal psi = theta + phi / 4;
    const qreal ruleTop = -(x.height + psi + theta);
    const qreal bottom = x.depth + theta;
    const qreal h = bottom - ruleTop;
    // The sign widens with its height up to a limit: at em 20, a height of 50 gives 14, and from
    // 100 on it stays 18.
    const qreal w = std::min(0.9 * e, 0.5 * e + 0.08 * h);

    Box box;
    qreal x0 = 0;
    if (!n.index.empty()) {
      Box index = list(n.index, {Style::scriptScript, false});
      const qreal indent = 5 * mu(st);
      // The index starts 5 mu in and the sign overlaps its end by 5 mu more than that: an index 12
      // mu wide moves the sign 7 mu right, one up to 5 mu wide does not move it.
      x0 = std::max<qreal>(0, indent + index.width - 10 * mu(st));
      // The bottom of the index sits at 60 percent of the sign's height.
      const qreal y = bottom - 0.6 * h - index.depth;
      box.height = std::max(box.height, index.height - y);
      box.add(std::move(index), indent, y);
    }
    const qreal hook = std::min(0.45 * e, 0.5 * h);
    const QPointF a(x0, bottom - 0.55 * hook);
    const QPointF b(x0 + 0.25 * w, bottom - 0.75 * hook);
    const QPointF c(x0 + 0.5 * w, bottom);
    // Ends at the middle of the rule's thickness, so the rising stroke joins the rule drawn from
    // the same x.
    const QPointF d(x0 + w, ruleTop + theta / 2);
    box.strokes.append({QPolygonF({a, b}), theta});
    box.strokes.append({QPolygonF({b, c}), 1.8 * theta});
    box.strokes.append({QPolygonF({c, d}), theta});
    const qreal over = 0.1 * e;
    box.rules.append(QRectF(x0 + w, ruleTop, x.width + over, theta));
    box.width = x0 + w + x.width + over;
    box.height = std::max(box.height, -ruleTop);
    box.depth = bottom;
    box.add(std::move(x), x0 + w, 0);
    return box;
  }

  // A delimiter at least `size` tall around the axis, stretched if need be.
  Box delimiter(const QString& glyphText, qreal size, Style st) {
    Box box;
    // An omitted delimiter draws nothing but still takes up a little width.
    if (glyphText.isEmpty()) {
      box.width = kNullDelimiterSpace * em(st);
      return box;
    }
    FontEntry& f = font(TexFace::upright, st);
    const Measured m = f.measure(glyphText);
    const QRectF ink = m.ink;
    // At least 1, so a glyph without ink does not cause a division by zero.
    const qreal natural = std::max<qreal>(1, ink.height());
    const qreal scale = std::max<qreal>(1, size / natural);
    // Centres the stretched ink on the axis. Ink from -15 to 5 stretched to 40 has scale 2; with
    // axis 6, y is 4 and the ink runs from -26 to 14.
    const qreal y = -axis(st) - scale * (ink.top() + ink.bottom()) / 2;
    box.glyphs.append({glyphText, f.font, {0, y}, scale});
    box.width = m.advance;
    box.height = std::max<qreal>(0, -(y + scale * ink.top()));
    box.depth = std::max<qreal>(0, y + scale * ink.bottom());
    return box;
  }

  Box delimited(const TexNode& n, Style st) {
    Box inner = list(n.body, st);
    const qreal a = axis(st);
    // The distance from the axis to the farther edge, so that a delimiter symmetric about the axis
    // suits both sides. Height 30, depth 10 and axis 6 give 24, a full size of 48. At em 20 the
    // factor yields 43.2 and the shortfall 38; the larger wins.
    const qreal half = std::max(inner.height - a, inner.depth + a);
    const qreal size =
        std::max(2 * half * kDelimiterFactor, 2 * half - kDelimiterShortfall * em(st));
    Box left = delimiter(n.text, size, st);
    Box right = delimiter(n.closing, size, st);
    Box box;
    box.width = left.width + inner.width + right.width;
    box.height = std::max({left.height, inner.height, right.height});
    box.depth = std::max({left.depth, inner.depth, right.depth});
    const qreal innerX = left.width;
    const qreal rightX = left.width + inner.width;
    box.add(std::move(left), 0, 0);
    box.add(std::move(inner), innerX, 0);
    box.add(std::move(right), rightX, 0);
    return box;
  }

  Box limits(Box nucleus, const TexNode& n, Style st) {
    const qreal e = em(st);
    Box sup, sub;
    if (n.hasSup) sup = list(n.sup, st.sup());
    if (n.hasSub) sub = list(n.sub, st.sub());
    const qreal w = std::max({nucleus.width, sup.width, sub.width});
    const qreal nucleusHeight = nucleus.height;
    const qreal nucleusDepth = nucleus.depth;
    Box box;
    box.width = w;
    box.height = nucleusHeight;
    box.depth = nucleusDepth;
    const qreal nucleusX = (w - nucleus.width) / 2;
    box.add(std::move(nucleus), nucleusX, 0);
    if (n.hasSup) {
      // At em 20 with a limit of depth 1, the gap is 3, which puts the limit's baseline 4 above
      // the operator.
      const qreal y = -(nucleusHeight +
                        std::max(kBigOpSpacing1 * e, kBigOpSpacing3 * e - sup.depth) + sup.depth);
      box.height = sup.height - y + kBigOpSpacing5 * e;
      const qreal x = (w - sup.width) / 2;
      box.add(std::move(sup), x, y);
    }
    if (n.hasSub) {
      const qreal y =
          nucleusDepth + std::max(kBigOpSpacing2 * e, kBigOpSpacing4 * e - sub.height) + sub.height;
      box.depth = y + sub.depth + kBigOpSpacing5 * e;
      const qreal x = (w - sub.width) / 2;
      box.add(std::move(sub), x, y);
    }
    return box;
  }

  Box scripts(Box nucleus, const TexNode& n, Style st, bool isCharacter, qreal italicCorrection) {
    const Style supStyle = st.sup();
    const Style subStyle = st.sub();
    // Needs at least one script, which node() ensures. A character starts from zero and takes the
    // least shifts below; a taller box carries its scripts along with its edges.
    qreal u = isCharacter ? 0 : nucleus.height - kSupDrop * em(supStyle);
    qreal v = isCharacter ? 0 : nucleus.depth + kSubDrop * em(subStyle);
    const qreal sigma5 = xHeight(st);
    const qreal theta = ruleThickness(st);
    const qreal scriptSpace = kScriptSpace * em(st);
    const qreal nucleusWidth = nucleus.width;

    Box box;
    box.height = nucleus.height;
    box.depth = nucleus.depth;
    box.add(std::move(nucleus), 0, 0);
    qreal scriptWidth = 0;
    if (!n.hasSup) {
      Box sub = list(n.sub, subStyle);
      // The last term keeps the subscript's top from rising above four fifths of the x-height.
      v = std::max({v, kSub1 * em(st), sub.height - 0.8 * sigma5});
      box.depth = std::max(box.depth, v + sub.depth);
      scriptWidth = sub.width;
      box.add(std::move(sub), nucleusWidth, v);
    } else {
      Box sup = list(n.sup, supStyle);
      const qreal p = st.cramped ? kSup3 : st.level == Style::display ? kSup1 : kSup2;
      // The last term keeps the superscript's bottom at least a quarter of the x-height above the
      // baseline.
      u = std::max({u, p * em(st), sup.depth + sigma5 / 4});
      scriptWidth = italicCorrection + sup.width;
      if (n.hasSub) {
        Box sub = list(n.sub, subStyle);
        v = std::max(v, kSub2 * em(st));
        // The scripts need four rule thicknesses between them. With rule 1, u 8, superscript depth
        // 1, subscript height 9 and v 4, the gap is 2, so v becomes 6.
        const qreal gap = (u - sup.depth) - (sub.height - v);
        if (gap < 4 * theta) v = 4 * theta - u + sup.depth + sub.height;
        // Lifts the superscript's bottom to four fifths of the x-height. Both scripts move by the
        // same amount, so the gap between them stays.
        const qreal psi = 0.8 * sigma5 - (u - sup.depth);
        if (psi > 0) {
          u += psi;
          v -= psi;
        }
        box.depth = std::max(box.depth, v + sub.depth);
        scriptWidth = std::max(scriptWidth, sub.width);
        box.add(std::move(sub), nucleusWidth, v);
      }
      box.height = std::max(box.height, u + sup.height);
      // Only the superscript moves clear of the slant; the subscript stays tucked in at the
      // nucleus's advance.
      box.add(std::move(sup), nucleusWidth + italicCorrection, -u);
    }
    box.width = nucleusWidth + scriptWidth + scriptSpace;
    return box;
  }
};

}  // namespace

std::optional<TexBox> typesetTex(QStringView source, const QFont& font, bool display) {
  // Checked before parsing, so an overlong source costs nothing more than this comparison.
  if (source.size() > kTexSourceLimit) return std::nullopt;
  const auto parsed = parseTex(source);
  if (!parsed) return std::nullopt;
  // The typesetter and its font cache end with this statement; the glyphs hold their own QFont
  // values.
  const Box laidOut =
      Typesetter(font).list(*parsed, {display ? Style::display : Style::text, false});
  TexBox box;
  box.width = laidOut.width;
  box.height = laidOut.height;
  box.depth = laidOut.depth;
  laidOut.gather(box, QPointF());
  return box;
}

void paintTexBox(QPainter& painter, const TexBox& box, QPointF origin, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(color);
  for (const TexBox::Glyph& g : box.glyphs) {
    painter.setFont(g.font);
    // An exact comparison works here, as an unstretched glyph holds exactly 1.
    if (g.scaleY == 1) {
      painter.drawText(origin + g.position, g.text);
      continue;
    }
    painter.save();
    // Translating before scaling leaves the position unscaled and stretches the glyph about its
    // own baseline.
    painter.translate(origin + g.position);
    painter.scale(1, g.scaleY);
    painter.drawText(QPointF(0, 0), g.text);
    painter.restore();
  }
  for (const QRectF& r : box.rules) {
    // Thin rules land on whole pixels so they stay crisp.
    QRectF snapped = r.translated(origin);
    snapped.moveTop(std::round(snapped.top()));
    painter.fillRect(snapped, color);
  }
  for (const TexBox::Stroke& s : box.strokes) {
    painter.setPen(QPen(color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(s.points.translated(origin));
  }
  painter.restore();
}

}  // namespace lumenfold
