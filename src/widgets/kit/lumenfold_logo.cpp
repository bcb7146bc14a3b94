/*
 * Paints the logo from shapes with fixed coordinates on a design square, and shows it in a widget
 * through a cached image. The painter can draw on its own at a given size; the widget calls it
 * only when the cached image no longer has the pixel size it needs, and otherwise copies the image
 * to the screen.
 */
#include "widgets/kit/lumenfold_logo.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace lumenfold {

void LumenfoldLogoPainter::paint(QPainter& p, QSizeF size) {
  // A 64 by 100 size gives 64 / 128 = 0.5; the mark then fills the top 64 units and isn't centred
  // in the rest.
  const double scale = std::min(size.width(), size.height()) / kDesignSize;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(0, 0, kDesignSize, kDesignSize), 18, 18);

  // The white wedge in the lower right corner.
  QPainterPath wedge;
  wedge.moveTo(105.989, 52.3037);
  wedge.cubicTo(111.344, 46.9491, 120.5, 50.7409, 120.5, 58.3135);
  wedge.lineTo(120.5, 111);
  wedge.cubicTo(120.5, 115.694, 116.694, 119.5, 112, 119.5);
  wedge.lineTo(59.3135, 119.5);
  wedge.cubicTo(51.7409, 119.5, 47.9491, 110.344, 53.3037, 104.989);
  wedge.closeSubpath();
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.drawPath(wedge);

  // Five circles down the rising diagonal, each over the one before.
  const struct {
    QPointF centre;
    QColor color;
  } circles[] = {{{93.5, 33.5}, QColor(0xff, 0xff, 0xff)},
                 {{78.5, 48.5}, QColor(0xcc, 0xcc, 0xcc)},
                 {{63.5, 63.5}, QColor(0x82, 0x82, 0x82)},
                 {{48.5, 78.5}, QColor(0x42, 0x42, 0x42)},
                 {{33.5, 93.5}, QColor(0x00, 0x00, 0x00)}};
  p.setPen(QPen(Qt::white, 1));
  // Centres lie 15 units apart on both axes, about 21 in all, which is less than the 32-unit
  // diameter, so neighbours overlap and the array order decides which one covers the other.
  for (const auto& circle : circles) {
    p.setBrush(circle.color);
    p.drawEllipse(circle.centre, 16, 16);
  }
  p.restore();
}

LumenfoldLogo::LumenfoldLogo(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

void LumenfoldLogo::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // Rounded up so a fraction isn't cut off: 25 units at ratio 1.5 need 37.5 pixels and get 38.
  const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
  // The image starts out null, so the first paint fills it.
  if (picture_.size() != pixels) {
    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Must come before the painter is opened, which then works in widget units rather than pixels.
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    QPainter painter(&picture_);
    LumenfoldLogoPainter::paint(painter, QSizeF(size()));
    ++drawCount_;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), picture_);
}

}  // namespace lumenfold
