/*
 * Checks how a theme is built from a seed colour, a brightness and a flag, and how it reaches the
 * widgets. The first tests compare plain values: colour scheme, dialog shape, palette roles and
 * scaled font sizes. The last two apply a theme to the whole application and hand one down a
 * widget tree through ThemeScope, which signals only when the new theme differs from the current
 * one.
 */
#include "widgets/kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPushButton>

#include "widgets/kit/scope.h"

using namespace lumenfold;

TEST(Theme, PlannerThemeCarriesTheSchemeFontAndDialogShape) {
  const Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  EXPECT_EQ(light.colors, monochromeScheme(Brightness::Light));
  EXPECT_EQ(light.fontFamily, std::optional<QString>(QStringLiteral("Inter")));
  EXPECT_EQ(light.dialogBackground, light.colors.surfaceContainer);
  EXPECT_EQ(light.dialogRadius, 16);
  // With a black seed the flag changes nothing, and ThemeScope's test relies on this for a theme
  // that is set again but equal.
  EXPECT_EQ(plannerTheme(kOpaqueBlack, Brightness::Light, true), light);

  const Theme dark = plannerTheme(0xff0b57d0, Brightness::Dark, true);
  EXPECT_EQ(dark.colors, plannerColorScheme(0xff0b57d0, Brightness::Dark, true));
  // The dark dialog colour is pinned to a literal ARGB value, where the light one is compared with
  // the scheme's surface container.
  EXPECT_EQ(dark.dialogBackground, 0xff1a1a1au);
}

TEST(Theme, WithDialogThemeUsesTheSurfaceContainer) {
  Theme t;
  t.colors = tonalSpotScheme(0xffb3261e, Brightness::Light);
  // Only the dialog's look is filled in; the colours passed in must come back unchanged.
  const Theme dressed = withDialogTheme(t);
  EXPECT_EQ(dressed.dialogBackground, t.colors.surfaceContainer);
  EXPECT_EQ(dressed.dialogRadius, 16);
  EXPECT_EQ(dressed.colors, t.colors);
}

TEST(Theme, PaletteMapsTheRoles) {
  const Theme t = plannerTheme(0xff6750a4, Brightness::Light, false);
  const QPalette p = t.palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), toQColor(t.colors.surface));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::WindowText), toQColor(t.colors.onSurface));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), toQColor(t.colors.primary));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::ToolTipBase), toQColor(t.colors.inverseSurface));
  const QColor disabled = p.color(QPalette::Disabled, QPalette::Text);
  // rgb() leaves the alpha out, so the hue is compared here and the fading separately below. The
  // tolerance there absorbs the rounding of alpha to a whole step: 0.38 * 255 = 96.9.
  EXPECT_EQ(disabled.rgb(), toQColor(t.colors.onSurface).rgb());
  EXPECT_NEAR(disabled.alphaF(), 0.38, 0.01);
  EXPECT_TRUE(t.styleSheet().contains(QStringLiteral("QDialog")));
}

TEST(Theme, MobileTextScalerMultipliesTheInnerScale) {
  const MobileTextScaler plain;
  EXPECT_DOUBLE_EQ(plain.scale(100), 94);
  EXPECT_DOUBLE_EQ(plain.textScaleFactor(), 0.94);
  const MobileTextScaler large(TextScaler{1.5});
  // The two factors multiply: 10 * 1.5 * 0.94 = 14.1.
  EXPECT_DOUBLE_EQ(large.scale(10), 14.1);
  EXPECT_DOUBLE_EQ(large.textScaleFactor(), 1.41);
  EXPECT_EQ(MobileTextScaler(TextScaler{1.0}), plain);
  EXPECT_NE(large, plain);

  const Theme t = plannerTheme(kOpaqueBlack, Brightness::Dark, false);
  const Theme mobile = t.withTextScaler(plain.asScaler());
  // The scaled theme is a copy, so the first one still gives 16 px. In the copy 16 * 0.94 = 15.04
  // becomes 15, as pixel sizes are whole numbers, and the weight is not touched.
  EXPECT_EQ(t.font(t.text.bodyLarge).pixelSize(), 16);
  EXPECT_EQ(mobile.font(mobile.text.bodyLarge).pixelSize(), 15);
  EXPECT_EQ(mobile.font(mobile.text.displayLarge).pixelSize(), 54);
  EXPECT_EQ(mobile.font(mobile.text.titleMedium).weight(), QFont::Medium);
}

TEST(Theme, InterIsLoadedAndApplied) {
  ASSERT_TRUE(loadInterFont());
  const Theme t = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  // QFontInfo names the font that was really matched, so a silent fallback to another family would
  // show here.
  EXPECT_EQ(QFontInfo(t.font(t.text.bodyMedium)).family(), QStringLiteral("Inter"));

  // The look belongs to the application and would carry over into later tests, so palette and font
  // are kept here and put back at the end.
  const QPalette oldPalette = QApplication::palette();
  const QFont oldFont = QApplication::font();
  applyTheme(*qApp, t);
  QPushButton button;
  EXPECT_EQ(button.palette().color(QPalette::Window), toQColor(t.colors.surface));
  EXPECT_EQ(QFontInfo(button.font()).family(), QStringLiteral("Inter"));
  EXPECT_EQ(button.font().pixelSize(), 14);
  qApp->setStyleSheet(QString());
  QApplication::setPalette(oldPalette);
  QApplication::setFont(oldFont);
}

TEST(ThemeScope, ViewsReadTheNearestThemeAndHearChanges) {
  QWidget root;
  auto* view = new QWidget(&root);
  // Without a scope there is no look to fall back on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // This has to come before a scope is provided, or the lookup would succeed. In the threadsafe
  // style the child process runs the test again from its start up to this line.
  EXPECT_DEATH(ThemeScope::of(view), "No lumenfold::ThemeScope above");

  ThemeScope themes(plannerTheme(kOpaqueBlack, Brightness::Light, false));
  Scope<ThemeScope>::provide(&root, &themes);
  // The scope is provided on the root only; the view finds it through its parent.
  EXPECT_EQ(ThemeScope::of(view).colors.surface, 0xffffffffu);
  int changes = 0;
  QObject::connect(&themes, &ThemeScope::changed, [&] { ++changes; });
  // This theme equals the one already set, so no change is signalled. The next one has another
  // seed and is signalled once.
  themes.setTheme(plannerTheme(kOpaqueBlack, Brightness::Light, true));
  EXPECT_EQ(changes, 0);
  themes.setTheme(plannerTheme(0xff6750a4, Brightness::Light, false));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ThemeScope::of(view).colors.primary,
            tonalSpotScheme(0xff6750a4, Brightness::Light).primary);
}
