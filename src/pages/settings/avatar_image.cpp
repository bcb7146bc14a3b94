/*
 * Turns the bytes of a picked image into a small square JPEG. The decoders are tried in turn, then
 * the picture is cropped, averaged down, flattened on white and encoded. The limits and failures
 * tested along the way throw AvatarImageException with a sentence fit for the user.
 */
#include "pages/settings/avatar_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace lumenfold {

namespace {

const QString kTooLarge = QStringLiteral("That image is too large — pick one under 15 MB.");
const QString kUnreadable = QStringLiteral("Couldn't read that file as an image.");
const QString kFailed = QStringLiteral("Couldn't set that photo.");

// One decoder's image, or a null image when it yields none.
QImage decodeAs(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // Holds the reader to the named format; otherwise it could pick another installed decoder from
  // the content.
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead()) return {};
  const QSize size = reader.size();
  // The size is asked for before read() allocates the pixels. The product is taken in 64 bits, as
  // 100,000 × 100,000 overflows an int. Throwing, not returning null, also stops the remaining
  // decoders from being tried.
  if (size.isValid() && qint64(size.width()) * size.height() > kMaxAvatarPixels) {
    throw AvatarImageException(kFailed);
  }
  reader.setAutoTransform(true);
  return reader.read();
}

// The area average of each target pixel's source block, channel by
// channel (premultiplied, so transparent pixels add no colour).
QImage areaAverage(const QImage& square, int side) {
  const QImage source = square.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  const int n = source.width();
  for (int y = 0; y < side; ++y) {
    // Source edges are fractional: with n = 640 and 256 targets each spans 2.5 pixels, so target 0
    // takes pixels 0 and 1 whole and pixel 2 at weight 0.5.
    const double y0 = double(y) * n / side;
    const double y1 = double(y + 1) * n / side;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const double x0 = double(x) * n / side;
      const double x1 = double(x + 1) * n / side;
      double sum[4] = {0, 0, 0, 0};
      double area = 0;
      for (int sy = int(y0); sy < std::min(n, int(std::ceil(y1))); ++sy) {
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        for (int sx = int(x0); sx < std::min(n, int(std::ceil(x1))); ++sx) {
          const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
          const QRgb p = src[sx];
          sum[0] += w * qRed(p);
          sum[1] += w * qGreen(p);
          sum[2] += w * qBlue(p);
          sum[3] += w * qAlpha(p);
          area += w;
        }
      }
      const auto channel = [&](int i) { return int(std::lround(sum[i] / area)); };
      line[x] = qRgba(channel(0), channel(1), channel(2), channel(3));
    }
  }
  return out;
}

}  // namespace

QByteArray processAvatar(const QByteArray& bytes) {
  if (bytes.size() > kMaxAvatarInputBytes) throw AvatarImageException(kTooLarge);
  QImage image;
  for (const char* format : {"jpeg", "png", "webp"}) {
    image = decodeAs(bytes, format);
    if (!image.isNull()) break;
  }
  if (image.isNull()) throw AvatarImageException(kUnreadable);

  const int side = std::min(image.width(), image.height());
  // A 640 × 480 picture gives side 480, cut from x = 80, y = 0.
  const QImage square =
      image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
  const QImage scaled = areaAverage(square, kAvatarSide);

  QImage flat(kAvatarSide, kAvatarSide, QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner scope ends the painter before the image is saved.
    QPainter painter(&flat);
    painter.drawImage(0, 0, scaled);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!flat.save(&buffer, "JPEG", kAvatarJpegQuality)) throw AvatarImageException(kFailed);
  return out;
}

}  // namespace lumenfold
