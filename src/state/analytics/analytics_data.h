#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "util/date_time.h"
#include "util/hct.h"

namespace lumenfold {

class AppState;

// The period of the analytics.
enum class ChartRange { day, week, month, year };
// Which items the history search keeps by whether they count as finished.
enum class Completion { any, complete, incomplete };

// "ChartRange.day", "Completion.any".
QString toString(ChartRange range);
QString toString(Completion completion);

// From `start` (inside) to `end` (outside).
struct DateRange {
  DateTime start;
  DateTime end;
  bool operator==(const DateRange&) const = default;
};

// One counted stretch of time.
struct TimeEntry {
  int minutes = 0;
  std::optional<QString> modeId;
  // The same id may stand more than once, and the count matters.
  QStringList labelIds;
  QStringList pathIds;
};

struct DonutSlice {
  // None for the slices without a mode or a project and for the unscheduled one.
  std::optional<QString> id;
  QString label;
  Argb color = 0;
  int minutes = 0;
};

struct Bar {
  std::optional<QString> id;
  QString label;
  // Hours or a count.
  double value = 0;
  Argb color = 0;
};

// Sums whose entries read in the order their keys were first met.
template <typename Key>
class OrderedSums {
 public:
  void add(const Key& key, int amount) { slot(key) += amount; }
  int value(const Key& key) const {
    const qsizetype at = find(key);
    return at < 0 ? 0 : entries_[std::size_t(at)].second;
  }
  const std::vector<std::pair<Key, int>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  static const QString* idOf(const QString& key) { return &key; }
  static const QString* idOf(const std::optional<QString>& key) { return key ? &*key : nullptr; }

  qsizetype find(const Key& key) const {
    const QString* id = idOf(key);
    return id ? at_.value(*id, -1) : noneAt_;
  }
  int& slot(const Key& key) {
    qsizetype at = find(key);
    if (at < 0) {
      at = qsizetype(entries_.size());
      entries_.emplace_back(key, 0);
      if (const QString* id = idOf(key)) {
        at_.insert(*id, at);
      } else {
        noneAt_ = at;
      }
    }
    return entries_[std::size_t(at)].second;
  }

  std::vector<std::pair<Key, int>> entries_;
  QHash<QString, qsizetype> at_;
  qsizetype noneAt_ = -1;
};

using TagMinutes = OrderedSums<std::optional<QString>>;
using LabelSums = OrderedSums<QString>;

// The range of that kind holding the moment's calendar date, from one local
// midnight to another.
DateRange rangeFor(ChartRange range, DateTime day);
// Whole days, so a daylight-saving day still counts one.
int daysInRange(const DateRange& range);

// Events that start in the range (visible calendars, not ghosted), then the
// finished top-level tasks planned in it whose time no event carries.
std::vector<TimeEntry> timeEntries(AppState& state, const DateRange& range);

TagMinutes minutesByMode(const std::vector<TimeEntry>& entries);
// An entry's full minutes under every path it has, so the values may add
// up to more than the scheduled minutes.
TagMinutes minutesByPath(const std::vector<TimeEntry>& entries);
// An entry's minutes once under each distinct label.
LabelSums minutesByLabel(const std::vector<TimeEntry>& entries);
// One under every label an entry carries, repeats included.
LabelSums countByLabel(const std::vector<TimeEntry>& entries);
int scheduledMinutes(const std::vector<TimeEntry>& entries);
int capacityMinutes(const DateRange& range);
int unscheduledMinutes(const DateRange& range, const std::vector<TimeEntry>& entries);
bool overCapacity(const DateRange& range, const std::vector<TimeEntry>& entries);

// The slices of a donut, largest first: a key without a live tag shows
// under `fallbackLabel`, a tag without a colour in `fallbackColor`.
std::vector<DonutSlice> donutSlices(const AppState& state, const TagMinutes& minutes,
                                    const QString& fallbackLabel, Argb fallbackColor);
// Appends the "Unscheduled" slice when there are such minutes.
void appendUnscheduled(std::vector<DonutSlice>& slices, int minutes, Argb color);
// The bars by label, largest first: counts, or minutes as hours.
std::vector<Bar> labelBars(const AppState& state, const LabelSums& sums, bool countMode,
                           Argb color);

}  // namespace lumenfold
