#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "util/date_time.h"
#include "util/time_parsing.h"

namespace lumenfold {

// The three linked time values of the event editor.
enum class TimeEdge { start, duration, end };

inline constexpr int kMinutesInDay = 24 * 60;

inline int minutesOfDay(TimeOfDay time) { return time.hour * 60 + time.minute; }
// From the first time to the second, forward through midnight: 0..1439.
int spanMinutes(TimeOfDay first, TimeOfDay second);
// The time of day `minutes` after `time`, wrapping at midnight either way.
TimeOfDay timePlusMinutes(TimeOfDay time, int minutes);

struct StartFromEnd {
  // Whole days the start lies before (negative) or after the event's day.
  int dayStep = 0;
  TimeOfDay start;
};
// The start `minutes` before an end that lies `endDayOffset` days after the
// event's day.
StartFromEnd resolveStartFromEnd(TimeOfDay end, int endDayOffset, int minutes);

struct StartPick {
  TimeOfDay end;
  int minutes = 0;
};
// A new start keeps an end at or after it and takes the span as the
// duration; an end before it moves, keeping the duration.
StartPick resolveStartPick(TimeOfDay end, int minutes, TimeOfDay newStart);

// The editor's working day, start, duration and end. Of the three times,
// the two the user set most recently stay and the third follows; a start
// recomputed across midnight moves the day when it may and says so once.
class EventTimes {
 public:
  struct Setup {
    DateTime date;
    TimeOfDay start;
    int minutes = 0;
    // A new event, or one not in a series.
    bool dateMovable = true;
    // The time as the user's locale writes it, for the notices.
    std::function<QString(TimeOfDay)> formatTime;
    // Shows a notice on the snack bar.
    std::function<void(const QString&)> notify;
  };

  explicit EventTimes(Setup setup);

  DateTime date() const { return date_; }
  TimeOfDay start() const { return start_; }
  TimeOfDay end() const { return end_; }
  int minutes() const { return minutes_; }
  // 1 when the end lies on the next day.
  int endDayOffset() const { return (minutesOfDay(start_) + minutes_) / kMinutesInDay; }
  const std::vector<TimeEdge>& touched() const { return touched_; }

  // Records an edit of `edited`; answers the value to recompute.
  TimeEdge touch(TimeEdge edited);
  void applyStart(TimeOfDay time);
  void applyEnd(TimeOfDay time);
  void onDurationTyped(int minutes);
  // A day picked or typed: the times stay.
  void setDate(DateTime day) { date_ = day; }

 private:
  int deriveStart(bool movable, TimeOfDay end, int offset, int minutes);
  void announceDayStep(int step);

  Setup setup_;
  DateTime date_;
  TimeOfDay start_;
  TimeOfDay end_;
  int minutes_;
  std::vector<TimeEdge> touched_;
  bool dayStepShown_ = false;
};

}  // namespace lumenfold
