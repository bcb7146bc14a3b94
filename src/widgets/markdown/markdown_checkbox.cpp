#include "widgets/markdown/markdown_checkbox.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <cmath>

namespace lumenfold {

MarkdownCheckbox::MarkdownCheckbox(bool ticked, std::function<void()> onToggle,
                                   std::optional<qreal> fontSize, QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(this)), onToggle_(std::move(onToggle)) {
  // The small epsilon keeps 20 × 1.35 at 27 px despite rounding.
  const int side = int(std::ceil(fontSize.value_or(kDefaultFontSize) * kSizeFactor - 1e-6));
  setFixedSize(side + kGap, side);
  box_->setChecked(ticked);
  box_->setEnabled(bool(onToggle_));
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  box_->setFocusPolicy(Qt::NoFocus);
  const QSize boxSize = box_->sizeHint().boundedTo(QSize(side, side));
  box_->setGeometry((side - boxSize.width()) / 2, (side - boxSize.height()) / 2, boxSize.width(),
                    boxSize.height());
}

void MarkdownCheckbox::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MarkdownCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  event->accept();
  if (tapped && onToggle_) onToggle_();
}

}  // namespace lumenfold
