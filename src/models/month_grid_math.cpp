/*
 * Computes the layout of a month view: the days shown, the lane of each chapter band and the
 * columns a band covers. All of it works on calendar days, not on elapsed hours.
 */
#include "models/month_grid_math.h"

#include <algorithm>

#include "models/chapter.h"

namespace lumenfold {
namespace {

constexpr int kMaxBandLanes = 3;

}  // namespace

QList<DateTime> monthGridDays(DateTime month) {
  const CalendarDay of = CalendarDay::of(month);
  const CalendarDay first(of.year(), of.month(), 1);
  const CalendarDay last(of.year(), of.month(), CalendarDay::daysInMonth(of.year(), of.month()));
  // The remainder makes Sunday 0, so a month starting on a Wednesday (3) goes back 3 days, and one
  // ending on a Friday (5) gains 1.
  const CalendarDay start = first.addDays(-(first.weekday() % 7));
  const CalendarDay end = last.addDays(6 - last.weekday() % 7);
  QList<DateTime> days;
  days.reserve(start.daysUntil(end) + 1);
  // Stepping by calendar day keeps every entry a midnight across a
  // daylight-saving change.
  for (CalendarDay d = start; d <= end; d = d.addDays(1)) days.append(d.toLocalMidnight());
  return days;
}

std::vector<ChapterLane> chapterBandLanes(const std::vector<std::shared_ptr<Chapter>>& chapters,
                                          DateTime from) {
  const CalendarDay firstVisible = CalendarDay::of(from);
  // The last day taken in each lane so far; a lane keeps a chapter's real
  // end even when that lies past the shown days.
  std::vector<CalendarDay> laneEnds;
  std::vector<ChapterLane> placed;
  for (const auto& chapter : chapters) {
    // Clamping to the first visible day frees lanes whose bands ended before it.
    const CalendarDay start = std::max(CalendarDay::of(chapter->startDate), firstVisible);
    const CalendarDay end = CalendarDay::of(chapter->endDate);
    // The comparison is strict because end days are included: a band ending on the 5th blocks its
    // lane for one starting on the 5th. With ends 5, 9 and 7, a start on the 6th takes lane 0.
    const auto free =
        std::find_if(laneEnds.begin(), laneEnds.end(), [&](CalendarDay e) { return e < start; });
    if (free != laneEnds.end()) {
      *free = end;
      placed.push_back({chapter, static_cast<int>(free - laneEnds.begin())});
    } else if (laneEnds.size() < kMaxBandLanes) {
      laneEnds.push_back(end);
      placed.push_back({chapter, static_cast<int>(laneEnds.size()) - 1});
    }
  }
  return placed;
}

ChapterColumns chapterBinCols(const Chapter& chapter, const QList<DateTime>& days) {
  // Must come first: front() needs an entry, and clamp needs an upper bound of at least 0.
  if (days.isEmpty()) return {0, -1, false, false};
  const int lastColumn = static_cast<int>(days.size()) - 1;
  const CalendarDay first = CalendarDay::of(days.front());
  const int s = first.daysUntil(CalendarDay::of(chapter.startDate));
  const int e = first.daysUntil(CalendarDay::of(chapter.endDate));
  ChapterColumns cols;
  // For a week from the 8th, a chapter from the 6th to the 10th gives -2 and 2, hence columns 0 to
  // 2 with startsBefore set. One wholly outside is still clamped to an edge column, so callers
  // must check for overlap.
  cols.first = std::clamp(s, 0, lastColumn);
  cols.last = std::clamp(e, 0, lastColumn);
  cols.startsBefore = s < 0;
  cols.endsAfter = e > lastColumn;
  return cols;
}

}  // namespace lumenfold
