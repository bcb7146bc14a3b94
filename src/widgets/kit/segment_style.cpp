/*
 * Gives each button of a row a style sheet built from the theme's colours and, where a glyph is
 * listed, an icon with separate unchecked and checked pixmaps. Font and colours are fixed at the
 * time of the call, so a changed theme needs another call.
 */
#include "widgets/kit/segment_style.h"

#include <QAbstractButton>

#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

constexpr double kHoverOpacity = 0.08;
constexpr double kDisabledText = 0.38;
constexpr double kDisabledFill = 0.12;

// Multiplies the opacity into the colour's own alpha and writes the alpha first, as Qt style
// sheets read it: opaque black at 0.38 becomes #61000000.
QString css(QColor c, double opacity = 1) {
  c.setAlphaF(c.alphaF() * opacity);
  return c.name(QColor::HexArgb);
}

}  // namespace

void styleSegments(const QList<QAbstractButton*>& buttons, const QList<Glyph>& glyphs,
                   const Theme& t, int height, int padding) {
  // Only the outer corners are rounded. At height 32, the first of three buttons gets 16px on its
  // left, the last 16px on its right and the middle one none; a lone button gets both.
  const int radius = height / 2;
  for (int i = 0; i < buttons.size(); ++i) {
    const int left = i == 0 ? radius : 0;
    const int right = i == buttons.size() - 1 ? radius : 0;
    buttons[i]->setFont(t.font(t.text.labelLarge));
    // Each arg call fills the lowest-numbered places left, so the calls must keep the order of %1
    // to %11. Dropping the left border after the first segment lets neighbours share one line.
    buttons[i]->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                       " %3 border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                       " border-top-right-radius: %5px; border-bottom-right-radius: %5px;"
                       " padding: 0 %11px; }"
                       " QToolButton:hover { background: %6; }"
                       " QToolButton:checked { color: %7; background: %8; }"
                       " QToolButton:disabled { color: %9; border-color: %10; }"
                       " QToolButton:checked:disabled { background: %10; }")
            .arg(css(t.color(t.colors.onSurface)), css(t.color(t.colors.outline)),
                 i == 0 ? QString() : QStringLiteral("border-left: none;"))
            .arg(left)
            .arg(right)
            .arg(css(t.color(t.colors.onSurface), kHoverOpacity),
                 css(t.color(t.colors.onSecondaryContainer)),
                 css(t.color(t.colors.secondaryContainer)))
            .arg(css(t.color(t.colors.onSurface), kDisabledText),
                 css(t.color(t.colors.onSurface), kDisabledFill))
            .arg(padding));
    // Segments past the glyphs given show their label alone.
    if (i >= glyphs.size()) continue;
    QIcon icon;
    icon.addPixmap(glyphIcon(glyphs[i], t.color(t.colors.onSurface), 18).pixmap(18), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(glyphIcon(glyphs[i], t.color(t.colors.onSecondaryContainer), 18).pixmap(18),
                   QIcon::Normal, QIcon::On);
    buttons[i]->setIcon(icon);
  }
}

}  // namespace lumenfold
