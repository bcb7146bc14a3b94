#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

namespace lumenfold {

class AppState;
class DragManager;
class Event;
class Task;
class ThemeScope;
class WeatherSource;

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

// Lines of text laid out once for a whole build of the month: times, day
// numbers and names recur from cell to cell.
class MonthTextCache {
 public:
  // `text` laid out in `font`, whose key is `fontKey`.
  QStaticText line(const QString& text, const QFont& font, const QString& fontKey);

 private:
  QHash<QString, QStaticText> lines_;
};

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
  // Shared with the other cells of the month; without one a cell lays
  // out its own texts.
  void setTextCache(std::shared_ptr<MonthTextCache> texts);

  DateTime day() const { return day_; }
  bool inMonth() const { return inMonth_; }
  int laneDepth() const { return laneDepth_; }
  Hover hover() const { return hover_; }

  // In the cell's own coordinates.
  QRectF dayNumberRect() const;
  // The shown chips, events first.
  QList<QRectF> chipRects() const;
  std::optional<QRectF> moreRect() const;

  // The day's weather as the cell shows it: the icon's box and the high
  // temperature, empty in a cell too narrow for it.
  struct Weather {
    QRectF icon;
    QString temp;
  };
  std::optional<Weather> cellWeather() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Layout;
  struct Chip;
  // What a press landed on: a chip's index, or one of these.
  enum Target { onCell = -1, onNumber = -2, onMore = -3 };

  void attachScopes();
  void invalidate();
  const Layout& layout() const;
  std::unique_ptr<Layout> buildLayout() const;
  int targetAt(QPointF at) const;
  bool onDayNumber(QPointF at) const;

  bool takes(const DragPayload& payload);
  void setHover(Hover hover);
  void dropped(const DragPayload& payload);
  DragPayload chipPayload();
  QWidget* chipFeedback();

  void tapChip(const Chip& chip, Qt::KeyboardModifiers modifiers);
  void tapEventChip(const QString& id, Qt::KeyboardModifiers modifiers);
  void endNumberDrag();
  void setTipArmed(bool armed);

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

  QPointer<ThemeScope> themes_;
  QPointer<WeatherSource> weather_;
  QPointer<DragManager> drags_;
  mutable std::unique_ptr<Layout> layout_;
  std::shared_ptr<MonthTextCache> texts_;

  // The press that may become a tap or a new-chapter drag.
  std::optional<int> pressed_;
  QPoint pressAt_;
  bool pressFromTrackpad_ = false;
  bool numberDragging_ = false;
  // The chip a running drag carries, as kind and id.
  std::pair<bool, QString> dragged_;
  QTimer tipTimer_;
  bool overNumber_ = false;
  QPoint tipAt_;
};

}  // namespace lumenfold
