#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

namespace lumenfold {

// Whole days from `first` to `last`, both included.
struct DayRange {
  CalendarDay first;
  CalendarDay last;
  bool operator==(const DayRange&) const = default;
};

// One month of days to pick a range from: the first click picks the start,
// the second the end; a click before the start, or after a finished range,
// starts again.
class RangeCalendar : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kCell = 40;

  RangeCalendar(CalendarDay firstDay, CalendarDay lastDay, std::optional<DayRange> selected,
                QWidget* parent = nullptr);

  // The first of the month shown.
  CalendarDay month() const { return month_; }
  void showMonth(CalendarDay anyDayOfIt);
  bool canGoBack() const;
  bool canGoOn() const;
  // The days chosen so far; an open range ends on its start.
  std::optional<DayRange> selection() const;
  // Where the day is drawn; empty when it is not in the month shown.
  QRect dayRect(CalendarDay day) const;

  QSize sizeHint() const override;

 signals:
  void selectionChanged();
  void monthChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<CalendarDay> dayAt(QPoint pos) const;
  // Blank cells before the month's first day.
  int lead() const;

  CalendarDay firstDay_;
  CalendarDay lastDay_;
  CalendarDay month_;
  std::optional<CalendarDay> start_;
  std::optional<CalendarDay> end_;
};

// Asks for whole days between `firstDay` and `lastDay`, opening on
// `initial` (none: nothing chosen, the month of today). None when cancelled.
QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget* context, CalendarDay firstDay,
                                                  CalendarDay lastDay,
                                                  std::optional<DayRange> initial);

}  // namespace lumenfold
