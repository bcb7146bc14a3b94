#include "state/notifications/notification_service.h"

#include <QDebug>
#include <exception>

#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "util/error.h"

namespace lumenfold {

NotificationService::NotificationService(AppState& state, QObject* parent)
    : QObject(parent), state_(state) {}

NotificationService::~NotificationService() { *alive_ = false; }

QCoro::Task<> NotificationService::init(bool headless) {
  if (!headless) startInAppLane();
  const auto alive = alive_;
  PersistenceCoordinator& stored = state_.persistence();
  try {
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
    ready_ = true;
    emit changed();
    co_await reschedule();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("NotificationService init failed: ") + errorMessage(e);
  }
}

QCoro::Task<> NotificationService::reschedule() {
  if (!ready_) co_return;
  // The operating-system reminders come with the reminder scheduler.
  co_return;
}

QCoro::Task<> NotificationService::afterStore(QCoro::Task<> storing, bool reschedules) {
  const auto alive = alive_;
  co_await storing;
  if (!*alive) co_return;
  emit changed();
  if (reschedules) co_await reschedule();
}

QCoro::Task<> NotificationService::setRemindersEnabled(bool on) {
  remindersEnabled_ = on;
  return afterStore(state_.persistence().setReminderEnabled(on), true);
}

QCoro::Task<> NotificationService::setTaskRemindersEnabled(bool on) {
  taskRemindersEnabled_ = on;
  return afterStore(state_.persistence().setTaskRemindersEnabled(on), true);
}

QCoro::Task<> NotificationService::setTaskReminderMinutes(int minutes) {
  taskReminderMinutes_ = settings::kTaskDueTime.clamp(minutes);
  return afterStore(state_.persistence().setTaskReminderMinutes(taskReminderMinutes_), true);
}

QCoro::Task<> NotificationService::setTapOpensMap(bool on) {
  tapOpensMap_ = on;
  return afterStore(state_.persistence().setTapOpensMap(on), false);
}

QCoro::Task<> NotificationService::setAccountabilityEnabled(bool on) {
  accountabilityEnabled_ = on;
  const auto alive = alive_;
  PersistenceCoordinator& stored = state_.persistence();
  co_await stored.setAccountabilityEnabled(on);
  if (!*alive) co_return;
  std::optional<DateTime> enabledAt;
  if (on) {
    enabledAt = Clock::now();
    co_await stored.setAccountabilityEnabledAt(*enabledAt);
    if (!*alive) co_return;
  }
  if (onAccountabilityChanged) onAccountabilityChanged(on, enabledAt);
  emit changed();
  co_await reschedule();
}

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

QCoro::Task<bool> NotificationService::requestOsPermission() { co_return true; }

QCoro::Task<bool> NotificationService::osPermissionGranted() { co_return true; }

}  // namespace lumenfold
