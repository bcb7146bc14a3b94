/*
 * Builds a complete colour scheme from one seed colour. tonalSpotScheme() derives its roles from
 * tonal palettes, monochromeScheme() fills them with fixed values, and plannerColorScheme() picks
 * one or combines the two. In the combined results the accents keep the seed's tint while the
 * surfaces turn neutral. The outlines are blended against the finished surface, so they have to
 * come last.
 */
#include "util/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace lumenfold {

// Only the seed's hue is used; its own chroma and tone are dropped, so a pale and a vivid seed of
// the same hue give the same scheme. The palettes differ in chroma, from 36 for the primary accent
// down to 6 for the neutral surfaces.
ColorScheme tonalSpotScheme(Argb seed, Brightness brightness) {
  const Hct source = Hct::fromArgb(seed);
  const double hue = source.hue();
  const TonalPalette primary(hue, 36.0);
  const TonalPalette secondary(hue, 16.0);
  // The tertiary accent sits 60 degrees further round the hue circle, wrapped to stay below 360: a
  // hue of 330 gives 30.
  const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24.0);
  const TonalPalette neutral(hue, 6.0);
  const TonalPalette neutralVariant(hue, 8.0);
  // The error hue is fixed, so errors stay red whatever the seed.
  const TonalPalette error(25.0, 84.0);
  const bool dark = brightness == Brightness::Dark;
  // Tone of a role: light value, dark value.
  const auto tone = [dark](const TonalPalette& palette, double light, double darkTone) {
    return palette.tone(dark ? darkTone : light);
  };

  ColorScheme s;
  s.brightness = brightness;
  // Each accent or accent container is 60 tones away from the colour drawn on it, in both modes:
  // primary is 40 under 100 in light and 80 under 20 in dark. Changing one tone of a pair changes
  // the contrast of its text.
  s.primary = tone(primary, 40, 80);
  s.onPrimary = tone(primary, 100, 20);
  s.primaryContainer = tone(primary, 90, 30);
  s.onPrimaryContainer = tone(primary, 30, 90);
  s.secondary = tone(secondary, 40, 80);
  s.onSecondary = tone(secondary, 100, 20);
  s.secondaryContainer = tone(secondary, 90, 30);
  s.onSecondaryContainer = tone(secondary, 30, 90);
  s.tertiary = tone(tertiary, 40, 80);
  s.onTertiary = tone(tertiary, 100, 20);
  s.tertiaryContainer = tone(tertiary, 90, 30);
  s.onTertiaryContainer = tone(tertiary, 30, 90);
  s.error = tone(error, 40, 80);
  s.onError = tone(error, 100, 20);
  s.errorContainer = tone(error, 90, 30);
  s.onErrorContainer = tone(error, 30, 90);
  s.surface = tone(neutral, 98, 6);
  s.onSurface = tone(neutral, 10, 90);
  s.surfaceDim = tone(neutral, 87, 6);
  s.surfaceBright = tone(neutral, 98, 24);
  s.surfaceContainerLowest = tone(neutral, 100, 4);
  s.surfaceContainerLow = tone(neutral, 96, 10);
  s.surfaceContainer = tone(neutral, 94, 12);
  s.surfaceContainerHigh = tone(neutral, 92, 17);
  s.surfaceContainerHighest = tone(neutral, 90, 22);
  s.onSurfaceVariant = tone(neutralVariant, 30, 80);
  s.outline = tone(neutralVariant, 50, 60);
  s.outlineVariant = tone(neutralVariant, 80, 30);
  s.shadow = kOpaqueBlack;
  s.scrim = kOpaqueBlack;
  s.inverseSurface = tone(neutral, 20, 90);
  s.onInverseSurface = tone(neutral, 95, 20);
  s.inversePrimary = tone(primary, 80, 40);
  s.surfaceTint = s.primary;
  return s;
}

// Apart from the four error roles, every colour here has equal red, green and blue, so accents
// differ from each other by lightness alone.
ColorScheme monochromeScheme(Brightness brightness) {
  ColorScheme s;
  s.brightness = brightness;
  if (brightness == Brightness::Light) {
    s.primary = 0xff000000, s.onPrimary = 0xffffffff;
    s.primaryContainer = 0xffcccccc, s.onPrimaryContainer = 0xff000000;
    s.secondary = 0xff424242, s.onSecondary = 0xffffffff;
    s.secondaryContainer = 0xffcccccc, s.onSecondaryContainer = 0xff000000;
    s.tertiary = 0xff616161, s.onTertiary = 0xffffffff;
    s.tertiaryContainer = 0xffe2e2e2, s.onTertiaryContainer = 0xff1a1a1a;
    s.error = 0xffb3261e, s.onError = 0xffffffff;
    s.errorContainer = 0xfff9dedc, s.onErrorContainer = 0xff410e0b;
    s.surface = 0xffffffff, s.onSurface = 0xff000000;
    s.surfaceDim = 0xffdddddd, s.surfaceBright = 0xffffffff;
    s.surfaceContainerLowest = 0xffffffff, s.surfaceContainerLow = 0xfff6f6f6;
    s.surfaceContainer = 0xfff0f0f0, s.surfaceContainerHigh = 0xffeaeaea;
    s.surfaceContainerHighest = 0xffe2e2e2;
    s.onSurfaceVariant = 0xff424242, s.outline = 0xff757575, s.outlineVariant = 0xffcccccc;
    s.inverseSurface = 0xff121212, s.onInverseSurface = 0xfff5f5f5;
    s.inversePrimary = 0xffcccccc;
  } else {
    s.primary = 0xffffffff, s.onPrimary = 0xff000000;
    s.primaryContainer = 0xff424242, s.onPrimaryContainer = 0xffffffff;
    s.secondary = 0xffcccccc, s.onSecondary = 0xff000000;
    s.secondaryContainer = 0xff424242, s.onSecondaryContainer = 0xffffffff;
    s.tertiary = 0xff828282, s.onTertiary = 0xff000000;
    s.tertiaryContainer = 0xff2e2e2e, s.onTertiaryContainer = 0xffe0e0e0;
    s.error = 0xfff2b8b5, s.onError = 0xff601410;
    s.errorContainer = 0xff8c1d18, s.onErrorContainer = 0xfff9dedc;
    s.surface = 0xff000000, s.onSurface = 0xffffffff;
    s.surfaceDim = 0xff000000, s.surfaceBright = 0xff2e2e2e;
    s.surfaceContainerLowest = 0xff0a0a0a, s.surfaceContainerLow = 0xff121212;
    s.surfaceContainer = 0xff1a1a1a, s.surfaceContainerHigh = 0xff242424;
    s.surfaceContainerHighest = 0xff2e2e2e;
    s.onSurfaceVariant = 0xffcccccc, s.outline = 0xffa8a8a8, s.outlineVariant = 0xff4a4a4a;
    s.inverseSurface = 0xffececec, s.onInverseSurface = 0xff121212;
    s.inversePrimary = 0xff424242;
  }
  s.shadow = kOpaqueBlack;
  s.scrim = kOpaqueBlack;
  // Zero alpha makes the tint fully transparent, so it adds no colour to a surface.
  s.surfaceTint = 0x00000000;
  return s;
}

// Replaces a colour by the grey of the same HSL lightness and keeps its alpha. With extremes 255
// and 248 the mean is 251.5 and the grey is 252.
Argb deTint(Argb color) {
  const int hi = std::max({redOf(color), greenOf(color), blueOf(color)});
  const int lo = std::min({redOf(color), greenOf(color), blueOf(color)});
  // HSL lightness, the mean of the extremes, rounded half up.
  const int grey = (hi + lo + 1) / 2;
  return argbFromRgb(grey, grey, grey, alphaOf(color));
}

// Lays the foreground over the background at the given opacity, which has to be within 0 to 1. The
// alpha of both input colours is ignored, so they count as opaque.
Argb blendOver(Argb foreground, double opacity, Argb background) {
  const int alpha = int(std::lround(opacity * 255.0));
  // The weights add up to 255, so mixing two equal channels returns the same value. At opacity 0.4
  // alpha is 102, and 100 over 255 gives (10200 + 39015) / 255 = 193.
  const auto mix = [alpha](int f, int b) { return (alpha * f + (255 - alpha) * b) / 255; };
  return argbFromRgb(mix(redOf(foreground), redOf(background)),
                     mix(greenOf(foreground), greenOf(background)),
                     mix(blueOf(foreground), blueOf(background)));
}

ColorScheme plannerColorScheme(Argb seed, Brightness brightness, bool trueBlack) {
  // Only exact opaque black selects the monochrome scheme, which is returned as it stands, without
  // the outline blending below. A near-black such as 0xff010101 still goes through the tonal
  // palettes.
  if (seed == kOpaqueBlack) return monochromeScheme(brightness);
  const ColorScheme generated = tonalSpotScheme(seed, brightness);
  ColorScheme s;
  // True black counts in dark mode only. The monochrome scheme supplies the black surfaces and the
  // text on them, and the accent, error and inversePrimary roles are copied over it. A role left
  // out of this list keeps its monochrome value.
  if (brightness == Brightness::Dark && trueBlack) {
    s = monochromeScheme(brightness);
    s.primary = generated.primary;
    s.onPrimary = generated.onPrimary;
    s.primaryContainer = generated.primaryContainer;
    s.onPrimaryContainer = generated.onPrimaryContainer;
    s.secondary = generated.secondary;
    s.onSecondary = generated.onSecondary;
    s.secondaryContainer = generated.secondaryContainer;
    s.onSecondaryContainer = generated.onSecondaryContainer;
    s.tertiary = generated.tertiary;
    s.onTertiary = generated.onTertiary;
    s.tertiaryContainer = generated.tertiaryContainer;
    s.onTertiaryContainer = generated.onTertiaryContainer;
    s.error = generated.error;
    s.onError = generated.onError;
    s.errorContainer = generated.errorContainer;
    s.onErrorContainer = generated.onErrorContainer;
    s.inversePrimary = generated.inversePrimary;
  } else {
    s = generated;
    // The list holds pointers into s, so each role is changed in place. The two outline roles are
    // absent because they are overwritten below.
    for (Argb* role : {&s.surface, &s.onSurface, &s.surfaceDim, &s.surfaceBright,
                       &s.surfaceContainerLowest, &s.surfaceContainerLow, &s.surfaceContainer,
                       &s.surfaceContainerHigh, &s.surfaceContainerHighest, &s.onSurfaceVariant,
                       &s.inverseSurface, &s.onInverseSurface}) {
      *role = deTint(*role);
    }
    s.surfaceTint = 0x00000000;
  }
  // This reads s.surface after either branch has settled it, so the outline suits the surface
  // really shown. On true black a primary channel of 200 becomes 191 * 200 / 255 = 149.
  s.outline = blendOver(generated.primary, 0.75, s.surface);
  // The lower opacity keeps the variant closer to the surface, and so fainter than the main
  // outline.
  s.outlineVariant = blendOver(generated.primary, 0.4, s.surface);
  return s;
}

}  // namespace lumenfold
