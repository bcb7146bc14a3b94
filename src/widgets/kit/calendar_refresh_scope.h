#pragma once

#include "state/calendar_refresh/calendar_refresh_service.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The calendar refresh service, published by the root; a view that shows
// polling state connects to `CalendarRefreshService::changed`.
using CalendarRefreshScope = Scope<CalendarRefreshService>;

}  // namespace lumenfold
