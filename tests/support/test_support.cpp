/*
 * Helpers for tests that depend on time, and for finding fixtures. One swaps the process's TZ and
 * puts it back; the others check a timer and deliver its timeout at once.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

#include <cstdlib>
#include <ctime>

namespace lumenfold::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // Copied because the setenv below may invalidate getenv's pointer. Without a TZ it stays empty,
  // which tells the destructor to unset the variable.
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

::testing::AssertionResult fireTimer(QTimer* timer, std::chrono::milliseconds interval) {
  if (!timer) return ::testing::AssertionFailure() << "no timer";
  const std::string name = timer->objectName().toStdString();
  if (!timer->isActive()) return ::testing::AssertionFailure() << name << " is not running";
  if (timer->intervalAsDuration() != interval)
    return ::testing::AssertionFailure() << name << " waits " << timer->interval() << " ms, not "
                                         << interval.count();
  // sendEvent runs the timer's own handler before returning, so directly connected slots have
  // finished by then and a single-shot timer has stopped.
  QTimerEvent tick(timer->timerId());
  QCoreApplication::sendEvent(timer, &tick);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult fireTimer(const QObject& owner, const QString& name,
                                     std::chrono::milliseconds interval) {
  auto* timer = owner.findChild<QTimer*>(name);
  if (!timer) return ::testing::AssertionFailure() << "no timer " << name.toStdString();
  return fireTimer(timer, interval);
}

}  // namespace lumenfold::test
