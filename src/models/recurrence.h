#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

enum class RecurrenceFreq { none, daily, weekly, monthly, custom };
inline constexpr std::array<std::string_view, 5> kRecurrenceFreqNames = {"none", "daily", "weekly",
                                                                         "monthly", "custom"};

// Which members of a series an edit or a deletion reaches. Never stored.
enum class SeriesScope { one, future, all };

// The repetition rule of a task, event or chapter. An immutable value:
// the one value of the model that compares by value.
class Recurrence {
 public:
  struct Init {
    RecurrenceFreq freq = RecurrenceFreq::none;
    // 1 = Monday .. 7 = Sunday; only `custom` looks at them.
    std::set<int> weekdays{};
    // Last day of the series, inclusive.
    std::optional<DateTime> until{};
    // Total number of occurrences, the first included.
    std::optional<int> count{};
  };

  // The rule that does not repeat.
  Recurrence() = default;
  explicit Recurrence(Init init)
      : freq_(init.freq),
        weekdays_(std::move(init.weekdays)),
        until_(init.until),
        count_(init.count) {}
  explicit Recurrence(RecurrenceFreq freq, std::set<int> weekdays = {},
                      std::optional<DateTime> until = std::nullopt,
                      std::optional<int> count = std::nullopt)
      : Recurrence(Init{freq, std::move(weekdays), until, count}) {}

  RecurrenceFreq freq() const { return freq_; }
  const std::set<int>& weekdays() const { return weekdays_; }
  const std::optional<DateTime>& until() const { return until_; }
  const std::optional<int>& count() const { return count_; }

  bool repeats() const;

  Json toJson() const;
  static Recurrence fromJson(const Json& json);

  // The local midnights of the series that starts on the day of `from`,
  // ascending; the start day always comes first.
  std::vector<DateTime> occurrences(DateTime from) const;

  bool operator==(const Recurrence& other) const;
  std::size_t hash() const;

  static constexpr int kMaxOccurrences = 200;
  static constexpr int kHorizonDays = 730;

 private:
  RecurrenceFreq freq_ = RecurrenceFreq::none;
  std::set<int> weekdays_;
  std::optional<DateTime> until_;
  std::optional<int> count_;
};

}  // namespace lumenfold

template <>
struct std::hash<lumenfold::Recurrence> {
  size_t operator()(const lumenfold::Recurrence& r) const noexcept { return r.hash(); }
};
