#pragma once

#include <qcoro/qcorotask.h>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Stored preferences. None is undoable; only the merge-on-drop setter
// notifies.
class AppStatePreferences : public virtual AppStateContext, public SettingsAccess {
 public:
  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override;
  QCoro::Task<> setSetting(const QString& key, const QString& value) override;
  QCoro::Task<> removeSettingsWithPrefixes(const QStringList& prefixes);
  QCoro::Task<QString> getDeviceId();
  bool mergeDurationOnDrop();
  QCoro::Task<> setMergeDurationOnDrop(bool on);
};

}  // namespace lumenfold
