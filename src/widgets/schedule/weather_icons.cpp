/*
 * Turns numeric weather codes into an icon and an English label, and draws the icons as line art.
 * weatherVisual takes its icon from weatherIconFor and adds the label; painting is a separate step
 * that needs only the icon, a box and a colour. The shapes are laid out in a 24 x 24 design space
 * that paintWeatherIcon scales to the box. The two functions test the same code ranges separately,
 * so a change to one usually needs the other.
 */
#include "widgets/schedule/weather_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace lumenfold {

WeatherIcon weatherIconFor(qint64 code) {
  if (code == 0) return WeatherIcon::sun;
  if (code == 1 || code == 2) return WeatherIcon::sunCloud;
  if (code == 45 || code == 48) return WeatherIcon::fog;
  if (code >= 51 && code <= 57) return WeatherIcon::grains;
  if ((code >= 61 && code <= 67) || (code >= 80 && code <= 82)) return WeatherIcon::drop;
  if ((code >= 71 && code <= 77) || code == 85 || code == 86) return WeatherIcon::snowflake;
  if (code >= 95 && code <= 99) return WeatherIcon::thunderstorm;
  // Code 3 and codes not listed above, negative ones included, end up here.
  return WeatherIcon::cloud;
}

// Labels are finer than icons: 61 and 80 share the drop but read "Rain" and "Showers". An unlisted
// code such as 10 gives a cloud named "Weather".
WeatherVisual weatherVisual(qint64 code) {
  const auto label = [code]() -> const char* {
    if (code == 0) return "Clear";
    if (code == 1 || code == 2) return "Partly cloudy";
    if (code == 3) return "Overcast";
    if (code == 45 || code == 48) return "Fog";
    if (code >= 51 && code <= 57) return "Drizzle";
    if (code >= 61 && code <= 67) return "Rain";
    if (code >= 71 && code <= 77) return "Snow";
    if (code >= 80 && code <= 82) return "Showers";
    if (code == 85 || code == 86) return "Snow showers";
    if (code >= 95 && code <= 99) return "Thunderstorm";
    return "Weather";
  };
  return {weatherIconFor(code), QString::fromUtf8(label())};
}

namespace {

// A cloud outline in a 24 x 24 design box.
QPainterPath cloudPath(double dx = 0, double dy = 0) {
  // Unshifted, the shape spans x 3 to 21 and y 5 to 19; dx and dy move it in design units.
  QPainterPath path;
  path.addRoundedRect(QRectF(3 + dx, 11 + dy, 18, 8), 4, 4);
  QPainterPath puff;
  puff.addEllipse(QPointF(10 + dx, 11 + dy), 4.5, 4.5);
  puff.addEllipse(QPointF(15 + dx, 10 + dy), 5, 5);
  return path.united(puff);
}

// Uses the caller's pen and brush. Eight rays, 45 degrees apart, run from r + 2 to r + 4, so r = 5
// gives rays from 7 to 9 off the centre.
void paintSun(QPainter& p, QPointF c, double r) {
  p.drawEllipse(c, r, r);
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (r + 2),
               c + QPointF(std::cos(a), std::sin(a)) * (r + 4));
  }
}

}  // namespace

void paintWeatherIcon(QPainter& p, const QRectF& box, WeatherIcon icon, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // Scales the pen too: its width of 2 becomes 4 in a 48 x 48 box. A box that is not square
  // stretches the icon.
  p.scale(box.width() / 24, box.height() / 24);
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case WeatherIcon::sun:
      paintSun(p, QPointF(12, 12), 5);
      break;
    case WeatherIcon::sunCloud:
      paintSun(p, QPointF(9, 8), 3.5);
      p.setBrush(Qt::NoBrush);
      p.drawPath(cloudPath(1, 2));
      break;
    case WeatherIcon::cloud:
      p.drawPath(cloudPath(0, 0));
      break;
    case WeatherIcon::fog:
      for (double y : {7.0, 12.0, 17.0}) p.drawLine(QPointF(4, y), QPointF(20, y));
      break;
    case WeatherIcon::grains:
      p.setBrush(color);
      for (QPointF d : {QPointF(7, 7), QPointF(15, 9), QPointF(9, 15), QPointF(17, 17)})
        p.drawEllipse(d, 1.2, 1.2);
      break;
    case WeatherIcon::drop: {
      QPainterPath drop;
      drop.moveTo(12, 3);
      drop.cubicTo(12, 3, 5, 11, 5, 15);
      // The arc starts at the left point (5, 15), where the curve ended, and sweeps through the
      // bottom to (19, 15).
      drop.arcTo(QRectF(5, 8, 14, 14), 180, 180);
      drop.cubicTo(19, 11, 12, 3, 12, 3);
      p.drawPath(drop);
      break;
    }
    case WeatherIcon::snowflake:
      for (int i = 0; i < 3; ++i) {
        // Three full lines through the centre, 60 degrees apart, make six arms.
        const double a = i * M_PI / 3 + M_PI / 2;
        const QPointF d(std::cos(a) * 9, std::sin(a) * 9);
        p.drawLine(QPointF(12, 12) - d, QPointF(12, 12) + d);
      }
      break;
    case WeatherIcon::thunderstorm: {
      // Raised by 3 so the cloud ends at y 16, leaving room for the bolt down to 23.
      p.drawPath(cloudPath(0, -3));
      QPolygonF bolt{QPointF(13, 14), QPointF(10, 19), QPointF(13, 19), QPointF(11, 23)};
      p.drawPolyline(bolt);
      break;
    }
  }
  p.restore();
}

}  // namespace lumenfold
