#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "state/base/setting_keys.h"
#include "state/notifications/in_app_alerts.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;

// The user's reminder and accountability preferences, read from the
// settings once by `init` and changed through the setters, which store the
// new value and notify (`changed`). Nothing is scheduled before `ready`.
class NotificationService : public QObject {
  Q_OBJECT

 public:
  using AccountabilityCallback =
      std::function<void(bool enabled, std::optional<DateTime> enabledAt)>;

  explicit NotificationService(AppState& state, QObject* parent = nullptr);
  ~NotificationService() override;

  AppState& state() const { return state_; }
  bool ready() const { return ready_; }
  bool remindersEnabled() const { return remindersEnabled_; }
  // Read, but without effect on this platform.
  bool persistentEnabled() const { return persistentEnabled_; }
  bool accountabilityEnabled() const { return accountabilityEnabled_; }
  bool tapOpensMap() const { return tapOpensMap_; }
  bool taskRemindersEnabled() const { return taskRemindersEnabled_; }
  // The time of day of the day-before and day-of task reminders, in minutes
  // after midnight.
  int taskReminderMinutes() const { return taskReminderMinutes_; }

  // Told when the user switches accountability mode here, not when a value
  // is adopted from elsewhere.
  AccountabilityCallback onAccountabilityChanged;

  // Reads the settings, then sets `ready`; never fails (failures are
  // printed). A headless instance serves the entry points without a window.
  QCoro::Task<> init(bool headless = false);
  QCoro::Task<> reschedule();

  QCoro::Task<> setRemindersEnabled(bool on);
  QCoro::Task<> setTaskRemindersEnabled(bool on);
  // Clamped to a minute of the day.
  QCoro::Task<> setTaskReminderMinutes(int minutes);
  QCoro::Task<> setTapOpensMap(bool on);
  // Switched on, the mode starts now: events that began earlier are never
  // held to it.
  QCoro::Task<> setAccountabilityEnabled(bool on);
  // A value that came from the account: stored and shown, never sent back.
  QCoro::Task<> adoptAccountability(bool on, std::optional<DateTime> at);

  // On this platform nothing is asked; callers still ask where a phone
  // would.
  virtual QCoro::Task<bool> requestOsPermission();
  QCoro::Task<bool> osPermissionGranted();

 // The in-app lane: reminders that fell due while the window is open,
  // queued for the reminder host.
  static constexpr int kInAppSweepMs = 15'000;
  static constexpr int kInAppLookBackSeconds = 180;
  // The queued alerts, leaving the queue empty.
  QList<InAppAlert> drainInAppAlerts();
  // Goes up by one each time alerts were queued.
  int inAppTick() const { return inAppTick_; }
  // One pass of the lane; its timer calls it, and tests.
  void inAppSweep();

 signals:
  void changed();
  void inAppTickChanged(int tick);

 private:
  void startInAppLane();

  // A setter's tail: once `storing` is done, notify and maybe reschedule.
  QCoro::Task<> afterStore(QCoro::Task<> storing, bool reschedules);

  AppState& state_;
  bool ready_ = false;
  bool remindersEnabled_ = true;
  bool persistentEnabled_ = true;
  bool accountabilityEnabled_ = false;
  bool tapOpensMap_ = false;
  bool taskRemindersEnabled_ = true;
  int taskReminderMinutes_ = settings::kTaskDueTime.fallback;
  DateTime lastInAppSweep_;
  QTimer inAppTimer_;
  QList<InAppAlert> inAppQueue_;
  int inAppTick_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
