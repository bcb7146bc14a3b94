#pragma once

#include "widgets/kit/glyph_icons.h"

#include <QColor>
#include <QLabel>

class QToolButton;

namespace lumenfold {

// Text that ends in "…" where the row has no room for all of it.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // One colour for the text, kept across restyles.
  void setInk(const QColor& color);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
};

// A hairline in the outline-variant colour, across or along its parent.
class HairlineDivider : public QWidget {
 public:
  HairlineDivider(Qt::Orientation orientation, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The 40 px icon button of the day and week headers; the tooltip names it.
QToolButton* headerIconButton(const QString& tip, QWidget* parent);

// A small flat icon button beside a row's text; the tooltip names it.
QToolButton* compactIconButton(Glyph glyph, const QColor& color, const QString& tip);

}  // namespace lumenfold
