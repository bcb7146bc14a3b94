#pragma once

#include "state/notifications/notification_service.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The reminder preferences, reached from any widget below the root; a view
// that shows them connects to `NotificationService::changed`.
using NotificationScope = Scope<NotificationService>;

}  // namespace lumenfold
