/*
 * Draws the published-link marks as strokes, handing strokedIcon() a callback that picks the
 * shape, with the colour and size passed along.
 */
#include "widgets/published/published_icons.h"

#include <QPainter>

#include "widgets/kit/glyph_painting.h"

namespace lumenfold {

QIcon publishedIcon(PublishedMark mark, const QColor& color, int size) {
  return strokedIcon(
      [mark](QPainter& p) {
        switch (mark) {
          case PublishedMark::globe:
            // Its outline, a meridian and two parallels.
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            // Shares the outline's centre and height but is narrower, from x 8.2 to 15.8, so it
            // touches the outline at top and bottom.
            p.drawEllipse(QPointF(12, 12), 3.8, 8.5);
            p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
            p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
            p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
            break;
          case PublishedMark::checklist:
            // Two ticks with their lines beside them.
            p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(5, 9), QPointF(9, 5)}));
            // The first tick moved down by 9, the same step as between the two lines.
            p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(5, 18), QPointF(9, 14)}));
            p.drawLine(QPointF(12, 7.5), QPointF(21, 7.5));
            p.drawLine(QPointF(12, 16.5), QPointF(21, 16.5));
            break;
        }
      },
      color, size);
}

}  // namespace lumenfold
