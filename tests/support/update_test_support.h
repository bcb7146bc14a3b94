#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QUrl>

#include "support/loopback_server.h"
#include "util/json.h"

namespace lumenfold::test {

// Points the user's cache, where the updater saves installers, at a
// folder of the test's own while it lives.
class ScopedCacheHome {
 public:
  ScopedCacheHome() : saved_(qgetenv("XDG_CACHE_HOME")) {
    qputenv("XDG_CACHE_HOME", dir_.path().toLocal8Bit());
  }
  ~ScopedCacheHome() {
    if (saved_.isNull()) {
      qunsetenv("XDG_CACHE_HOME");
    } else {
      qputenv("XDG_CACHE_HOME", saved_);
    }
  }
  ScopedCacheHome(const ScopedCacheHome&) = delete;
  ScopedCacheHome& operator=(const ScopedCacheHome&) = delete;

  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

inline QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A manifest announcing `version` at `url` with the checksum `sha256`.
inline Json manifestBody(const QString& version, const QUrl& url, const QString& sha256) {
  return {{"version", version.toStdString()},
          {"url", url.toString().toStdString()},
          {"sha256", sha256.toStdString()}};
}

}  // namespace lumenfold::test
