#pragma once

#include <QWidget>
#include <optional>

#include "widgets/kit/tokens.h"

class QPainter;

namespace lumenfold {

// The bar of a quote line while editing: 3 px wide and 1.4 times the font
// size high, in the primary colour at 0.6 alpha with rounded corners, then
// an 8 px gap.
class MarkdownQuoteBar : public QWidget {
  Q_OBJECT

 public:
  explicit MarkdownQuoteBar(std::optional<qreal> fontSize = std::nullopt,
                            QWidget* parent = nullptr);

  static constexpr qreal kDefaultFontSize = 14;
  static constexpr qreal kHeightFactor = 1.4;
  static constexpr int kWidth = 3;
  static constexpr int kGap = tokens::kSpaceMd;
  static constexpr qreal kRadius = 1.5;
  static constexpr qreal kAlpha = 0.6;

  // Draws the bar with its left edge at `leftMiddle.x()`, centred on its y.
  static void paint(QPainter& painter, QPointF leftMiddle, qreal fontSize, QColor primary);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal fontSize_;
};

}  // namespace lumenfold
