#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

// Pictures the photo tests pick, made in code.
namespace lumenfold::test {

inline QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return bytes;
}

// A JPEG that carries an EXIF orientation tag right after its start.
inline QByteArray withExifOrientation(QByteArray jpeg, quint16 orientation) {
  const QByteArray tiff = QByteArray("MM\0\x2a\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                          QByteArray("\x01\x12\0\x03\0\0\0\x01", 8) +
                          QByteArray(1, char(orientation >> 8)) + QByteArray(1, char(orientation)) +
                          QByteArray("\0\0\0\0\0\0", 6);
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  const int length = payload.size() + 2;
  const QByteArray app1 = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
  return jpeg.insert(2, app1);
}

// Stored 4000 × 3000: a green 500-pixel band on either side, red then blue
// between them.
inline QImage bandedPhoto() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, 4000, 3000, Qt::green);
  painter.fillRect(500, 0, 1500, 3000, Qt::red);
  painter.fillRect(2000, 0, 1500, 3000, Qt::blue);
  return image;
}

// A small JPEG that declares 65000 × 65000 pixels.
inline QByteArray decompressionBomb() {
  QImage small(64, 48, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  QByteArray bomb = encoded(small, "JPEG");
  const int frame = bomb.indexOf(QByteArray("\xff\xc0", 2));
  for (int i : {5, 6, 7, 8}) bomb[frame + i] = char(i % 2 ? 0xfd : 0xe8);
  return bomb;
}

}  // namespace lumenfold::test
