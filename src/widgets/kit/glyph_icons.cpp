#include "widgets/kit/glyph_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>
#include <utility>

#include "widgets/kit/glyph_painting.h"

namespace lumenfold {

namespace {

// Shapes are drawn on a 24-unit square and scaled to the icon size.
void drawPerson(QPainter& p, QPointF head, qreal r, const QRectF& body, bool filled) {
  QPainterPath shape;
  shape.addEllipse(head, r, r);
  QPainterPath torso;
  torso.moveTo(body.bottomLeft());
  torso.lineTo(body.left(), body.top() + body.height() * 0.45);
  torso.arcTo(body.left(), body.top(), body.width(), body.height() * 0.9, 180, -180);
  torso.lineTo(body.bottomRight());
  torso.closeSubpath();
  shape.addPath(torso);
  if (filled) p.fillPath(shape, p.pen().color());
  p.drawPath(shape);
}

// The two rounded halves of a chain link, their open ends `gap` from the
// middle.
void drawChainHalves(QPainter& p, double gap) {
  p.drawLine(QPointF(12 - gap, 7.5), QPointF(7, 7.5));
  p.drawArc(QRectF(2.5, 7.5, 9, 9), 90 * 16, 180 * 16);
  p.drawLine(QPointF(7, 16.5), QPointF(12 - gap, 16.5));
  p.drawLine(QPointF(12 + gap, 7.5), QPointF(17, 7.5));
  p.drawArc(QRectF(12.5, 7.5, 9, 9), -90 * 16, 180 * 16);
  p.drawLine(QPointF(17, 16.5), QPointF(12 + gap, 16.5));
}

void drawCalendar(QPainter& p) {
  p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
  p.drawLine(QPointF(4, 10), QPointF(20, 10));
  p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
  p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
}

void drawHourglass(QPainter& p, bool full) {
  p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
  p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
  QPainterPath glass;
  glass.moveTo(7.5, 3.5);
  glass.lineTo(7.5, 7);
  glass.lineTo(12, 12);
  glass.lineTo(7.5, 17);
  glass.lineTo(7.5, 20.5);
  glass.moveTo(16.5, 3.5);
  glass.lineTo(16.5, 7);
  glass.lineTo(12, 12);
  glass.lineTo(16.5, 17);
  glass.lineTo(16.5, 20.5);
  p.drawPath(glass);
  if (full) {
    QPainterPath sand;
    sand.moveTo(8.5, 6);
    sand.lineTo(15.5, 6);
    sand.lineTo(12, 10);
    sand.closeSubpath();
    sand.moveTo(12, 15.5);
    sand.lineTo(15.5, 19.5);
    sand.lineTo(8.5, 19.5);
    sand.closeSubpath();
    p.fillPath(sand, p.pen().color());
  }
}

// A box with its lid, open for a mark on its front.
void drawArchiveBox(QPainter& p) {
  p.drawRoundedRect(QRectF(3.5, 4, 17, 4.5), 1, 1);
  p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(5, 20), QPointF(19, 20), QPointF(19, 8.5)}));
}

// The outline of a line drawn `width` wide with round ends, to cut out of a
// filled shape.
QPainterPath roundStroke(const QPolygonF& line, double width) {
  QPainterPath path;
  path.addPolygon(line);
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path);
}

// A solid shape in the pen's colour.
void fillPolygon(QPainter& p, const QPolygonF& points) {
  QPainterPath shape;
  shape.addPolygon(points);
  shape.closeSubpath();
  p.fillPath(shape, p.pen().color());
}

void drawGlyph(QPainter& p, Glyph glyph) {
  switch (glyph) {
    case Glyph::peopleOutlined:
    case Glyph::peopleFilled: {
      const bool filled = glyph == Glyph::peopleFilled;
      drawPerson(p, {9, 8}, 3.2, QRectF(3, 13, 12, 8), filled);
      drawPerson(p, {16.5, 8.5}, 2.6, QRectF(14.5, 13.5, 7, 7), filled);
      break;
    }
    case Glyph::place: {
      QPainterPath pin;
      pin.moveTo(12, 21.5);
      pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
      pin.arcTo(5, 2.5, 14, 14, 180, -180);
      pin.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
      p.drawPath(pin);
      p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
      break;
    }
    case Glyph::hourglassEmpty:
      drawHourglass(p, false);
      break;
    case Glyph::hourglassFull:
      drawHourglass(p, true);
      break;
    case Glyph::calendar:
      drawCalendar(p);
      break;
    case Glyph::calendarOff:
      drawCalendar(p);
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    case Glyph::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case Glyph::check:
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
      break;
    case Glyph::plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case Glyph::turnRight:
      p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 15), QPointF(19, 15)}));
      p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(19, 15), QPointF(15, 19)}));
      break;
    case Glyph::chevronLeft:
      p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
      break;
    case Glyph::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
      break;
    case Glyph::repeat:
      p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(5, 7.5), QPointF(18, 7.5)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4.5), QPointF(18, 7.5), QPointF(15, 10.5)}));
      p.drawPolyline(QPolygonF({QPointF(19, 13), QPointF(19, 16.5), QPointF(6, 16.5)}));
      p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(6, 16.5), QPointF(9, 19.5)}));
      break;
    case Glyph::playCircleOutlined:
    case Glyph::playCircleFilled: {
      QPainterPath triangle;
      triangle.addPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
      triangle.closeSubpath();
      if (glyph == Glyph::playCircleOutlined) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPath(triangle);
        break;
      }
      // The triangle is cut out of the disc.
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 9.9, 9.9);
      p.fillPath(disc.subtracted(triangle), p.pen().color());
      break;
    }
    case Glyph::editCalendarOutlined:
    case Glyph::editCalendarFilled: {
      // A pencil takes the calendar's lower right corner.
      QPainterPath pencil;
      pencil.addPolygon(QPolygonF({QPointF(14, 21), QPointF(14, 18.6), QPointF(19.4, 13.2),
                                   QPointF(21.8, 15.6), QPointF(16.4, 21)}));
      pencil.closeSubpath();
      p.drawLine(QPointF(7.5, 3.5), QPointF(7.5, 7));
      p.drawLine(QPointF(15, 3.5), QPointF(15, 7));
      if (glyph == Glyph::editCalendarOutlined) {
        p.drawPolyline(QPolygonF({QPointF(11, 20), QPointF(5, 20), QPointF(4, 19), QPointF(4, 7),
                                  QPointF(5, 6), QPointF(17.5, 6), QPointF(18.5, 7),
                                  QPointF(18.5, 11)}));
        p.drawLine(QPointF(4, 10.5), QPointF(18.5, 10.5));
        p.drawPath(pencil);
        break;
      }
      // A solid sheet keeps a gap around the pencil and a slit under its
      // header, so both still read in one colour.
      QPainterPath sheet;
      sheet.addRoundedRect(QRectF(3.1, 5.1, 16.3, 15.8), 2, 2);
      QPainterPathStroker gap;
      gap.setWidth(3.6);
      gap.setJoinStyle(Qt::RoundJoin);
      QPainterPath slit;
      slit.addRect(QRectF(5, 9.8, 12.5, 1.4));
      sheet = sheet.subtracted(gap.createStroke(pencil).united(pencil)).subtracted(slit);
      p.fillPath(sheet, p.pen().color());
      p.fillPath(pencil, p.pen().color());
      break;
    }
    case Glyph::viewDay:
      p.drawLine(QPointF(4, 4.5), QPointF(20, 4.5));
      p.drawRoundedRect(QRectF(4, 8, 16, 8), 1.5, 1.5);
      p.drawLine(QPointF(4, 19.5), QPointF(20, 19.5));
      break;
    case Glyph::personAdd:
      drawPerson(p, {10, 8}, 3.5, QRectF(3, 14, 14, 7), false);
      p.drawLine(QPointF(19, 7), QPointF(19, 13));
      p.drawLine(QPointF(16, 10), QPointF(22, 10));
      break;
    case Glyph::moreVert: {
      const QColor ink = p.pen().color();
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      for (double y : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(12, y), 1.9, 1.9);
      p.restore();
      break;
    }
    case Glyph::expandMore:
      p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
      break;
    case Glyph::rssFeed: {
      // Heavier than the other lines: it is mostly shown a few pixels small.
      const QColor ink = p.pen().color();
      p.save();
      QPen pen = p.pen();
      pen.setWidthF(3.2);
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      for (double r : {8.5, 14.5}) p.drawArc(QRectF(4 - r, 20 - r, 2 * r, 2 * r), 0, 90 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QPointF(6.2, 17.8), 2.3, 2.3);
      p.restore();
      break;
    }
    case Glyph::sellOutlined: {
      // A price tag, its pointed end up and to the left, with the hole there;
      // drawn heavier, as it mostly shows at 12 px.
      QPen pen = p.pen();
      pen.setWidthF(2.4);
      p.setPen(pen);
      QPainterPath tag;
      tag.moveTo(3.5, 4.5);
      tag.lineTo(3.5, 11);
      tag.lineTo(13, 20.5);
      tag.lineTo(20.5, 13);
      tag.lineTo(11, 3.5);
      tag.lineTo(4.5, 3.5);
      tag.closeSubpath();
      p.drawPath(tag);
      p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
      break;
    }
    case Glyph::undo:
    case Glyph::redo: {
      // A U-turn back to the left; redo is its mirror.
      p.save();
      if (glyph == Glyph::redo) {
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(4, 9), QPointF(8, 13)}));
      QPainterPath turn(QPointF(4, 9));
      turn.lineTo(14, 9);
      turn.arcTo(QRectF(9, 9, 10, 10), 90, -180);
      turn.lineTo(7, 19);
      p.drawPath(turn);
      p.restore();
      break;
    }
    case Glyph::checkCircleOutlined:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(10.8, 15.2), QPointF(16.2, 9.4)}));
      break;
    case Glyph::circleOutlined:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      break;
    case Glyph::event: {
      // A calendar with one day marked.
      drawCalendar(p);
      const QColor ink = p.pen().color();
      p.fillRect(QRectF(13, 13.5, 4, 3.5), ink);
      break;
    }
    case Glyph::copyOutlined:
      p.drawRoundedRect(QRectF(8.5, 7, 11, 14), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(15.5, 3), QPointF(6, 3), QPointF(4.5, 4.5),
                                QPointF(4.5, 17)}));
      break;
    case Glyph::flagOutlined:
      p.drawLine(QPointF(5.5, 3), QPointF(5.5, 21));
      p.drawPolygon(QPolygonF({QPointF(5.5, 4), QPointF(14, 4), QPointF(14.6, 6.5),
                               QPointF(19.5, 6.5), QPointF(19.5, 14), QPointF(12.5, 14),
                               QPointF(11.9, 11.5), QPointF(5.5, 11.5)}));
      break;
    case Glyph::linkOff:
      // Two halves of a chain link pulled apart, struck through.
      drawChainHalves(p, 2.5);
      p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
      break;
    case Glyph::calendarMonthOutlined: {
      drawCalendar(p);
      const QColor ink = p.pen().color();
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      for (double y : {13.5, 17.0}) {
        for (double x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, y), 1.1, 1.1);
      }
      p.restore();
      break;
    }
    case Glyph::eventBusyOutlined:
      drawCalendar(p);
      p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 17.5));
      p.drawLine(QPointF(14.5, 12.5), QPointF(9.5, 17.5));
      break;
    case Glyph::mediation:
      // Two paths joining into one arrow.
      p.drawEllipse(QPointF(5.5, 12), 2.5, 2.5);
      p.drawLine(QPointF(8, 12), QPointF(20, 12));
      p.drawPolyline(QPolygonF({QPointF(17, 9), QPointF(20, 12), QPointF(17, 15)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 10), QPointF(11, 6), QPointF(20, 6)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 14), QPointF(11, 18), QPointF(20, 18)}));
      break;
    case Glyph::layersClearOutlined:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(20.5, 9.5), QPointF(12, 15.5),
                               QPointF(3.5, 9.5)}));
      p.drawPolyline(QPolygonF({QPointF(3.5, 14), QPointF(12, 20), QPointF(20.5, 14)}));
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    case Glyph::paletteOutlined: {
      // A painter's palette: a disc with a bite for the thumb and four wells.
      QPainterPath palette;
      palette.moveTo(12, 3);
      palette.arcTo(QRectF(3, 3, 18, 18), 90, 230);
      palette.cubicTo(QPointF(16, 17), QPointF(13, 16), QPointF(13.5, 19.5));
      palette.cubicTo(QPointF(13.8, 21), QPointF(12.8, 21), QPointF(12, 21));
      palette.moveTo(12, 3);
      palette.arcTo(QRectF(3, 3, 18, 18), 90, -40);
      p.drawPath(palette);
      const QColor ink = p.pen().color();
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      for (const QPointF& well : {QPointF(7.5, 12), QPointF(9, 7.8), QPointF(13.5, 6.8),
                                  QPointF(16.8, 9.5)}) {
        p.drawEllipse(well, 1.4, 1.4);
      }
      p.restore();
      break;
    }
    case Glyph::labelOutlined:
      p.drawPolygon(QPolygonF({QPointF(3.5, 6.5), QPointF(15.5, 6.5), QPointF(20.5, 12),
                               QPointF(15.5, 17.5), QPointF(3.5, 17.5)}));
      break;
    case Glyph::inventoryOutlined:
      drawArchiveBox(p);
      p.drawLine(QPointF(10, 12), QPointF(14, 12));
      break;
    case Glyph::unarchiveOutlined:
      drawArchiveBox(p);
      p.drawLine(QPointF(12, 11), QPointF(12, 17.5));
      p.drawPolyline(QPolygonF({QPointF(9.5, 13.5), QPointF(12, 11), QPointF(14.5, 13.5)}));
      break;
    case Glyph::deleteOutlined:
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9.5, 3.5), QPointF(14.5, 3.5),
                                QPointF(15, 6)}));
      p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 20.5), QPointF(17, 20.5),
                                QPointF(18, 6)}));
      p.drawLine(QPointF(10, 10), QPointF(10, 17));
      p.drawLine(QPointF(14, 10), QPointF(14, 17));
      break;
    case Glyph::dragIndicator:
      // Two columns of three dots.
      for (double x : {9.0, 15.0})
        for (double y : {6.0, 12.0, 18.0}) {
          QPainterPath dot;
          dot.addEllipse(QPointF(x, y), 1.8, 1.8);
          p.fillPath(dot, p.pen().color());
        }
      break;
    case Glyph::checkBoxChecked: {
      QPainterPath box;
      box.addRoundedRect(QRectF(3, 3, 18, 18), 2.5, 2.5);
      const QPainterPath tick =
          roundStroke(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}), 2.4);
      p.fillPath(box.subtracted(tick), p.pen().color());
      break;
    }
    case Glyph::checkBoxOutline:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      break;
    case Glyph::lockClosed:
    case Glyph::lockOpen: {
      QPainterPath body;
      body.addRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
      QPainterPath keyhole;
      keyhole.addEllipse(QPointF(12, 15.5), 1.6, 1.6);
      p.fillPath(body.subtracted(keyhole), p.pen().color());
      // The open shackle swings up off its right post.
      QPainterPath shackle;
      if (glyph == Glyph::lockClosed) {
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
      } else {
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 6.5);
        shackle.arcTo(QRectF(8, 2.5, 8, 8), 180, -180);
        shackle.lineTo(16, 7.5);
      }
      p.drawPath(shackle);
      break;
    }
    case Glyph::unfoldMore:
      p.drawPolyline(QPolygonF({QPointF(7.5, 9.5), QPointF(12, 5), QPointF(16.5, 9.5)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 14.5), QPointF(12, 19), QPointF(16.5, 14.5)}));
      break;
    case Glyph::link:
      // Two chain halves joined by a bar.
      drawChainHalves(p, 1.5);
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    case Glyph::unfoldLess:
      p.drawPolyline(QPolygonF({QPointF(7.5, 4.5), QPointF(12, 9), QPointF(16.5, 4.5)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 19.5), QPointF(12, 15), QPointF(16.5, 19.5)}));
      break;
    case Glyph::playlistAdd:
      p.drawLine(QPointF(4, 6.5), QPointF(15, 6.5));
      p.drawLine(QPointF(4, 11), QPointF(15, 11));
      p.drawLine(QPointF(4, 15.5), QPointF(11, 15.5));
      p.drawLine(QPointF(17.5, 12.5), QPointF(17.5, 20.5));
      p.drawLine(QPointF(13.5, 16.5), QPointF(21.5, 16.5));
      break;
    case Glyph::block:
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      break;
    case Glyph::layersOutlined:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(20.5, 9), QPointF(12, 14.5), QPointF(3.5, 9)}));
      p.drawPolyline(QPolygonF({QPointF(4.5, 13.5), QPointF(12, 18.5), QPointF(19.5, 13.5)}));
      break;
    case Glyph::groupOutlined:
      p.drawEllipse(QPointF(9, 8.5), 3.2, 3.2);
      p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
      p.drawArc(QRectF(13.2, 4.5, 6, 6), -90 * 16, 180 * 16);
      p.drawArc(QRectF(15, 14, 7, 10), 0, 90 * 16);
      break;
      // Event, chapter band and template menus.
    case Glyph::visibilityOutlined:
    case Glyph::visibilityOffOutlined: {
      QPainterPath eye;
      eye.moveTo(2.5, 12);
      eye.quadTo(12, 2, 21.5, 12);
      eye.quadTo(12, 22, 2.5, 12);
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      if (glyph == Glyph::visibilityOffOutlined) p.drawLine(QPointF(4, 4), QPointF(20, 20));
      break;
    }
    case Glyph::openInNew:
      p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5),
                                QPointF(19.5, 19.5), QPointF(19.5, 13)}));
      p.drawLine(QPointF(11.5, 12.5), QPointF(19.5, 4.5));
      p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
      break;
    case Glyph::output:
      p.drawPolyline(QPolygonF({QPointF(12, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5),
                                QPointF(12, 19.5)}));
      p.drawLine(QPointF(10, 12), QPointF(20, 12));
      p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
      break;
    case Glyph::moveToInboxOutlined:
      // A tray open at the top, an arrow dropping into it.
      p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(4, 4.5), QPointF(4, 20), QPointF(20, 20),
                                QPointF(20, 4.5), QPointF(16, 4.5)}));
      p.drawPolyline(QPolygonF({QPointF(4, 14.5), QPointF(8.5, 14.5), QPointF(9.5, 16.5),
                                QPointF(14.5, 16.5), QPointF(15.5, 14.5), QPointF(20, 14.5)}));
      p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
      p.drawPolyline(QPolygonF({QPointF(9, 8), QPointF(12, 11), QPointF(15, 8)}));
      break;
    case Glyph::deselect: {
      // The dashed outline of a selection, struck through.
      QPen dashed = p.pen();
      dashed.setDashPattern({1.5, 2.2});
      p.save();
      p.setPen(dashed);
      p.drawRect(QRectF(4, 4, 16, 16));
      p.restore();
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    }
    case Glyph::fileDownloadOutlined:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(12, 15), QPointF(16, 11)}));
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 20), QPointF(19, 20), QPointF(19, 16)}));
      break;
      // The goal menu.
    case Glyph::rename:
      // A pencil writing on a line.
      p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(4, 16.5), QPointF(14.5, 6),
                               QPointF(18, 9.5), QPointF(7.5, 20)}));
      p.drawLine(QPointF(12.5, 8), QPointF(16, 11.5));
      p.drawLine(QPointF(12, 20), QPointF(20, 20));
      break;
    case Glyph::notesOutlined:
      p.drawLine(QPointF(4, 7), QPointF(20, 7));
      p.drawLine(QPointF(4, 12), QPointF(20, 12));
      p.drawLine(QPointF(4, 17), QPointF(14, 17));
      break;
    case Glyph::addTask:
      p.drawPolyline(QPolygonF({QPointF(3.5, 11.5), QPointF(8, 16), QPointF(16.5, 7.5)}));
      p.drawLine(QPointF(15, 17), QPointF(21, 17));
      p.drawLine(QPointF(18, 14), QPointF(18, 20));
      break;
    case Glyph::boltOutlined:
      p.drawPolygon(QPolygonF({QPointF(13.5, 3), QPointF(6, 13.5), QPointF(11.5, 13.5),
                               QPointF(10.5, 21), QPointF(18, 10.5), QPointF(12.5, 10.5)}));
      break;
    case Glyph::verifiedOutlined: {
      // A rosette with a check mark.
      QPolygonF seal;
      constexpr int kPoints = 24;
      for (int i = 0; i < kPoints; ++i) {
        const double angle = i * 2 * std::numbers::pi / kPoints;
        const double radius = i % 2 == 0 ? 9.5 : 8;
        seal << QPointF(12 + radius * std::sin(angle), 12 - radius * std::cos(angle));
      }
      p.drawPolygon(seal);
      p.drawPolyline(QPolygonF({QPointF(8.5, 12.2), QPointF(11, 14.7), QPointF(15.8, 9.8)}));
      break;
    }
      // The chip bar.
    case Glyph::accountTreeOutlined:
    case Glyph::accountTreeFilled: {
      const QRectF boxes[] = {QRectF(3, 3, 7.5, 5.5), QRectF(13.5, 9.25, 7.5, 5.5),
                              QRectF(13.5, 16, 7.5, 5.5)};
      for (const QRectF& box : boxes) {
        if (glyph == Glyph::accountTreeFilled) {
          QPainterPath solid;
          solid.addRoundedRect(box, 1, 1);
          p.fillPath(solid, p.pen().color());
        }
        p.drawRoundedRect(box, 1, 1);
      }
      p.drawPolyline(QPolygonF({QPointF(6.75, 8.5), QPointF(6.75, 18.75), QPointF(13.5, 18.75)}));
      p.drawLine(QPointF(6.75, 12), QPointF(13.5, 12));
      break;
    }
      // Task lists and the backlog.
    case Glyph::inventoryFilled: {
      // The archive box with its body filled, the bar cut out of it.
      drawArchiveBox(p);
      const QColor ink = p.pen().color();
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      QPainterPath body;
      body.addRect(QRectF(5, 8.5, 14, 11.5));
      QPainterPath bar;
      bar.addRoundedRect(QRectF(9.2, 11.1, 5.6, 1.8), 0.9, 0.9);
      p.drawPath(body.subtracted(bar));
      p.setBrush(ink);
      p.drawRoundedRect(QRectF(3.5, 4, 17, 4.5), 1, 1);
      p.restore();
      break;
    }
      // The board: bins bar and week header.
    case Glyph::expandLess:
      p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)}));
      break;
    case Glyph::keyboardDoubleArrowUp:
      for (double y : {0.0, 6.0})
        p.drawPolyline(QPolygonF({QPointF(7, 11 + y), QPointF(12, 6 + y), QPointF(17, 11 + y)}));
      break;
    case Glyph::minimize:
      p.drawLine(QPointF(6, 19), QPointF(18, 19));
      break;
    case Glyph::dragHandle:
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(4, 14.5), QPointF(20, 14.5));
      break;
    case Glyph::keyboardDoubleArrowLeft:
      for (double x : {0.0, 6.0})
        p.drawPolyline(QPolygonF({QPointF(12 + x, 7), QPointF(7 + x, 12), QPointF(12 + x, 17)}));
      break;
    case Glyph::keyboardDoubleArrowRight:
      for (double x : {0.0, 6.0})
        p.drawPolyline(QPolygonF({QPointF(6 + x, 7), QPointF(11 + x, 12), QPointF(6 + x, 17)}));
      break;
    case Glyph::viewWeek:
      p.drawRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
      p.drawLine(QPointF(9, 5), QPointF(9, 19));
      p.drawLine(QPointF(15, 5), QPointF(15, 19));
      break;
      // Day bins.
      // Chapter strip and separator.
    case Glyph::bookmarkOutlined:
      // A ribbon with its lower end cut into a notch.
      p.drawPolygon(QPolygonF({QPointF(6.5, 3.5), QPointF(17.5, 3.5), QPointF(17.5, 20.5),
                               QPointF(12, 16.5), QPointF(6.5, 20.5)}));
      break;
      // Tasks panel.
      // Pomodoro timer and quick actions.
    case Glyph::playArrow:
      fillPolygon(p, QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
      break;
    case Glyph::pause:
      p.fillRect(QRectF(6.5, 5, 3.5, 14), p.pen().color());
      p.fillRect(QRectF(14, 5, 3.5, 14), p.pen().color());
      break;
    case Glyph::refresh: {
      // An open ring whose upper end carries the arrow head.
      p.drawArc(QRectF(5, 5, 14, 14), 40 * 16, 290 * 16);
      fillPolygon(p, QPolygonF({QPointF(19.5, 3.5), QPointF(19.5, 10.5), QPointF(12.5, 10.5)}));
      break;
    }
    case Glyph::removeCircle:
    case Glyph::addCircle:
    case Glyph::checkCircle: {
      // The mark is cut out of a disc.
      QPainterPath mark;
      if (glyph == Glyph::checkCircle) {
        mark = roundStroke(QPolygonF({QPointF(7.5, 12.5), QPointF(10.6, 15.6), QPointF(16.8, 9.2)}),
                           2.2);
      } else {
        if (glyph == Glyph::addCircle)
          mark.addPolygon(QPolygonF({QPointF(11, 7), QPointF(13, 7), QPointF(13, 11), QPointF(17, 11),
                                     QPointF(17, 13), QPointF(13, 13), QPointF(13, 17), QPointF(11, 17),
                                     QPointF(11, 13), QPointF(7, 13), QPointF(7, 11), QPointF(11, 11)}));
        else
          mark.addRect(QRectF(7, 11, 10, 2));
        mark.closeSubpath();
      }
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 9.9, 9.9);
      p.fillPath(disc.subtracted(mark), p.pen().color());
      break;
    }
    case Glyph::splitscreen:
      // Two panes, one over the other.
      p.drawRoundedRect(QRectF(5, 3.5, 14, 7), 1.5, 1.5);
      p.drawRoundedRect(QRectF(5, 13.5, 14, 7), 1.5, 1.5);
      break;
    case Glyph::timerOutlined:
      // A stopwatch: the dial, its crown and a hand at ten past.
      p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
      p.drawLine(QPointF(9.5, 2.8), QPointF(14.5, 2.8));
      p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
      p.drawLine(QPointF(18, 6.5), QPointF(19.3, 5.2));
      break;
    case Glyph::schedule:
      // A clock face at three o'clock.
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 12)}));
      break;
    case Glyph::search:
      p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
      p.drawLine(QPointF(14, 14), QPointF(19.5, 19.5));
      break;
    case Glyph::minus:
      p.drawLine(QPointF(6, 12), QPointF(18, 12));
      break;
    case Glyph::today: {
      // A calendar with its first day marked.
      drawCalendar(p);
      const QColor ink = p.pen().color();
      p.fillRect(QRectF(7, 12.5, 4, 3.5), ink);
      break;
    }
    case Glyph::stopCircleOutlined:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.fillRect(QRectF(8.5, 8.5, 7, 7), p.pen().color());
      break;
    case Glyph::newLabel:
      // A label whose tip is cut off by a plus.
      p.drawPolyline(QPolygonF({QPointF(13, 17.5), QPointF(3.5, 17.5), QPointF(3.5, 6.5),
                                QPointF(15.5, 6.5), QPointF(18.5, 9.8)}));
      p.drawLine(QPointF(19, 13.5), QPointF(19, 21));
      p.drawLine(QPointF(15.25, 17.25), QPointF(22.75, 17.25));
      break;
    case Glyph::editOutlined:
      // A pencil on its slant, its cap apart from the body.
      p.drawPolygon(QPolygonF({QPointF(3.5, 20.5), QPointF(3.5, 17), QPointF(14.5, 6),
                               QPointF(18, 9.5), QPointF(7, 20.5)}));
      p.drawPolygon(
          QPolygonF({QPointF(16.6, 3.9), QPointF(18, 2.5), QPointF(21.5, 6), QPointF(20.1, 7.4)}));
      break;
    case Glyph::taskAlt:
      // A ring open at the top right, where the tick runs out of it.
      p.drawArc(QRectF(3, 3, 18, 18), 65 * 16, 310 * 16);
      p.drawPolyline(QPolygonF({QPointF(7.5, 12), QPointF(11, 15.5), QPointF(21, 5.5)}));
      break;
    case Glyph::donutLarge: {
      // A ring cut into two outlined segments, as a donut chart.
      const QRectF outer(3, 3, 18, 18);
      const QRectF inner(7.5, 7.5, 9, 9);
      for (const auto& [from, span] : {std::pair(100.0, 190.0), std::pair(-60.0, 150.0)}) {
        QPainterPath segment;
        segment.arcMoveTo(outer, from);
        segment.arcTo(outer, from, span);
        segment.arcTo(inner, from + span, -span);
        segment.closeSubpath();
        p.drawPath(segment);
      }
      break;
    }
    case Glyph::notificationsActive:
      // The bell below with a ring of sound on either side.
      p.drawArc(QRectF(2.5, 1, 19, 19), 135 * 16, 45 * 16);
      p.drawArc(QRectF(2.5, 1, 19, 19), 0, 45 * 16);
      [[fallthrough]];
    case Glyph::notificationsOutlined: {
      // A bell: dome, flared rim and clapper.
      QPainterPath bell;
      bell.moveTo(5, 17.5);
      bell.lineTo(19, 17.5);
      bell.lineTo(17.5, 15.5);
      bell.lineTo(17.5, 10.5);
      bell.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
      bell.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
      bell.lineTo(6.5, 15.5);
      bell.closeSubpath();
      p.drawPath(bell);
      p.drawLine(QPointF(12, 2.8), QPointF(12, 4.5));
      p.drawArc(QRectF(10, 18.5, 4, 3), 180 * 16, 180 * 16);
      break;
    }
    case Glyph::history:
      // A clock face whose ring turns back on itself at the left.
      p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -320 * 16);
      fillPolygon(p, QPolygonF({QPointF(1.5, 10), QPointF(7.5, 10), QPointF(4.5, 14.5)}));
      p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
      break;
    case Glyph::arrowUpward:
    case Glyph::arrowDownward:
      p.save();
      if (glyph == Glyph::arrowDownward) {
        p.translate(0, 24);
        p.scale(1, -1);
      }
      p.drawLine(QPointF(12, 5), QPointF(12, 19.5));
      p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
      p.restore();
      break;
    case Glyph::copyAllOutlined:
      // A page over the corner of the page behind it.
      p.drawRoundedRect(QRectF(8.5, 3, 11.5, 14), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(4.5, 21), QPointF(15.5, 21)}));
      break;
    case Glyph::route: {
      // Two stops joined by a winding road.
      p.drawEllipse(QPointF(5.5, 18.5), 2.5, 2.5);
      p.drawEllipse(QPointF(18.5, 5.5), 2.5, 2.5);
      QPainterPath road;
      road.moveTo(8, 18.5);
      road.lineTo(15, 18.5);
      road.arcTo(QRectF(11.5, 12, 7, 6.5), -90, 180);
      road.lineTo(9, 12);
      road.arcTo(QRectF(5.5, 5.5, 7, 6.5), 270, -180);
      road.lineTo(16, 5.5);
      p.drawPath(road);
      break;
    }
    case Glyph::flagCircleOutlined:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(9.5, 7.5), QPointF(9.5, 16.5));
      p.drawPolygon(QPolygonF({QPointF(9.5, 8), QPointF(15.5, 8), QPointF(14, 10.25),
                               QPointF(15.5, 12.5), QPointF(9.5, 12.5)}));
      break;
    case Glyph::person:
      p.drawEllipse(QPointF(12, 8), 3.5, 3.5);
      p.drawArc(QRectF(5, 14, 14, 10), 0, 180 * 16);
      p.drawLine(QPointF(5, 19), QPointF(19, 19));
      break;
    case Glyph::cloudOutlined:
    case Glyph::cloudOff:
    case Glyph::cloudDone:
    case Glyph::cloudSync: {
      QPainterPath cloud;
      cloud.moveTo(7, 18.5);
      cloud.arcTo(QRectF(2.5, 10.5, 8, 8), 270, -180);
      cloud.arcTo(QRectF(6.5, 5, 10, 10), 160, -150);
      cloud.arcTo(QRectF(13, 9.5, 9, 9), 90, -180);
      cloud.closeSubpath();
      p.drawPath(cloud);
      if (glyph == Glyph::cloudOff) p.drawLine(QPointF(3, 3), QPointF(21, 21));
      if (glyph == Glyph::cloudDone)
        p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(11.2, 15.7), QPointF(15.5, 11.5)}));
      if (glyph == Glyph::cloudSync) {
        // A small ring turning inside the cloud.
        p.drawArc(QRectF(9.5, 10.5, 6, 6), 90 * 16, 270 * 16);
        fillPolygon(p, QPolygonF({QPointF(12.5, 9), QPointF(15, 10.5), QPointF(12.5, 12)}));
      }
      break;
    }
    case Glyph::sync:
      // Two arcs chasing each other round.
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 130 * 16);
      p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 130 * 16);
      fillPolygon(p, QPolygonF({QPointF(3, 9.5), QPointF(8, 9.5), QPointF(5.5, 13)}));
      fillPolygon(p, QPolygonF({QPointF(21, 14.5), QPointF(16, 14.5), QPointF(18.5, 11)}));
      break;
    case Glyph::menuBook:
    case Glyph::menuBookFilled: {
      // An open book: two pages meeting at the spine.
      const QPolygonF pages[] = {
          QPolygonF({QPointF(12, 7), QPointF(8, 5.5), QPointF(3, 5.5), QPointF(3, 18),
                     QPointF(8, 18), QPointF(12, 19.5)}),
          QPolygonF({QPointF(12, 7), QPointF(16, 5.5), QPointF(21, 5.5), QPointF(21, 18),
                     QPointF(16, 18), QPointF(12, 19.5)})};
      for (const QPolygonF& page : pages) {
        if (glyph == Glyph::menuBookFilled) fillPolygon(p, page);
        p.drawPolygon(page);
      }
      break;
    }
    case Glyph::centerFocusStrong:
    case Glyph::centerFocusWeak: {
      // Four corners framing a centre: a solid dot, or a ring.
      const QPointF corners[] = {QPointF(4, 4), QPointF(20, 4), QPointF(20, 20), QPointF(4, 20)};
      for (const QPointF& c : corners) {
        const double sx = c.x() < 12 ? 1 : -1, sy = c.y() < 12 ? 1 : -1;
        p.drawPolyline(QPolygonF({c + QPointF(0, 5 * sy), c, c + QPointF(5 * sx, 0)}));
      }
      if (glyph == Glyph::centerFocusStrong) {
        QPainterPath dot;
        dot.addEllipse(QPointF(12, 12), 4, 4);
        p.fillPath(dot, p.pen().color());
      } else {
        p.drawEllipse(QPointF(12, 12), 3, 3);
      }
      break;
    }
    case Glyph::filterList:
      // Three lines, each shorter than the one above.
      p.drawLine(QPointF(3, 7), QPointF(21, 7));
      p.drawLine(QPointF(6, 12), QPointF(18, 12));
      p.drawLine(QPointF(10, 17), QPointF(14, 17));
      break;
    case Glyph::keyboardReturn:
      // An arrow turning back from above to the left.
      p.drawPolyline(QPolygonF({QPointF(19, 5), QPointF(19, 13), QPointF(5, 13)}));
      p.drawPolyline(QPolygonF({QPointF(9, 9), QPointF(5, 13), QPointF(9, 17)}));
      break;
    case Glyph::infoOutlined:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.drawPoint(QPointF(12, 7.75));
      break;
    case Glyph::arrowBack:
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
      break;
    case Glyph::mailOutlined:
      p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 12.5), QPointF(20.5, 6.5)}));
      break;
    case Glyph::brightnessAuto: {
      // A sun's disc with a letter A inside.
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(12, 8), QPointF(15, 16)}));
      p.drawLine(QPointF(10.1, 13.2), QPointF(13.9, 13.2));
      break;
    }
    case Glyph::darkMode: {
      // A crescent: the disc less a disc shifted up and right.
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 8, 8);
      QPainterPath bite;
      bite.addEllipse(QPointF(16.5, 8), 6.5, 6.5);
      p.drawPath(disc.subtracted(bite));
      break;
    }
    case Glyph::lightMode:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                   QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
      }
      break;
    case Glyph::systemUpdate:
      // A tray with an arrow coming down into it.
      p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
      p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
      p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
      break;
    case Glyph::fileUploadOutlined:
      p.drawLine(QPointF(12, 15), QPointF(12, 4));
      p.drawPolyline(QPolygonF({QPointF(8, 8), QPointF(12, 4), QPointF(16, 8)}));
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 20), QPointF(19, 20), QPointF(19, 16)}));
      break;
    case Glyph::playlist: {
      // Three lines and a note.
      p.drawLine(QPointF(4, 6.5), QPointF(15, 6.5));
      p.drawLine(QPointF(4, 11), QPointF(15, 11));
      p.drawLine(QPointF(4, 15.5), QPointF(10, 15.5));
      p.drawLine(QPointF(19, 8), QPointF(19, 17.5));
      p.save();
      p.setBrush(p.pen().color());
      p.drawEllipse(QPointF(16.5, 17.5), 2.5, 2.2);
      p.restore();
      break;
    }
    case Glyph::dateRange: {
      // A calendar with a row of days marked.
      drawCalendar(p);
      const QColor ink = p.pen().color();
      for (double x : {7.0, 11.0, 15.0}) p.fillRect(QRectF(x, 12.5, 2.5, 2.5), ink);
      break;
    }
    case Glyph::viewDayFilled: {
      const QColor ink = p.pen().color();
      p.drawLine(QPointF(4, 4.5), QPointF(20, 4.5));
      p.save();
      p.setBrush(ink);
      p.drawRoundedRect(QRectF(4, 8, 16, 8), 1.5, 1.5);
      p.restore();
      p.drawLine(QPointF(4, 19.5), QPointF(20, 19.5));
      break;
    }
    case Glyph::inboxOutlined:
    case Glyph::inboxFilled: {
      // A tray whose floor dips where the letters fall in.
      QPainterPath tray;
      tray.addRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      if (glyph == Glyph::inboxFilled) {
        QPainterPath dip;
        dip.moveTo(4, 14.5);
        dip.lineTo(8.5, 14.5);
        dip.lineTo(9.5, 16.5);
        dip.lineTo(14.5, 16.5);
        dip.lineTo(15.5, 14.5);
        dip.lineTo(20, 14.5);
        dip.lineTo(20, 4);
        dip.lineTo(4, 4);
        dip.closeSubpath();
        p.fillPath(tray.intersected(dip), p.pen().color());
        p.drawPath(tray);
        break;
      }
      p.drawPath(tray);
      p.drawPolyline(QPolygonF({QPointF(4, 14.5), QPointF(8.5, 14.5), QPointF(9.5, 16.5),
                                QPointF(14.5, 16.5), QPointF(15.5, 14.5), QPointF(20, 14.5)}));
      break;
    }
    case Glyph::calendarViewDay:
      drawCalendar(p);
      p.drawRoundedRect(QRectF(7.5, 13, 9, 4), 0.8, 0.8);
      break;
    case Glyph::calendarViewWeek: {
      drawCalendar(p);
      const QColor ink = p.pen().color();
      for (double x : {7.0, 9.5, 12.0, 14.5, 17.0}) p.fillRect(QRectF(x - 0.6, 12.5, 1.2, 5), ink);
      break;
    }
    case Glyph::linearScale: {
      // Three beads on a line: events chained end to end.
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      const QColor ink = p.pen().color();
      p.save();
      p.setBrush(ink);
      for (double x : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(x, 12), 2.3, 2.3);
      p.restore();
      break;
    }
    case Glyph::tune:
      // Three sliders, their knobs at different places.
      p.drawLine(QPointF(3, 6), QPointF(21, 6));
      p.drawLine(QPointF(3, 12), QPointF(21, 12));
      p.drawLine(QPointF(3, 18), QPointF(21, 18));
      p.drawLine(QPointF(15, 3.5), QPointF(15, 8.5));
      p.drawLine(QPointF(8, 9.5), QPointF(8, 14.5));
      p.drawLine(QPointF(12, 15.5), QPointF(12, 20.5));
      break;
    case Glyph::rocketLaunch: {
      // A rocket rising to the upper right, its flame below the tail.
      QPainterPath body;
      body.moveTo(20, 4);
      body.cubicTo(15, 4.5, 11, 7.5, 8.5, 12.5);
      body.lineTo(11.5, 15.5);
      body.cubicTo(16.5, 13, 19.5, 9, 20, 4);
      body.closeSubpath();
      p.drawPath(body);
      p.drawPolyline(QPolygonF({QPointF(9.5, 11), QPointF(5.5, 10.5), QPointF(4, 13), QPointF(8.5, 12.5)}));
      p.drawPolyline(QPolygonF({QPointF(13, 14.5), QPointF(13.5, 18.5), QPointF(11, 20), QPointF(11.5, 15.5)}));
      p.drawEllipse(QPointF(15.5, 8.5), 1.3, 1.3);
      p.drawLine(QPointF(7, 17), QPointF(4.5, 19.5));
      break;
    }
    case Glyph::fileOpen:
      // A page with a folded corner and an arrow leaving it.
      p.drawPolyline(QPolygonF({QPointF(12, 21), QPointF(6, 21), QPointF(5, 20), QPointF(5, 4),
                                QPointF(6, 3), QPointF(13.5, 3), QPointF(19, 8.5), QPointF(19, 13)}));
      p.drawPolyline(QPolygonF({QPointF(13.5, 3), QPointF(13.5, 8.5), QPointF(19, 8.5)}));
      p.drawLine(QPointF(15, 20), QPointF(21, 14));
      p.drawPolyline(QPolygonF({QPointF(17, 14), QPointF(21, 14), QPointF(21, 18)}));
      break;
    case Glyph::warning:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      p.drawPoint(QPointF(12, 17));
      break;
    case Glyph::personRemove:
      drawPerson(p, {10, 8}, 3.5, QRectF(3, 14, 14, 7), false);
      p.drawLine(QPointF(16, 10), QPointF(22, 10));
      break;
    case Glyph::campaignOutlined:
      // A megaphone: a mouth opening to the right, a handle below.
      p.drawPolygon(QPolygonF({QPointF(4, 9.5), QPointF(8, 9.5), QPointF(16, 5), QPointF(16, 19),
                               QPointF(8, 14.5), QPointF(4, 14.5)}));
      p.drawLine(QPointF(8, 14.5), QPointF(9.5, 19.5));
      p.drawLine(QPointF(19, 12), QPointF(22, 12));
      break;
    case Glyph::eventNote:
      // A calendar page with lines written on it.
      drawCalendar(p);
      p.drawLine(QPointF(7.5, 13.5), QPointF(16.5, 13.5));
      p.drawLine(QPointF(7.5, 17), QPointF(13, 17));
      break;
  }
}

QPixmap strokedPixmap(const std::function<void(QPainter&)>& draw, const QColor& color, int size,
                      qreal dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  draw(p);
  return pixmap;
}

}  // namespace

QIcon strokedIcon(const std::function<void(QPainter&)>& draw, const QColor& color, int size) {
  QIcon icon;
  icon.addPixmap(strokedPixmap(draw, color, size, 1.0));
  icon.addPixmap(strokedPixmap(draw, color, size, 2.0));
  return icon;
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
  return strokedIcon([glyph](QPainter& p) { drawGlyph(p, glyph); }, color, size);
}

}  // namespace lumenfold
