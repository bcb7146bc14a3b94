#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "widgets/kit/glyph_icons.h"

namespace lumenfold {
namespace {

QImage glyphImage(Glyph glyph) {
  return glyphIcon(glyph, Qt::black, 24).pixmap(24, 24).toImage().convertToFormat(
      QImage::Format_ARGB32);
}

// Each glyph draws itself alone: a case that runs on into the next one
// paints both pictures in one.
TEST(GlyphIconsTest, TheDayViewGlyphDrawsNoPersonBesideIt) {
  const QImage day = glyphImage(Glyph::viewDay);
  // Right of the day's frame, where the add sign's arm reaches.
  for (int x = 21; x < 24; ++x) EXPECT_EQ(qAlpha(day.pixel(x, 10)), 0) << x;
  EXPECT_GT(qAlpha(glyphImage(Glyph::personAdd).pixel(21, 10)), 0);
}

}  // namespace
}  // namespace lumenfold
