/*
 * Checks processAvatar from the outside: encoded picture bytes go in, and the result is decoded
 * again and probed at single pixels. The source pictures are painted in code, so the colour at a
 * probe tells which part of the source ended up there. The near helper absorbs the loss of JPEG
 * encoding, while decoded insists that the result really is a JPEG. Input that must be refused is
 * checked by the exception's two texts.
 */
#include "pages/settings/avatar_image.h"

#include <gtest/gtest.h>

#include "pages/settings/avatar_fixtures.h"

#include <QImage>

namespace lumenfold::test {
namespace {

// Within JPEG's tolerance.
::testing::AssertionResult near(QRgb actual, QColor expected) {
  // The worst channel decides: (230, 20, 10) against pure red differs by 25, 20 and 10, so d is 25
  // and passes.
  const int d = std::max({std::abs(qRed(actual) - expected.red()),
                          std::abs(qGreen(actual) - expected.green()),
                          std::abs(qBlue(actual) - expected.blue())});
  if (d <= 40) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << QColor(actual).name().toStdString() << " is not "
                                       << expected.name().toStdString();
}

QImage decoded(const QByteArray& jpeg) {
  QImage image;
  EXPECT_TRUE(image.loadFromData(jpeg, "JPEG"));
  return image;
}

TEST(ProcessAvatar, CropsTheCentredSquareAndTurnsAnExifRotatedPhotoUpright) {
  const QByteArray plain = encoded(bandedPhoto(), "JPEG");
  const QImage square = decoded(processAvatar(plain));
  EXPECT_EQ(square.size(), QSize(256, 256));
  // Columns 500..3499 only: no green band survives; red left, blue right.
  EXPECT_TRUE(near(square.pixel(2, 128), Qt::red));
  // One output column covers about 11.7 source columns, so column 253 samples near 3470, inside
  // the blue that ends at 3499.
  EXPECT_TRUE(near(square.pixel(253, 128), Qt::blue));

  // Orientation 6: the camera was turned, the picture stands 3000 × 4000,
  // and its left edge is the top.
  const QImage upright = decoded(processAvatar(withExifOrientation(plain, 6)));
  EXPECT_EQ(upright.size(), QSize(256, 256));
  // The upright crop keeps rows 500 to 3499, red down to 1999 and blue below, so both top corners
  // are red.
  EXPECT_TRUE(near(upright.pixel(2, 2), Qt::red));
  EXPECT_TRUE(near(upright.pixel(253, 2), Qt::red));
  EXPECT_TRUE(near(upright.pixel(128, 253), Qt::blue));
}

TEST(ProcessAvatar, TransparencyBecomesWhiteAndPngIsRead) {
  QImage image(120, 80, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // The temporary painter ends with this statement, before the image is encoded. The centred
  // square is columns 20 to 99, scaled by 3.2, so the red block lands on 64 to 191 both ways and
  // covers the middle.
  QPainter(&image).fillRect(40, 20, 40, 40, Qt::red);
  const QImage out = decoded(processAvatar(encoded(image, "PNG")));
  EXPECT_EQ(out.size(), QSize(256, 256));
  EXPECT_TRUE(near(out.pixel(3, 3), Qt::white));
  EXPECT_TRUE(near(out.pixel(128, 128), Qt::red));
}

TEST(ProcessAvatar, RefusesWhatItCannotOrMustNotDecode) {
  QImage small(64, 48, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  const QByteArray jpeg = encoded(small, "JPEG");
  // Bytes after the image's end are not read: the size alone decides.
  QByteArray atLimit = jpeg;
  atLimit.append(QByteArray(kMaxAvatarInputBytes - jpeg.size(), '\0'));
  ASSERT_EQ(atLimit.size(), 15'728'640);
  EXPECT_EQ(decoded(processAvatar(atLimit)).size(), QSize(256, 256));


  const QString tooLarge = QStringLiteral("That image is too large — pick one under 15 MB.");
  const QString unreadable = QStringLiteral("Couldn't read that file as an image.");
  const struct {
    const char* what;
    QByteArray bytes;
    QString message;
  } cases[] = {
      {"one byte over 15 MiB", atLimit + QByteArray(1, '\0'), tooLarge},
      {"a text file named .png", QByteArray("just some notes\n"), unreadable},
      {"a GIF, a format the photo does not take", encoded(small, "GIF"), unreadable},
      {"a damaged JPEG", jpeg.left(40), unreadable},
      {"a decompression bomb", decompressionBomb(), QStringLiteral("Couldn't set that photo.")},
  };
  // An exception of another type would leave the loop and fail the test with the later cases
  // unrun.
  for (const auto& c : cases) {
    try {
      processAvatar(c.bytes);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const AvatarImageException& e) {
      EXPECT_EQ(e.message(), c.message) << c.what;
      EXPECT_EQ(e.text(), QStringLiteral("AvatarImageException: ") + c.message) << c.what;
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
