/*
 * Draws a plain picture of task cards straight onto an image, as a lower bound to compare real
 * widget painting with. The caller collects the visible cards as BareCard values and passes them
 * with a theme; the painter clears the whole image first, so the same image can be used again for
 * the next frame.
 */
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

#include "widgets/kit/theme.h"

namespace lumenfold::bench {

// The yardstick: each visible card as a rounded rectangle with a check
// circle, its name and its estimate, by bare QPainter calls.
struct BareCard {
  // In the pixels of the image painted on, margins included.
  QRect box;
  QString name;
  QString estimate;
};

inline void paintBareCards(QImage& image, const Theme& theme, const std::vector<BareCard>& cards) {
  const QFont font = theme.font(theme.text.bodyMedium);
  const QFont small = theme.font(theme.text.labelSmall);
  QPainter p(&image);
  p.fillRect(image.rect(), theme.color(theme.colors.surface));
  p.setRenderHint(QPainter::Antialiasing);
  for (const BareCard& card : cards) {
    // The inset leaves a gap between neighbours: a box of 340 by 60 is drawn as 332 by 54.
    const QRectF box = QRectF(card.box).adjusted(4, 3, -4, -3);
    p.setPen(theme.color(theme.colors.outlineVariant));
    p.setBrush(theme.color(theme.colors.surfaceContainerLow));
    p.drawRoundedRect(box, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.color(theme.colors.outline), 1.5));
    p.drawEllipse(QRectF(box.left() + 12, box.top() + 12, 18, 18));
    p.setFont(font);
    p.setPen(theme.color(theme.colors.onSurface));
    // The circle ends 30 from the card's left edge, so text starting at 40 clears it.
    p.drawText(box.adjusted(40, 10, -12, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               card.name);
    p.setFont(small);
    p.setPen(theme.color(theme.colors.onSurfaceVariant));
    p.drawText(box.adjusted(40, 10, -12, -8), Qt::AlignRight | Qt::AlignBottom, card.estimate);
  }
}

}  // namespace lumenfold::bench
