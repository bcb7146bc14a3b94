/*
 * Keeps a label's whole text apart from the shortened text it shows, and cuts it afresh whenever
 * the text, width or font changes. Also builds flat, fixed-size icon buttons.
 */
#include "widgets/header_controls.h"

#include <QEvent>
#include <QResizeEvent>
#include <QToolButton>

namespace lumenfold {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // An ignored width hint lets a layout squeeze the label below its text's width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  elide();
}

void ElidedLabel::setInk(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

// Cuts from `full_`, not from the shown text, so a label that widens gets its letters back.
void ElidedLabel::elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }

QToolButton* headerIconButton(const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace lumenfold
