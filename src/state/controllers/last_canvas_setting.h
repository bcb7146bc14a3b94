#pragma once

#include <QCoroTask>
#include <QString>

#include "state/base/setting_keys.h"

namespace lumenfold {

class AppRouter;
class SettingsAccess;

inline const QString kLastCanvasIdKey = settings::kLastCanvasId.name();

// Makes the router store every canvas change under last_canvas_id, without
// waiting for the write. `settings` must outlive the router's use of it.
void persistLastCanvas(AppRouter& router, SettingsAccess& settings);

// Reads the stored canvas and offers it to the router.
QCoro::Task<> seedLastCanvas(AppRouter& router, SettingsAccess& settings);

}  // namespace lumenfold
