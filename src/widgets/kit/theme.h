#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <array>
#include <optional>

#include "util/color_scheme.h"

class QApplication;
class QWidget;

namespace lumenfold {

// The update banner's action text. The banner takes the inverse surface,
// light in a dark theme and dark in a light one, so its blue is the one
// that reads on that surface.
inline constexpr Argb kUpdateActionOnLightBanner = 0xFF1A73E8;
inline constexpr Argb kUpdateActionOnDarkBanner = 0xFF8AB4F8;

// Opacities of the design language's state layers over a control.
inline constexpr double kHoverLayer = 0.08;
inline constexpr double kPressedLayer = 0.10;

// The accents offered to choose from, the product's own black first.
inline constexpr std::array<Argb, 9> kAccentSeeds{kOpaqueBlack, 0xFF5B6CF0, 0xFF8B5CF6,
                                                  0xFF0EA5E9, 0xFF14B8A6, 0xFF3FB950,
                                                  0xFFE3B341, 0xFFF97316, 0xFFEC4899};
// The check over the chosen accent swatch, white on every one of them.
inline constexpr Argb kAccentCheck = 0xFFFFFFFF;

inline QColor toQColor(Argb c) { return QColor::fromRgba(c); }

// `c` made `alpha` times as opaque as it is.
inline QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// One entry of the type scale, in logical pixels.
struct TextStyle {
  double size = 14;
  double lineHeight = 20;
  int weight = 400;
  double letterSpacing = 0;
  bool operator==(const TextStyle&) const = default;
};

// The type scale of the version-3 design language.
struct TextStyles {
  TextStyle displayLarge{57, 64, 400, -0.25};
  TextStyle displayMedium{45, 52, 400, 0};
  TextStyle displaySmall{36, 44, 400, 0};
  TextStyle headlineLarge{32, 40, 400, 0};
  TextStyle headlineMedium{28, 36, 400, 0};
  TextStyle headlineSmall{24, 32, 400, 0};
  TextStyle titleLarge{22, 28, 400, 0};
  TextStyle titleMedium{16, 24, 500, 0.15};
  TextStyle titleSmall{14, 20, 500, 0.1};
  TextStyle bodyLarge{16, 24, 400, 0.5};
  TextStyle bodyMedium{14, 20, 400, 0.25};
  TextStyle bodySmall{12, 16, 400, 0.4};
  TextStyle labelLarge{14, 20, 500, 0.1};
  TextStyle labelMedium{12, 16, 500, 0.5};
  TextStyle labelSmall{11, 16, 500, 0.5};
  bool operator==(const TextStyles&) const = default;
};

// Corner radii of the shape scale, in logical pixels.
struct Radii {
  double extraSmall = 4;
  double small = 8;
  double medium = 12;
  double large = 16;
  double extraLarge = 28;
  bool operator==(const Radii&) const = default;
};

// Scales font sizes linearly.
struct TextScaler {
  double factor = 1.0;
  double scale(double fontSize) const { return fontSize * factor; }
  bool operator==(const TextScaler&) const = default;
};

// The mobile layout's text: whatever the inner scaler gives, times 0.94.
// No inner scaler counts as no scaling.
class MobileTextScaler {
 public:
  static constexpr double kFactor = 0.94;
  explicit MobileTextScaler(std::optional<TextScaler> inner = std::nullopt)
      : inner_(inner.value_or(TextScaler{})) {}
  double scale(double fontSize) const { return inner_.scale(fontSize) * kFactor; }
  double textScaleFactor() const { return inner_.factor * kFactor; }
  TextScaler asScaler() const { return TextScaler{textScaleFactor()}; }
  bool operator==(const MobileTextScaler&) const = default;

 private:
  TextScaler inner_;
};

// The look of the application: colour roles, type scale and shapes.
// Painted views take their colours and fonts from it, never literals.
struct Theme {
  ColorScheme colors;
  // None means the platform's own font.
  std::optional<QString> fontFamily;
  TextStyles text;
  TextScaler textScaler;
  Radii radii;
  // Dialogs, date pickers and time pickers.
  Argb dialogBackground = 0;
  double dialogRadius = 4;

  QColor color(Argb role) const { return toQColor(role); }
  // A style's font in the theme's family, scaled by its text scaler.
  QFont font(const TextStyle& style) const;
  QPalette palette() const;
  // Shapes and the few colours that the palette cannot carry.
  QString styleSheet() const;
  Theme withTextScaler(TextScaler scaler) const;

  bool operator==(const Theme&) const = default;
};

// "Inter", except where the platform's own font is the text font.
std::optional<QString> fontFamilyForPlatform();

// Dialog and picker backgrounds on the surface container, with corner
// radius 16.
Theme withDialogTheme(Theme theme);

// The theme of one brightness for an accent seed and the true-black switch.
Theme plannerTheme(Argb seed, Brightness brightness, bool trueBlack);

// Makes the bundled Inter faces known to the font database; false when
// none could be found.
bool loadInterFont();

// Sets the application's palette, style sheet and base font.
void applyTheme(QApplication& app, const Theme& theme);

// Holds the theme in force for the widgets below its host. During a theme
// transition it moves frame by frame while the application's palette and
// style sheet already show the target, so painted views read it here and
// repaint on `changed`.
class ThemeScope : public QObject {
  Q_OBJECT

 public:
  explicit ThemeScope(Theme theme, QObject* parent = nullptr);

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);

  // The nearest scope's theme; stops the program when there is none.
  static const Theme& of(const QWidget* widget);
  static ThemeScope* maybeOf(const QWidget* widget);

 signals:
  void changed();

 private:
  Theme theme_;
};

}  // namespace lumenfold
