#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

QCoro::Task<std::optional<QString>> AppStatePreferences::getSetting(const QString& key) {
  return persistence().getSetting(key);
}

QCoro::Task<> AppStatePreferences::setSetting(const QString& key, const QString& value) {
  return persistence().setSetting(key, value);
}

QCoro::Task<bool> AppStatePreferences::getTapOpensMap() { return persistence().getTapOpensMap(); }

QCoro::Task<> AppStatePreferences::setTapOpensMap(bool on) {
  return persistence().setTapOpensMap(on);
}

QCoro::Task<bool> AppStatePreferences::getPersistentEnabled() {
  return persistence().getPersistentEnabled();
}

QCoro::Task<bool> AppStatePreferences::getReminderEnabled() {
  return persistence().getReminderEnabled();
}

QCoro::Task<> AppStatePreferences::setReminderEnabled(bool on) {
  return persistence().setReminderEnabled(on);
}

QCoro::Task<bool> AppStatePreferences::getTaskRemindersEnabled() {
  return persistence().getTaskRemindersEnabled();
}

QCoro::Task<> AppStatePreferences::setTaskRemindersEnabled(bool on) {
  return persistence().setTaskRemindersEnabled(on);
}

QCoro::Task<int> AppStatePreferences::getTaskReminderMinutes() {
  return persistence().getTaskReminderMinutes();
}

QCoro::Task<> AppStatePreferences::setTaskReminderMinutes(int minutes) {
  return persistence().setTaskReminderMinutes(minutes);
}

QCoro::Task<bool> AppStatePreferences::getAccountabilityEnabled() {
  return persistence().getAccountabilityEnabled();
}

QCoro::Task<> AppStatePreferences::setAccountabilityEnabled(bool on) {
  return persistence().setAccountabilityEnabled(on);
}

QCoro::Task<std::optional<DateTime>> AppStatePreferences::getAccountabilityEnabledAt() {
  return persistence().getAccountabilityEnabledAt();
}

QCoro::Task<> AppStatePreferences::setAccountabilityEnabledAt(DateTime at) {
  return persistence().setAccountabilityEnabledAt(at);
}

QCoro::Task<QString> AppStatePreferences::getDeviceId() { return persistence().getDeviceId(); }

bool AppStatePreferences::mergeDurationOnDrop() { return taskService().mergeDurationOnDrop(); }

QCoro::Task<> AppStatePreferences::setMergeDurationOnDrop(bool on) {
  // The next drop already follows the new choice, before it is written.
  taskService().setMergeDurationOnDrop(on);
  const auto alive = alive_;
  co_await persistence().setMergeDurationOnDrop(on);
  if (!*alive) co_return;
  app().notifyListeners();
}

}  // namespace lumenfold
