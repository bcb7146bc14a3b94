#pragma once

#include <QColor>
#include <QWidget>

namespace lumenfold {

class ScheduleView;

// The scrolled 24-hour content of the grid, painted by its view.
class ScheduleCanvas : public QWidget {
  Q_OBJECT

 public:
  ScheduleCanvas(ScheduleView& view, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ScheduleView& view_;
};

// The row of day headers above the grid.
class ScheduleHeaderRow : public QWidget {
  Q_OBJECT

 public:
  ScheduleHeaderRow(ScheduleView& view, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ScheduleView& view_;
};

}  // namespace lumenfold
