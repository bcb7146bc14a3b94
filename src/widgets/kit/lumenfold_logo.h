#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace lumenfold {

// Draws the product mark on a 128-unit design square, scaled so that 128
// units span the shorter side of `size`.
class LumenfoldLogoPainter {
 public:
  static constexpr double kDesignSize = 128.0;
  static void paint(QPainter& painter, QSizeF size);
};

// The logo as a square widget of a given size. It is drawn once per size
// and device-pixel ratio, then shown from that picture.
class LumenfoldLogo : public QWidget {
  Q_OBJECT

 public:
  explicit LumenfoldLogo(int size, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(size_, size_); }
  // How often the picture has been drawn.
  int drawCount() const { return drawCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  QImage picture_;
  int drawCount_ = 0;
};

}  // namespace lumenfold
