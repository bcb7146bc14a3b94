#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QString>

#include "util/date_time.h"

class QPainter;

namespace lumenfold {

struct ScheduleGeometry;
struct Theme;
struct TileLook;

// The grid's painters: each draws what it is given and decides nothing.

// One line elided to a width, laid out once per text, width and font for
// the life of the process: a data change rebuilds tiles, not their text.
QStaticText elidedStaticLine(const QString& text, double width, const QFont& font);

// The right edge of what a tile paints: a narrow tile's text may run past
// its own right edge.
double tilePaintedRight(const TileLook& k, const QRectF& r);

// "7 AM" for the first labelled line of a window starting at 06:00.
QString hourGridLabel(int dayStartMinutes, int line);

// The hour lines between `left` and `right` over the exposed rows.
void paintHourLines(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed,
                    double left, double right);
// The hour lines beside the gutter and the gutter's hour labels, from the
// second row on.
void paintHourGrid(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed,
                   int width);
// The lines between day columns, overscan ones included.
void paintDayLines(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed);
// The dot and the line at the current time across a column.
void paintNowLine(QPainter& p, const ScheduleGeometry& geo, const Theme& t, int column,
                  DateTime now);

// How a tile is drawn besides its look.
struct TilePaint {
  QRectF rect;
  // The pixels of the whole duration: which handles the tile has.
  double fullHeight = 0;
  double opacity = 1;
  bool hard = false;
  bool selected = false;
  bool tagHover = false;
};
void paintTile(QPainter& p, const TilePaint& tile, const TileLook& look, const QFont& nameFont,
               const QFont& timeFont, const Theme& t);

// The part of an event past its window's end, at the top of the next column.
void paintSpill(QPainter& p, const QRectF& r, const QColor& fill, const QString& label,
                const QFont& font, double opacity, const Theme& t);

}  // namespace lumenfold
