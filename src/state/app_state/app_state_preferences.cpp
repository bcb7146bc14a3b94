/*
 * Passes settings and the device id straight through to the persistence coordinator. The
 * merge-on-drop choice differs: the task service holds the value in use, and the setter changes it
 * there first, then stores it, then notifies listeners.
 */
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

QCoro::Task<> AppStatePreferences::removeSettingsWithPrefixes(const QStringList& prefixes) {
  return persistence().removeSettingsWithPrefixes(prefixes);
}

QCoro::Task<QString> AppStatePreferences::getDeviceId() { return persistence().getDeviceId(); }

bool AppStatePreferences::mergeDurationOnDrop() { return taskService().mergeDurationOnDrop(); }

QCoro::Task<> AppStatePreferences::setMergeDurationOnDrop(bool on) {
  // The next drop already follows the new choice, before it is written.
  taskService().setMergeDurationOnDrop(on);
  // Copied into the coroutine, because `this` may be gone when the write resumes.
  const auto alive = alive_;
  co_await persistence().setMergeDurationOnDrop(on);
  if (!*alive) co_return;
  app().notifyListeners();
}

}  // namespace lumenfold
