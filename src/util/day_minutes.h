#pragma once

namespace lumenfold {

// The minutes of a whole day, and the last of them (23:59), as a wall clock
// counts them; a daylight-saving day has the same number.
inline constexpr int kMinutesPerDay = 24 * 60;
inline constexpr int kLastMinuteOfDay = kMinutesPerDay - 1;

}  // namespace lumenfold
