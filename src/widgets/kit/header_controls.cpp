/*
 * Parts for headers: a label that shortens its text to fit, two icon button factories and a
 * one-pixel divider. The label keeps the full string apart from the shown one and cuts it again
 * when the text, size or font changes. The divider looks up its theme colour at each paint and
 * stores none.
 */
#include "widgets/kit/header_controls.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // Without Ignored, the text's minimum width would stop a layout from narrowing the label enough
  // to elide.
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
  // A new font alters the text's measured width even when no resize follows.
  if (event->type() == QEvent::FontChange) elide();
}

// Cutting from full_ rather than text() brings lost characters back when the label widens.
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

QToolButton* compactIconButton(Glyph glyph, const QColor& color, const QString& tip) {
  // Created without a parent, so the caller must give it one or delete it.
  auto* button = new QToolButton;
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(glyphIcon(glyph, color, tokens::kIconMd));
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  return button;
}

HairlineDivider::HairlineDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  if (orientation == Qt::Horizontal)
    setFixedHeight(1);
  else
    setFixedWidth(1);
}

void HairlineDivider::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter(this).fillRect(rect(), t.color(t.colors.outlineVariant));
}

}  // namespace lumenfold
