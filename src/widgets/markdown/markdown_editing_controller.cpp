/*
 * Shows a note's Markdown styled while it is typed, without changing a character for the sake of
 * looks. buildTextSpan turns a line and the selection into character formats plus a list of
 * drawings; highlightBlock applies the formats and stores the drawings in the block's user data.
 * On a paint event the text is drawn first, then standInAreas reads the stored drawings back,
 * finds their places and paintStandIns draws them there; mouse presses use the same areas to find
 * a check box. Key and input method events are handed to the field first, and the list and pairing
 * rules then adjust the result. While an input method composes, styling and drawings are switched
 * off.
 */
#include "widgets/markdown/markdown_editing_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

#include "widgets/kit/theme.h"
#include "widgets/markdown/inline_text.h"
#include "widgets/markdown/markdown_checkbox.h"
#include "widgets/markdown/markdown_quote_bar.h"

namespace lumenfold {

namespace {

constexpr qreal kFaintAlpha = 0.55;
// Added to the advance of each leading blank, so an indent of two characters grows by 16 px.
constexpr qreal kIndentLetterSpacing = 8.0;
constexpr int kHiddenPixelSize = 1;
// The drawn box within its square, and its corners.

// What a line was last styled for: the selection clipped to the line.
// Equal clips give equal styling, so a caret move re-styles a line only
// when its clip changes.
struct SelectionClip {
  // Stands for a line the selection does not reach. clipOf clamps to -1 at the lowest, so -2
  // cannot be mistaken for a real clip.
  int from = -2;
  int to = -2;
  bool operator==(const SelectionClip&) const = default;
};

// For a line at 10 of length 5, a caret at 12 gives {2, 2} and a selection from 3 to 12 gives {-1,
// 2}. The values -1 and length + 1 mean that the selection runs past that edge, which keeps it
// apart from one that stops exactly there.
SelectionClip clipOf(const TextSelection& sel, int lineStart, int length) {
  if (!sel.isValid()) return {};
  const int s = sel.start() - lineStart;
  const int e = sel.end() - lineStart;
  if (sel.isCollapsed()) {
    if (s < 0 || s > length) return {};
    return {s, s};
  }
  if (s > length || e < 0) return {};
  return {std::clamp(s, -1, length + 1), std::clamp(e, -1, length + 1)};
}

// Owned by its text block, which deletes it when it is replaced. Readers cast the block's user
// data to this type unchecked, so nothing else may store user data in this document.
class LineState : public QTextBlockUserData {
 public:
  SelectionClip clip;
  QList<MarkdownStandIn> standIns;
};

// A style: the format applied and the font it resolves to.
struct Style {
  QTextCharFormat format;
  // Used for measuring, while `format` is what reaches the text. A change to weight, slant or size
  // has to go into both, or the room reserved for a drawing no longer fits the text drawn.
  QFont font;
  QColor color;  // invalid: the field's text colour

  Style colored(QColor c) const {
    Style s = *this;
    s.color = c;
    s.format.setForeground(c);
    return s;
  }
  Style bold() const {
    Style s = *this;
    s.font.setWeight(QFont::Bold);
    s.format.setFontWeight(QFont::Bold);
    return s;
  }
  Style italic() const {
    Style s = *this;
    s.font.setItalic(true);
    s.format.setFontItalic(true);
    return s;
  }
  Style struck() const {
    Style s = *this;
    s.font.setStrikeOut(true);
    s.format.setFontStrikeOut(true);
    return s;
  }
  Style scaled(qreal factor) const {
    Style s = *this;
    // Rounded to whole pixels and kept at 1 or more: 14 px scaled by 1.3 is 18.2 and becomes 18.
    const int px = std::max(1, int(std::lround(fontPixelSize(font) * factor)));
    s.font.setPixelSize(px);
    s.format.setProperty(QTextFormat::FontPixelSize, px);
    return s;
  }
  // Markers that take no room: tiny and transparent.
  QTextCharFormat hidden() const {
    QTextCharFormat f = format;
    f.setProperty(QTextFormat::FontPixelSize, kHiddenPixelSize);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(0);
    f.setForeground(QColor(Qt::transparent));
    return f;
  }
};

// A transparent character whose advance is `width` and whose font reaches
// at least `ascent` above and `descent` below the baseline.
QTextCharFormat reserving(const Style& base, QChar ch, qreal width, qreal ascent, qreal descent) {
  // With a font of ascent 11 and descent 3 and a drawing of 10 above and 18 below, `grow` is 28 /
  // 14 = 2. The font then reaches 22 and 6, `down` is 12, and the shift leaves 10 above and 18
  // below, as asked.
  QFont font = base.font;
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  QFontMetricsF fm(font);
  // Grown to the drawing's whole height, then moved along the baseline, so
  // that a deep formula does not open room above its line as well.
  const qreal grow = std::max(1.0, (ascent + descent) / (fm.ascent() + fm.descent()));
  QTextCharFormat f = base.format;
  if (grow > 1) {
    const int px = int(std::ceil(fontPixelSize(font) * grow));
    font.setPixelSize(px);
    f.setProperty(QTextFormat::FontPixelSize, px);
    fm = QFontMetricsF(font);
  }
  qreal down = 0;
  if (descent > fm.descent()) {
    // Once the font's total height covers the drawing, just one side can fall short. A positive
    // `down` lowers the character and a negative one raises it; the format takes the shift as a
    // percentage of the font's height, with the sign reversed.
    down = descent - fm.descent();
  } else if (ascent > fm.ascent()) {
    down = fm.ascent() - ascent;
  }
  if (down != 0) f.setBaselineOffset(-down / fm.height() * 100);
  f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  // The spacing makes up the difference to the character's own advance: a 4 px blank that must
  // take 25 px gets 21. It is measured after the font has grown, since growing widens the
  // character too.
  f.setFontLetterSpacing(width - fm.horizontalAdvance(ch));
  f.setForeground(QColor(Qt::transparent));
  return f;
}

QColor faded(QColor c, qreal alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// A 14 px font gives 18.9, raised to 19. The small subtraction keeps a product that should be
// whole, such as 20 * 1.35 = 27, from being raised to 28 by floating point error.
int checkboxSide(qreal fontSize) {
  return int(std::ceil(fontSize * MarkdownCheckbox::kSizeFactor - 1e-6));
}

// Where the middle of a line of `font` sits above its baseline.
qreal middleLift(const QFont& font) {
  // An ascent of 11 and a descent of 3 put the middle 4 px above the baseline.
  const QFontMetricsF fm(font);
  return (fm.ascent() - fm.descent()) / 2;
}

}  // namespace

QFont MarkdownStrut::font() const {
  QFont f;
  // Without a family the application's default font stays in place.
  if (!family.isEmpty()) f.setFamily(family);
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

MarkdownStrut markdownStrut(const QFont& style) {
  return {style.family(), fontPixelSize(style), style.weight(), false};
}

struct MarkdownEditingController::Styles {
  Style base, faint, accent, muted, math;
  QColor text;
};

// Built afresh on each call from the field's font and palette and the current colours. `base` sets
// no colour of its own, so plain text follows the palette.
MarkdownEditingController::Styles MarkdownEditingController::styles() const {
  Styles s;
  s.base.font = field_->document()->defaultFont();
  s.text = field_->palette().color(QPalette::Text);
  const QColor variant = toQColor(colors_.onSurfaceVariant);
  s.faint = s.base.colored(faded(variant, kFaintAlpha));
  s.accent = s.base.colored(toQColor(colors_.primary));
  s.muted = s.base.colored(variant);
  // A scheme whose tertiary colour is zero falls back to its secondary one.
  s.math = s.base.italic().colored(toQColor(colors_.tertiary ? colors_.tertiary : colors_.secondary));
  return s;
}

MarkdownEditingController::MarkdownEditingController(QPlainTextEdit* field,
                                                     const ColorScheme& colors)
    : QSyntaxHighlighter(field->document()), field_(field), colors_(colors) {
  // The base constructor makes the document the parent; from here on the field owns the
  // controller.
  setParent(field);
  connect(field, &QPlainTextEdit::cursorPositionChanged, this,
          &MarkdownEditingController::selectionMoved);
  connect(field, &QPlainTextEdit::selectionChanged, this,
          &MarkdownEditingController::selectionMoved);
  // Setting a whole text may leave the caret where it was while the lines
  // were styled for a passing position.
  connect(field, &QPlainTextEdit::textChanged, this, &MarkdownEditingController::selectionMoved);
  // Keys and input method events arrive at the field, paint and mouse events at its viewport, so
  // both need the filter.
  field->installEventFilter(this);
  viewport_ = field->viewport();
  viewport_->installEventFilter(this);
  shownSelection_ = value().selection;
}

MarkdownEditingController::~MarkdownEditingController() = default;

void MarkdownEditingController::setLiveStyling(bool on) {
  if (on == liveStyling_) return;
  liveStyling_ = on;
  // Also needed when switching off: highlightBlock then sets no formats and stores an empty
  // drawing list, which clears the old styling.
  rehighlight();
}

void MarkdownEditingController::setColors(const ColorScheme& colors) {
  if (colors == colors_) return;
  colors_ = colors;
  // With styling off the new colours are just kept; switching it on styles the whole document
  // anyway.
  if (liveStyling_) rehighlight();
}

void MarkdownEditingController::setStrut(std::optional<MarkdownStrut> strut) {
  if (strut == strut_) return;
  strut_ = std::move(strut);
  if (liveStyling_) rehighlight();
}

// Base is the anchor and extent the caret, so the direction of a selection is kept. Text being
// composed is not yet part of the document: with the caret at 5 and three such characters the
// composing range is {5, 8}, though `text` does not hold them.
TextFieldValue MarkdownEditingController::value(bool withText) const {
  TextFieldValue v;
  if (withText) v.text = field_->toPlainText();
  const QTextCursor cursor = field_->textCursor();
  v.selection = {cursor.anchor(), cursor.position(), TextAffinity::downstream, false};
  const QTextBlock block = cursor.block();
  if (const QTextLayout* layout = block.layout(); layout && !layout->preeditAreaText().isEmpty()) {
    const int at = block.position() + layout->preeditAreaPosition();
    v.composing = {at, at + int(layout->preeditAreaText().size())};
  }
  return v;
}

void MarkdownEditingController::setValue(const TextFieldValue& value, bool join) {
  replaceRange(0, field_->toPlainText(), value, join);
}

QString MarkdownEditingController::rangeText(int from, int to) const {
  QTextCursor range(document());
  range.setPosition(from);
  range.setPosition(to, QTextCursor::KeepAnchor);
  // selectedText() separates paragraphs with U+2029. Swapping one code unit for another keeps
  // offsets in the result equal to document offsets less `from`.
  return range.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// Keeps the common start and end of both texts and replaces what lies between, so undo steps and
// restyling stay small. `current` must match the document from `from` on, or the positions below
// are wrong.
void MarkdownEditingController::replaceRange(int from, const QString& current,
                                             const TextFieldValue& value, bool join) {
  if (current != value.text) {
    int prefix = 0;
    const int shorter = std::min(current.size(), value.text.size());
    while (prefix < shorter && current[prefix] == value.text[prefix]) ++prefix;
    // The suffix may not run into the prefix. From "aa" to "aaa" the prefix is 2, which leaves 0
    // for the suffix, and one "a" is inserted; without the limit the two would overlap and the
    // lengths would go negative.
    int suffix = 0;
    while (suffix < shorter - prefix &&
           current[current.size() - 1 - suffix] == value.text[value.text.size() - 1 - suffix])
      ++suffix;
    QTextCursor edit(field_->document());
    if (join) {
      // Joining makes this edit and the one before it a single undo step.
      edit.joinPreviousEditBlock();
    } else {
      edit.beginEditBlock();
    }
    edit.setPosition(from + prefix);
    edit.setPosition(from + current.size() - suffix, QTextCursor::KeepAnchor);
    edit.insertText(value.text.mid(prefix, value.text.size() - suffix - prefix));
    edit.endEditBlock();
  }
  if (value.selection.isValid()) {
    QTextCursor cursor = field_->textCursor();
    const int size = value.text.size();
    // The first call moves anchor and caret together and the second moves just the caret, so a
    // backward selection stays backward. Offsets past the end of the new text are cut to its
    // length.
    cursor.setPosition(from + std::min(value.selection.baseOffset, size));
    cursor.setPosition(from + std::min(value.selection.extentOffset, size),
                       QTextCursor::KeepAnchor);
    field_->setTextCursor(cursor);
  }
}

// Asks value() to leave out the text, so the whole note is not copied. With `from` at 100 a caret
// at 105 becomes 5.
TextFieldValue MarkdownEditingController::windowValue(int from, int to) const {
  TextFieldValue v = value(false);
  v.text = rangeText(from, to);
  v.selection.baseOffset -= from;
  v.selection.extentOffset -= from;
  if (v.composing.isValid()) v.composing = {v.composing.start - from, v.composing.end - from};
  return v;
}

// Styles the line's prefix by its kind, raw where the selection touches it and hidden or drawn
// elsewhere, then passes the rest to inlineRun, except for headers. It changes no state, so the
// result depends on the arguments, the field's look and the controller's settings.
MarkdownLineSpan MarkdownEditingController::buildTextSpan(const QString& line, int lineStart,
                                                          const TextSelection& sel) const {
  const Styles st = styles();
  MarkdownLineSpan span;
  bool shown = false;  // some character keeps its room
  const auto put = [&](int from, int to, const QTextCharFormat& format, bool visible = true) {
    if (to <= from) return;
    span.formats.append({from, to - from, format});
    shown = shown || visible;
  };
  const auto hide = [&](int from, int to, const Style& s) { put(from, to, s.hidden(), false); };
  const auto standIn = [&](MarkdownStandIn in, const QTextCharFormat& format) {
    put(in.offset, in.offset + 1, format);
    span.standIns.append(std::move(in));
  };
  // Takes offsets in the line, with `b` excluded. For a line at 10 and a prefix of 2, a caret at
  // 10 or 11 touches it, while one at 12, just before the content, does not. A range has to cover
  // at least one character.
  const auto touches = [&](int a, int b) {
    if (!sel.isValid()) return false;
    a += lineStart;
    b += lineStart;
    if (sel.isCollapsed()) return a <= sel.baseOffset && sel.baseOffset < b;
    return sel.start() < b && sel.end() > a;
  };
  const qreal fontSize = fontPixelSize(st.base.font);
  const qreal lift = middleLift(st.base.font);

  // The inline elements of line[from, to) over the base style `b`.
  const auto inlineRun = [&](int from, int to, const Style& b) {
    // Element offsets count from the start of `piece`, hence the added `from`. `at` is where the
    // last element ended, and the gaps between elements take the base style, which relies on the
    // elements coming in ascending order.
    const QString piece = line.mid(from, to - from);
    int at = 0;
    for (const MdElement& e : inlineElements(piece)) {
      put(from + at, from + e.start, b.format);
      const int start = from + e.start;
      const int end = from + e.end;
      const int m = e.markerLength;
      // Both ends count: an element over 3 to 8 shows its markers for a caret from 3 through 8. A
      // range selection does not open an element.
      const bool inside = sel.isValid() && sel.isCollapsed() &&
                          lineStart + start <= sel.baseOffset && sel.baseOffset <= lineStart + end;
      if (e.kind != MdSpanKind::math || inside) {
        // Bold and italic build on `b`, so a quote's colour or a ticked item's strike-through
        // carries over. Math has its own style and ignores `b`.
        const Style content = e.kind == MdSpanKind::bold     ? b.bold()
                              : e.kind == MdSpanKind::italic ? b.italic()
                                                             : st.math;
        if (inside) {
          put(start, start + m, st.faint.format);
          put(end - m, end, st.faint.format);
        } else {
          hide(start, start + m, b);
          hide(end - m, end, b);
        }
        put(start + m, end - m, content.format);
      } else if (auto box = typesetTex(QStringView(piece).mid(e.start + m, e.end - e.start - 2 * m),
                                       b.font, m == 2)) {
        // The formula's last character carries the whole room of the drawing; the ones before it
        // shrink away.
        hide(start, end - 1, b);
        MarkdownStandIn in{MarkdownStandIn::Kind::formula, end - 1, false, fontSize, b.color};
        const QTextCharFormat reserve =
            reserving(b, line[end - 1], box->width, box->height, box->depth);
        in.formula = std::move(box);
        standIn(std::move(in), reserve);
      } else {
        // The source could not be typeset, so it stays readable, markers included.
        put(start, end, st.math.format);
      }
      at = e.end;
    }
    put(from + at, to, b.format);
  };

  const MdLine md = classifyLine(line);
  const int n = line.size();
  // A header's prefix is styled from offset 0, so its leading blanks are not spaced out
  // separately.
  const int indent = md.kind == MdLineKind::header ? 0 : int(leadingIndent(line).size());
  if (indent > 0) {
    QTextCharFormat spaced;
    spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spaced.setFontLetterSpacing(kIndentLetterSpacing);
    put(0, indent, spaced);
  }
  const int p = md.prefixEnd;
  switch (md.kind) {
    case MdLineKind::plain:
      inlineRun(indent, n, st.base);
      break;
    case MdLineKind::bullet:
      // The caret in the indent or marker brings the typed marker back. Otherwise the marker
      // character turns transparent and gets the width of the dot painted over it.
      if (touches(0, p)) {
        put(indent, p, st.accent.format);
      } else {
        const QFontMetricsF fm(st.base.font);
        standIn({MarkdownStandIn::Kind::bullet, indent, false, fontSize, st.accent.color},
                reserving(st.base, line[indent], fm.horizontalAdvance(u'•'), 0, 0));
        put(indent + 1, p, st.accent.format);
      }
      inlineRun(p, n, st.base);
      break;
    case MdLineKind::ordered:
      put(indent, p, st.accent.format);
      inlineRun(p, n, st.base);
      break;
    case MdLineKind::checkbox: {
      // The box sits on the prefix's last character, so a caret right before or after that
      // character leaves it drawn. Further left, the typed marker is shown.
      if (touches(0, p - 1)) {
        put(indent, p, st.base.colored(md.ticked ? st.accent.color : st.muted.color).format);
      } else {
        hide(indent, p - 1, st.base);
        const int side = checkboxSide(fontSize);
        // Centres the room on the middle of the text. With a side of 19 and a lift of 4 it needs
        // 13.5 above the baseline and 5.5 below, 19 together.
        standIn({MarkdownStandIn::Kind::checkbox, p - 1, md.ticked, fontSize, {}},
                reserving(st.base, line[p - 1], side + MarkdownCheckbox::kGap, lift + side / 2.0,
                          side / 2.0 - lift));
      }
      inlineRun(p, n, md.ticked ? st.base.struck().colored(st.muted.color) : st.base);
      break;
    }
    case MdLineKind::header: {
      Style h = st.base.bold().scaled(headerScale(md.level));
      if (md.level >= 5) h = h.colored(st.muted.color);
      bool onLine = false;
      // Unlike the other prefixes, a header's shows while the caret is anywhere on the line, its
      // end included, or a range covers part of it.
      if (sel.isValid()) {
        const int c = sel.baseOffset;
        onLine = sel.isCollapsed()
                     ? lineStart <= c && c <= lineStart + n
                     : sel.start() < lineStart + n && sel.end() > lineStart;
      }
      if (onLine) {
        put(0, p, h.colored(faded(st.muted.color, kFaintAlpha)).format);
      } else {
        hide(0, p, h);
      }
      // Header text takes one format throughout; inline markers in it stay as typed.
      put(p, n, h.format);
      break;
    }
    case MdLineKind::quote: {
      if (touches(0, p)) {
        put(indent, p, st.faint.format);
      } else {
        // As with the check box, the last prefix character makes room for the bar and the rest is
        // hidden.
        hide(indent, p - 1, st.base);
        const qreal height = fontSize * MarkdownQuoteBar::kHeightFactor;
        standIn({MarkdownStandIn::Kind::quoteBar, p - 1, false, fontSize, st.accent.color},
                reserving(st.base, line[p - 1], MarkdownQuoteBar::kWidth + MarkdownQuoteBar::kGap,
                          lift + height / 2, height / 2 - lift));
      }
      inlineRun(p, n, st.muted);
      break;
    }
  }
  if (strut_ && !shown && !span.formats.isEmpty()) {
    // Every character is hidden: the last keeps the strut's height at no width.
    QTextLayout::FormatRange& last = span.formats.last();
    // A single hidden run {0, 2} gives 1 here and is split into {0, 1} and {1, 1}, so that just
    // the last character grows.
    const int at = last.start + last.length - 1;
    if (last.length > 1) {
      --last.length;
      span.formats.append({at, 1, last.format});
    }
    // Fetched again, because the append may have moved the list's storage and left `last`
    // dangling.
    QTextCharFormat& keep = span.formats.last().format;
    const QFont font = strut_->font();
    keep.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    // Cancels the character's own advance, so that the line gains height but no width.
    keep.setFontLetterSpacing(-QFontMetricsF(font).horizontalAdvance(line[at]));
  }
  return span;
}

void MarkdownEditingController::highlightBlock(const QString& text) {
  const QTextBlock block = currentBlock();
  const TextSelection sel = selection();
  auto* state = new LineState;
  // Stored even while styling is off, and from the same selection the line is styled with, so that
  // selectionMoved can compare against it.
  state->clip = clipOf(sel, block.position(), text.size());
  if (liveStyling_ && !composing_) {
    MarkdownLineSpan span = buildTextSpan(text, block.position(), sel);
    for (const QTextLayout::FormatRange& r : span.formats) setFormat(r.start, r.length, r.format);
    state->standIns = std::move(span.standIns);
  }
  setCurrentBlockUserData(state);
}

TextSelection MarkdownEditingController::selection() const {
  const QTextCursor cursor = field_->textCursor();
  return {cursor.anchor(), cursor.position(), TextAffinity::downstream, false};
}

// Visits the lines of the old and the new selection and restyles those whose stored clip no longer
// fits. A line in both is up to date at the second visit and is skipped.
void MarkdownEditingController::selectionMoved() {
  const TextSelection now = selection();
  // Recorded before the early return, so the old selection is right once styling resumes.
  const TextSelection before = std::exchange(shownSelection_, now);
  if (!liveStyling_ || composing_) return;
  QTextDocument* doc = document();
  for (const TextSelection& sel : {before, now}) {
    if (!sel.isValid()) continue;
    QTextBlock block = doc->findBlock(sel.start());
    // After a deletion the old end may lie beyond the text. The block is then invalid, and the
    // walk stops at the end of the document instead.
    const QTextBlock last = doc->findBlock(sel.end());
    while (block.isValid()) {
      const auto* state = static_cast<const LineState*>(block.userData());
      // A block's length counts its separator; less one, it matches the text length that
      // highlightBlock used.
      if (!state || state->clip != clipOf(now, block.position(), block.length() - 1)) {
        rehighlightBlock(block);
      }
      if (block == last) break;
      block = block.next();
    }
  }
}

bool MarkdownEditingController::toggleCheckboxOfLine(int lineStart) {
  const QTextBlock block = document()->findBlock(lineStart);
  // The text may have changed since the caller learned the offset, so it has to be the start of a
  // line still.
  if (!block.isValid() || block.position() != lineStart) return false;
  TextFieldValue v = value();
  const auto toggled =
      toggleCheckboxAt(v.text, lineStart + int(leadingIndent(block.text()).size()) + 2);
  if (!toggled) return false;
  // The selection from value() is kept, so ticking a box does not move the caret.
  v.text = *toggled;
  setValue(v);
  if (onChanged) onChanged(*toggled);
  return true;
}

QList<MarkdownEditingController::StandInArea> MarkdownEditingController::standInAreas(
    QRect region) const {
  QList<StandInArea> areas;
  // Starts at the line under the region's top and stops at the first one below its bottom, so the
  // cost follows the region and not the note's length.
  QTextBlock block = field_->cursorForPosition(region.topLeft()).block();
  for (; block.isValid(); block = block.next()) {
    QTextCursor at(block);
    if (field_->cursorRect(at).top() > region.bottom()) break;
    const auto* state = static_cast<const LineState*>(block.userData());
    const QTextLayout* layout = block.layout();
    if (!state || state->standIns.isEmpty() || !layout || layout->lineCount() == 0) continue;
    for (const MarkdownStandIn& in : state->standIns) {
      // A wrapped line has several layout lines; the drawing belongs to the one that holds its
      // character.
      const QTextLine line = layout->lineForTextPosition(in.offset);
      if (!line.isValid()) continue;
      at.setPosition(block.position() + line.textStart());
      const QRect lineRect = field_->cursorRect(at);
      // cursorRect gives viewport coordinates with scrolling included, while cursorToX counts from
      // the layout. Their difference is the layout's origin: with an origin of 10 and a character
      // from 16 to 41, the cell starts at 26 and is 25 wide.
      const qreal left = lineRect.left() - line.cursorToX(line.textStart());
      const qreal x = left + line.cursorToX(in.offset);
      const qreal width = line.cursorToX(in.offset + 1) - line.cursorToX(in.offset);
      areas.append({in, QRectF(x, lineRect.top(), width, line.height()),
                    lineRect.top() + line.ascent(), block.position()});
    }
  }
  return areas;
}

void MarkdownEditingController::paintStandIns(QPainter& painter, QRect region) const {
  const Styles st = styles();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const auto& [in, area, baseline, lineStart] : standInAreas(region)) {
    const QColor color = in.color.isValid() ? in.color : st.text;
    // The same lift went into the reserved room, so drawings land inside it: a baseline of 100 and
    // a lift of 4 give 96, and a box of 19 spans 86.5 to 105.5.
    const qreal middle = baseline - middleLift(st.base.font);
    switch (in.kind) {
      case MarkdownStandIn::Kind::bullet:
        // Must be the font whose dot width buildTextSpan reserved.
        painter.setFont(st.base.font);
        painter.setPen(color);
        painter.drawText(QPointF(area.left(), baseline), QStringLiteral("•"));
        break;
      case MarkdownStandIn::Kind::checkbox: {
        // The same box as the reading view's.
        const qreal side = checkboxSide(in.fontSize);
        paintNoteCheckbox(painter, QRectF(area.left(), middle - side / 2, side, side), in.ticked,
                          toQColor(colors_.onSurfaceVariant), toQColor(colors_.primary),
                          toQColor(colors_.onPrimary));
        break;
      }
      case MarkdownStandIn::Kind::quoteBar:
        MarkdownQuoteBar::paint(painter, QPointF(area.left(), middle), in.fontSize, color);
        break;
      case MarkdownStandIn::Kind::formula:
        if (in.formula) paintTexBox(painter, *in.formula, QPointF(area.left(), baseline), color);
        break;
    }
  }
}

bool MarkdownEditingController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) return filterField(event);
  if (watched == viewport_) return filterViewport(event);
  return false;
}

// Delivers the event to the field itself, compares the lines around the caret before and after,
// and lets the rules rewrite the outcome. It returns true after delivery, since the field must not
// get the event twice.
bool MarkdownEditingController::filterField(QEvent* event) {
  if (forwarding_) return false;
  if (event->type() == QEvent::InputMethod) {
    // A preedit string that appears or empties switches styling off or on, before the field sees
    // the event.
    const bool composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    if (composing != composing_) {
      composing_ = composing;
      if (liveStyling_) rehighlight();
    }
  } else if (event->type() != QEvent::KeyPress) {
    return false;
  }
  if (!formatters_) return false;
  // The rules look no further than the lines around the edit, so they run
  // on those lines, not on a copy of the whole note per keystroke: the
  // caret's lines and one more on either side.
  QTextDocument* doc = document();
  const QTextCursor cursor = field_->textCursor();
  QTextBlock first = doc->findBlock(cursor.selectionStart());
  if (first.previous().isValid()) first = first.previous();
  QTextBlock last = doc->findBlock(cursor.selectionEnd());
  if (last.next().isValid()) last = last.next();
  const int from = first.position();
  // Leaves out the last line's separator: a block at 20 with length 6 ends at 25.
  const int to = last.position() + last.length() - 1;
  const int count = doc->characterCount();
  const int revision = doc->revision();
  const TextFieldValue before = windowValue(from, to);
  bool inside = true;
  const QMetaObject::Connection watch = connect(
      doc, &QTextDocument::contentsChange, this, [&](int pos, int removed, int added) {
        // Changes of format alone are reported with equal counts, so those do not count as an edit
        // outside the lines.
        if (removed != added && (pos < from || pos + removed > to)) inside = false;
      });
  forwarding_ = true;
  // Straight to the field: a second dispatch would hand an ignored key to
  // the parents twice.
  static_cast<QObject*>(field_)->event(event);
  forwarding_ = false;
  disconnect(watch);
  if (doc->revision() == revision) return true;
  // An edit beyond those lines is none the rules could take.
  if (!inside) return true;
  // Holds because the edit lay within the lines: after one typed character an end of 25 becomes
  // 26.
  const int newTo = to + doc->characterCount() - count;
  const TextFieldValue after = windowValue(from, newTo);
  if (after.text == before.text) return true;
  const TextFieldValue formatted = MarkdownAutoPairFormatter::formatEditUpdate(
      before, MarkdownInputFormatter::formatEditUpdate(before, after));
  // Joined to the key's own edit, so one undo takes back both.
  if (formatted != after) replaceRange(from, after.text, formatted, true);
  return true;
}

bool MarkdownEditingController::filterViewport(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint: {
      // The event sent below passes through this filter again; `painting_` lets it reach the field
      // instead of recursing.
      if (painting_ || !liveStyling_ || composing_) return false;
      painting_ = true;
      QCoreApplication::sendEvent(field_->viewport(), event);
      painting_ = false;
      // Opened after the field has finished painting, so the drawings lie on top of the text.
      QPainter painter(field_->viewport());
      paintStandIns(painter, static_cast<QPaintEvent*>(event)->rect());
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Of two quick clicks the second arrives as a double click; handling both kinds makes each
      // click toggle.
      if (mouse->button() != Qt::LeftButton || !liveStyling_ || composing_) return false;
      const QPoint pos = mouse->position().toPoint();
      const qreal lift = middleLift(styles().base.font);
      // A strip one pixel wide from 64 px above the pointer, so a line that begins well above the
      // click is still found.
      for (const StandInArea& a : standInAreas(QRect(pos - QPoint(0, 64), QSize(1, 128)))) {
        if (a.standIn.kind != MarkdownStandIn::Kind::checkbox) continue;
        const int side = checkboxSide(a.standIn.fontSize);
        // As wide as the reserved cell, so the gap after the box takes the click too.
        const QRectF box(a.cell.left(), a.baseline - lift - side / 2.0, a.cell.width(), side);
        if (!box.contains(mouse->position())) continue;
        toggleCheckboxOfLine(a.lineStart);
        // The field did not get this press, so it must not see the release either; the flag is
        // cleared by the next release.
        swallowRelease_ = true;
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      return std::exchange(swallowRelease_, false);
    default:
      return false;
  }
}

}  // namespace lumenfold
