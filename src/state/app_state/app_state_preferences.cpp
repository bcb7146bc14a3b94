#include "state/app_state/app_state.h"
#include "state/persistence_coordinator.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

QCoro::Task<std::optional<QString>> AppState::getSetting(const QString& key) {
  return persistence().getSetting(key);
}

QCoro::Task<> AppState::setSetting(const QString& key, const QString& value) {
  return persistence().setSetting(key, value);
}

QCoro::Task<bool> AppState::getTapOpensMap() { return persistence().getTapOpensMap(); }

QCoro::Task<> AppState::setTapOpensMap(bool on) { return persistence().setTapOpensMap(on); }

QCoro::Task<bool> AppState::getPersistentEnabled() { return persistence().getPersistentEnabled(); }

QCoro::Task<bool> AppState::getReminderEnabled() { return persistence().getReminderEnabled(); }

QCoro::Task<> AppState::setReminderEnabled(bool on) { return persistence().setReminderEnabled(on); }

QCoro::Task<bool> AppState::getTaskRemindersEnabled() {
  return persistence().getTaskRemindersEnabled();
}

QCoro::Task<> AppState::setTaskRemindersEnabled(bool on) {
  return persistence().setTaskRemindersEnabled(on);
}

QCoro::Task<int> AppState::getTaskReminderMinutes() {
  return persistence().getTaskReminderMinutes();
}

QCoro::Task<> AppState::setTaskReminderMinutes(int minutes) {
  return persistence().setTaskReminderMinutes(minutes);
}

QCoro::Task<bool> AppState::getAccountabilityEnabled() {
  return persistence().getAccountabilityEnabled();
}

QCoro::Task<> AppState::setAccountabilityEnabled(bool on) {
  return persistence().setAccountabilityEnabled(on);
}

QCoro::Task<std::optional<DateTime>> AppState::getAccountabilityEnabledAt() {
  return persistence().getAccountabilityEnabledAt();
}

QCoro::Task<> AppState::setAccountabilityEnabledAt(DateTime at) {
  return persistence().setAccountabilityEnabledAt(at);
}

QCoro::Task<QString> AppState::getDeviceId() { return persistence().getDeviceId(); }

bool AppState::mergeDurationOnDrop() { return taskService().mergeDurationOnDrop(); }

QCoro::Task<> AppState::setMergeDurationOnDrop(bool on) {
  // The next drop already follows the new choice, before it is written.
  taskService().setMergeDurationOnDrop(on);
  const auto alive = alive_;
  co_await persistence().setMergeDurationOnDrop(on);
  if (!*alive) co_return;
  notifyListeners();
}

}  // namespace lumenfold
