#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "state/analytics/analytics_data.h"

class QPainter;

namespace lumenfold {

class ThemeScope;

// Paints a donut's ring; built anew with the data and asked whether the
// last one's picture is still right.
class DonutPainter {
 public:
  DonutPainter() = default;
  DonutPainter(std::vector<DonutSlice> slices, int total, std::optional<int> active)
      : slices_(std::move(slices)), total_(total), active_(active) {}

  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const DonutPainter& old) const;
  // Same sizes and colours, index by index; ids and labels do not show.
  static bool sameSlices(const std::vector<DonutSlice>& a, const std::vector<DonutSlice>& b);

 private:
  std::vector<DonutSlice> slices_;
  int total_ = 0;
  std::optional<int> active_;
};

// A ring of slices, clockwise from twelve o'clock, with the total in its
// centre. The slice under the mouse stands out; a click on one hands it to
// `onTap`. The highlight outlives new slices.
class DonutChart : public QWidget {
  Q_OBJECT

 public:
  using OnTap = std::function<void(const DonutSlice&)>;

  DonutChart(std::vector<DonutSlice> slices, double size, OnTap onTap, QWidget* parent = nullptr);

  // A rebuild: paints again only when the picture changes.
  void setSlices(std::vector<DonutSlice> slices);
  void setChartSize(double size);

  const std::vector<DonutSlice>& slices() const { return slices_; }
  double chartSize() const { return size_; }
  int total() const { return total_; }
  std::optional<int> active() const { return active_; }
  // What the centre reads: the total, or "No data" without one.
  QString centreText() const;
  // The index of the slice at a point of the chart, or none.
  std::optional<int> sliceAt(QPointF position) const;
  // The ring's centre in the widget, which leaves room round the ring for
  // the highlighted slice's wider stroke.
  QPointF ringCentre() const { return {margin() + size_ / 2, margin() + size_ / 2}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setActive(std::optional<int> index);
  void refreshPainter();
  void fitSize();
  double margin() const;

  std::vector<DonutSlice> slices_;
  double size_;
  OnTap onTap_;
  int total_ = 0;
  std::optional<int> active_;
  DonutPainter painter_;
  QPointer<ThemeScope> themes_;
};

// The tappable list of a donut's slices: swatch, name and time, wrapping.
class DonutLegend : public QWidget {
  Q_OBJECT

 public:
  DonutLegend(std::vector<DonutSlice> slices, DonutChart::OnTap onTap, QWidget* parent = nullptr);

  void setSlices(std::vector<DonutSlice> slices);
  // Where each shown entry sits, with the index of its slice.
  struct Entry {
    int slice = 0;
    QRectF box;
    QString label;
    QString time;
  };
  std::vector<Entry> entries(double width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<int> entryAt(QPointF position) const;
  void setHovered(std::optional<int> entry);

  std::vector<DonutSlice> slices_;
  DonutChart::OnTap onTap_;
  std::optional<int> hovered_;
  QPointer<ThemeScope> themes_;
};

}  // namespace lumenfold
