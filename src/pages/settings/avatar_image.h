#pragma once

#include <QByteArray>
#include <QString>

#include "util/error.h"

namespace lumenfold {

// A picked photo that cannot become the avatar; the message says why.
class AvatarImageException : public Error {
 public:
  explicit AvatarImageException(const QString& message) : Error(message) {}
  QString text() const { return QStringLiteral("AvatarImageException: ") + message(); }
};

inline constexpr qint64 kMaxAvatarInputBytes = 15 * 1024 * 1024;
// Decoding stops before a picture this big is allocated, whatever its
// file size: a small file can declare billions of pixels.
inline constexpr qint64 kMaxAvatarPixels = 50'000'000;
inline constexpr int kAvatarSide = 256;
inline constexpr int kAvatarJpegQuality = 85;

// The picked file's bytes as a 256 × 256 JPEG: upright by its EXIF
// orientation, cropped to the centred square, scaled by area average and
// laid on white where it was transparent. Shares nothing, so it runs on a
// worker thread.
QByteArray processAvatar(const QByteArray& bytes);

}  // namespace lumenfold
