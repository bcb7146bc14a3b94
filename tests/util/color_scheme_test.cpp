/*
 * Tests the colour code from the bottom up: Hct conversion and gamut clipping, tonal palettes, the
 * schemes tonalSpotScheme generates from a seed, and plannerColorScheme, which combines those with
 * monochromeScheme. Generated colours are compared with fixed values, allowing one step per
 * channel for rounding. The planner tests instead build the generated and monochrome schemes
 * themselves and check which of the two each role comes from, so they rely on the earlier tests
 * for the colours as such.
 */
#include "util/color_scheme.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace lumenfold;

namespace {

// For failure messages: alpha is masked off and the rest padded to six digits, so 0xff0000ff reads
// #0000FF.
QString hex(Argb c) { return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QChar('0')).toUpper(); }

// Largest difference of one channel.
int channelDistance(Argb a, Argb b) {
  // Alpha is ignored, so two colours at distance 0 may still differ in opacity.
  return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                   std::abs(blueOf(a) - blueOf(b))});
}

bool isGrey(Argb c) { return redOf(c) == greenOf(c) && greenOf(c) == blueOf(c); }

// surfaceTint is left out because the monochrome scheme makes it transparent, and the caller
// expects each colour in this list to be opaque.
std::vector<Argb> roles(const ColorScheme& s) {
  return {s.primary,
          s.onPrimary,
          s.primaryContainer,
          s.onPrimaryContainer,
          s.secondary,
          s.onSecondary,
          s.secondaryContainer,
          s.onSecondaryContainer,
          s.tertiary,
          s.onTertiary,
          s.tertiaryContainer,
          s.onTertiaryContainer,
          s.error,
          s.onError,
          s.errorContainer,
          s.onErrorContainer,
          s.surface,
          s.onSurface,
          s.surfaceDim,
          s.surfaceBright,
          s.surfaceContainerLowest,
          s.surfaceContainerLow,
          s.surfaceContainer,
          s.surfaceContainerHigh,
          s.surfaceContainerHighest,
          s.onSurfaceVariant,
          s.outline,
          s.outlineVariant,
          s.shadow,
          s.scrim,
          s.inverseSurface,
          s.onInverseSurface,
          s.inversePrimary};
}

}  // namespace

TEST(Hct, ToneIsLstarAndHueAndChromaFollowCam16) {
  EXPECT_NEAR(Hct::fromArgb(0xff000000).tone(), 0.0, 1e-6);
  EXPECT_NEAR(Hct::fromArgb(0xffffffff).tone(), 100.0, 1e-3);
  // Tone is not linear in the channel value: 0x77 is 119 of 255, less than half, yet lies at the
  // middle tone.
  EXPECT_NEAR(Hct::fromArgb(0xff777777).tone(), 50.0, 0.5);
  // Adaptation to the white point is incomplete, so grey keeps a trace.
  EXPECT_NEAR(Hct::fromArgb(0xff777777).chroma(), 1.82, 0.05);
  // Pure red, green and blue sit at their well-known CAM16 hues.
  EXPECT_NEAR(Hct::fromArgb(0xffff0000).hue(), 27.4, 0.5);
  EXPECT_NEAR(Hct::fromArgb(0xff00ff00).hue(), 142.1, 0.5);
  EXPECT_NEAR(Hct::fromArgb(0xff0000ff).hue(), 282.8, 0.5);
  EXPECT_NEAR(Hct::fromArgb(0xff0000ff).chroma(), 87.2, 0.5);
}

TEST(Hct, AChromaBeyondTheGamutGivesTheMostTheGamutHolds) {
  // A chroma of 300 is out of reach for each of these hues and tones, so the solver has to give up
  // chroma while holding the other two.
  for (double hue : {0.0, 90.0, 142.0, 200.0, 282.0}) {
    for (double tone : {10.0, 50.0, 90.0}) {
      const Hct clipped = Hct::from(hue, 300.0, tone);
      EXPECT_NEAR(clipped.tone(), tone, 0.5) << hue << " " << tone;
      // Hue is an angle. remainder brings the difference into -180 to 180, so 359.5 against a
      // wanted 0 counts as -0.5 and not as 359.5.
      EXPECT_NEAR(std::remainder(clipped.hue() - hue, 360.0), 0.0, 2.0) << hue << " " << tone;
      // On the gamut's edge: one channel at an end of its range.
      const Argb c = clipped.argb();
      // The edge of the gamut is where a channel reaches 0 or 255; the bounds 1 and 254 leave room
      // for rounding.
      const bool onEdge = std::min({redOf(c), greenOf(c), blueOf(c)}) <= 1 ||
                          std::max({redOf(c), greenOf(c), blueOf(c)}) >= 254;
      EXPECT_TRUE(onEdge) << hex(c).toStdString();
    }
  }
  // A colour the gamut does hold must come back with its chroma as well, apart from what rounding
  // to 8-bit channels costs.
  const Hct inside = Hct::from(120.0, 20.0, 60.0);
  EXPECT_NEAR(inside.chroma(), 20.0, 0.5);
  EXPECT_NEAR(inside.hue(), 120.0, 1.0);
  EXPECT_NEAR(inside.tone(), 60.0, 0.5);
}

TEST(Hct, PaletteOfTheBaselineSeedHasItsDocumentedTones) {
  // The baseline scheme's primary palette: the seed's hue at chroma 48.
  const Hct seed = Hct::fromArgb(0xff6750a4);
  // 48 is a floor: a seed with more chroma than that keeps its own.
  const TonalPalette primary(seed.hue(), std::max(48.0, seed.chroma()));
  const struct {
    double tone;
    Argb expected;
  } cases[] = {{0, 0xff000000},  {10, 0xff21005d}, {30, 0xff4f378b}, {40, 0xff6750a4},
               {80, 0xffd0bcff}, {90, 0xffeaddff}, {100, 0xffffffff}};
  for (const auto& c : cases) {
    EXPECT_LE(channelDistance(primary.tone(c.tone), c.expected), 1)
        << c.tone << ": " << hex(primary.tone(c.tone)).toStdString();
  }
}

TEST(TonalSpotScheme, AccentsMatchThePublishedAlgorithm) {
  // One row per seed and brightness. Roles without a column here, such as onSecondary, are not
  // compared by this test.
  struct Accents {
    Argb seed;
    Brightness brightness;
    Argb primary, onPrimary, primaryContainer, secondary, secondaryContainer, tertiary,
        tertiaryContainer;
  };
  // The seed sets the hue but is not copied into the scheme: 0xff6750a4 gives the light primary
  // 0xff65558f.
  const Accents cases[] = {
      {0xff6750a4, Brightness::Light, 0xff65558f, 0xffffffff, 0xffe9ddff, 0xff625b71, 0xffe8def8,
       0xff7e5260, 0xffffd9e3},
      {0xff6750a4, Brightness::Dark, 0xffcfbdfe, 0xff36275d, 0xff4d3d75, 0xffcbc2db, 0xff4a4458,
       0xffefb8c8, 0xff633b48},
      {0xffb3261e, Brightness::Light, 0xff904a42, 0xffffffff, 0xffffdad5, 0xff775652, 0xffffdad5,
       0xff705c2e, 0xfffcdfa6},
      {0xffb3261e, Brightness::Dark, 0xffffb4aa, 0xff561e18, 0xff73342c, 0xffe7bdb7, 0xff5d3f3b,
       0xffdfc38c, 0xff574419},
      {0xff0b57d0, Brightness::Light, 0xff495d92, 0xffffffff, 0xffdae2ff, 0xff585e71, 0xffdce2f9,
       0xff735471, 0xfffed7f9},
      {0xff0b57d0, Brightness::Dark, 0xffb2c5ff, 0xff172e60, 0xff304578, 0xffc0c6dd, 0xff404659,
       0xffe1bbdd, 0xff5a3d59},
  };
  for (const Accents& c : cases) {
    const ColorScheme s = tonalSpotScheme(c.seed, c.brightness);
    // The loop has no trace of its own, so the label tells which seed and brightness failed.
    const auto label =
        hex(c.seed).toStdString() + (c.brightness == Brightness::Dark ? " dark " : " light ");
    const std::pair<const char*, std::pair<Argb, Argb>> pairs[] = {
        {"primary", {s.primary, c.primary}},
        {"onPrimary", {s.onPrimary, c.onPrimary}},
        {"primaryContainer", {s.primaryContainer, c.primaryContainer}},
        {"secondary", {s.secondary, c.secondary}},
        {"secondaryContainer", {s.secondaryContainer, c.secondaryContainer}},
        {"tertiary", {s.tertiary, c.tertiary}},
        {"tertiaryContainer", {s.tertiaryContainer, c.tertiaryContainer}},
    };
    for (const auto& [role, values] : pairs) {
      EXPECT_LE(channelDistance(values.first, values.second), 1)
          << label << role << ": got " << hex(values.first).toStdString() << ", want "
          << hex(values.second).toStdString();
    }
  }
}

TEST(TonalSpotScheme, SurfacesAndErrorsComeFromTheirPalettes) {
  const ColorScheme light = tonalSpotScheme(0xff6750a4, Brightness::Light);
  EXPECT_LE(channelDistance(light.surface, 0xfffdf7ff), 1);
  EXPECT_LE(channelDistance(light.surfaceContainer, 0xfff2ecf4), 1);
  EXPECT_LE(channelDistance(light.onSurfaceVariant, 0xff49454e), 1);
  EXPECT_LE(channelDistance(light.error, 0xffba1a1a), 1);
  // Here the tint is the primary colour, whereas the planner's schemes make it transparent.
  EXPECT_EQ(light.surfaceTint, light.primary);
  const ColorScheme dark = tonalSpotScheme(0xff6750a4, Brightness::Dark);
  EXPECT_LE(channelDistance(dark.surface, 0xff141218), 1);
  EXPECT_LE(channelDistance(dark.surfaceContainerHighest, 0xff36343a), 1);
  // The dark scheme's inverse primary is the primary of the light scheme for the same seed.
  EXPECT_LE(channelDistance(dark.inversePrimary, 0xff65558f), 1);
  EXPECT_LE(channelDistance(dark.errorContainer, 0xff93000a), 1);
}

TEST(PlannerColorScheme, BlackSeedIsTheMonochromeSchemeWithOrWithoutTrueBlack) {
  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    const ColorScheme mono = monochromeScheme(b);
    EXPECT_EQ(plannerColorScheme(kOpaqueBlack, b, false), mono);
    EXPECT_EQ(plannerColorScheme(kOpaqueBlack, b, true), mono);
    // The list holds bare colours without names, so the error roles are recognised by value.
    for (Argb role : roles(mono)) {
      // Black, white and grey only, save the error reds.
      const bool errorRole = role == mono.error || role == mono.onError ||
                             role == mono.errorContainer || role == mono.onErrorContainer;
      if (!errorRole) {
        EXPECT_TRUE(isGrey(role)) << hex(role).toStdString();
      }
      EXPECT_EQ(alphaOf(role), 255);
    }
    EXPECT_EQ(alphaOf(mono.surfaceTint), 0);
  }
  EXPECT_EQ(monochromeScheme(Brightness::Light).surface, 0xffffffffu);
  EXPECT_EQ(monochromeScheme(Brightness::Dark).surface, 0xff000000u);
  EXPECT_EQ(monochromeScheme(Brightness::Dark).tertiary, 0xff828282u);
  // A seed that is black but not opaque is an accent like any other.
  EXPECT_NE(plannerColorScheme(0x00000000, Brightness::Light, false),
            monochromeScheme(Brightness::Light));
}

TEST(PlannerColorScheme, TrueBlackKeepsBlackSurfacesUnderGeneratedAccents) {
  const Argb seed = 0xff0b57d0;
  const ColorScheme generated = tonalSpotScheme(seed, Brightness::Dark);
  const ColorScheme mono = monochromeScheme(Brightness::Dark);
  const ColorScheme s = plannerColorScheme(seed, Brightness::Dark, true);
  // Surfaces, the text on them and the tint come from the monochrome scheme, while accents, errors
  // and inversePrimary are the generated ones. A role moved from one group to the other fails
  // here.
  EXPECT_EQ(s.surface, 0xff000000u);
  EXPECT_EQ(s.surfaceContainer, mono.surfaceContainer);
  EXPECT_EQ(s.surfaceBright, mono.surfaceBright);
  EXPECT_EQ(s.onSurface, mono.onSurface);
  EXPECT_EQ(s.inverseSurface, mono.inverseSurface);
  EXPECT_EQ(s.surfaceTint, mono.surfaceTint);
  EXPECT_EQ(s.primary, generated.primary);
  EXPECT_EQ(s.onTertiaryContainer, generated.onTertiaryContainer);
  EXPECT_EQ(s.errorContainer, generated.errorContainer);
  EXPECT_EQ(s.inversePrimary, generated.inversePrimary);
  // The outlines belong to neither scheme: they are the generated primary at 75 and 40 percent
  // over black. A red channel of 0xb2, 178, thus drops to about 133.
  EXPECT_EQ(s.outline, blendOver(generated.primary, 0.75, 0xff000000));
  EXPECT_EQ(s.outlineVariant, blendOver(generated.primary, 0.4, 0xff000000));
}

TEST(PlannerColorScheme, WithoutTrueBlackSurfacesAreDeTintedGreys) {
  const Argb seed = 0xffb3261e;
  // The light round passes true for true black and the dark round false, so the light one also
  // shows that the flag changes nothing there.
  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    const ColorScheme generated = tonalSpotScheme(seed, b);
    // True black only matters in dark mode.
    const ColorScheme s = plannerColorScheme(seed, b, b == Brightness::Light);
    // Accents, errors and outlines are missing from this list because they keep their colour.
    for (Argb role :
         {s.surface, s.onSurface, s.surfaceDim, s.surfaceBright, s.surfaceContainerLowest,
          s.surfaceContainerLow, s.surfaceContainer, s.surfaceContainerHigh,
          s.surfaceContainerHighest, s.onSurfaceVariant, s.inverseSurface, s.onInverseSurface}) {
      EXPECT_TRUE(isGrey(role)) << hex(role).toStdString();
    }
    EXPECT_EQ(s.surface, deTint(generated.surface));
    EXPECT_EQ(s.primary, generated.primary);
    EXPECT_EQ(s.secondaryContainer, generated.secondaryContainer);
    EXPECT_EQ(alphaOf(s.surfaceTint), 0);
    // The outline is mixed over the surface already turned grey, not over the generated one, so
    // the order of these two steps matters.
    EXPECT_EQ(s.outline, blendOver(generated.primary, 0.75, s.surface));
    EXPECT_EQ(s.outlineVariant, blendOver(generated.primary, 0.4, s.surface));
  }
  // Dark mode without the flag gives a dark grey surface, not black.
  EXPECT_NE(plannerColorScheme(seed, Brightness::Dark, false).surface, 0xff000000u);
}

TEST(PlannerColorScheme, DeTintAndBlend) {
  // The grey is the mean of the largest and smallest channel; the middle one has no say. Here 0xfd
  // is ignored and the mean of 255 and 247 is 251, 0xfb.
  EXPECT_EQ(deTint(0xfffdf7ff), 0xfffbfbfbu);  // (255 + 247) / 2
  EXPECT_EQ(deTint(0xff141218), 0xff151515u);  // (24 + 18) / 2 rounds up
  // (255 + 0) / 2 is 127.5, which rounds up to 128, 0x80.
  EXPECT_EQ(deTint(0x80ff0000), 0x80808080u);  // alpha kept
  // Each channel is weighted by the opacity: 255 * 0.75 is 191.25, rounded to 0xbf, and 255 * 0.4
  // is 102, 0x66. The result is opaque.
  EXPECT_EQ(blendOver(0xffffffff, 0.75, 0xff000000), 0xffbfbfbfu);
  EXPECT_EQ(blendOver(0xffffffff, 0.4, 0xff000000), 0xff666666u);
}
