#pragma once

#include "state/app_state/app_state.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The model, reached from any widget below the root; a view that follows
// it connects to `AppState::changed` (or to the narrower bus it needs).
using AppScope = Scope<AppState>;

}  // namespace lumenfold
