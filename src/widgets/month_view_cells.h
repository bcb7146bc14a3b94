#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/date_time.h"
#include "widgets/task_list_shared.h"

namespace lumenfold {

class AppState;
class Event;
class Task;

// The span of days the month view lights up, or none: a chapter being
// moved over the grid, or a new chapter being drawn over day numbers.
class MonthRange : public QObject {
  Q_OBJECT

 public:
  using Span = std::pair<DateTime, DateTime>;

  using QObject::QObject;

  const std::optional<Span>& value() const { return value_; }
  // Notifies only when the span changes.
  void set(std::optional<Span> span);
  // Both ends included, by calendar date.
  bool contains(DateTime day) const;

 signals:
  void changed();

 private:
  std::optional<Span> value_;
};

// The month view's new-chapter drag, which the day numbers report to.
struct NewChapterDrag {
  std::function<void(DateTime)> start;
  // The pointer's global position.
  std::function<void(QPoint)> update;
  // Ends or cancels the drag.
  std::function<void()> end;
};

// How many chips a cell of a given height shows under its header and its
// band rows, and how high its "…" mark is (0 when it shows none).
struct MonthCellFit {
  int capacity = 0;
  int chips = 0;
  double moreHeight = 0;
  bool operator==(const MonthCellFit&) const = default;
};
MonthCellFit monthCellFit(double height, int laneDepth, int total);

// One day of the month grid: its number and weather, room under the
// chapter bands that cross it, and as many event and task chips as fit.
// Chips are painted and hit-tested here. Takes dropped tasks (planned for
// the day) and soft events (moved to the day at the same time of day).
class MonthDayCell : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 26;
  static constexpr int kLaneRowHeight = 24;
  static constexpr int kChipRowHeight = 19;
  static constexpr int kMaxChips = 6;

  // The look while something hovers over the cell.
  enum class Hover { none, accepted, pastDue };

  MonthDayCell(AppState& app, DateTime day, bool inMonth, MonthRange* range,
               std::function<void(DateTime)> onOpenDay, NewChapterDrag newChapter,
               QWidget* parent = nullptr);
  ~MonthDayCell() override;

  // The day's events and tasks in their order, and the band rows over it.
  void setItems(std::vector<std::shared_ptr<Event>> events,
                std::vector<std::shared_ptr<Task>> tasks, int laneDepth);

  DateTime day() const { return day_; }
  bool inMonth() const { return inMonth_; }
  int laneDepth() const { return laneDepth_; }
  Hover hover() const { return hover_; }

  // In the cell's own coordinates.
  QRectF dayNumberRect() const;
  // The shown chips, events first.
  QList<QRectF> chipRects() const;
  std::optional<QRectF> moreRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppState& app_;
  DateTime day_;
  bool inMonth_;
  QPointer<MonthRange> range_;
  std::function<void(DateTime)> onOpenDay_;
  NewChapterDrag newChapter_;
  std::vector<std::shared_ptr<Event>> events_;
  std::vector<std::shared_ptr<Task>> tasks_;
  int laneDepth_ = 0;
  Hover hover_ = Hover::none;
};

}  // namespace lumenfold
