/*
 * Keeps start, duration and end consistent while the user edits any of them. Each edit goes
 * through touch, which remembers the order of edits and names the value to recompute; the caller
 * then derives it with the wrap-around helpers. When the start is the derived value, it may cross
 * midnight and move the date.
 */
#include "widgets/events/event_time_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "util/format.h"

namespace lumenfold {

int spanMinutes(TimeOfDay first, TimeOfDay second) {
  // From 23:00 to 01:00 is 60 - 1380 = -1320, plus 1440 gives 120. Equal times give 0, not a full
  // day.
  const int span = minutesOfDay(second) - minutesOfDay(first);
  return span < 0 ? span + kMinutesInDay : span;
}

TimeOfDay timePlusMinutes(TimeOfDay time, int minutes) {
  int total = (minutesOfDay(time) + minutes) % kMinutesInDay;
  // The remainder keeps the sign: 00:30 less 60 minutes is -30, which becomes 1410, or 23:30.
  if (total < 0) total += kMinutesInDay;
  return {total / 60, total % 60};
}

StartFromEnd resolveStartFromEnd(TimeOfDay end, int endDayOffset, int minutes) {
  // An end at 01:00 with offset 0 and 120 minutes gives -60: step -1, start 1380, or 23:00.
  const int total = endDayOffset * kMinutesInDay + minutesOfDay(end) - minutes;
  // Floor, not truncation: a start before midnight is the day before.
  const int step = static_cast<int>(std::floor(double(total) / kMinutesInDay));
  const int start = total - step * kMinutesInDay;
  return {step, {start / 60, start % 60}};
}

StartPick resolveStartPick(TimeOfDay end, int minutes, TimeOfDay newStart) {
  // With an end at 10:00 and 60 minutes, a start of 09:30 gives 30 minutes; a start of 11:00 moves
  // the end to 12:00.
  if (minutesOfDay(end) >= minutesOfDay(newStart)) minutes = spanMinutes(newStart, end);
  return {timePlusMinutes(newStart, minutes), minutes};
}

// The other members read setup_, not the moved-from parameter, so setup_ must stay declared first.
EventTimes::EventTimes(Setup setup)
    : setup_(std::move(setup)),
      date_(setup_.date),
      start_(setup_.start),
      end_(timePlusMinutes(setup_.start, setup_.minutes)),
      minutes_(setup_.minutes) {}

TimeEdge EventTimes::touch(TimeEdge edited) {
  // Erasing first keeps each edge in the list once, latest last.
  std::erase(touched_, edited);
  touched_.push_back(edited);
  if (touched_.size() == 1) return edited == TimeEdge::duration ? TimeEdge::end : TimeEdge::duration;
  const TimeEdge previous = touched_[touched_.size() - 2];
  for (const TimeEdge edge : {TimeEdge::start, TimeEdge::duration, TimeEdge::end})
    if (edge != edited && edge != previous) return edge;
  return TimeEdge::duration;
}

void EventTimes::applyStart(TimeOfDay time) {
  start_ = time;
  if (touch(TimeEdge::start) == TimeEdge::end) {
    end_ = timePlusMinutes(start_, minutes_);
    return;
  }
  const StartPick pick = resolveStartPick(end_, minutes_, start_);
  end_ = pick.end;
  minutes_ = pick.minutes;
}

void EventTimes::applyEnd(TimeOfDay time) {
  if (touch(TimeEdge::end) == TimeEdge::start) {
    // The offset is worked out from the old start and duration, before deriveStart replaces them.
    announceDayStep(deriveStart(setup_.dateMovable, time, endDayOffset(), minutes_));
    return;
  }
  minutes_ = spanMinutes(start_, time);
  end_ = time;
  if (minutesOfDay(time) < minutesOfDay(start_) && setup_.notify) {
    setup_.notify(QStringLiteral("Ends ") + setup_.formatTime(time) +
                  QStringLiteral(" the NEXT day (") +
                  fmtDurationShort(std::chrono::minutes(minutes_)) + QStringLiteral(")."));
  }
}

void EventTimes::onDurationTyped(int minutes) {
  int step = 0;
  if (touch(TimeEdge::duration) == TimeEdge::start) {
    step = deriveStart(setup_.dateMovable, end_, endDayOffset(), minutes);
  } else {
    minutes_ = minutes;
    end_ = timePlusMinutes(start_, minutes);
  }
  announceDayStep(step);
}

int EventTimes::deriveStart(bool movable, TimeOfDay end, int offset, int minutes) {
  const StartFromEnd resolved = resolveStartFromEnd(end, offset, minutes);
  start_ = resolved.start;
  minutes_ = minutes;
  end_ = timePlusMinutes(start_, minutes);
  // With a fixed date the day stays and 0 is returned, so no notice follows.
  if (!movable || resolved.dayStep == 0) return 0;
  date_ = CalendarDay::of(date_).addDays(resolved.dayStep).toLocalMidnight();
  return resolved.dayStep;
}

void EventTimes::announceDayStep(int step) {
  // A step of 0 re-arms the notice; consecutive steps while typing show it once.
  if (step == 0) {
    dayStepShown_ = false;
    return;
  }
  if (dayStepShown_) return;
  dayStepShown_ = true;
  if (!setup_.notify) return;
  const QString start = setup_.formatTime(start_);
  setup_.notify(step < 0 ? QStringLiteral("Starts ") + start + QStringLiteral(" the day BEFORE (") +
                               fmtFullDate(date_) + QStringLiteral(").")
                         : QStringLiteral("Starts ") + start + QStringLiteral(" on ") +
                               fmtFullDate(date_) + QStringLiteral("."));
}

}  // namespace lumenfold
