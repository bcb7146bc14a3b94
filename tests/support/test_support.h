#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumenfold::test {

// Switches the process's time zone (TZ) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<QByteArray> previous_;
};

// Path of a file under tests/fixtures.
QString fixturePath(const QString& name);

}  // namespace lumenfold::test
