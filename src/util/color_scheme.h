#pragma once

#include "util/hct.h"

namespace lumenfold {

enum class Brightness { Light, Dark };

// The colour roles of the version-3 design language, each an ARGB value.
struct ColorScheme {
  Brightness brightness = Brightness::Light;
  Argb primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
  Argb secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
  Argb tertiary = 0, onTertiary = 0, tertiaryContainer = 0, onTertiaryContainer = 0;
  Argb error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
  Argb surface = 0, onSurface = 0, surfaceDim = 0, surfaceBright = 0;
  Argb surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0;
  Argb surfaceContainerHigh = 0, surfaceContainerHighest = 0;
  Argb onSurfaceVariant = 0, outline = 0, outlineVariant = 0, shadow = 0, scrim = 0;
  Argb inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0, surfaceTint = 0;

  bool operator==(const ColorScheme&) const = default;
};

constexpr Argb kOpaqueBlack = 0xff000000;

// The scheme of a seed colour by the tonal-spot variant: primary at the
// seed's hue with chroma 36, secondary at chroma 16, tertiary turned 60°
// with chroma 24, neutrals at chroma 6 and 8, and each role a fixed tone
// of its palette.
ColorScheme tonalSpotScheme(Argb seed, Brightness brightness);

// The black, white and grey schemes shown with the default (black) accent.
ColorScheme monochromeScheme(Brightness brightness);

// The colour with its HSL saturation taken to zero; alpha is kept.
Argb deTint(Argb color);

// `foreground` at `opacity` laid over an opaque `background`.
Argb blendOver(Argb foreground, double opacity, Argb background);

// The planner's scheme for an accent colour: monochrome for black; for any
// other seed the generated accents, over black surfaces in dark mode with
// true black and over the generated surfaces stripped of their tint
// otherwise, with outlines mixed from the accent.
ColorScheme plannerColorScheme(Argb seed, Brightness brightness, bool trueBlack);

}  // namespace lumenfold
