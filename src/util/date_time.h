#pragma once

#include <QString>

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace lumenfold {

// Elapsed time, microsecond resolution. std::chrono::minutes and friends
// convert to it implicitly.
using Duration = std::chrono::microseconds;

// The broken-down fields of a date-time as it holds them (local or UTC).
struct DateTimeFields {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int microsecond = 0;  // 0..999, beyond the millisecond
  int weekday = 4;      // 1 = Monday .. 7 = Sunday
};

// An instant plus a flag telling whether its fields read in UTC or in the
// system time zone. Equality and ordering compare instants only.
class DateTime {
 public:
  constexpr DateTime() = default;

  static constexpr DateTime fromMicrosSinceEpoch(std::int64_t us, bool utc = false) {
    return DateTime(us, utc);
  }
  static constexpr DateTime fromMillisSinceEpoch(std::int64_t ms, bool utc = false) {
    return DateTime(ms * 1000, utc);
  }

  // Field constructors normalise overflow (day 32 is the next month's 1st,
  // minute -1 the previous hour's 59th). A local wall-clock time that a
  // daylight-saving change skips resolves forward; one that it repeats
  // resolves to the earlier instant.
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);

  constexpr std::int64_t microsSinceEpoch() const { return us_; }
  constexpr std::int64_t millisSinceEpoch() const { return floorDiv(us_, 1000); }
  constexpr bool isUtc() const { return utc_; }

  constexpr DateTime toUtc() const { return DateTime(us_, true); }
  constexpr DateTime toLocal() const { return DateTime(us_, false); }

  DateTimeFields fields() const;
  int year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }
  int hour() const { return fields().hour; }
  int minute() const { return fields().minute; }
  int second() const { return fields().second; }
  int millisecond() const { return fields().millisecond; }
  int microsecond() const { return fields().microsecond; }
  int weekday() const { return fields().weekday; }

  // Offset of the held zone from UTC at this instant (zero for UTC values).
  std::chrono::seconds utcOffset() const;

  // Elapsed-time arithmetic.
  constexpr DateTime add(Duration d) const { return DateTime(us_ + d.count(), utc_); }
  constexpr DateTime subtract(Duration d) const { return DateTime(us_ - d.count(), utc_); }
  constexpr Duration difference(DateTime other) const { return Duration(us_ - other.us_); }
  constexpr DateTime operator+(Duration d) const { return add(d); }
  constexpr DateTime operator-(Duration d) const { return subtract(d); }
  constexpr Duration operator-(DateTime other) const { return difference(other); }

  // Calendar-day arithmetic: the same wall-clock time n days later, in the
  // value's own zone.
  DateTime addDays(int days) const;

  constexpr bool isBefore(DateTime o) const { return us_ < o.us_; }
  constexpr bool isAfter(DateTime o) const { return us_ > o.us_; }
  constexpr bool isAtSameMomentAs(DateTime o) const { return us_ == o.us_; }
  constexpr bool operator==(const DateTime& o) const { return us_ == o.us_; }
  constexpr std::strong_ordering operator<=>(const DateTime& o) const { return us_ <=> o.us_; }

  // ISO-8601: year-month-dayThh:mm:ss.mmm, three further digits when the
  // microseconds are not zero, and Z for a UTC value.
  QString toIso8601() const;
  // Accepts a date alone or a date with a time (T or space), fractional
  // seconds (digits past the sixth are dropped), and Z or an offset (which
  // give a UTC value); no zone gives a local value. Answers none for anything
  // else.
  static std::optional<DateTime> parseIso8601(const QString& text);

 private:
  constexpr DateTime(std::int64_t us, bool utc) : us_(us), utc_(utc) {}
  static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
  }

  std::int64_t us_ = 0;
  bool utc_ = false;
};

// A calendar day with no time and no zone.
class CalendarDay {
 public:
  constexpr CalendarDay() = default;
  constexpr CalendarDay(int year, int month, int day) : y_(year), m_(month), d_(day) {}
  static CalendarDay of(DateTime dt);

  constexpr int year() const { return y_; }
  constexpr int month() const { return m_; }
  constexpr int day() const { return d_; }
  int weekday() const;  // 1 = Monday .. 7 = Sunday
  bool isValid() const;

  // Days since 1970-01-01 (proleptic Gregorian).
  std::int64_t toDayNumber() const;
  static CalendarDay fromDayNumber(std::int64_t n);

  CalendarDay addDays(int n) const { return fromDayNumber(toDayNumber() + n); }
  int daysUntil(CalendarDay other) const {
    return static_cast<int>(other.toDayNumber() - toDayNumber());
  }
  // Local midnight of this day.
  DateTime toLocalMidnight() const { return DateTime::local(y_, m_, d_); }

  static int daysInMonth(int year, int month);

  constexpr bool operator==(const CalendarDay&) const = default;
  constexpr auto operator<=>(const CalendarDay&) const = default;

 private:
  int y_ = 1970;
  int m_ = 1;
  int d_ = 1;
};

// Re-reads the system time zone (the TZ variable, else the system's zone
// file) for every local reading that follows. The C library otherwise keeps
// the zone it loaded first for the life of the process. It costs a file
// check, so it belongs before an offset comparison, not before each reading.
void reloadSystemTimeZone();

// The one source of "now"; tests install a fake.
class Clock {
 public:
  static DateTime now();
  static void setOverride(std::function<DateTime()> source);
  static void clearOverride();
};

// Holds "now" at a fixed or steerable moment for as long as it lives.
class FakeClock {
 public:
  explicit FakeClock(DateTime start);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  DateTime now() const { return now_; }
  void set(DateTime t) { now_ = t; }
  void advance(Duration d) { now_ = now_ + d; }

 private:
  DateTime now_;
};

}  // namespace lumenfold

template <>
struct std::hash<lumenfold::DateTime> {
  size_t operator()(const lumenfold::DateTime& d) const noexcept {
    return std::hash<std::int64_t>()(d.microsSinceEpoch());
  }
};
