/*
 * Paints a compact chip from a value describing its look, and turns a left click into one of two
 * signals, depending on where the button is released. The same look drives measuring, painting and
 * the delete area, so their horizontal arithmetic has to stay in step. A standalone colour dot
 * shares its drawing routine with the chip.
 */
#include "widgets/kit/chip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kDot = 12;

QFont chipFont(const Theme& theme) { return theme.font(theme.text.labelLarge); }

}  // namespace

void paintTagColorDot(QPainter& p, const QRectF& box, std::optional<qint64> color,
                      const Theme& theme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (color) {
    p.setPen(Qt::NoPen);
    // Keeps the low 32 bits, read as alpha, red, green and blue.
    p.setBrush(QColor::fromRgba(static_cast<QRgb>(*color)));
    p.drawEllipse(box);
  } else {
    p.setPen(QPen(neutralOutline(theme), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn half a pixel inside, so the 1-pixel outline stays within the box.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  p.restore();
}

Chip::Chip(Look look, QWidget* parent) : ThemedView(parent), look_(std::move(look)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
}

void Chip::setLook(Look look) {
  if (look == look_) return;
  // Selection counts as a size change because it can add the check mark.
  const bool resize = look.label != look_.label || look.selected != look_.selected ||
                      look.deleteGlyph != look_.deleteGlyph;
  look_ = std::move(look);
  if (resize) updateGeometry();
  update();
}

// Width the label takes up: its natural advance, limited by `maxLabelWidth` when that is above 0.
// A label of 150 with a limit of 120 gives 120; with 0 it gives 150.
int Chip::labelWidth() const {
  const int w = QFontMetrics(chipFont(theme())).horizontalAdvance(look_.label);
  return look_.maxLabelWidth > 0 ? std::min(w, look_.maxLabelWidth) : w;
}

// Space before the label, including the gap after it. A dot wins over an icon, and `paintEvent`
// chooses in the same order; a change to one alone would shift the label out of its measured
// place.
int Chip::leadingWidth() const {
  if (look_.dot) return kDot + tokens::kSpaceSm;
  if (look_.leading || (look_.checkWhenSelected && look_.selected))
    return tokens::kIconMd + tokens::kSpaceSm;
  return 0;
}

QSize Chip::sizeHint() const {
  const int trailing = look_.deleteGlyph ? tokens::kSpaceSm + tokens::kIconSm : 0;
  return {tokens::kSpaceLg + leadingWidth() + labelWidth() + trailing + tokens::kSpaceLg, kHeight};
}

QRect Chip::deleteRect() const {
  if (!look_.deleteGlyph) return {};
  // A finger-sized target around the small icon.
  const int x = width() - tokens::kSpaceLg - tokens::kIconSm;
  // Starts 4 pixels left of the icon and ends 4 pixels before the chip's right edge, over the full
  // height.
  return QRect(x - 4, 0, tokens::kIconSm + tokens::kSpaceLg, height());
}

bool Chip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && look_.deleteGlyph) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Elsewhere on the chip the event falls through to the base class.
    if (deleteRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), look_.deleteTip, this, deleteRect());
      return true;
    }
  }
  if (event->type() == QEvent::HoverMove) update();
  // The base handles the event first, so the new size hint below is asked for after its polish
  // handling.
  const bool handled = ThemedView::event(event);
  // The label is measured in the theme's font, known from the polish on.
  if (event->type() == QEvent::Polish) updateGeometry();
  return handled;
}

void Chip::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool selected = look_.selected;
  const QColor ink = t.color(selected ? t.colors.onSecondaryContainer : t.colors.onSurfaceVariant);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(t.colors.secondaryContainer));
  } else {
    p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
    p.setBrush(Qt::NoBrush);
  }
  p.drawRoundedRect(box, tokens::kRadiusSm, tokens::kRadiusSm);
  if (hovered() || down_) {
    QColor layer = ink;
    // The pressed tint is stronger than the hover tint and replaces it.
    layer.setAlphaF(down_ ? 0.12 : 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(box, tokens::kRadiusSm, tokens::kRadiusSm);
  }

  // `x` runs along the chip from left to right: padding, dot or icon, gap, label.
  int x = tokens::kSpaceLg;
  if (look_.dot) {
    // Centred vertically: in a chip 32 high, the 12-pixel dot starts at 10.
    paintTagColorDot(p, QRectF(x, (height() - kDot) / 2.0, kDot, kDot), look_.dotColor, t);
    x += kDot + tokens::kSpaceSm;
  } else if (look_.leading || (look_.checkWhenSelected && selected)) {
    // An explicit leading icon takes the place of the check mark, even when selected.
    const Glyph glyph = look_.leading.value_or(Glyph::check);
    const QColor color = look_.leading ? t.color(t.colors.primary) : ink;
    p.drawPixmap(QPoint(x, (height() - tokens::kIconMd) / 2),
                 glyphIcon(glyph, color, tokens::kIconMd).pixmap(tokens::kIconMd));
    x += tokens::kIconMd + tokens::kSpaceSm;
  }
  p.setFont(chipFont(t));
  p.setPen(ink);
  const int room = labelWidth();
  // Only a capped label is cut: measuring and eliding round the letter
  // spacing apart, which would cut a label that fits.
  const bool cut = look_.maxLabelWidth > 0 &&
                   p.fontMetrics().horizontalAdvance(look_.label) > look_.maxLabelWidth;
  // The rectangle is wider than the measured label by the right padding, so small rounding
  // differences don't clip the last letter.
  p.drawText(QRect(x, 0, room + tokens::kSpaceLg, height()), Qt::AlignLeft | Qt::AlignVCenter,
             cut ? p.fontMetrics().elidedText(look_.label, Qt::ElideRight, room) : look_.label);
  if (look_.deleteGlyph) {
    const int dx = width() - tokens::kSpaceLg - tokens::kIconSm;
    p.drawPixmap(QPoint(dx, (height() - tokens::kIconSm) / 2),
                 glyphIcon(*look_.deleteGlyph, ink, tokens::kIconSm).pixmap(tokens::kIconSm));
  }
}

void Chip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  down_ = true;
  update();
}

void Chip::mouseReleaseEvent(QMouseEvent* event) {
  // Without a left press on this chip before it, the release goes to the base class.
  if (event->button() != Qt::LeftButton || !down_) return QWidget::mouseReleaseEvent(event);
  down_ = false;
  update();
  const QPoint at = event->position().toPoint();
  // Dragging off the chip before releasing cancels the click.
  if (!rect().contains(at)) return;
  // Only the release position decides between the signals. Without a delete glyph the rectangle is
  // empty and contains no point, so the result is `pressed`.
  if (deleteRect().contains(at))
    emit deletePressed();
  else
    emit pressed();
}

TagColorDot::TagColorDot(std::optional<qint64> color, int size, QWidget* parent)
    : ThemedView(parent), color_(color) {
  setObjectName(QStringLiteral("tagColorDot"));
  setFixedSize(size, size);
}

void TagColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintTagColorDot(p, QRectF(rect()), color_, theme());
}

}  // namespace lumenfold
