#include <QCoreApplication>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace lumenfold::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* old = std::getenv("TZ")) previous_ = QByteArray(old);
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    setenv("TZ", previous_->constData(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

QString fixturePath(const QString& name) {
  return QStringLiteral(LUMENFOLD_FIXTURES_DIR "/") + name;
}

}  // namespace lumenfold::test

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    const QByteArray dir = QByteArray("/tmp/lumenfold-test-runtime-") + QByteArray::number(getuid());
    mkdir(dir.constData(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
