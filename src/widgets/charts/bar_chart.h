#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

#include "state/analytics/analytics_data.h"

class QPainter;

namespace lumenfold {

class ThemeScope;

// The value at the top of a bar chart's scale: 1 up to a largest value of
// 1, the whole number at or above it up to 5, the even one above that.
double scaleTop(const std::vector<Bar>& bars);

// Paints a bar chart's plot; built anew with the data and asked whether
// the last one's picture is still right.
struct BarPainter {
  std::vector<Bar> bars;
  double top = 1;
  bool countMode = false;
  QColor barColor;
  QColor textColor;
  QColor gridColor;
  QFont textStyle;

  static QRectF plotRect(QSizeF size);
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const BarPainter& old) const;
  // Same values, labels and colours, index by index.
  static bool sameBars(const std::vector<Bar>& a, const std::vector<Bar>& b);
  // The scale's lines as fractions of the plot's height, from the bottom.
  std::vector<double> scaleFractions() const;
  QString scaleLabel(double fraction) const;
};

// Vertical bars over a value scale; a click anywhere in a bar's slot of the
// plot hands that bar to `onTap`.
class BarChart : public QWidget {
  Q_OBJECT

 public:
  using OnTap = std::function<void(const Bar&)>;

  BarChart(std::vector<Bar> bars, double height, bool countMode, OnTap onTap,
           QWidget* parent = nullptr);

  // A rebuild: paints again only when the picture changes.
  void setBars(std::vector<Bar> bars, bool countMode);

  const BarPainter& painter() const { return painter_; }
  // Maps a tap in a chart of `size` to its bar.
  void handleTap(QPointF position, QSizeF size);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  BarPainter makePainter() const;

  std::vector<Bar> bars_;
  bool countMode_;
  OnTap onTap_;
  BarPainter painter_;
  QPointer<ThemeScope> themes_;
};

}  // namespace lumenfold
