/*
 * Recognises a small line-based markdown dialect and works out the edits a text field makes in it.
 * classifyLine reads the marker at the head of one line; list continuation, indenting, checkbox
 * toggling and the preview build on its kind and prefixEnd. Emphasis and math inside a line are
 * found separately by inlineElements, which feeds the span list and the preview. The two typing
 * handlers compare an old and a new field value and return the new one untouched unless the
 * difference is exactly the keystroke they handle. Nothing is remembered between calls.
 */
#include "util/markdown/markdown_rules.h"

#include <QStringList>
#include <array>

namespace lumenfold {

namespace {

bool isIndentChar(QChar c) { return c == u' ' || c == u'\t'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// What `.` refuses to match in the note patterns.
bool isLineTerminator(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Wider than isIndentChar: a no-break space or a byte order mark beside a $ also counts as space
// when mathContentAccepted judges a formula.
bool isTrimmedSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000 || u == 0xFEFF;
}

int indentLength(QStringView line) {
  int i = 0;
  while (i < line.size() && isIndentChar(line[i])) ++i;
  return i;
}

bool isPairChar(QChar c) { return c == u'*' || c == u'"'; }

// Each pass searches a copy in which earlier elements are blanked to NUL,
// which the later patterns never match.
using Matcher = int (*)(QStringView text, int at);  // end of a match at `at`, or -1

// The search for the closing pair starts at at + 3, so "****" is no match, while in "*****" the
// middle star is the content and the match ends at 5.
int matchBold(QStringView t, int at) {
  const int n = t.size();
  if (at + 1 >= n || t[at] != u'*' || t[at + 1] != u'*') return -1;
  // At least one content character, then the first "**" on the same line.
  for (int q = at + 3; q + 1 < n; ++q) {
    if (isLineTerminator(t[q - 1])) return -1;
    if (t[q] == u'*' && t[q + 1] == u'*') return q + 2;
  }
  return -1;
}

// NUL is excluded so that a formula cannot reach across an element an earlier pass has blanked.
bool excludedFromMath(QChar c) { return c == u'$' || c == u'\n' || c == QChar(0); }

int matchDisplayMath(QStringView t, int at) {
  const int n = t.size();
  if (at + 1 >= n || t[at] != u'$' || t[at + 1] != u'$') return -1;
  int q = at + 2;
  while (q < n && !excludedFromMath(t[q])) ++q;
  // q may have stopped on a lone dollar, a newline or a blanked character. Only two dollars after
  // non-empty content close the formula, so "$$a$b$$" fails at 0.
  if (q == at + 2 || q + 1 >= n || t[q] != u'$' || t[q + 1] != u'$') return -1;
  return q + 2;
}

int matchInlineMath(QStringView t, int at) {
  const int n = t.size();
  if (t[at] != u'$') return -1;
  int q = at + 1;
  while (q < n && !excludedFromMath(t[q])) ++q;
  if (q == at + 1 || q >= n || t[q] != u'$') return -1;
  return q + 1;
}

int matchItalic(QStringView t, int at) {
  const int n = t.size();
  if (t[at] != u'*') return -1;
  int q = at + 1;
  while (q < n && t[q] != u'*' && t[q] != u'\n' && t[q] != QChar(0)) ++q;
  if (q == at + 1 || q >= n || t[q] != u'*') return -1;
  return q + 1;
}

struct Pass {
  Matcher match;
  MdSpanKind kind;
  int markerLength;
};

// The order decides which reading wins. Italic before bold would take "*a*" out of "**a**", and
// inline math before display math would take "$x$" out of "$$x$$". Math comes before italic so
// that the stars in "$a*b*c$" stay part of the formula.
constexpr std::array<Pass, 4> kPasses{{
    {matchBold, MdSpanKind::bold, 2},
    {matchDisplayMath, MdSpanKind::math, 2},
    {matchInlineMath, MdSpanKind::math, 1},
    {matchItalic, MdSpanKind::italic, 1},
}};

// The content of an inline-math candidate may not start or end with space.
bool mathContentAccepted(QStringView t, int start, int end, int markerLength) {
  // Relies on the matcher having refused empty content; for "$x$" both indexes are 1.
  const QChar first = t[start + markerLength];
  const QChar last = t[end - markerLength - 1];
  return !isTrimmedSpace(first) && !isTrimmedSpace(last);
}

int lineStartBefore(const QString& text, int offset) {
  // lastIndexOf reads a start of -1 as the last character, so offset 0 must not reach it. An
  // offset that sits on a newline belongs to the line which that newline ends.
  if (offset <= 0) return 0;
  return text.lastIndexOf(u'\n', offset - 1) + 1;
}

// Only for a line classified as a checkbox: the mark then stands 3 past the indent, after "- [".
// The length stays the same, so offsets into the text remain valid. Ticking writes a lower-case x,
// whatever case was there before.
QString withMarkFlipped(QStringView line, const MdLine& md) {
  QString out = line.toString();
  const int mark = indentLength(line) + 3;
  out[mark] = md.ticked ? QChar(u' ') : QChar(u'x');
  return out;
}

// Moves an offset through the removal of n code units at q.
int afterRemoval(int offset, int q, int n) {
  if (offset >= q + n) return offset - n;
  // An offset inside the removed part lands on q: taking 2 units out at 4 moves 5 to 4 and 9 to 7.
  if (offset > q) return offset - (offset - q);
  return offset;
}

// Drops only the outer delimiters of each element. Elements are sorted and disjoint, so one
// forward walk copies the gaps and the contents; "a **b*c** d" gives "a b*c d".
QString withoutDelimiters(QStringView content) {
  const QList<MdElement> elements = inlineElements(content);
  if (elements.isEmpty()) return content.toString();
  QString out;
  int at = 0;
  for (const MdElement& e : elements) {
    out += content.mid(at, e.start - at).toString();
    out += content.mid(e.start + e.markerLength, e.end - e.start - 2 * e.markerLength).toString();
    at = e.end;
  }
  out += content.mid(at).toString();
  return out;
}

}  // namespace

// Tells the kind of one line, given without its newline. Each marker needs its trailing space, so
// "-" alone is plain while "- " is an empty bullet. A plain line keeps prefixEnd 0, which lets
// callers take the content from prefixEnd for every kind.
MdLine classifyLine(QStringView line) {
  const int n = line.size();
  const int indent = indentLength(line);
  MdLine md;
  if (indent + 1 < n && line[indent] == u'-' && line[indent + 1] == u' ') {
    const int b = indent + 2;
    // Tested before settling on a bullet because every checkbox line also begins like one. "- [ ]"
    // without the final space stays a bullet, with prefixEnd 2.
    if (b + 3 < n && line[b] == u'[' && line[b + 2] == u']' && line[b + 3] == u' ' &&
        (line[b + 1] == u' ' || line[b + 1] == u'x' || line[b + 1] == u'X')) {
      md.kind = MdLineKind::checkbox;
      md.prefixEnd = b + 4;
      md.ticked = line[b + 1] != u' ';
      return md;
    }
    md.kind = MdLineKind::bullet;
    md.prefixEnd = b;
    return md;
  }
  int d = indent;
  while (d < n && isAsciiDigit(line[d])) ++d;
  // Nine digits at most keep the number, and the number plus one that continueListOnNewline
  // writes, within int.
  if (d > indent && d - indent <= 9 && d + 1 < n && line[d] == u'.' && line[d + 1] == u' ') {
    md.kind = MdLineKind::ordered;
    md.prefixEnd = d + 2;
    md.number = line.mid(indent, d - indent).toInt();
    return md;
  }
  // Counted from column 0 and not from the indent, so an indented "# a" is plain, and so is a line
  // with seven marks.
  int h = 0;
  while (h < n && line[h] == u'#') ++h;
  if (h >= 1 && h <= 6 && h < n && line[h] == u' ') {
    md.kind = MdLineKind::header;
    md.prefixEnd = h + 1;
    md.level = h;
    return md;
  }
  if (indent + 1 < n && line[indent] == u'>' && line[indent + 1] == u' ') {
    md.kind = MdLineKind::quote;
    md.prefixEnd = indent + 2;
    return md;
  }
  return md;
}

QString leadingIndent(QStringView line) { return line.left(indentLength(line)).toString(); }

// Runs the passes in turn and returns disjoint elements in text order. An element's content is not
// searched again, so "**$x$**" is a single bold element.
QList<MdElement> inlineElements(QStringView text) {
  QList<MdElement> elements;
  if (!text.contains(u'*') && !text.contains(u'$')) return elements;
  QString work;
  for (const Pass& pass : kPasses) {
    QStringView scanned = text;
    if (!elements.isEmpty()) {
      // Blanking keeps the length, so positions found in the copy hold for the original text. The
      // copy is rebuilt per pass from all elements found so far.
      work = text.toString();
      for (const MdElement& e : elements) {
        for (int i = e.start; i < e.end; ++i) work[i] = QChar(0);
      }
      scanned = work;
    }
    QList<MdElement> found;
    for (int at = 0; at < scanned.size();) {
      const int end = pass.match(scanned, at);
      if (end < 0) {
        ++at;
        continue;
      }
      if (pass.match != matchInlineMath || mathContentAccepted(scanned, at, end, 1)) {
        found.append({at, end, pass.kind, pass.markerLength});
      }
      // The search goes on behind a refused formula too, so its closing dollar cannot open
      // another: in "$ a$b$" the part "$b$" is not taken.
      at = end;
    }
    elements += found;
  }
  // Elements were gathered pass by pass; callers walk them from left to right.
  std::sort(elements.begin(), elements.end(),
            [](const MdElement& a, const MdElement& b) { return a.start < b.start; });
  return elements;
}

// Splits each element into opening marker, content and closing marker. Text outside the elements
// gets no span, so the result does not cover the whole input.
QList<MdSpan> inlineSpans(QStringView text) {
  QList<MdSpan> spans;
  for (const MdElement& e : inlineElements(text)) {
    spans.append({e.start, e.start + e.markerLength, MdSpanKind::marker});
    spans.append({e.start + e.markerLength, e.end - e.markerLength, e.kind});
    spans.append({e.end - e.markerLength, e.end, MdSpanKind::marker});
  }
  return spans;
}

double headerScale(int level) {
  static constexpr std::array<double, 6> kScales{1.3, 1.15, 1.08, 1.02, 1.0, 1.0};
  // Levels outside 1 to 6 are clamped: 0 scales like 1, and 9 like 6.
  return kScales[std::clamp(level - 1, 0, 5)];
}

// Acts only when the new text is the old one plus a single newline just before the caret. Paste,
// deletion and text still being composed pass through unchanged.
TextFieldValue continueListOnNewline(const TextFieldValue& oldValue,
                                     const TextFieldValue& newValue) {
  const QString& oldText = oldValue.text;
  const QString& text = newValue.text;
  const TextSelection& sel = newValue.selection;
  if (newValue.composing.isValid()) return newValue;
  if (text.size() != oldText.size() + 1) return newValue;
  if (!sel.isValid() || !sel.isCollapsed()) return newValue;
  const int c = sel.baseOffset;
  if (c - 1 < 0 || c - 1 >= text.size()) return newValue;
  if (text[c - 1] != u'\n') return newValue;
  if (QStringView(text).left(c - 1) != QStringView(oldText).left(c - 1) ||
      QStringView(text).mid(c) != QStringView(oldText).mid(c - 1)) {
    return newValue;
  }

  const int lineStart = lineStartBefore(text, c - 1);
  // The line the newline has just ended; after a split in mid-line it holds only the part before
  // the caret.
  const QStringView ended = QStringView(text).mid(lineStart, c - 1 - lineStart);
  const MdLine md = classifyLine(ended);
  QString marker;
  switch (md.kind) {
    case MdLineKind::checkbox:
      marker = QStringLiteral("- [ ] ");
      break;
    case MdLineKind::ordered:
      marker = QString::number(md.number + 1) + QStringLiteral(". ");
      break;
    case MdLineKind::quote:
      marker = QStringLiteral("> ");
      break;
    case MdLineKind::bullet:
      marker = QStringLiteral("- ");
      break;
    default:
      return newValue;
  }

  // Enter on an item without content ends the list by removing both marker and newline: "- a\n-
  // \n" with the caret at 7 becomes "- a\n" with the caret at 4. With text after the caret the
  // item is being split, so the marker is repeated.
  if (md.prefixEnd == ended.size() && (c == text.size() || text[c] == u'\n')) {
    return {text.left(lineStart) + text.mid(c), TextSelection::collapsed(lineStart), {}};
  }
  const QString prefix = leadingIndent(ended) + marker;
  QString result = text;
  result.insert(c, prefix);
  return {result, TextSelection::collapsed(c + int(prefix.size())), {}};
}

// Handles three keystrokes on a star or double quote: deleting the first of an adjacent pair,
// typing one at a caret, and typing one over a selection.
TextFieldValue autoPairOnInput(const TextFieldValue& oldValue, const TextFieldValue& newValue) {
  const QString& oldText = oldValue.text;
  const QString& text = newValue.text;
  const TextSelection& oldSel = oldValue.selection;
  const TextSelection& sel = newValue.selection;
  if (newValue.composing.isValid() || !sel.isValid() || !sel.isCollapsed() || !oldSel.isValid()) {
    return newValue;
  }
  const int p = sel.baseOffset;
  const QStringView o(oldText);
  const QStringView t(text);

  // One unit shorter with the caret one step back is a backspace. With "a**b" and the caret at 2,
  // p is 1, and the twin left at p goes as well, giving "ab".
  if (oldSel.isCollapsed() && oldText.size() == text.size() + 1 && oldSel.baseOffset == p + 1) {
    if (p + 1 < oldText.size() && isPairChar(o[p]) && o[p + 1] == o[p] && o.left(p) == t.left(p) &&
        o.mid(p + 1) == t.mid(p)) {
      QString result = text;
      result.remove(p, 1);
      return {result, TextSelection::collapsed(p), {}};
    }
    return newValue;
  }

  if (p - 1 < 0 || p - 1 >= text.size() || !isPairChar(t[p - 1])) return newValue;
  const QChar ch = t[p - 1];

  if (oldSel.isCollapsed()) {
    if (text.size() != oldText.size() + 1 || p - 1 != oldSel.baseOffset ||
        t.left(p - 1) != o.left(p - 1) || o.mid(p - 1) != t.mid(p)) {
      return newValue;
    }
    // The same character already follows the caret, so the typed one steps over it instead of
    // doubling it. This is how the closing half of an inserted pair is typed through.
    if (p - 1 < oldText.size() && o[p - 1] == ch) {
      return {oldText, TextSelection::collapsed(p), {}};
    }
    QString result = text;
    result.insert(p, ch);
    return {result, TextSelection::collapsed(p), {}};
  }

  const int s = oldSel.start();
  const int e = oldSel.end();
  // The selection must have been replaced by exactly one character, hence the length e - s - 1
  // less than before.
  if (text.size() != oldText.size() - (e - s - 1) || p - 1 != s || o.left(s) != t.left(s) ||
      o.mid(e) != t.mid(p)) {
    return newValue;
  }
  // Wraps the old selection and keeps it selected: with "hi" selected at 4 to 6 in "say hi", a
  // quote gives say "hi" with 5 to 7 selected.
  QString result = oldText.left(s) + ch + oldText.mid(s, e - s) + ch + oldText.mid(e);
  return {result, TextSelection{s + 1, e + 1}, {}};
}

// Shifts every list line the selection touches by two spaces, or back by one tab or up to two
// spaces. No list line gives none, whereas outdenting a list line without indent gives back an
// unchanged value.
std::optional<TextFieldValue> indentListLines(const TextFieldValue& value, bool outdent) {
  if (value.composing.isValid() || !value.selection.isValid()) return std::nullopt;
  QString text = value.text;
  const int selStart = std::min(int(text.size()), value.selection.start());
  const int selEnd = value.selection.end();
  int base = value.selection.baseOffset;
  int extent = value.selection.extentOffset;

  bool anyListLine = false;
  // Line starts move as earlier lines are edited; `shift` tracks that.
  int shift = 0;
  // origStart counts in the original text and q in the edited one. The <= includes a line at whose
  // very start the selection ends.
  for (int origStart = lineStartBefore(value.text, selStart); origStart <= selEnd;) {
    const int q = origStart + shift;
    int lineEnd = text.indexOf(u'\n', q);
    if (lineEnd < 0) lineEnd = text.size();
    const QStringView line = QStringView(text).mid(q, lineEnd - q);
    const MdLineKind kind = classifyLine(line).kind;
    const bool listLine =
        kind == MdLineKind::bullet || kind == MdLineKind::checkbox || kind == MdLineKind::ordered;
    int removed = 0;
    if (listLine) {
      anyListLine = true;
      if (!outdent) {
        text.insert(q, QStringLiteral("  "));
        if (base >= q) base += 2;
        if (extent >= q) extent += 2;
        shift += 2;
        lineEnd += 2;
      } else {
        if (!line.isEmpty() && line[0] == u'\t') {
          removed = 1;
        } else {
          while (removed < 2 && removed < line.size() && line[removed] == u' ') ++removed;
        }
        if (removed > 0) {
          text.remove(q, removed);
          base = afterRemoval(base, q, removed);
          extent = afterRemoval(extent, q, removed);
          shift -= removed;
          lineEnd -= removed;
        }
      }
    }
    if (lineEnd >= text.size()) break;
    // Back to original offsets: indenting "- a\n- b" moves the first lineEnd from 3 to 5 with
    // shift 2, so the next start is 5 + 1 - 2 = 4.
    origStart = lineEnd + 1 - shift;
  }
  if (!anyListLine) return std::nullopt;
  TextFieldValue result = value;
  result.text = text;
  result.selection.baseOffset = base;
  result.selection.extentOffset = extent;
  return result;
}

// Lines count from 0. An index past the last line, or a line that is no checkbox, gives none.
std::optional<QString> toggleCheckboxLine(const QString& text, int lineIndex) {
  if (lineIndex < 0) return std::nullopt;
  // Found without splitting: a tap in a long note costs one pass over it.
  qsizetype start = 0;
  for (int i = 0; i < lineIndex; ++i) {
    start = text.indexOf(u'\n', start);
    if (start < 0) return std::nullopt;
    ++start;
  }
  qsizetype end = text.indexOf(u'\n', start);
  if (end < 0) end = text.size();
  const QStringView line = QStringView(text).mid(start, end - start);
  const MdLine md = classifyLine(line);
  if (md.kind != MdLineKind::checkbox) return std::nullopt;
  return text.left(start) + withMarkFlipped(line, md) + text.mid(end);
}

std::optional<QString> toggleCheckboxAt(const QString& text, int offset) {
  if (offset < 0 || offset > text.size()) return std::nullopt;
  const int lineStart = lineStartBefore(text, offset);
  int lineEnd = text.indexOf(u'\n', lineStart);
  if (lineEnd < 0) lineEnd = text.size();
  const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
  const MdLine md = classifyLine(line);
  if (md.kind != MdLineKind::checkbox) return std::nullopt;
  // Accepts offsets from the opening bracket to just behind the trailing space: 2 to 6 in "- [ ]
  // milk". The dash and the content do not toggle.
  if (offset < lineStart + indentLength(line) + 2 || offset > lineStart + md.prefixEnd) {
    return std::nullopt;
  }
  return text.left(lineStart) + withMarkFlipped(line, md) + text.mid(lineEnd);
}

// Gives a corrected selection only when it ends in a newline that is also the first one from its
// start; otherwise none.
std::optional<TextSelection> selectionWithoutTrailingNewline(const QString& text,
                                                             const TextSelection& selection) {
  if (!selection.isValid()) return std::nullopt;
  const int start = selection.start();
  const int end = selection.end();
  if (start >= end || end <= 0 || end > text.size()) return std::nullopt;
  if (text[end - 1] != u'\n' || text.indexOf(u'\n', start) != end - 1) return std::nullopt;
  if (start < end - 1) {
    TextSelection trimmed = selection;
    // Whichever end is the later one moves, so a backward selection stays backward.
    if (trimmed.baseOffset > trimmed.extentOffset) {
      trimmed.baseOffset = end - 1;
    } else {
      trimmed.extentOffset = end - 1;
    }
    return trimmed;
  }
  // Only the newline was selected, so the word before it is taken instead: 11 to 12 in "hello
  // world\n" becomes 6 to 11. On an empty line or after a blank a bare caret is left.
  int wordStart = end - 1;
  while (wordStart > 0 && text[wordStart - 1] != u'\n' && !isIndentChar(text[wordStart - 1])) {
    --wordStart;
  }
  if (wordStart < end - 1) return TextSelection{wordStart, end - 1};
  return TextSelection::collapsed(end - 1, TextAffinity::upstream);
}

// Renders the text line by line with display glyphs for the markers. The number of lines is kept,
// and headers lose their marks without a replacement.
QString markdownPreview(const QString& text) {
  QStringList out;
  for (const QString& line : text.split(u'\n')) {
    const MdLine md = classifyLine(line);
    const QString content = withoutDelimiters(QStringView(line).mid(md.prefixEnd));
    QString prefix;
    switch (md.kind) {
      case MdLineKind::bullet:
        prefix = leadingIndent(line) + QStringLiteral("• ");
        break;
      case MdLineKind::ordered:
        prefix = leadingIndent(line) + QString::number(md.number) + QStringLiteral(". ");
        break;
      case MdLineKind::quote:
        prefix = leadingIndent(line) + QStringLiteral("▎ ");
        break;
      case MdLineKind::checkbox:
        prefix = leadingIndent(line) + (md.ticked ? QStringLiteral("☑ ") : QStringLiteral("☐ "));
        break;
      case MdLineKind::header:
      case MdLineKind::plain:
        break;
    }
    out.append(prefix + content);
  }
  return out.join(u'\n');
}

}  // namespace lumenfold
