#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class QObject;
class QTimer;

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

// Does at once what a running timer's timeout does, once it is seen to wait
// `interval`: tests step timers instead of waiting them out.
::testing::AssertionResult fireTimer(QTimer* timer, std::chrono::milliseconds interval);
// The same for the timer named `name` under `owner`.
::testing::AssertionResult fireTimer(const QObject& owner, const QString& name,
                                     std::chrono::milliseconds interval);

}  // namespace lumenfold::test
