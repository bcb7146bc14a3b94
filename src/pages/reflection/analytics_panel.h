#pragma once

#include <QWidget>
#include <functional>

#include "util/date_time.h"

namespace lumenfold {

// Where the time of the day, week, month or year went. It shows the day its
// host gives and asks the host to move to another through `onDay`.
class AnalyticsPanel : public QWidget {
  Q_OBJECT

 public:
  AnalyticsPanel(CalendarDay day, std::function<void(CalendarDay)> onDay,
                 QWidget* parent = nullptr);
  ~AnalyticsPanel() override;

  CalendarDay day() const { return day_; }
  void setDay(CalendarDay day);

 private:
  CalendarDay day_;
  std::function<void(CalendarDay)> onDay_;
};

}  // namespace lumenfold
