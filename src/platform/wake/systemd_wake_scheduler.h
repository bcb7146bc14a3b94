#pragma once

#include "platform/wake/wake_scheduler.h"

namespace lumenfold {

// Timers of the user's systemd: one transient timer per wake-up, made by
// systemd-run, listed and stopped through systemctl.
class SystemdWakeScheduler : public WakeScheduler {
  Q_OBJECT

 public:
  // The longest a call to the service manager may take.
  static constexpr int kCallLimitMs = 10'000;

  // `environment` ("NAME=value") is set for every started program on top of
  // the service manager's own.
  explicit SystemdWakeScheduler(QStringList environment = {}, QObject* parent = nullptr);

  QCoro::Task<std::optional<QStringList>> pending(QString prefix) override;
  QCoro::Task<std::optional<QString>> add(WakeTimer timer) override;
  QCoro::Task<> cancel(QStringList names) override;

  // The calendar moment systemd-run is given: UTC, to the second, never
  // before `at`.
  static QString calendarSpec(const DateTime& at);
  // The arguments of systemd-run for `timer`.
  QStringList runArguments(const WakeTimer& timer) const;

 private:
  QStringList environment_;
};

}  // namespace lumenfold
