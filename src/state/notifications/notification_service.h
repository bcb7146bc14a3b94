#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/notifications/notification_client.h"
#include "state/base/setting_keys.h"
#include "state/notifications/in_app_alerts.h"
#include "state/notifications/reminder_wake.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Event;
class Task;
class WakeScheduler;

// The user's reminder and accountability preferences, read from the
// settings once by `init` and changed through the setters, which store the
// new value and notify (`changed`); and the reminders of upcoming events and
// due tasks, kept scheduled with the notification client while the model
// changes. Nothing is scheduled before `ready`.
class NotificationService : public QObject {
  Q_OBJECT

 public:
  using AccountabilityCallback =
      std::function<void(bool enabled, std::optional<DateTime> enabledAt)>;

  // The channel every reminder is shown on; the desktop's service takes
  // only its id, as the category.
  static constexpr char kChannelId[] = "reminders";
  static constexpr char kChannelName[] = "Event reminders";
  static constexpr char kChannelDescription[] = "Reminders for upcoming events";
  static constexpr int kLookAheadDays = 14;
  static constexpr int kMaxScheduled = 60;
  // Edits are coalesced for this long before the reminders follow them.
  static constexpr int kRefreshDebounceMs = 2'000;
  // A reminder stays up until this long after its event started.
  static constexpr int kExpiryAfterStartMinutes = 20;

  // Without a client nothing reaches the desktop; the client stays owned by
  // whoever owns it (the service, when it has no parent).
  explicit NotificationService(AppState& state, NotificationClient* client = nullptr,
                               QObject* parent = nullptr);
  ~NotificationService() override;
  // Before `init`: another client in place of the one given at construction.
  void setClient(NotificationClient* client);
  NotificationClient* client() const { return client_; }
  // Every pass also keeps a wake-up with the service manager for each
  // reminder it schedules, so that it shows while the window is closed:
  // the timers named from `prefix` run `program` with the notify option.
  // Owned like the client.
  void setWakeScheduler(WakeScheduler* scheduler, QString program, QString prefix);
  // The reminder of `wake` as the model holds it now, when it is due about
  // now; none when it no longer applies.
  QCoro::Task<std::optional<ScheduledNotification>> dueReminder(ReminderWake wake);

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
  // Opens a map search in the browser; the root sets the desktop's opener.
  std::function<void(const QUrl&)> openUrl;
  // Brings the window to the front at an event's day, after a click on the
  // reminder itself; the root sets it.
  std::function<void(DateTime day)> openEventDay;

  // Reads the settings, then sets `ready`; never fails (failures are
  // printed). A headless instance serves the entry points without a window.
  QCoro::Task<> init(bool headless = false);
  // Cancels every pending reminder and schedules the current ones. A newer
  // pass supersedes one still running, which stops at its next wait.
  QCoro::Task<> reschedule();
  // A click on a reminder or one of its buttons.
  void handleAction(const std::optional<QString>& actionId,
                    const std::optional<QString>& payload);
  // The refresh hook of a persistent notification; there is none here.
  void updatePersistent() {}
  // The pending debounce of a model change, for tests to look at and run.
  QTimer& refreshDebounce() { return refreshDebounce_; }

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
  // A reschedule pass ended, finished or superseded.
  void passEnded();

 private:
  void startInAppLane();

  void onResponse(const NotificationResponse& response);
  void onStateChanged();
  QCoro::Task<> refresh();
  // One pass; stops as soon as `pass` is no longer the newest.
  QCoro::Task<> runPass(quint64 pass);
  void cancelScheduled();
  struct Candidate {
    ScheduledNotification notification;
    ReminderWake wake;
  };
  // Makes the wake-ups pending with the service manager those of
  // `candidates`: what is pending and still wanted stays.
  QCoro::Task<> keepWakeTimers(const std::vector<Candidate>& candidates, quint64 pass);
  bool superseded(quint64 pass) const { return pass != passRequested_; }
  ScheduledNotification eventReminder(const Event& event, DateTime fireAt, int minutesBefore,
                                      std::optional<DateTime> enabledAt);
  ScheduledNotification taskReminder(const Task& task, DateTime fireAt, const QString& slot) const;

  // A setter's tail: once `storing` is done, notify and maybe reschedule.
  QCoro::Task<> afterStore(QCoro::Task<> storing, bool reschedules);

  AppState& state_;
  NotificationClient* client_;
  // False when the desktop offers no notifications.
  bool clientReady_ = false;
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
  QTimer refreshDebounce_;
  QSet<int> scheduledIds_;
  WakeScheduler* wake_ = nullptr;
  QString wakeProgram_;
  QString wakePrefix_;
  bool saidNoServiceManager_ = false;
  quint64 passRequested_ = 0;
  bool passRunning_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
