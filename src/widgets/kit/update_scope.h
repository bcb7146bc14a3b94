#pragma once

#include <qcoro/qcorotask.h>

#include <QDebug>
#include <QPointer>

#include "state/update_service.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The in-app updater the root publishes; `maybeOf` answers none where no
// updater is in reach.
using UpdateScope = Scope<UpdateService>;

// The views' "Update & restart" and "Restart now". An installer that does
// not start leaves the app open in `ready`, with a warning in the log.
inline QCoro::Task<> updateAndRestart(QPointer<UpdateService> updater) {
  if (!updater) co_return;
  const std::optional<QString> error = co_await updater->downloadAndInstall();
  if (error) qWarning().noquote() << *error;
}
inline void restartIntoUpdate(UpdateService& updater) {
  if (const std::optional<QString> error = updater.install()) qWarning().noquote() << *error;
}

}  // namespace lumenfold
