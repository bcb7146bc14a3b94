#include "test_support.h"

#include <cstdlib>
#include <ctime>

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
