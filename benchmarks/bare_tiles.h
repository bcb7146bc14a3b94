#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <utility>

#include "widgets/kit/theme.h"

namespace lumenfold::bench {

// The yardstick of the schedule grid: each tile as a rounded rectangle with
// its title, by bare QPainter calls.
using BareTiles = QList<std::pair<QRectF, QString>>;

inline void paintBareTiles(QImage& image, const Theme& theme, const BareTiles& tiles) {
  const QFont font = theme.font(TextStyle{13, 16, 600, 0});
  QPainter p(&image);
  p.fillRect(image.rect(), theme.color(theme.colors.surface));
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  for (const auto& [rect, title] : tiles) {
    p.setPen(theme.color(theme.colors.outline));
    p.setBrush(theme.color(theme.colors.primaryContainer));
    p.drawRoundedRect(rect, 6, 6);
    p.setPen(theme.color(theme.colors.onPrimaryContainer));
    p.drawText(rect.adjusted(6.5, 3, -6, 0), Qt::AlignLeft | Qt::AlignTop, title);
  }
}

}  // namespace lumenfold::bench
