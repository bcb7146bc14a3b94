#pragma once

#include "util/color_scheme.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

// Each channel moved linearly from `a` to `b`; t = 0 gives a, 1 gives b.
Argb lerpArgb(Argb a, Argb b, double t);
// Every colour role moved from `a` to `b`; the brightness is b's from
// halfway on.
ColorScheme lerpScheme(const ColorScheme& a, const ColorScheme& b, double t);
// The colours moved from `a` to `b`; the rest is b's.
Theme lerpTheme(const Theme& a, const Theme& b, double t);

// Light or dark as the desktop asks, read from the application's palette
// the first time this is asked, before the root view replaces it.
Brightness platformBrightness();

}  // namespace lumenfold
