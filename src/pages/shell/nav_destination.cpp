/*
 * Draws one navigation destination by hand, in a rail or a bar layout fixed at construction by
 * labelOnlySelected_. Presses and clicks come from QAbstractButton, while the selection is a flag
 * of its own that setSelected changes, scheduling a repaint. paintEvent then works out colours,
 * glyph and geometry from the theme, the size and the pointer state.
 */
#include "pages/shell/nav_destination.h"

#include <QPainter>

#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr QSizeF kRailIndicator{56, 32};
constexpr QSizeF kBarIndicator{64, 32};

}  // namespace

NavDestination::NavDestination(const QString& label, Glyph outlined, Glyph filled,
                               bool labelOnlySelected, QWidget* parent)
    : QAbstractButton(parent),
      outlined_(outlined),
      filled_(filled),
      labelOnlySelected_(labelOnlySelected) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent relies on.
  setAttribute(Qt::WA_Hover);
  setFixedHeight(kHeight);
}

void NavDestination::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSize NavDestination::sizeHint() const { return {80, kHeight}; }

void NavDestination::paintEvent(QPaintEvent*) {
  const Theme& theme = ThemeScope::of(this);
  const ColorScheme& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool bar = labelOnlySelected_;
  const bool withLabel = !bar || selected_;
  // An unselected bar destination in the fixed height of 64 puts its 32-high pill at (64 - 32) / 2
  // = 16.
  const QSizeF indicator = bar ? kBarIndicator : kRailIndicator;
  // Without its label a bar destination centres its icon.
  const double top = !bar        ? tokens::kSpaceXs
                     : withLabel ? tokens::kSpaceLg
                                 : (height() - indicator.height()) / 2;
  const QRectF pill(QPointF((width() - indicator.width()) / 2.0, top), indicator);
  const double radius = indicator.height() / 2.0;
  p.setPen(Qt::NoPen);
  if (selected_) {
    p.setBrush(toQColor(c.secondaryContainer));
    p.drawRoundedRect(pill, radius, radius);
  }
  // Painted over the selected fill but under the icon, so both stay visible; a press takes
  // precedence over hover and focus, which share one strength.
  if (isDown() || underMouse() || hasFocus()) {
    QColor layer = toQColor(c.onSurface);
    layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
    p.setBrush(layer);
    p.drawRoundedRect(pill, radius, radius);
  }
  const QColor iconInk = toQColor(selected_ ? c.onSecondaryContainer : c.onSurfaceVariant);
  const QRect iconBox(int(pill.center().x()) - kIconSize / 2, int(pill.center().y()) - kIconSize / 2,
                      kIconSize, kIconSize);
  glyphIcon(selected_ ? filled_ : outlined_, iconInk, kIconSize).paint(&p, iconBox);
  if (!withLabel) return;
  p.setFont(theme.font(theme.text.labelMedium));
  p.setPen(toQColor(selected_ ? c.onSurface : c.onSurfaceVariant));
  const QRectF labelBox(0, pill.bottom() + 4, width(), theme.text.labelMedium.lineHeight);
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter, text());
}

}  // namespace lumenfold
