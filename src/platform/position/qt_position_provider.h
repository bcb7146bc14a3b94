#pragma once

#include <QObject>

#include "platform/position/position_provider.h"

namespace lumenfold {

// The desktop's location service through Qt Positioning (GeoClue on
// Linux). No source at all counts as location off, a refused access as
// denied; a position that does not come in time falls back to the last
// known one.
class QtPositionProvider : public PositionProvider {
 public:
  static constexpr int kTimeoutMs = 15'000;

  QCoro::Task<GeoPosition> currentPosition() override;

 private:
  // Ends every wait still pending when the provider goes, so no request
  // stays suspended past the service that asked.
  QObject stop_;
};

}  // namespace lumenfold
