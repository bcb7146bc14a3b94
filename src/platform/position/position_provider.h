#pragma once

#include <qcoro/qcorotask.h>

#include "util/error.h"

namespace lumenfold {

struct GeoPosition {
  double lat = 0;
  double lon = 0;
};

// The user refused the program their location.
class WeatherLocationDenied : public Error {
 public:
  using Error::Error;
};

// The desktop has no location service running.
class WeatherLocationOff : public Error {
 public:
  using Error::Error;
};

// Where the device is. Throws WeatherLocationDenied or WeatherLocationOff
// for those two cases and any other Error for the rest.
class PositionProvider {
 public:
  virtual ~PositionProvider() = default;
  virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};

}  // namespace lumenfold
