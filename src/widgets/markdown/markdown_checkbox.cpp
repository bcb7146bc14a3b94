/*
 * Draws a note's check box and reports taps on it through a callback. The outer widget takes the
 * mouse events, while an inner QCheckBox holds the ticked and enabled state and paints itself. The
 * drawing is a free function that works from a square and three colours, so it can be used with
 * any painter.
 */
#include "widgets/markdown/markdown_checkbox.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

constexpr qreal kBoxShare = 0.65;
constexpr qreal kBoxRadius = 2;
constexpr qreal kDisabledOpacity = 0.38;

// The box keeps a check box's state and accessibility; it draws itself in
// the theme's colours, as the live editor draws its boxes.
class NoteCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    const qreal side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    // The palette stands in where no theme is in reach.
    if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
      const Theme& theme = themes->theme();
      paintNoteCheckbox(painter, square, isChecked(),
                        theme.color(theme.colors.onSurfaceVariant),
                        theme.color(theme.colors.primary), theme.color(theme.colors.onPrimary));
    } else {
      paintNoteCheckbox(painter, square, isChecked(), palette().color(QPalette::WindowText),
                        palette().color(QPalette::Highlight),
                        palette().color(QPalette::HighlightedText));
    }
  }
};

}  // namespace

void paintNoteCheckbox(QPainter& painter, const QRectF& square, bool ticked,
                       const QColor& outline, const QColor& fill, const QColor& tick) {
  // Rounded to whole pixels: a 27 px square gives 17.55, so the box is 18 px.
  const qreal box = std::round(square.width() * kBoxShare);
  const QRectF frame(square.center().x() - box / 2, square.center().y() - box / 2, box, box);
  painter.save();
  if (ticked) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, kBoxRadius, kBoxRadius);
    // An 18 px box gets a stroke of 2.25; below 12 px the floor of 1.5 keeps the mark visible.
    QPen mark(tick, std::max(1.5, box / 8));
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    // The corners are shares of the box, with y growing downwards. In an 18 px box they lie near
    // (4, 9.4), (7.6, 13) and (14, 5.4).
    const QPolygonF check{frame.topLeft() + QPointF(box * 0.22, box * 0.52),
                          frame.topLeft() + QPointF(box * 0.42, box * 0.72),
                          frame.topLeft() + QPointF(box * 0.78, box * 0.3)};
    painter.drawPolyline(check);
  } else {
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen straddles its path, so insetting by 1 keeps the outline within the frame and as
    // large as the filled box.
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kBoxRadius, kBoxRadius);
  }
  painter.restore();
}

MarkdownCheckbox::MarkdownCheckbox(bool ticked, std::function<void()> onToggle,
                                   std::optional<qreal> fontSize, QWidget* parent)
    : QWidget(parent), box_(new NoteCheckBox(this)), onToggle_(std::move(onToggle)) {
  // The small epsilon keeps 20 × 1.35 at 27 px despite rounding.
  const int side = int(std::ceil(fontSize.value_or(kDefaultFontSize) * kSizeFactor - 1e-6));
  // The gap belongs to the widget, so a tap on it counts as well.
  setFixedSize(side + kGap, side);
  box_->setChecked(ticked);
  // Without a callback the box is disabled, which draws it faded.
  box_->setEnabled(bool(onToggle_));
  // Mouse events pass through to the outer widget, so a click does not flip the tick by itself; it
  // only runs the callback.
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  box_->setFocusPolicy(Qt::NoFocus);
  box_->setGeometry(0, 0, side, side);
}

void MarkdownCheckbox::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

// A tap needs a left press and a left release inside the widget; dragging off before letting go
// abandons it.
void MarkdownCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  event->accept();
  // The callback comes last, after the pressed state is reset and the event accepted.
  if (tapped && onToggle_) onToggle_();
}

}  // namespace lumenfold
