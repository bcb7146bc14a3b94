#pragma once

#include <chrono>

namespace lumenfold::animation {

// Every animation's duration is multiplied by this factor; tests set 0 so
// that animations end at once.
double durationFactor();
void setDurationFactor(double factor);

// A named duration, scaled by the factor, in whole milliseconds.
int scaledMs(std::chrono::milliseconds duration);

}  // namespace lumenfold::animation
