/*
 * Breaks runs of styled text and formulas into lines, paints them and finds the link under the
 * mouse. Text is first cut into measured words, then layoutFor places those words as pieces on
 * lines for a given width. Size hints, painting and link hit tests all read that same layout, so
 * what is drawn and what can be clicked agree. The runs do not change after construction, so the
 * measured words and the cached layouts are never cleared.
 */
#include "widgets/markdown/inline_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace lumenfold {

QColor colorFor(const QPalette& palette, TextColorRole role) {
  switch (role) {
    case TextColorRole::primary:
      return palette.color(QPalette::Highlight);
    case TextColorRole::onSurfaceVariant:
      return palette.color(QPalette::PlaceholderText);
    case TextColorRole::onSurface:
      break;
  }
  return palette.color(QPalette::WindowText);
}

qreal fontPixelSize(const QFont& font) {
  // A font sized in points reports -1 here; QFontInfo then gives the size in pixels.
  if (font.pixelSize() > 0) return font.pixelSize();
  return QFontInfo(font).pixelSize();
}

namespace {

// A no-break space is not among these, so it keeps its words on one line.
bool isBreakSpace(QChar c) { return c == u' ' || c == u'\t'; }

// Tabs have no stops here; they take a space's room.
QString shown(QStringView text) {
  QString out = text.toString();
  out.replace(u'\t', u' ');
  return out;
}

// Words with the spaces that follow them.
QStringList tokens(const QString& text) {
  // For example "go  to it" gives "go  ", "to " and "it". Leading spaces become a token of their
  // own, whose width without spaces is zero.
  QStringList out;
  int start = 0;
  const int n = text.size();
  while (start < n) {
    int end = start;
    while (end < n && !isBreakSpace(text[end])) ++end;
    while (end < n && isBreakSpace(text[end])) ++end;
    out.append(text.mid(start, end - start));
    start = end;
  }
  return out;
}

QString trimmedEnd(const QString& token) {
  int end = token.size();
  while (end > 0 && isBreakSpace(token[end - 1])) --end;
  return token.left(end);
}

// The longest start of `text` (at least one character, never half a
// surrogate pair) that fits in `room`.
int fittingPrefix(const QString& text, const QFontMetricsF& fm, qreal room) {
  // Probe doubling lengths first so a very long word costs little per line.
  int lo = 1;
  int hi = 2;
  while (hi < text.size() && fm.horizontalAdvance(text.left(hi)) <= room) {
    lo = hi;
    hi *= 2;
  }
  // The prefix of length lo is now known to fit, or is the one-character minimum. If 10 characters
  // of a 100-character word fit, the probes 2, 4 and 8 pass and 16 fails, and the search between 8
  // and 16 ends at 10.
  hi = std::min<int>(hi, text.size());
  while (lo < hi) {
    // Rounded up: with lo and hi one apart, rounding down would pick lo again and never end.
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid)) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // A cut inside a surrogate pair steps back before it. At the very start it steps forward
  // instead, so the result is never empty.
  if (lo < text.size() && text[lo].isLowSurrogate() && text[lo - 1].isHighSurrogate()) {
    lo = lo > 1 ? lo - 1 : lo + 1;
  }
  return lo;
}

}  // namespace

InlineText::InlineText(QList<InlineRun> runs, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (const InlineRun& r : runs_) {
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // show on hover.
    if (r.link) setMouseTracking(true);
  }
}

const QList<InlineText::Token>& InlineText::tokensOf(int run) const {
  // Measured once: a layout pass asks for several widths, and shaping the
  // words is what a layout costs.
  if (tokens_.isEmpty()) {
    // Formula runs keep an empty list, so the index stays the run's index.
    tokens_.resize(runs_.size());
    for (int r = 0; r < runs_.size(); ++r) {
      if (runs_[r].formula) continue;
      const QFontMetricsF fm(runs_[r].style.font);
      for (const QString& token : tokens(shown(runs_[r].text)))
        tokens_[r].append({token, fm.horizontalAdvance(token),
                           fm.horizontalAdvance(trimmedEnd(token))});
    }
  }
  return tokens_[run];
}

// The returned reference points into cache_, so it holds only until the next call.
const InlineText::Layout& InlineText::layoutFor(qreal width) const {
  constexpr int kWidthsKept = 3;
  for (int i = 0; i < cache_.size(); ++i) {
    if (cache_[i].width != width) continue;
    // A hit moves to the front, which leaves the least recently used width at the end, where it is
    // dropped first.
    if (i > 0) cache_.move(i, 0);
    return cache_.first();
  }
  Layout layout;
  layout.width = width;
  // Keeps the arithmetic valid when the margins leave no width at all.
  const qreal room = std::max<qreal>(1, width);
  qreal x = 0;
  Line line;
  const auto endLine = [&] {
    layout.lines.append(line);
    const qreal top = line.top + line.ascent + line.descent;
    line = Line{};
    line.top = top;
    x = 0;
  };
  const auto place = [&](int run, const QString& text, qreal w, qreal ascent, qreal descent) {
    layout.pieces.append({run, text, x, w, int(layout.lines.size())});
    line.ascent = std::max(line.ascent, ascent);
    line.descent = std::max(line.descent, descent);
    x += w;
  };

  for (int r = 0; r < runs_.size(); ++r) {
    const InlineRun& run = runs_[r];
    const QFontMetricsF fm(run.style.font);
    line.ascent = std::max(line.ascent, fm.ascent());
    line.descent = std::max(line.descent, fm.descent());
    if (run.formula) {
      // At the start of a line a formula that is too wide is placed anyway; wrapping would only
      // add an empty line.
      if (x > 0 && x + run.formula->width > room) endLine();
      place(r, QString(), run.formula->width, run.formula->height, run.formula->depth);
      continue;
    }
    for (const Token& t : tokensOf(r)) {
      QString token = t.text;
      qreal inkWidth = t.inkWidth;
      // Only the ink must fit; the trailing spaces may hang over the edge. With a room of 100 and
      // x at 60, a word of ink 38 and full width 42 stays on the line, and x becomes 102.
      if (x > 0 && x + inkWidth > room) endLine();
      // Reached only by a word wider than a whole line. Each pass takes at least one character, so
      // the loop ends.
      while (x + inkWidth > room && token.size() > 1) {
        const int cut = fittingPrefix(token, fm, room - x);
        if (cut >= token.size()) break;
        const QString head = token.left(cut);
        const qreal headWidth = fm.horizontalAdvance(head);
        place(r, head, headWidth, fm.ascent(), fm.descent());
        endLine();
        line.ascent = fm.ascent();
        line.descent = fm.descent();
        token = token.mid(cut);
        // Subtracting spares measuring the long remainder again on every line.
        inkWidth -= headWidth;
      }
      // The stored width serves an uncut word; the tail of a split one is measured anew.
      place(r, token, token.size() == t.text.size() ? t.width : fm.horizontalAdvance(token),
            fm.ascent(), fm.descent());
    }
  }
  // With no runs at all the widget's own font gives the height, so an empty text is still one line
  // high.
  if (line.ascent == 0 && line.descent == 0) {
    const QFontMetricsF fm(runs_.isEmpty() ? font() : runs_.first().style.font);
    line.ascent = fm.ascent();
    line.descent = fm.descent();
  }
  // Closes the last line, so there is always at least one for the height below.
  endLine();
  layout.height =
      layout.lines.last().top + layout.lines.last().ascent + layout.lines.last().descent;
  if (cache_.size() >= kWidthsKept) cache_.removeLast();
  cache_.prepend(std::move(layout));
  return cache_.first();
}

int InlineText::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return int(std::ceil(layoutFor(width - m.left() - m.right()).height)) + m.top() + m.bottom();
}

QSize InlineText::sizeHint() const {
  if (naturalWidth_ < 0) {
    naturalWidth_ = 0;
    // The sum of the words as the layout places them, so the line set at
    // its natural width never wraps.
    for (int r = 0; r < runs_.size(); ++r) {
      if (runs_[r].formula) {
        naturalWidth_ += runs_[r].formula->width;
        continue;
      }
      for (const Token& t : tokensOf(r)) naturalWidth_ += t.width;
    }
  }
  const QMargins m = contentsMargins();
  // Rounded up with one spare pixel, so a fraction cannot push the last word onto a second line.
  const int w = int(std::ceil(naturalWidth_)) + 1 + m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize InlineText::minimumSizeHint() const {
  const QSize hint = sizeHint();
  // At most 24 px wide, so a layout may narrow the text and let it wrap. The height is the
  // unwrapped one; heightForWidth gives the wrapped height.
  return {std::min(hint.width(), 24), hint.height()};
}

void InlineText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const Layout& layout = layoutFor(area.width());
  for (const Piece& piece : layout.pieces) {
    const InlineRun& run = runs_[piece.run];
    const Line& line = layout.lines[piece.line];
    // The y coordinate is the line's baseline, which is where drawText starts its text.
    const QPointF origin(area.left() + piece.x, area.top() + line.top + line.ascent);
    const QColor color = colorFor(palette(), run.style.color);
    if (run.formula) {
      paintTexBox(painter, *run.formula, origin, color);
      continue;
    }
    painter.setPen(color);
    painter.setFont(run.style.font);
    painter.drawText(origin, piece.text);
  }
}

QList<std::pair<int, QRectF>> InlineText::linkAreas() const {
  QList<std::pair<int, QRectF>> areas;
  const QRect area = contentsRect();
  const Layout& layout = layoutFor(area.width());
  for (const Piece& piece : layout.pieces) {
    if (!runs_[piece.run].link) continue;
    const Line& line = layout.lines[piece.line];
    areas.append({piece.run, QRectF(area.left() + piece.x, area.top() + line.top, piece.width,
                                    line.ascent + line.descent)});
  }
  return areas;
}

// Returns the run's index, or -1. All pieces of a wrapped link share one index, so a press on its
// first line and a release on its second still count as one click.
int InlineText::linkAt(QPointF pos) const {
  for (const auto& [run, rect] : linkAreas()) {
    if (rect.contains(pos)) return run;
  }
  return -1;
}

void InlineText::mouseMoveEvent(QMouseEvent* event) {
  if (linkAt(event->position()) >= 0) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void InlineText::leaveEvent(QEvent* event) {
  unsetCursor();
  QWidget::leaveEvent(event);
}

void InlineText::mousePressEvent(QMouseEvent* event) {
  pressedLink_ = event->button() == Qt::LeftButton ? linkAt(event->position()) : -1;
  // Presses off a link go to the base class, which leaves them to the parent widget. Accepting the
  // others brings the release here too.
  if (pressedLink_ < 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
}

void InlineText::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressedLink_;
  pressedLink_ = -1;
  if (pressed < 0) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->button() == Qt::LeftButton && linkAt(event->position()) == pressed) {
    activateLink(pressed);
  }
}

// Does nothing by itself; a subclass decides what a link does.
void InlineText::activateLink(int) {}

}  // namespace lumenfold
