#include "widgets/kit/chip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

constexpr int kPadding = 12;
constexpr int kIcon = 18;
constexpr int kDot = 12;
constexpr int kGap = 6;
constexpr int kDeleteIcon = 16;
constexpr int kRadius = 8;

QFont chipFont(const Theme& theme) { return theme.font(theme.text.labelLarge); }

}  // namespace

void paintTagColorDot(QPainter& p, const QRectF& box, std::optional<qint64> color,
                      const Theme& theme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (color) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(static_cast<QRgb>(*color)));
    p.drawEllipse(box);
  } else {
    p.setPen(QPen(neutralOutline(theme), 1));
    p.setBrush(Qt::NoBrush);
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
  const bool resize = look.label != look_.label || look.selected != look_.selected ||
                      look.deleteGlyph != look_.deleteGlyph;
  look_ = std::move(look);
  if (resize) updateGeometry();
  update();
}

int Chip::labelWidth() const {
  const int w = QFontMetrics(chipFont(theme())).horizontalAdvance(look_.label);
  return look_.maxLabelWidth > 0 ? std::min(w, look_.maxLabelWidth) : w;
}

int Chip::leadingWidth() const {
  if (look_.dot) return kDot + kGap;
  if (look_.leading || (look_.checkWhenSelected && look_.selected)) return kIcon + kGap;
  return 0;
}

QSize Chip::sizeHint() const {
  const int trailing = look_.deleteGlyph ? kGap + kDeleteIcon : 0;
  return {kPadding + leadingWidth() + labelWidth() + trailing + kPadding, kHeight};
}

QRect Chip::deleteRect() const {
  if (!look_.deleteGlyph) return {};
  // A finger-sized target around the small icon.
  const int x = width() - kPadding - kDeleteIcon;
  return QRect(x - 4, 0, kDeleteIcon + kPadding, height());
}

bool Chip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && look_.deleteGlyph) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (deleteRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), look_.deleteTip, this, deleteRect());
      return true;
    }
  }
  if (event->type() == QEvent::HoverMove) update();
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
  p.drawRoundedRect(box, kRadius, kRadius);
  if (hovered() || down_) {
    QColor layer = ink;
    layer.setAlphaF(down_ ? 0.12 : 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(box, kRadius, kRadius);
  }

  int x = kPadding;
  if (look_.dot) {
    paintTagColorDot(p, QRectF(x, (height() - kDot) / 2.0, kDot, kDot), look_.dotColor, t);
    x += kDot + kGap;
  } else if (look_.leading || (look_.checkWhenSelected && selected)) {
    const Glyph glyph = look_.leading.value_or(Glyph::check);
    const QColor color = look_.leading ? t.color(t.colors.primary) : ink;
    p.drawPixmap(QPoint(x, (height() - kIcon) / 2), glyphIcon(glyph, color, kIcon).pixmap(kIcon));
    x += kIcon + kGap;
  }
  p.setFont(chipFont(t));
  p.setPen(ink);
  const int room = labelWidth();
  // Only a capped label is cut: measuring and eliding round the letter
  // spacing apart, which would cut a label that fits.
  const bool cut = look_.maxLabelWidth > 0 &&
                   p.fontMetrics().horizontalAdvance(look_.label) > look_.maxLabelWidth;
  p.drawText(QRect(x, 0, room + kPadding, height()), Qt::AlignLeft | Qt::AlignVCenter,
             cut ? p.fontMetrics().elidedText(look_.label, Qt::ElideRight, room) : look_.label);
  if (look_.deleteGlyph) {
    const int dx = width() - kPadding - kDeleteIcon;
    p.drawPixmap(QPoint(dx, (height() - kDeleteIcon) / 2),
                 glyphIcon(*look_.deleteGlyph, ink, kDeleteIcon).pixmap(kDeleteIcon));
  }
}

void Chip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  down_ = true;
  update();
}

void Chip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return QWidget::mouseReleaseEvent(event);
  down_ = false;
  update();
  const QPoint at = event->position().toPoint();
  if (!rect().contains(at)) return;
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
