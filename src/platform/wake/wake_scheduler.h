#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// A program the user's service manager starts at a moment, whether or not
// Lumenfold runs then.
struct WakeTimer {
  // Letters, digits and "-_.:" only, as the service manager names units.
  QString name;
  DateTime at;
  // The program, then its arguments: run as they are, never by a shell.
  QStringList command;
  bool operator==(const WakeTimer&) const = default;
};

// Whether the service manager takes `name` as a unit's name as it is.
bool wakeTimerNameAllowed(const QString& name);

// The user's service manager as the reminders use it: timers listed by the
// start of their names, added one by one and cancelled by name.
class WakeScheduler : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The names of the timers whose names start with `prefix`; none when no
  // service manager answers.
  virtual QCoro::Task<std::optional<QStringList>> pending(QString prefix) = 0;
  // The reason when it was refused.
  virtual QCoro::Task<std::optional<QString>> add(WakeTimer timer) = 0;
  // Names that are not pending are ignored.
  virtual QCoro::Task<> cancel(QStringList names) = 0;
};

// Keeps its timers in the process: tests look at them and fire them.
class InProcessWakeScheduler : public WakeScheduler {
  Q_OBJECT

 public:
  using WakeScheduler::WakeScheduler;

  QCoro::Task<std::optional<QStringList>> pending(QString prefix) override;
  QCoro::Task<std::optional<QString>> add(WakeTimer timer) override;
  QCoro::Task<> cancel(QStringList names) override;

  const std::map<QString, WakeTimer>& timers() const { return timers_; }
  // False: it answers as a session without a service manager does.
  bool answers = true;
  // How many timers were added and cancelled so far.
  int added = 0;
  int cancelled = 0;

 private:
  std::map<QString, WakeTimer> timers_;
};

}  // namespace lumenfold
