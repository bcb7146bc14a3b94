/*
 * Turns a Theme into the forms Qt understands and holds the theme in force for painted views.
 * plannerTheme() builds the value from an accent seed; font(), palette() and styleSheet() each
 * derive one form of it, and applyTheme() sets these on the application. ThemeScope holds a theme
 * of its own, apart from the application's, and signals when it changes. Fonts that name Inter get
 * a substitute from Qt unless the family is installed or loadInterFont() has registered it first.
 */
#include "widgets/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QWidget>
#include <cmath>

#include "widgets/kit/scope.h"

namespace lumenfold {
namespace {

// Opacities of disabled content.
constexpr double kDisabledContent = 0.38;
constexpr double kDisabledContainer = 0.12;

// Writes all four channels as whole numbers from 0 to 255, alpha included: 0xFF1A73E8 becomes
// rgba(26, 115, 232, 255).
QString css(Argb c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(redOf(c))
      .arg(greenOf(c))
      .arg(blueOf(c))
      .arg(alphaOf(c));
}

// Replaces the colour's own alpha, where withAlpha() multiplies it. The opacity must lie between 0
// and 1: 0.08 gives 20.4, rounded to 20, so the top byte becomes 0x14.
QString css(Argb c, double opacity) {
  return css((c & 0x00ffffff) | (Argb(std::lround(opacity * 255.0)) << 24));
}

// Pixel sizes of fonts are whole numbers in Qt; a scaled size rounds.
int pixelSize(double size) { return std::max(1, int(std::lround(size))); }

}  // namespace

// A QFont has no place for the style's line height, so a view that needs it scales it separately.
QFont Theme::font(const TextStyle& style) const {
  QFont f;
  if (fontFamily) f.setFamily(*fontFamily);
  // The size is rounded after scaling: 11 at a factor of 0.94 is 10.34 and gives 10 pixels. The
  // letter spacing below stays fractional.
  f.setPixelSize(pixelSize(textScaler.scale(style.size)));
  f.setWeight(QFont::Weight(style.weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, textScaler.scale(style.letterSpacing));
  return f;
}

QPalette Theme::palette() const {
  const ColorScheme& c = colors;
  QPalette p;
  // Active and Inactive get the same colour, so a window looks no different when another one is
  // activated.
  const auto both = [&p](QPalette::ColorRole role, Argb active) {
    p.setColor(QPalette::Active, role, toQColor(active));
    p.setColor(QPalette::Inactive, role, toQColor(active));
  };
  both(QPalette::Window, c.surface);
  both(QPalette::WindowText, c.onSurface);
  both(QPalette::Base, c.surfaceContainerLowest);
  both(QPalette::AlternateBase, c.surfaceContainer);
  both(QPalette::Text, c.onSurface);
  both(QPalette::PlaceholderText, c.onSurfaceVariant);
  both(QPalette::Button, c.surfaceContainerHigh);
  both(QPalette::ButtonText, c.primary);
  both(QPalette::BrightText, c.onInverseSurface);
  both(QPalette::Highlight, c.primary);
  both(QPalette::HighlightedText, c.onPrimary);
  both(QPalette::ToolTipBase, c.inverseSurface);
  both(QPalette::ToolTipText, c.onInverseSurface);
  both(QPalette::Link, c.primary);
  both(QPalette::LinkVisited, c.tertiary);
  both(QPalette::Light, c.surfaceBright);
  both(QPalette::Midlight, c.surfaceContainerHighest);
  both(QPalette::Mid, c.outlineVariant);
  both(QPalette::Dark, c.outline);
  both(QPalette::Shadow, c.shadow);
  // Surfaces look the same when disabled. The loop reads the Active colours back, so it must
  // follow the calls above.
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Light,
                    QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow,
                    QPalette::ToolTipBase, QPalette::ToolTipText}) {
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  }
  // Disabled text of every role in the list below fades to one colour, onSurface at 38 percent,
  // whatever its active colour; disabled fills take the same colour at 12 percent.
  QColor content = toQColor(c.onSurface);
  content.setAlphaF(kDisabledContent);
  QColor container = toQColor(c.onSurface);
  container.setAlphaF(kDisabledContainer);
  for (auto role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
        QPalette::BrightText, QPalette::HighlightedText, QPalette::Link, QPalette::LinkVisited}) {
    p.setColor(QPalette::Disabled, role, content);
  }
  p.setColor(QPalette::Disabled, QPalette::Button, container);
  p.setColor(QPalette::Disabled, QPalette::Highlight, container);
  return p;
}

// The flat, filled, tonal and destructive rules select by dynamic property. Qt does not restyle a
// widget when such a property changes, so it should be set before the button is first shown, or
// the button polished again.
QString Theme::styleSheet() const {
  const ColorScheme& c = colors;
  const int field = int(std::lround(radii.extraSmall));
  const int menu = int(std::lround(radii.extraSmall));
  // Each arg() call fills the lowest numbers still open, so the values must stand in the order of
  // the numbers: the first call fills %1 to %9, the next three %10, %11 and %12, the long one %13
  // to %20 and the last %21 and %22. Swapping two values swaps their colours without an error. A
  // number may occur more than once, as %12 does for menus and tool tips, and a further value goes
  // last under the next free number.
  return QStringLiteral(
             "QDialog { background-color: %1; }\n"
             "QPushButton { background-color: %2; color: %3; border: none; border-radius: 20px;"
             " padding: 10px 24px; min-height: 20px; }\n"
             "QPushButton:hover { background-color: %4; }\n"
             "QPushButton:pressed { background-color: %5; }\n"
             "QPushButton:default { background-color: %3; color: %6; }\n"
             "QPushButton:disabled { background-color: %7; color: %8; }\n"
             "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox, QDateEdit, QTimeEdit"
             " { border: 1px solid %9; border-radius: %10px; padding: 6px 10px; }\n"
             // A text box's padding is its own, not the page showing round it.
             "QPlainTextEdit, QTextEdit { background-color: palette(base); }\n"
             // The arrow sits inside the rounded box, not in a box of its own; the box
             // paints it (ChoiceBox).
             "QComboBox { padding-right: 30px; }\n"
             "QComboBox::drop-down { border: none; background: transparent; width: 24px; }\n"
             "QComboBox::down-arrow { image: none; }\n"
             "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
             " QComboBox:focus, QDateEdit:focus, QTimeEdit:focus { border: 2px solid %3; }\n"
             "QMenu { background-color: %11; border-radius: %12px; padding: 8px 0; }\n"
             "QMenu::item { padding: 8px 12px; color: %13; }\n"
             "QMenu::item:selected { background-color: %14; }\n"
             "QToolTip { background-color: %15; color: %16; border: none; border-radius: %12px;"
             " padding: 4px 8px; }\n"
             "QCalendarWidget QWidget { alternate-background-color: %1; }\n"
             // The dialog kit's text, filled and error-filled buttons.
             "QPushButton[flat=\"true\"] { background-color: transparent; padding: 10px 12px; }\n"
             "QPushButton[flat=\"true\"]:hover { background-color: %4; }\n"
             "QPushButton[filled=\"true\"] { background-color: %3; color: %6; }\n"
             "QPushButton[destructive=\"true\"] { background-color: %17; color: %18; }\n"
             // A text button that deletes: the error colour on no fill.
             "QPushButton[flat=\"true\"][destructive=\"true\"] { background-color: transparent;"
             " color: %17; }\n"
             "QPushButton[flat=\"true\"][destructive=\"true\"]:disabled { color: %8; }\n"
             "QPushButton[tonal=\"true\"] { background-color: %21; color: %22; }\n"
             // Slim bars without arrows, drawn over the page rather than beside a track.
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
             "QScrollBar::handle { background-color: %19; border-radius: 3px; margin: 2px; }\n"
             "QScrollBar::handle:vertical { min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { min-width: 32px; }\n"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background-color: %20; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
             " background: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
      .arg(css(dialogBackground), css(c.surfaceContainerHigh), css(c.primary),
           css(c.primary, kHoverLayer), css(c.primary, kPressedLayer), css(c.onPrimary),
           css(c.onSurface, kDisabledContainer), css(c.onSurface, kDisabledContent), css(c.outline))
      .arg(field)
      .arg(css(c.surfaceContainer))
      .arg(menu)
      .arg(css(c.onSurface), css(c.onSurface, kHoverLayer), css(c.inverseSurface),
           css(c.onInverseSurface), css(c.error), css(c.onError), css(c.outlineVariant),
           css(c.outline))
      .arg(css(c.secondaryContainer), css(c.onSecondaryContainer));
}

Theme Theme::withTextScaler(TextScaler scaler) const {
  // The receiver stays as it is. The new scaler replaces the old one and is not multiplied with
  // it.
  Theme t = *this;
  t.textScaler = scaler;
  return t;
}

std::optional<QString> fontFamilyForPlatform() {
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
  return std::nullopt;
#else
  return QStringLiteral("Inter");
#endif
}

Theme withDialogTheme(Theme theme) {
  // Copies the colour as it is now, so the colours must be set before this call, and a later
  // change to them does not reach the dialogs.
  theme.dialogBackground = theme.colors.surfaceContainer;
  theme.dialogRadius = 16;
  return theme;
}

Theme plannerTheme(Argb seed, Brightness brightness, bool trueBlack) {
  // Text styles, text scaler and radii keep their defaults; a caller that wants scaled text goes
  // on with withTextScaler().
  Theme theme;
  theme.colors = plannerColorScheme(seed, brightness, trueBlack);
  theme.fontFamily = fontFamilyForPlatform();
  theme.dialogBackground = theme.colors.surface;
  return withDialogTheme(theme);
}

// Needs the application object to exist, since both the font database and applicationDirPath()
// depend on it.
bool loadInterFont() {
  // An installed family needs no files, and a second call after a successful load normally ends
  // here too.
  if (QFontDatabase::families().contains(QStringLiteral("Inter"))) return true;
  // Shipped beside the executable, else where the system's package puts it.
  QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
  for (const QString& base :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    // A base of /usr/share, for example, adds /usr/share/fonts/opentype/inter and
    // /usr/share/fonts/truetype/inter.
    folders << base + QStringLiteral("/fonts/opentype/inter")
            << base + QStringLiteral("/fonts/truetype/inter");
  }
  bool loaded = false;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    // A folder that does not exist gives an empty list, so it needs no check of its own.
    const QStringList faces =
        dir.entryList({QStringLiteral("Inter*.otf"), QStringLiteral("Inter*.ttf")}, QDir::Files);
    for (const QString& face : faces) {
      // addApplicationFont() answers -1 for a file it cannot load; such a face is passed over, and
      // one good face is enough.
      if (QFontDatabase::addApplicationFont(dir.filePath(face)) >= 0) loaded = true;
    }
    // Stops at the first folder that gave a face, so the faces of two separate copies are not
    // mixed.
    if (loaded) break;
  }
  return loaded || QFontDatabase::families().contains(QStringLiteral("Inter"));
}

// The style sheet refers to palette(base), so the palette and the sheet have to come from the same
// theme. Widgets that set no font of their own take the bodyMedium style.
void applyTheme(QApplication& app, const Theme& theme) {
  app.setPalette(theme.palette());
  app.setFont(theme.font(theme.text.bodyMedium));
  app.setStyleSheet(theme.styleSheet());
}

ThemeScope::ThemeScope(Theme theme, QObject* parent) : QObject(parent), theme_(std::move(theme)) {}

void ThemeScope::setTheme(const Theme& theme) {
  // Themes compare by value, field by field, so setting an equal one causes no repaint.
  if (theme == theme_) return;
  // Stored before the signal, so that a slot reading theme() already gets the new one.
  theme_ = theme;
  emit changed();
}

ThemeScope* ThemeScope::maybeOf(const QWidget* widget) { return scope::find<ThemeScope>(widget); }

// The reference leads into the scope itself: it shows the new values after setTheme() and must not
// be kept longer than the scope lives.
const Theme& ThemeScope::of(const QWidget* widget) { return Scope<ThemeScope>::of(widget).theme(); }

}  // namespace lumenfold
