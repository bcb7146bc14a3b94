/*
 * Works out which days a lit span covers, how many chips fit in a month cell and where its day
 * number sits. MonthRange keeps the span and signals its changes, while a cell gets its day once,
 * at construction, and its items and band rows anew with each setItems.
 */
#include "widgets/month_view_cells.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "models/task.h"
#include "util/dates.h"

namespace lumenfold {

void MonthRange::set(std::optional<Span> span) {
  if (span == value_) return;
  value_ = std::move(span);
  emit changed();
}

bool MonthRange::contains(DateTime day) const {
  if (!value_) return false;
  // Times of day are dropped on both sides, so a span that ends at 09:00 still covers that whole
  // day.
  const DateTime d = dateOnly(day);
  return dateOnly(value_->first) <= d && d <= dateOnly(value_->second);
}

MonthCellFit monthCellFit(double height, int laneDepth, int total) {
  MonthCellFit fit;
  const double available =
      height - MonthDayCell::kHeaderHeight - MonthDayCell::kLaneRowHeight * laneDepth;
  // A cell 120 high with one band row has 120 - 26 - 24 = 70 left, so 3 rows of 19; a negative
  // rest clamps to 0.
  fit.capacity = std::clamp(int(std::floor(available / MonthDayCell::kChipRowHeight)), 0,
                            MonthDayCell::kMaxChips);
  if (total <= fit.capacity) {
    fit.chips = total;
    return fit;
  }
  // One row is given up for the mark: 5 items with room for 3 give 2 chips.
  fit.chips = std::clamp(fit.capacity - 1, 0, MonthDayCell::kMaxChips);
  // Without one full row the mark gets what height is left, or nothing below 10.
  const double more = fit.capacity == 0 ? std::clamp(available, 0.0, 18.0) : 18.0;
  fit.moreHeight = more < 10 ? 0 : more;
  return fit;
}

MonthDayCell::MonthDayCell(AppState& app, DateTime day, bool inMonth, MonthRange* range,
                           std::function<void(DateTime)> onOpenDay, NewChapterDrag newChapter,
                           QWidget* parent)
    : ThemedView(parent),
      app_(app),
      day_(day),
      inMonth_(inMonth),
      range_(range),
      onOpenDay_(std::move(onOpenDay)),
      newChapter_(std::move(newChapter)) {
  setObjectName(QStringLiteral("monthDayCell-") + dayKey(day));
}

MonthDayCell::~MonthDayCell() = default;

void MonthDayCell::setItems(std::vector<std::shared_ptr<Event>> events,
                            std::vector<std::shared_ptr<Task>> tasks, int laneDepth) {
  events_ = std::move(events);
  tasks_ = std::move(tasks);
  laneDepth_ = laneDepth;
  update();
}

QRectF MonthDayCell::dayNumberRect() const {
  return QRectF((width() - kHeaderHeight) / 2.0, 1, kHeaderHeight, kHeaderHeight);
}

QList<QRectF> MonthDayCell::chipRects() const { return {}; }

std::optional<QRectF> MonthDayCell::moreRect() const { return std::nullopt; }

void MonthDayCell::paintEvent(QPaintEvent*) {}

}  // namespace lumenfold
