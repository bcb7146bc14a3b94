// The marker of a zero-length event.
#include "widgets/schedule/micro_visual.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Pill and line stack exactly: 17 + 3 = 20, which is kMicroVisualHeight. Change one of the three
// and the parts overlap or leave the box.
constexpr double kPillHeight = 17;
constexpr double kLineHeight = 3;
constexpr double kPad = tokens::kSpaceSm;
constexpr double kIcon = 10;
constexpr double kIconGap = 3;

QFont pillFont(const Theme& t) { return t.font(TextStyle{10.5, 13, 400, 0}); }

// Measuring and painting both take the label from here, so the pill is always sized for the text
// drawn in it. The clamp to zero covers a box narrower than padding, icon and gap together.
QString pillLabel(const MicroVisual& visual, const QRectF& box, const QFontMetricsF& fm) {
  const double maxText = std::max(0.0, box.width() - 2 * kPad - kIcon - kIconGap);
  return fm.elidedText(visual.label, Qt::ElideRight, maxText);
}

}  // namespace

QRectF microVisualLine(const MicroVisual& visual, const QRectF& box) {
  return QRectF(box.left(), visual.above ? box.top() + kPillHeight : box.top(), box.width(),
                kLineHeight);
}

// The width follows the elided label, not the box; padding and icon are kept in full, so in a very
// narrow box the pill runs past the right edge.
QRectF microVisualPill(const MicroVisual& visual, const QRectF& box, const Theme& t) {
  const QFontMetricsF fm(pillFont(t));
  const double width = kPad + kIcon + kIconGap + fm.horizontalAdvance(pillLabel(visual, box, fm)) + kPad;
  return QRectF(box.left(), visual.above ? box.top() : box.top() + kLineHeight, width,
                kPillHeight);
}

void paintMicroVisual(QPainter& p, const MicroVisual& visual, const QRectF& box, const Theme& t) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A zero tertiary colour counts as not set and falls back to secondary.
  p.setBrush(t.color(t.colors.tertiary ? t.colors.tertiary : t.colors.secondary));
  p.drawRoundedRect(microVisualLine(visual, box), 2, 2);

  const QFont font = pillFont(t);
  const QFontMetricsF fm(font);
  const QString label = pillLabel(visual, box, fm);
  const QRectF pill = microVisualPill(visual, box, t);
  p.setBrush(t.color(t.colors.tertiaryContainer));
  p.drawRoundedRect(pill, 4, 4);
  const QColor on = t.color(t.colors.onTertiaryContainer);
  // A small flag, or a lock for an event that cannot be moved.
  const QRectF icon(pill.left() + kPad, pill.top() + 3.5, kIcon, kIcon);
  // The icon is centred in the pill: (17 - 10) / 2 gives the 3.5 offset from its top.
  if (visual.locked) {
    p.setBrush(on);
    p.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 4.5, 8, 5.5), 1, 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on, 1.3));
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half circle of the
    // lock's shackle.
    p.drawArc(QRectF(icon.left() + 2.5, icon.top() + 0.5, 5, 7), 0, 180 * 16);
  } else {
    p.setPen(QPen(on, 1.3));
    p.drawLine(QPointF(icon.left() + 2, icon.top()), QPointF(icon.left() + 2, icon.bottom()));
    p.setPen(Qt::NoPen);
    p.setBrush(on);
    p.drawPolygon(QPolygonF{QPointF(icon.left() + 2.5, icon.top()),
                            QPointF(icon.right(), icon.top() + 2.5),
                            QPointF(icon.left() + 2.5, icon.top() + 5.5)});
  }
  p.setPen(on);
  p.setFont(font);
  // The extra unit of width keeps rounding from clipping the last glyph.
  p.drawText(QRectF(icon.right() + kIconGap, pill.top(), fm.horizontalAdvance(label) + 1, kPillHeight),
             Qt::AlignLeft | Qt::AlignVCenter, label);
  p.restore();
}

}  // namespace lumenfold
