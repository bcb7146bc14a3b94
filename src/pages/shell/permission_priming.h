#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace lumenfold {

// On a touch device, explains the reminders once before the system asks
// whether the app may notify; the desktop asks nothing, so it does nothing
// there.
QCoro::Task<> runPermissionPriming(QWidget* context);

}  // namespace lumenfold
