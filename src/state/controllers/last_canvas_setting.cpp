/*
 * Links the router's current canvas to one stored setting: persistLastCanvas() installs the
 * callback that writes each new id, and seedLastCanvas() hands the stored id back.
 */
#include "state/controllers/last_canvas_setting.h"

#include "state/controllers/app_router.h"
#include "state/base/core_seams.h"

namespace lumenfold {

void persistLastCanvas(AppRouter& router, SettingsAccess& settings) {
  router.onCanvasChanged = [&settings](const QString& canvasId) {
    [[maybe_unused]] auto write = settings.setSetting(kLastCanvasIdKey, canvasId);
  };
}

QCoro::Task<> seedLastCanvas(AppRouter& router, SettingsAccess& settings) {
  router.seedLastCanvas(co_await settings.getSetting(kLastCanvasIdKey));
}

}  // namespace lumenfold
