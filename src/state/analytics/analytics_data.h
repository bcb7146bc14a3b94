#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <concepts>
#include <initializer_list>
#include <memory>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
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

// Whether two ids hold the same text; records share one copy of each tag
// id, so most equal ids are told by where their text lies.
inline bool sameId(const QString& a, const QString& b) {
  return a.size() == b.size() &&
         (a.constData() == b.constData() ||
          std::memcmp(a.constData(), b.constData(), std::size_t(a.size()) * sizeof(QChar)) == 0);
}

// A list of ids read in place from records (one record's list, perhaps
// followed by another's), or a list of the holder's own. Reading in place
// spares a year of entries the reference counting of every list they would
// copy; the records' lists must then stay as they are while the holder is
// used.
class IdList {
 public:
  IdList() = default;
  IdList(QStringList ids)
      : own_(ids.isEmpty() ? nullptr : std::make_shared<const QStringList>(std::move(ids))) {
    if (own_) {
      data_ = own_->constData();
      size_ = std::int32_t(own_->size());
    }
  }
  IdList(std::initializer_list<QString> ids) : IdList(QStringList(ids)) {}
  static IdList of(const QStringList& ids) {
    IdList list;
    list.data_ = ids.constData();
    list.size_ = std::int32_t(ids.size());
    return list;
  }
  static IdList of(const QStringList& ids, const QStringList& then) {
    IdList list = of(ids);
    list.then_ = then.constData();
    list.thenSize_ = std::int32_t(then.size());
    return list;
  }

  bool isEmpty() const { return size_ == 0 && thenSize_ == 0; }
  // The ids as the two stretches they lie in, the second mostly empty.
  std::array<std::span<const QString>, 2> parts() const {
    return {std::span<const QString>(data_, std::size_t(size_)),
            std::span<const QString>(then_, std::size_t(thenSize_))};
  }
  // Asks for the memory the ids lie in.
  void prefetch() const {
    __builtin_prefetch(data_);
    if (then_) __builtin_prefetch(then_);
  }

 private:
  const QString* data_ = nullptr;
  const QString* then_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t thenSize_ = 0;
  std::shared_ptr<const QStringList> own_;
};

// One id or none, read in place from a record or held by itself, as
// IdList does for lists: a year of entries then copies no text.
class IdRef {
 public:
  IdRef() = default;
  IdRef(std::nullopt_t) {}
  IdRef(QString id) : own_(std::make_shared<const QString>(std::move(id))), id_(own_.get()) {}
  static IdRef of(const std::optional<QString>& id) {
    IdRef ref;
    ref.id_ = id ? &*id : nullptr;
    return ref;
  }

  explicit operator bool() const { return id_ != nullptr; }
  const QString& operator*() const { return *id_; }
  // Asks for the memory the id lies in: a record's, long since read.
  void prefetch() const { __builtin_prefetch(id_); }

 private:
  std::shared_ptr<const QString> own_;
  const QString* id_ = nullptr;
};

// One counted stretch of time. Entries that timeEntries makes read the
// records' lists in place: use them before the records change.
struct TimeEntry {
  int minutes = 0;
  IdRef modeId;
  // The same id may stand more than once, and the count matters.
  IdList labelIds;
  IdList pathIds;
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

// Sums whose entries read in the order their keys were first met. A year
// of history adds tens of thousands of times to a handful of keys, so the
// index is a small open-addressed table with a cheap inline hash, in front
// of which ids sharing their text with a stored key are found by where that
// text lies (records share one copy of each tag id), without reading it.
template <typename Key>
class OrderedSums {
 public:
  void add(const Key& key, int amount) { slot(idOf(key), [&] { return key; }) += amount; }
  // Adds under an id without making a key of it unless it is new.
  void add(const QString& id, int amount)
    requires(!std::same_as<Key, QString>)
  {
    slot(&id, [&] { return Key(id); }) += amount;
  }
  int value(const Key& key) const {
    const QString* id = idOf(key);
    const std::int32_t at = id ? find(*id, hashOf(*id)) : noKey_;
    return at < 0 ? 0 : entries_[std::size_t(at)].second;
  }
  const std::vector<std::pair<Key, int>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  static const QString* idOf(const QString& key) { return &key; }
  static const QString* idOf(const std::optional<QString>& key) { return key ? &*key : nullptr; }

  static std::uint64_t hashOf(const QString& id) {
    const QChar* units = id.constData();
    const std::size_t n = std::size_t(id.size());
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      std::uint64_t word;
      std::memcpy(&word, units + i, sizeof word);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    for (; i < n; ++i) h = (h ^ units[i].unicode()) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }
  const QString& storedId(std::int32_t at) const { return *idOf(entries_[std::size_t(at)].first); }

  std::int32_t find(const QString& id, std::uint64_t hash) const {
    if (table_.empty()) return -1;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::int32_t at = table_[i];
      if (at < 0) return -1;
      if (hashes_[std::size_t(at)] == hash && sameId(storedId(at), id)) return at;
    }
  }
  void place(std::int32_t at) {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = hashes_[std::size_t(at)] & mask;
    while (table_[i] >= 0) i = (i + 1) & mask;
    table_[i] = at;
  }
  template <typename MakeKey>
  std::int32_t insert(std::uint64_t hash, MakeKey makeKey) {
    const auto at = std::int32_t(entries_.size());
    entries_.emplace_back(makeKey(), 0);
    hashes_.push_back(hash);
    return at;
  }
  // The common case, an id whose text was met before in that very place,
  // is kept small enough to inline; the rest stays out of line.
  template <typename MakeKey>
  int& slot(const QString* id, MakeKey makeKey) {
    if (id) {
      const Seen& seen = seen_[seenIndex(*id)];
      if (seen.text == id->constData() && seen.size == id->size())
        return entries_[std::size_t(seen.at)].second;
    } else if (noKey_ >= 0) {
      return entries_[std::size_t(noKey_)].second;
    }
    return entries_[std::size_t(look(id, makeKey))].second;
  }
  static std::size_t seenIndex(const QString& id) {
    return (std::uintptr_t(id.constData()) / alignof(std::max_align_t)) % kSeen;
  }
  template <typename MakeKey>
  [[gnu::noinline]] std::int32_t look(const QString* id, MakeKey makeKey) {
    if (!id) {
      if (noKey_ < 0) noKey_ = insert(0, makeKey);
      return noKey_;
    }
    const std::uint64_t hash = hashOf(*id);
    std::int32_t at = find(*id, hash);
    if (at < 0) {
      at = insert(hash, makeKey);
      if (std::size_t(at + 1) * 2 > table_.size()) {
        table_.assign(std::max<std::size_t>(16, table_.size() * 2), -1);
        for (std::size_t j = 0; j < entries_.size(); ++j)
          if (std::int32_t(j) != noKey_) place(std::int32_t(j));
      } else {
        place(at);
      }
    }
    // The stored key keeps its text alive, so that place cannot be reused.
    const QString& stored = storedId(at);
    if (stored.constData() == id->constData())
      seen_[seenIndex(*id)] = {stored.constData(), stored.size(), at};
    return at;
  }

  struct Seen {
    const QChar* text = nullptr;
    qsizetype size = -1;
    std::int32_t at = -1;
  };
  static constexpr std::size_t kSeen = 64;

  std::vector<std::pair<Key, int>> entries_;
  std::vector<std::uint64_t> hashes_;
  // Indexes into the entries, -1 where free; at most half full. The entry
  // without a key stands apart.
  std::vector<std::int32_t> table_;
  std::int32_t noKey_ = -1;
  std::array<Seen, kSeen> seen_{};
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
