#pragma once

#include "state/controllers/settings_controller.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The preferences, reached from any widget below the root; a view that
// follows them connects to `SettingsController::changed`.
using SettingsScope = Scope<SettingsController>;

}  // namespace lumenfold
