#pragma once

#include "state/weather_service.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

// The weather service, where one is published; a view that shows its
// status connects to `WeatherService::changed`.
using WeatherScope = Scope<WeatherService>;

}  // namespace lumenfold
