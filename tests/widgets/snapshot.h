#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdlib>

namespace lumenfold::test {

// Saves a picture for a person to look at when LUMENFOLD_SNAPSHOT_DIR is set.
inline void saveSnapshot(const QImage& image, const QString& name) {
  const char* dir = std::getenv("LUMENFOLD_SNAPSHOT_DIR");
  if (!dir) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

}  // namespace lumenfold::test
