#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "util/date_time.h"

class QStackedLayout;
class QVariantAnimation;

namespace lumenfold {

class AppState;
class DateBar;
class Event;
class MonthView;
class PanOffset;
class ScheduleView;
struct ScheduleViewConfig;

// How many days the Schedule tab shows.
enum class TodayMode { day, threeDay, week, month };

// The Schedule tab of the mobile shell: days on the schedule grid under a
// date bar that scrubs, or the month grid. The shell owns the mode.
//
// A scrub pans the grid's columns through a shared offset; once the offset
// runs a runway of whole days past the anchor, those days move into the
// anchor and the offset gives them back, so the picture stays put. Only such
// commits rebuild the tab.
class TodayTab : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kHourHeight = 80;

  explicit TodayTab(QWidget* parent = nullptr);
  ~TodayTab() override;

  TodayMode mode() const { return mode_; }
  void setMode(TodayMode mode);

  // 1, 3 or 7; 7 in the month.
  int daysShown() const;
  CalendarDay anchorDay() const { return anchor_; }
  // The Sunday on or before the date in the week mode, else the date.
  CalendarDay snapForMode(CalendarDay date) const;

  DateBar* dateBar() const { return bar_; }
  ScheduleView* schedule() const { return schedule_; }
  MonthView* monthView() const { return month_; }
  PanOffset* panOffset() const { return pan_; }
  bool settling() const;
  // How often the shown days were rebuilt.
  int builds() const { return builds_; }

 signals:
  // The tab asks the shell for another mode.
  void modeChanged(TodayMode mode);

 protected:
  bool event(QEvent* event) override;

 private:
  void attachScopes(bool required);
  ScheduleViewConfig scheduleConfig();
  void rebuild();
  void setAnchor(CalendarDay day);
  void openDay(CalendarDay day);
  void shiftDays(int n);
  double dayWidth() const;
  int runway() const;
  double commitRunway(int runway, double offset, double dayWidth);
  void scrubUpdate(int runway, double dx, double dayWidth);
  void scrubEnd(int runway, int days, double velocity, double dayWidth);
  void settleTick(double t0);
  void finishSettle();
  void interruptSettle();
  QCoro::Task<> pickDay();
  void onNewEventElsewhere(const std::shared_ptr<Event>& event);

  TodayMode mode_ = TodayMode::day;
  CalendarDay anchor_;
  std::optional<DateTime> focusTime_;
  double dragOffset_ = 0;
  PanOffset* pan_;
  QVariantAnimation* settle_ = nullptr;
  double settleStart_ = 0;
  double settleTarget_ = 0;
  double settleCommitted_ = 0;
  double storedDayWidth_ = 1;
  int storedRunway_ = 3;
  int builds_ = 0;

  QPointer<AppState> app_;
  QStackedLayout* stack_;
  QWidget* daysPage_;
  DateBar* bar_;
  ScheduleView* schedule_ = nullptr;
  MonthView* month_ = nullptr;
};

}  // namespace lumenfold
