/*
 * Checks the logo by reading single pixels at points given in design coordinates, which scaled()
 * turns into pixels for each tested size. It also checks that a widget draws its picture once and
 * that the painter fits an oblong area.
 */
#include "widgets/kit/lumenfold_logo.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "snapshot.h"

using namespace lumenfold;

namespace {

// Truncates to whole pixels, so probes should lie well inside a shape, not on its edge.
QPoint scaled(QPointF design, double size) {
  const double s = size / LumenfoldLogoPainter::kDesignSize;
  return QPoint(int(design.x() * s), int(design.y() * s));
}

}  // namespace

TEST(LumenfoldLogo, CirclesGroundAndWedgeHaveTheirColours) {
  for (int size : {72, 30, 256}) {
    LumenfoldLogo logo(size);
    const QImage picture = logo.grab().toImage();
    lumenfold::test::saveSnapshot(picture, QStringLiteral("logo_%1").arg(size));
    ASSERT_EQ(picture.size(), QSize(size, size));
    const struct {
      QPointF at;
      QRgb color;
    } probes[] = {
        {{93.5, 33.5}, qRgb(0xff, 0xff, 0xff)}, {{78.5, 48.5}, qRgb(0xcc, 0xcc, 0xcc)},
        {{63.5, 63.5}, qRgb(0x82, 0x82, 0x82)}, {{48.5, 78.5}, qRgb(0x42, 0x42, 0x42)},
        {{33.5, 93.5}, qRgb(0x00, 0x00, 0x00)}, {{20, 20}, qRgb(0, 0, 0)},
        {{108, 108}, qRgb(0xff, 0xff, 0xff)},
    };
    for (const auto& p : probes) {
      const QColor got = picture.pixelColor(scaled(p.at, size));
      EXPECT_EQ(got.rgb(), p.color)
          << size << " at " << p.at.x() << "," << p.at.y() << ": " << got.name().toStdString();
      EXPECT_EQ(got.alpha(), 255);
    }
    // The rounded corner leaves the very corner clear.
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  }
}

// Repeated grabs and repaints must reuse the first drawing, so each count stays at 1.
TEST(LumenfoldLogo, DrawnOncePerSize) {
  LumenfoldLogo small(30);
  LumenfoldLogo large(72);
  for (int i = 0; i < 3; ++i) {
    small.grab();
    large.grab();
    small.repaint();
  }
  EXPECT_EQ(small.drawCount(), 1);
  EXPECT_EQ(large.drawCount(), 1);
}

TEST(LumenfoldLogoPainter, ScalesToTheShorterSide) {
  QImage wide(200, 100, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; the check for a clear right half needs them cleared
  // first.
  wide.fill(Qt::transparent);
  {
    QPainter p(&wide);
    LumenfoldLogoPainter::paint(p, wide.size());
  }
  // In 200 by 100 the logo is 100 wide and starts at the left, so x 150 stays clear.
  EXPECT_EQ(wide.pixelColor(scaled({63.5, 63.5}, 100)).rgb(), qRgb(0x82, 0x82, 0x82));
  EXPECT_EQ(wide.pixelColor(150, 50).alpha(), 0);
}
