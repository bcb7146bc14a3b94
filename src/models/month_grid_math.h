#pragma once

#include <QList>
#include <memory>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class Chapter;

// The days a month grid shows: whole weeks from the Sunday on or before the
// first of `month`'s month to the Saturday on or after its last, each a
// local midnight. 28, 35 or 42 days; only the year and month of `month` count.
QList<DateTime> monthGridDays(DateTime month);

// A chapter band and the row it is drawn in, 0 being the first.
struct ChapterLane {
  std::shared_ptr<Chapter> chapter;
  int lane = 0;
};

// Gives each chapter, in the given order, the first of at most three lanes
// that is free on the day its band becomes visible (`from` for a chapter
// that began earlier). A chapter that finds no free lane is left out.
std::vector<ChapterLane> chapterBandLanes(const std::vector<std::shared_ptr<Chapter>>& chapters,
                                          DateTime from);

// Where a chapter lies among consecutive shown days: its first and last
// column, each clamped to the days, and whether it runs on past either end.
struct ChapterColumns {
  int first = 0;
  int last = 0;
  bool startsBefore = false;
  bool endsAfter = false;
  bool operator==(const ChapterColumns&) const = default;
};

// Columns count calendar days, so a daylight-saving night does not shift
// them. Without days there is no column: `last` is -1.
ChapterColumns chapterBinCols(const Chapter& chapter, const QList<DateTime>& days);

}  // namespace lumenfold
