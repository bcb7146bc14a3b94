/*
 * Plans reminders and acts on the answers to them. Settings live in members that init() loads and
 * the setters change; every reschedule runs one pass that turns events and tasks into a sorted,
 * capped list of candidates, gives it to the notification client and then matches the wake timers
 * to it. When a wake timer fires, dueReminder() checks its reminder against the present state.
 * Coroutines copy alive_ and test it after their waits, because the service may be destroyed
 * meanwhile, and passes are numbered so that a newer one replaces an older.
 */
#include "state/notifications/notification_service.h"

#include <qcoro/qcorosignal.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <exception>

#include "models/event.h"
#include "models/task.h"
#include "platform/wake/wake_scheduler.h"
#include "state/app_state/app_state.h"
#include "state/notifications/reminder_actions.h"
#include "state/notifications/reminder_rules.h"
#include "state/persistence_coordinator.h"
#include "util/error.h"
#include "util/map_links.h"

namespace lumenfold {

namespace {

// A wake-up that comes this much early or late still shows its reminder.
constexpr auto kWakeEarly = std::chrono::minutes(1);
constexpr auto kWakeLate = std::chrono::minutes(15);

// Built through QJsonDocument, so an id with quotes or backslashes is escaped properly.
QString jsonPayload(const char* key, const QString& id) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{QLatin1String(key), id}}).toJson(QJsonDocument::Compact));
}

}  // namespace

NotificationService::NotificationService(AppState& state, NotificationClient* client,
                                         QObject* parent)
    : QObject(parent), state_(state), client_(client) {
  // Only a client without a parent is adopted; one that has a parent stays with its owner.
  if (client_ && !client_->parent()) client_->setParent(this);
  refreshDebounce_.setSingleShot(true);
  refreshDebounce_.setInterval(kRefreshDebounceMs);
  connect(&refreshDebounce_, &QTimer::timeout, this,
          [this] { [[maybe_unused]] QCoro::Task<> refreshing = refresh(); });
}

// Waiting coroutines and the client's response callback share this flag and stop when it turns
// false.
NotificationService::~NotificationService() { *alive_ = false; }

void NotificationService::setClient(NotificationClient* client) {
  // Deletes the former client only if this service adopted it.
  if (client_ && client_->parent() == this) delete client_;
  client_ = client;
  if (client_ && !client_->parent()) client_->setParent(this);
}

void NotificationService::setWakeScheduler(WakeScheduler* scheduler, QString program,
                                           QString prefix) {
  // Ownership follows the same rule as for the client.
  if (wake_ && wake_->parent() == this) delete wake_;
  wake_ = scheduler;
  if (wake_ && !wake_->parent()) wake_->setParent(this);
  wakeProgram_ = std::move(program);
  wakePrefix_ = std::move(prefix);
}

// A headless run skips the in-app lane, the launching click and the change signals, but still
// loads the settings and refreshes once.
QCoro::Task<> NotificationService::init(bool headless) {
  if (!headless) startInAppLane();
  const auto alive = alive_;
  PersistenceCoordinator& stored = state_.persistence();
  try {
    if (client_) {
      // The client may answer after this service is gone, so the callback tests its own copy of
      // the flag before using the service.
      auto starting = client_->initialize([this, alive](const NotificationResponse& response) {
        if (*alive) onResponse(response);
      });
      clientReady_ = co_await starting;
      if (!*alive) co_return;
    }
    // Read into locals and taken over together below, so a read that fails leaves the members
    // untouched.
    const bool reminders = co_await stored.getReminderEnabled();
    if (!*alive) co_return;
    const bool persistent = co_await stored.getPersistentEnabled();
    if (!*alive) co_return;
    const bool accountability = co_await stored.getAccountabilityEnabled();
    if (!*alive) co_return;
    const bool tapOpensMap = co_await stored.getTapOpensMap();
    if (!*alive) co_return;
    const bool taskReminders = co_await stored.getTaskRemindersEnabled();
    if (!*alive) co_return;
    const int minutes = co_await stored.getTaskReminderMinutes();
    if (!*alive) co_return;
    remindersEnabled_ = reminders;
    persistentEnabled_ = persistent;
    accountabilityEnabled_ = accountability;
    tapOpensMap_ = tapOpensMap;
    taskRemindersEnabled_ = taskReminders;
    taskReminderMinutes_ = minutes;
    // Until this is set, reschedule, dueReminder and the change handler do nothing; after a failed
    // read above it stays false.
    ready_ = true;
    emit changed();
    if (!headless) {
      // A click that started the application is applied before anything else.
      if (const auto launched = clientReady_ ? client_->launchResponse() : std::nullopt) {
        // A failing action must not keep the change signals below from being connected or the
        // first refresh from running.
        try {
          handleAction(launched->actionId, launched->payload);
        } catch (const std::exception&) {
        }
      }
      // Connected after the launching click was applied: what that changed is covered by the
      // refresh below and needs no debounce of its own.
      connect(&state_.itemsBus(), &ChangeBus::changed, this,
              &NotificationService::onStateChanged);
      connect(&state_.calendarsBus(), &ChangeBus::changed, this,
              &NotificationService::onStateChanged);
      // No persistent notification exists here, so no tick refreshes one.
    }
    co_await refresh();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("NotificationService init failed: ") + errorMessage(e);
  }
}

void NotificationService::onStateChanged() {
  // Starting a running timer restarts it, so a burst of changes ends in one refresh,
  // kRefreshDebounceMs after the last of them.
  if (ready_) refreshDebounce_.start();
}

QCoro::Task<> NotificationService::refresh() {
  const auto alive = alive_;
  co_await reschedule();
  if (*alive) updatePersistent();
}

QCoro::Task<> NotificationService::reschedule() {
  if (!ready_) co_return;
  const auto alive = alive_;
  // The newest request wins: if passes 2 and 3 wait for pass 1, both wake when it ends, 2 finds
  // itself superseded and leaves, and 3 runs.
  const quint64 pass = ++passRequested_;
  // A pass still running stops at its next wait now; this one starts after
  // it, so nothing it schedules outlives this pass's cancelling.
  while (passRunning_) {
    co_await qCoro(this, &NotificationService::passEnded);
    if (!*alive || superseded(pass)) co_return;
  }
  passRunning_ = true;
  try {
    co_await runPass(pass);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("reschedule failed: ") + errorMessage(e);
  }
  if (!*alive) co_return;
  // Reached after a failed or superseded pass too. A flag left true would keep later requests
  // waiting for a signal that never comes.
  passRunning_ = false;
  emit passEnded();
}

// Needs a client; runPass calls it only when one is ready.
void NotificationService::cancelScheduled() {
  // Whatever the client still holds goes too, also what an earlier run left.
  for (const int id : client_->pendingIds()) scheduledIds_.insert(id);
  for (const int id : std::as_const(scheduledIds_)) client_->cancel(id);
  scheduledIds_.clear();
}

QCoro::Task<> NotificationService::runPass(quint64 pass) {
  // Either channel is enough to go on: with a wake scheduler alone the candidates are still worked
  // out for its timers.
  const bool showing = client_ && clientReady_;
  if (!showing && !wake_) co_return;
  const auto alive = alive_;
  // The client's reminders are dropped and scheduled anew in each pass, whereas wake timers are
  // compared and only the differences applied.
  if (showing) cancelScheduled();
  const DateTime now = Clock::now();
  const DateTime horizon = now.addDays(kLookAheadDays);
  std::optional<DateTime> enabledAt;
  if (accountabilityEnabled_) {
    enabledAt = co_await state_.persistence().getAccountabilityEnabledAt();
    if (!*alive || superseded(pass)) co_return;
  }

  std::vector<Candidate> candidates;
  if (remindersEnabled_) {
    for (const auto& event : state_.eventsBetween(now, horizon)) {
      QList<int> seen;
      for (const Reminder& reminder : event->reminders) {
        // The same lead listed twice on an event is scheduled once.
        if (seen.contains(reminder.minutesBefore)) continue;
        seen.append(reminder.minutesBefore);
        const DateTime fireAt = event->start.subtract(std::chrono::minutes(reminder.minutesBefore));
        // For an event starting in 10 minutes, a reminder 30 minutes ahead lies in the past and is
        // left out.
        if (fireAt.isAfter(now))
          candidates.push_back({eventReminder(*event, fireAt, reminder.minutesBefore, enabledAt),
                                {ReminderWake::Kind::event, event->id, reminder.minutesBefore, {}}});
      }
    }
  }
  if (taskRemindersEnabled_) {
    for (const auto& task : state_.tasks()) {
      if (!task->dueDate || task->isCompleted || task->archived) continue;
      for (const TaskReminderMoment& moment :
           taskReminderMoments(*task->dueDate, task->dueMinutes, now, taskReminderMinutes_)) {
        // Only the far end is tested here; now went to taskReminderMoments as the near end.
        if (!moment.fireAt.isAfter(horizon))
          candidates.push_back({taskReminder(*task, moment.fireAt, moment.slot),
                                {ReminderWake::Kind::task, task->id, 0, moment.slot}});
      }
    }
  }
  // Soonest first, so the cut below drops the reminders furthest away. The stable sort keeps
  // events ahead of tasks that fire at the same moment.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.notification.fireAt.isBefore(b.notification.fireAt);
  });
  if (candidates.size() > size_t(kMaxScheduled)) candidates.resize(kMaxScheduled);

  if (showing) {
    for (const Candidate& candidate : candidates) {
      auto scheduling = client_->schedule(candidate.notification);
      const std::optional<QString> refused = co_await scheduling;
      // A reminder accepted just before leaving here is not in scheduledIds_, but the next pass
      // still cancels it, because cancelScheduled also asks the client for its pending ids.
      if (!*alive || superseded(pass)) co_return;
      // One refusal is logged and the remaining candidates are still tried.
      if (refused)
        qDebug().noquote() << QStringLiteral("schedule reminder failed: ") + *refused;
      else
        scheduledIds_.insert(candidate.notification.id);
    }
  }
  co_await keepWakeTimers(candidates, pass);
}

// Brings the scheduler's timers in line with the candidates by name. With A and B pending and B
// and C wanted, it cancels A, leaves B alone and adds C.
QCoro::Task<> NotificationService::keepWakeTimers(const std::vector<Candidate>& candidates,
                                                  quint64 pass) {
  if (!wake_) co_return;
  const auto alive = alive_;
  auto listing = wake_->pending(wakePrefix_);
  const std::optional<QStringList> pending = co_await listing;
  if (!*alive || superseded(pass)) co_return;
  // No list at all differs from an empty one: nothing can be compared or added, so the pass ends
  // here, and the message is written once per service.
  if (!pending) {
    if (!saidNoServiceManager_) {
      saidNoServiceManager_ = true;
      qInfo().noquote() << "No user service manager answers: reminders show only while "
                           "Lumenfold is open.";
    }
    co_return;
  }
  std::vector<WakeTimer> wanted;
  QStringList wantedNames;
  for (const Candidate& candidate : candidates) {
    // The comparison below goes by name alone, so the name is made from the record, its lead or
    // slot and the moment it fires.
    WakeTimer timer{wakeTimerName(wakePrefix_, candidate.wake, candidate.notification.fireAt),
                    candidate.notification.fireAt,
                    {wakeProgram_, QString::fromLatin1(kNotifyOption),
                     encodeReminderWake(candidate.wake)}};
    // Two timers of one name would be added twice, as the pending list is not read again.
    if (wantedNames.contains(timer.name)) continue;
    wantedNames.append(timer.name);
    wanted.push_back(std::move(timer));
  }
  QStringList stale;
  for (const QString& name : *pending) {
    if (!wantedNames.contains(name)) stale.append(name);
  }
  if (!stale.isEmpty()) {
    co_await wake_->cancel(stale);
    if (!*alive || superseded(pass)) co_return;
  }
  for (WakeTimer& timer : wanted) {
    // Already set by an earlier pass or run and still wanted.
    if (pending->contains(timer.name)) continue;
    auto adding = wake_->add(std::move(timer));
    const std::optional<QString> refused = co_await adding;
    if (!*alive || superseded(pass)) co_return;
    if (refused) qDebug().noquote() << QStringLiteral("schedule reminder failed: ") + *refused;
  }
}

QCoro::Task<std::optional<ScheduledNotification>> NotificationService::dueReminder(
    ReminderWake wake) {
  // An empty answer means there is nothing to show. The wake only names a record and a lead or
  // slot; the rest is looked up afresh, as the record may have changed since the timer was set.
  if (!ready_) co_return std::nullopt;
  const auto alive = alive_;
  const DateTime now = Clock::now();
  const DateTime latest = now.add(kWakeEarly);
  if (wake.kind == ReminderWake::Kind::task) {
    const auto task = state_.taskById(wake.recordId);
    if (!taskRemindersEnabled_ || !task || task->deleted || !task->dueDate || task->isCompleted ||
        task->archived)
      co_return std::nullopt;
    // Moments come from the present due date, looking back as far as a late wake-up may reach, so
    // a task moved to another day no longer matches.
    for (const TaskReminderMoment& moment : taskReminderMoments(
             *task->dueDate, task->dueMinutes, now.subtract(kWakeLate), taskReminderMinutes_)) {
      if (moment.slot == wake.slot && !moment.fireAt.isAfter(latest))
        co_return taskReminder(*task, moment.fireAt, moment.slot);
    }
    co_return std::nullopt;
  }
  const auto event = state_.eventById(wake.recordId);
  if (!remindersEnabled_ || !event) co_return std::nullopt;
  // Deleted events and those of hidden calendars remind of nothing.
  const auto shown = state_.eventsBetween(event->start, event->start.add(Duration(1)));
  // Compares the shared pointers, not the ids, so it relies on both lookups giving the same event
  // object.
  if (std::find(shown.begin(), shown.end(), event) == shown.end()) co_return std::nullopt;
  // A lead since removed from the event reminds no more.
  const bool reminds = std::any_of(event->reminders.begin(), event->reminders.end(),
                                   [&](const Reminder& r) { return r.minutesBefore == wake.minutesBefore; });
  const DateTime fireAt = event->start.subtract(std::chrono::minutes(wake.minutesBefore));
  // A reminder due at 08:50 is shown for a wake-up from 08:49 until just before 09:05.
  if (!reminds || fireAt.isAfter(latest) || !fireAt.isAfter(now.subtract(kWakeLate)))
    co_return std::nullopt;
  std::optional<DateTime> enabledAt;
  if (accountabilityEnabled_) {
    enabledAt = co_await state_.persistence().getAccountabilityEnabledAt();
    if (!*alive) co_return std::nullopt;
  }
  co_return eventReminder(*event, fireAt, wake.minutesBefore, enabledAt);
}

ScheduledNotification NotificationService::eventReminder(const Event& event, DateTime fireAt,
                                                         int minutesBefore,
                                                         std::optional<DateTime> enabledAt) {
  ScheduledNotification n;
  // The lead is part of the key, such as abc#30, so two reminders of one event do not share it.
  n.id = idFor(event.id + QLatin1Char('#') + QString::number(minutesBefore));
  n.title = event.name.isEmpty() ? QStringLiteral("Event") : event.name;
  n.body = eventReminderBody(event.start, minutesBefore);
  n.payload = jsonPayload("id", event.id);
  n.channelId = QString::fromLatin1(kChannelId);
  n.fireAt = fireAt;
  // The desktop hands back the button's key, so the key carries the event.
  const bool confirms = accountabilityEligible(event, enabledAt, state_.isGhosted(event));
  // Without a starting moment for accountability, as when the mode is off, enabledAt arrives
  // empty; eligibility decides only the label, the key is the same.
  n.buttons.append({QStringLiteral("ack|") + event.id,
                    confirms ? QStringLiteral("Confirm") : QStringLiteral("Acknowledge")});
  // A hard event can be neither snoozed nor cancelled from its reminder.
  if (!event.isHard) {
    n.buttons.append({QStringLiteral("snooze|") + event.id, QStringLiteral("Snooze 20m")});
    n.buttons.append({QStringLiteral("cancel|") + event.id, QStringLiteral("Cancel")});
  }
  // The lifetime runs from the reminder to a fixed time after the start: 30 minutes ahead, it is
  // 30 plus kExpiryAfterStartMinutes. A span under one millisecond leaves the field at its
  // default.
  const auto expiry = std::chrono::duration_cast<std::chrono::milliseconds>(
      event.start.add(std::chrono::minutes(kExpiryAfterStartMinutes)) - fireAt);
  if (expiry.count() >= 1) n.expiresAfterMs = expiry.count();
  return n;
}

// Task reminders carry no buttons and no expiry.
ScheduledNotification NotificationService::taskReminder(const Task& task, DateTime fireAt,
                                                        const QString& slot) const {
  ScheduledNotification n;
  n.id = idFor(QStringLiteral("due:") + task.id + QLatin1Char(':') + slot);
  n.title = task.name.isEmpty() ? QStringLiteral("Task") : task.name;
  n.body = taskReminderBody(slot);
  n.payload = jsonPayload("task", task.id);
  n.channelId = QString::fromLatin1(kChannelId);
  n.fireAt = fireAt;
  return n;
}

void NotificationService::onResponse(const NotificationResponse& response) {
  handleAction(response.actionId, response.payload);
}

// Handles clicks from a running client and the click that launched the program alike. The action
// is applied first, so the lookups after it see the event as the action left it, or not at all.
void NotificationService::handleAction(const std::optional<QString>& actionId,
                                       const std::optional<QString>& payload) {
  applyNotificationAction(state_, accountabilityEnabled_, actionId, payload);
  const auto locationOf = [this](const QString& id) -> std::optional<QString> {
    const auto event = state_.eventById(id);
    return event ? std::optional(event->location) : std::nullopt;
  };
  // Without an openUrl or openEventDay callback that step is skipped.
  if (const auto place = mapTapLocation(actionId, locationOf, payload, tapOpensMap_);
      place && openUrl)
    openUrl(mapsUri(*place));
  // A click on an event reminder itself, not on a button, opens its day.
  if ((!actionId || actionId->isEmpty()) && openEventDay) {
    const ReminderAction clicked = resolveReminderAction(actionId, payload);
    if (const auto event = clicked.eventId ? state_.eventById(*clicked.eventId) : nullptr)
      openEventDay(event->start);
  }
  updatePersistent();
}

// Second half of the simple setters: waits for the store, then signals and, if asked, reschedules.
// If storing throws, neither happens and the exception goes to whoever awaits the setter.
QCoro::Task<> NotificationService::afterStore(QCoro::Task<> storing, bool reschedules) {
  const auto alive = alive_;
  co_await storing;
  if (!*alive) co_return;
  emit changed();
  if (reschedules) co_await reschedule();
}

QCoro::Task<> NotificationService::setRemindersEnabled(bool on) {
  // Set before storing, so a pass or click in the meantime already goes by the new value.
  remindersEnabled_ = on;
  return afterStore(state_.persistence().setReminderEnabled(on), true);
}

QCoro::Task<> NotificationService::setTaskRemindersEnabled(bool on) {
  taskRemindersEnabled_ = on;
  return afterStore(state_.persistence().setTaskRemindersEnabled(on), true);
}

QCoro::Task<> NotificationService::setTaskReminderMinutes(int minutes) {
  // Clamped before use, so the stored value and the scheduled one agree.
  taskReminderMinutes_ = settings::kTaskDueTime.clamp(minutes);
  return afterStore(state_.persistence().setTaskReminderMinutes(taskReminderMinutes_), true);
}

QCoro::Task<> NotificationService::setTapOpensMap(bool on) {
  tapOpensMap_ = on;
  // No reschedule: the setting is read when a click arrives and alters no reminder.
  return afterStore(state_.persistence().setTapOpensMap(on), false);
}

// The mode and its moment are stored before anything is announced, because the pass and the
// accountability service's reload read them back from the store.
QCoro::Task<> NotificationService::setAccountabilityEnabled(bool on) {
  accountabilityEnabled_ = on;
  const auto alive = alive_;
  PersistenceCoordinator& stored = state_.persistence();
  co_await stored.setAccountabilityEnabled(on);
  if (!*alive) co_return;
  std::optional<DateTime> enabledAt;
  // Switching on starts a new period from now; switching off leaves the stored moment as it was.
  if (on) {
    enabledAt = Clock::now();
    co_await stored.setAccountabilityEnabledAt(*enabledAt);
    if (!*alive) co_return;
  }
  if (onAccountabilityChanged) onAccountabilityChanged(on, enabledAt);
  emit changed();
  co_await reschedule();
}

// Unlike setAccountabilityEnabled, it stores the moment it is given, or leaves the stored one when
// there is none, does not call onAccountabilityChanged and flips the member only after storing.
QCoro::Task<> NotificationService::adoptAccountability(bool on, std::optional<DateTime> at) {
  const auto alive = alive_;
  PersistenceCoordinator& stored = state_.persistence();
  co_await stored.setAccountabilityEnabled(on);
  if (!*alive) co_return;
  if (at) {
    co_await stored.setAccountabilityEnabledAt(*at);
    if (!*alive) co_return;
  }
  accountabilityEnabled_ = on;
  emit changed();
  co_await reschedule();
}

// Both permission calls finish at once with true; nothing is asked of the desktop.
QCoro::Task<bool> NotificationService::requestOsPermission() { co_return true; }

QCoro::Task<bool> NotificationService::osPermissionGranted() { co_return true; }

}  // namespace lumenfold
