/*
 * Blends two themes in two ways. The lerp functions compute an in-between theme value by value,
 * lerpTheme() building on lerpScheme() and that on lerpArgb(). ThemeCrossFade instead blends two
 * finished pictures, repainting itself whenever setOpacity() changes the share of the old one.
 * platformBrightness() stands apart and reads the desktop's palette.
 */
#include "app/theme_transition.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace lumenfold {

Argb lerpArgb(Argb a, Argb b, double t) {
  const auto mix = [t](int from, int to) {
    // Rounds to the nearest step: from 10 to 20 at t = 0.25 is 12.5, which gives 13. The clamp
    // keeps a t outside 0 to 1 from leaving the channel's range.
    return std::clamp(int(std::lround(from + (to - from) * t)), 0, 255);
  };
  return argbFromRgb(mix(redOf(a), redOf(b)), mix(greenOf(a), greenOf(b)),
                     mix(blueOf(a), blueOf(b)), mix(alphaOf(a), alphaOf(b)));
}

ColorScheme lerpScheme(const ColorScheme& a, const ColorScheme& b, double t) {
  static constexpr Argb ColorScheme::*kRoles[] = {
      &ColorScheme::primary,
      &ColorScheme::onPrimary,
      &ColorScheme::primaryContainer,
      &ColorScheme::onPrimaryContainer,
      &ColorScheme::secondary,
      &ColorScheme::onSecondary,
      &ColorScheme::secondaryContainer,
      &ColorScheme::onSecondaryContainer,
      &ColorScheme::tertiary,
      &ColorScheme::onTertiary,
      &ColorScheme::tertiaryContainer,
      &ColorScheme::onTertiaryContainer,
      &ColorScheme::error,
      &ColorScheme::onError,
      &ColorScheme::errorContainer,
      &ColorScheme::onErrorContainer,
      &ColorScheme::surface,
      &ColorScheme::onSurface,
      &ColorScheme::surfaceDim,
      &ColorScheme::surfaceBright,
      &ColorScheme::surfaceContainerLowest,
      &ColorScheme::surfaceContainerLow,
      &ColorScheme::surfaceContainer,
      &ColorScheme::surfaceContainerHigh,
      &ColorScheme::surfaceContainerHighest,
      &ColorScheme::onSurfaceVariant,
      &ColorScheme::outline,
      &ColorScheme::outlineVariant,
      &ColorScheme::shadow,
      &ColorScheme::scrim,
      &ColorScheme::inverseSurface,
      &ColorScheme::onInverseSurface,
      &ColorScheme::inversePrimary,
      &ColorScheme::surfaceTint,
  };
  // The size is that of the brightness plus one colour per listed role, so a role added to
  // ColorScheme but not to the list stops the build.
  static_assert(sizeof(ColorScheme) == sizeof(Brightness) + std::size(kRoles) * sizeof(Argb),
                "a colour role is missing from the list");
  // Only the brightness survives from this copy; the loop overwrites the colours.
  ColorScheme s = t < 0.5 ? a : b;
  for (Argb ColorScheme::*role : kRoles) s.*role = lerpArgb(a.*role, b.*role, t);
  return s;
}

Theme lerpTheme(const Theme& a, const Theme& b, double t) {
  // Whatever is not blended below takes b's value at once, even at t = 0.
  Theme mixed = b;
  mixed.colors = lerpScheme(a.colors, b.colors, t);
  mixed.dialogBackground = lerpArgb(a.dialogBackground, b.dialogBackground, t);
  return mixed;
}

ThemeCrossFade::ThemeCrossFade(QPixmap before, QPixmap after, QWidget* parent)
    : QWidget(parent), before_(std::move(before)), after_(std::move(after)) {
  setObjectName(QStringLiteral("themeCrossFade"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The picture after the change stands in for the widgets below, which
  // are then not repainted frame by frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The size is taken once and does not follow a later resize of the parent. raise() puts the
  // widget above its siblings, and show() is needed because a child added to a visible parent
  // starts hidden.
  setGeometry(parent->rect());
  raise();
  show();
}

void ThemeCrossFade::setOpacity(double opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  // An unchanged value, also one that was clamped to the same end, costs no repaint.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void ThemeCrossFade::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setClipRegion(event->region());
  // The new look goes down at full strength, then the old one over it. At opacity 0.25 a channel
  // of 200 before and 100 after shows 0.25 * 200 + 0.75 * 100 = 125.
  p.drawPixmap(0, 0, after_);
  p.setOpacity(opacity_);
  p.drawPixmap(0, 0, before_);
}

Brightness platformBrightness() {
  // Being static, the palette is kept from the first call, and later changes to the application's
  // palette do not alter the answer. A window colour darker than its text means dark; equal
  // lightness counts as light.
  static const QPalette platform = QGuiApplication::palette();
  return platform.color(QPalette::Window).lightness() <
                 platform.color(QPalette::WindowText).lightness()
             ? Brightness::Dark
             : Brightness::Light;
}

}  // namespace lumenfold
