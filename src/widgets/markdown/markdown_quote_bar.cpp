/*
 * Draws the bar of a quote line, either as a widget of its own or through the static paint on a
 * painter the caller supplies.
 */
#include "widgets/markdown/markdown_quote_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/markdown/inline_text.h"

namespace lumenfold {

MarkdownQuoteBar::MarkdownQuoteBar(std::optional<qreal> fontSize, QWidget* parent)
    : QWidget(parent), fontSize_(fontSize.value_or(kDefaultFontSize)) {
  setFixedSize(sizeHint());
}

QSize MarkdownQuoteBar::sizeHint() const {
  // At the default size 14 * 1.4 gives 19.6, rounded up to 20 so the bar is not clipped.
  return {kWidth + kGap, int(std::ceil(fontSize_ * kHeightFactor))};
}

void MarkdownQuoteBar::paint(QPainter& painter, QPointF leftMiddle, qreal fontSize,
                             QColor primary) {
  const qreal height = fontSize * kHeightFactor;
  // Multiplied rather than set, so a colour that is already translucent keeps its share: 0.5
  // becomes 0.3.
  primary.setAlphaF(primary.alphaF() * kAlpha);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(leftMiddle.x(), leftMiddle.y() - height / 2, kWidth, height), kRadius,
                     kRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(bar, primary);
  painter.restore();
}

void MarkdownQuoteBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QPointF(0, height() / 2.0), fontSize_, colorFor(palette(), TextColorRole::primary));
}

}  // namespace lumenfold
