/*
 * Provides a click area, a text block that wraps up to a line limit, and a coloured label. The
 * click area counts a tap only when a left press and its release both land on it. The text block
 * keeps no line breaks: linesFor works them out from the width for each height query and each
 * paint, so the height given to a layout matches what is drawn at that width.
 */
#include "pages/reflection/journal_parts.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace lumenfold {

TapArea::TapArea(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  if (onTap_) setCursor(Qt::PointingHandCursor);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
  // The base handler ignores the event, so Qt offers the press to the parent widget.
  if (!onTap_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared even when the release falls outside, so dragging off the area cancels the
  // tap.
  if (!std::exchange(pressed_, false)) return QWidget::mouseReleaseEvent(event);
  if (rect().contains(event->position().toPoint())) onTap_();
}

// At least one line is kept because linesFor compares the line count with maxLines_ - 1; a limit
// of 0 would never match and the text would run on uncut.
ElidedText::ElidedText(QString text, QFont font, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      font_(std::move(font)),
      color_(std::move(color)),
      maxLines_(std::max(1, maxLines)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList ElidedText::linesFor(int width) const {
  QStringList lines;
  const QFontMetricsF metrics(font_);
  if (width <= 0) return {text_};
  // With newlines turned into spaces, only the width breaks lines.
  const QString flat = QString(text_).replace(u'\n', u' ');
  if (maxLines_ == 1) return {metrics.elidedText(flat, Qt::ElideRight, width)};
  QTextLayout layout(flat, font_);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With a limit of 3, two lines are stored as laid out, then the third takes all the remaining
    // text and is elided only if that does not fit.
    if (lines.size() == maxLines_ - 1) {
      lines << metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

int ElidedText::heightForWidth(int width) const {
  const QFontMetricsF metrics(font_);
  // Rounded up so the last line is not clipped: 3 lines of 17.5 need 53 pixels.
  return static_cast<int>(std::ceil(linesFor(width).size() * metrics.lineSpacing()));
}

QSize ElidedText::sizeHint() const {
  const QFontMetricsF metrics(font_);
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
          static_cast<int>(std::ceil(metrics.lineSpacing()))};
}

QSize ElidedText::minimumSizeHint() const {
  return {0, static_cast<int>(std::ceil(QFontMetricsF(font_).lineSpacing()))};
}

void ElidedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  p.setPen(color_);
  const QFontMetricsF metrics(font_);
  // drawText places text by its baseline, so the first line starts one ascent down.
  qreal y = metrics.ascent();
  for (const QString& line : linesFor(width())) {
    p.drawText(QPointF(0, y), line);
    y += metrics.lineSpacing();
  }
}

QLabel* journalLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  // QLabel paints its text in the WindowText role.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace lumenfold
