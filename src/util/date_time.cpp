/*
 * Converts between instants, held as microseconds since 1970 with a UTC flag, and calendar fields,
 * and writes and reads them as ISO-8601 text. Fields go through normalise to a day number and a
 * time of day, then to an instant, with local values also passing through a search for the zone
 * offset. The way back adds the offset and splits the result with the same day arithmetic.
 * CalendarDay shares that arithmetic without any zone, and the clock at the end supplies the
 * current instant from the system or from an installed source.
 */
#include "util/date_time.h"

#include <algorithm>
#include <ctime>

namespace lumenfold {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Rounds towards negative infinity where plain division rounds towards zero. Moments before 1970
// depend on it: second -1 belongs to day -1 at second 86399, not to day 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Days from civil date, after Howard Hinnant's algorithm.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For months after February the unsigned sum wraps round to m - 3, so March is month 0 and 1
  // March is day 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 has era 4, year 369 of the era and day 306 of the year, so doe is 135080 and 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t y;
  unsigned m;
  unsigned d;
};

constexpr Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. For doe 135080 that is (135080 - 92 + 3 - 0) /
  // 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The inverse of the month formula in daysFromCivil: day 306 gives mp 10, which is January, and
  // d 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

constexpr int weekdayFromDays(std::int64_t days) {
  // 1970-01-01 was a Thursday (4).
  return static_cast<int>(floorMod(days + 3, 7)) + 1;
}

// Normalised wall-clock parts: a day number and the microseconds into it.
struct WallClock {
  std::int64_t days;
  std::int64_t micros;
};

// Accepts fields outside their usual ranges and carries them upwards. Month 0 becomes December of
// the year before; the day is added as a plain offset from the 1st, so day 32 or day 0 needs no
// special case.
WallClock normalise(int year, int month, int day, int hour, int minute, int second, int millisecond,
                    int microsecond) {
  std::int64_t y = year + floorDiv(month - 1, 12);
  const unsigned m = static_cast<unsigned>(floorMod(month - 1, 12)) + 1;
  std::int64_t days = daysFromCivil(y, m, 1) + (day - 1);
  std::int64_t micros =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond +
      static_cast<std::int64_t>(millisecond) * 1000 + microsecond;
  // Minute -1 gives -60 seconds, which turns into one day less and 23:59. The remainder must be
  // taken after the carry, as it overwrites micros.
  days += floorDiv(micros, kMicrosPerDay);
  micros = floorMod(micros, kMicrosPerDay);
  return {days, micros};
}

}  // namespace

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
  const WallClock w = normalise(year, month, day, hour, minute, second, millisecond, microsecond);
  return DateTime(w.days * kMicrosPerDay + w.micros, true);
}

namespace {

// Seconds to add to UTC to get local time at that instant, so positive east of Greenwich.
std::int64_t offsetAt(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// The instant whose local wall clock reads `wallSecs`. Of two readings (the
// hour repeated when clocks go back) the earlier wins; a reading skipped when
// clocks go forward takes the offset from before the change, landing after
// the gap. Decided here rather than by mktime, whose guess depends on the
// calls before it.
std::int64_t localToUtcSeconds(std::int64_t wallSecs) {
  // The wall reading is used as if it were UTC to probe a day on either side, which yields the
  // offsets in force before and after a nearby change. Each candidate counts only if converting it
  // back gives the same reading.
  const std::int64_t before = wallSecs - offsetAt(wallSecs - 86400);
  const std::int64_t after = wallSecs - offsetAt(wallSecs + 86400);
  const bool beforeFits = before + offsetAt(before) == wallSecs;
  const bool afterFits = after + offsetAt(after) == wallSecs;
  // When clocks go from UTC+2 back to UTC+1, 02:30 fits both 00:30 and 01:30 UTC, and 00:30 is
  // chosen.
  if (beforeFits && afterFits) return std::min(before, after);
  if (afterFits) return after;
  // Also reached when neither fits. With a jump from UTC+1 to UTC+2 at 02:00, a reading of 02:30
  // becomes 01:30 UTC, which shows as 03:30.
  return before;
}

}  // namespace

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
  const WallClock w = normalise(year, month, day, hour, minute, second, millisecond, microsecond);
  const std::int64_t wallSecs = w.days * 86400 + w.micros / kMicrosPerSecond;
  // The offset search works in whole seconds, so the fraction is added back afterwards. normalise
  // leaves micros non-negative, which makes plain division and remainder correct here.
  return DateTime(localToUtcSeconds(wallSecs) * kMicrosPerSecond + w.micros % kMicrosPerSecond,
                  false);
}

DateTimeFields DateTime::fields() const {
  DateTimeFields f;
  // Flooring keeps the fraction positive before 1970: -1 microsecond is second -1 with 999 ms and
  // 999 µs.
  const std::int64_t secs = floorDiv(us_, kMicrosPerSecond);
  const std::int64_t sub = floorMod(us_, kMicrosPerSecond);
  f.millisecond = static_cast<int>(sub / 1000);
  f.microsecond = static_cast<int>(sub % 1000);
  std::int64_t wall = secs;
  if (!utc_) {
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Once shifted by its offset, a local time can be split by the same arithmetic as a UTC one.
    wall = secs + tm.tm_gmtoff;
  }
  const std::int64_t days = floorDiv(wall, 86400);
  const std::int64_t rest = floorMod(wall, 86400);
  const Civil c = civilFromDays(days);
  f.year = static_cast<int>(c.y);
  f.month = static_cast<int>(c.m);
  f.day = static_cast<int>(c.d);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>((rest / 60) % 60);
  f.second = static_cast<int>(rest % 60);
  f.weekday = weekdayFromDays(days);
  return f;
}

std::chrono::seconds DateTime::utcOffset() const {
  if (utc_) return std::chrono::seconds(0);
  const std::time_t t = static_cast<std::time_t>(floorDiv(us_, kMicrosPerSecond));
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::chrono::seconds(tm.tm_gmtoff);
}

// Rebuilds the value from its fields and lets normalise carry the day, instead of adding 24 hours,
// so the clock time survives a daylight-saving change. If that time is skipped or repeated on the
// target day, localToUtcSeconds decides.
DateTime DateTime::addDays(int days) const {
  const DateTimeFields f = fields();
  return utc_ ? utc(f.year, f.month, f.day + days, f.hour, f.minute, f.second, f.millisecond,
                    f.microsecond)
              : local(f.year, f.month, f.day + days, f.hour, f.minute, f.second, f.millisecond,
                      f.microsecond);
}

namespace {

void appendPadded(QString& out, std::int64_t value, int width) {
  out += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

}  // namespace

QString DateTime::toIso8601() const {
  const DateTimeFields f = fields();
  QString s;
  s.reserve(32);
  if (f.year >= 0 && f.year <= 9999) {
    appendPadded(s, f.year, 4);
  } else {
    // Years outside four digits carry a sign and at least six digits, such as -000005, the form
    // parseIso8601 expects after a sign.
    s += f.year < 0 ? QLatin1Char('-') : QLatin1Char('+');
    appendPadded(s, f.year < 0 ? -static_cast<std::int64_t>(f.year) : f.year, 6);
  }
  s += QLatin1Char('-');
  appendPadded(s, f.month, 2);
  s += QLatin1Char('-');
  appendPadded(s, f.day, 2);
  s += QLatin1Char('T');
  appendPadded(s, f.hour, 2);
  s += QLatin1Char(':');
  appendPadded(s, f.minute, 2);
  s += QLatin1Char(':');
  appendPadded(s, f.second, 2);
  s += QLatin1Char('.');
  appendPadded(s, f.millisecond, 3);
  if (f.microsecond != 0) appendPadded(s, f.microsecond, 3);
  // A local value gets no zone mark, so reading the text back yields the same instant only under
  // the same zone rules.
  if (utc_) s += QLatin1Char('Z');
  return s;
}

namespace {

// A cursor over the text. A failed take or digits leaves the position unchanged, which lets the
// parser try alternatives in turn. It holds a reference, so the text must outlive it.
class IsoReader {
 public:
  explicit IsoReader(const QString& text) : s_(text) {}

  bool atEnd() const { return i_ >= s_.size(); }
  QChar peek() const { return atEnd() ? QChar() : s_.at(i_); }
  bool take(QChar c) {
    if (peek() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Exactly n digits.
  bool digits(int n, int& out) {
    if (i_ + n > s_.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const QChar c = s_.at(i_ + k);
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      v = v * 10 + (c.unicode() - '0');
    }
    i_ += n;
    out = v;
    return true;
  }
  bool isDigit() const {
    const QChar c = peek();
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  }

 private:
  const QString& s_;
  qsizetype i_ = 0;
};

}  // namespace

std::optional<DateTime> DateTime::parseIso8601(const QString& text) {
  IsoReader r(text);
  int year = 0;
  if (r.peek() == QLatin1Char('+') || r.peek() == QLatin1Char('-')) {
    const bool negative = r.peek() == QLatin1Char('-');
    r.take(r.peek());
    if (!r.digits(6, year)) return std::nullopt;
    if (negative) year = -year;
  } else if (!r.digits(4, year)) {
    return std::nullopt;
  }
  int month = 0;
  int day = 0;
  // The first dash decides the style: 2026-03-07 and 20260307 pass, while 2026-0307 fails.
  const bool dashes = r.take(QLatin1Char('-'));
  if (!r.digits(2, month)) return std::nullopt;
  if (dashes && !r.take(QLatin1Char('-'))) return std::nullopt;
  if (!r.digits(2, day)) return std::nullopt;
  // Refuses bad dates here because the constructors would carry them silently, turning 30 February
  // into a day in March. The month is tested first, as daysInMonth uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > CalendarDay::daysInMonth(year, month))
    return std::nullopt;
  // Beyond about 292,000 years the microsecond count would overflow; dates
  // are held to the range the database rows allow. Checked on the day alone:
  // a zone offset moves the instant by less than a day.
  constexpr std::int64_t kMaxDaysFromEpoch = 100'000'000;
  const std::int64_t dayNumber = daysFromCivil(year, unsigned(month), unsigned(day));
  if (dayNumber < -kMaxDaysFromEpoch || dayNumber >= kMaxDaysFromEpoch) return std::nullopt;

  int hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int offsetMinutes = 0;
  // A date alone skips this block and becomes local midnight.
  if (!r.atEnd()) {
    if (!(r.take(QLatin1Char('T')) || r.take(QLatin1Char('t')) || r.take(QLatin1Char(' '))))
      return std::nullopt;
    if (!r.digits(2, hour)) return std::nullopt;
    const bool colons = r.take(QLatin1Char(':'));
    if (colons || r.isDigit()) {
      if (!r.digits(2, minute)) return std::nullopt;
      // Seconds must follow the style chosen after the hour. In 12:3045 the last two digits are
      // not taken as seconds, and the end check refuses them.
      if ((colons && r.take(QLatin1Char(':'))) || (!colons && r.isDigit())) {
        if (!r.digits(2, second)) return std::nullopt;
        if (r.take(QLatin1Char('.')) || r.take(QLatin1Char(','))) {
          int count = 0;
          // Finer than microseconds (a server's nanoseconds) is cut off.
          while (r.isDigit()) {
            int d = 0;
            r.digits(1, d);
            // Later digits are still consumed, or they would fail the end check.
            if (++count <= 6) micros = micros * 10 + d;
          }
          if (count == 0) return std::nullopt;
          // Scales a short fraction up to microseconds: .5 is read as 5 and becomes 500000.
          for (int k = count; k < 6; ++k) micros *= 10;
        }
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (r.take(QLatin1Char('Z')) || r.take(QLatin1Char('z'))) {
      hasZone = true;
    } else if (r.peek() == QLatin1Char('+') || r.peek() == QLatin1Char('-')) {
      const int sign = r.peek() == QLatin1Char('-') ? -1 : 1;
      r.take(r.peek());
      int oh = 0, om = 0;
      if (!r.digits(2, oh)) return std::nullopt;
      // The offset may be written +05, +0530 or +05:30.
      if (r.take(QLatin1Char(':'))) {
        if (!r.digits(2, om)) return std::nullopt;
      } else if (r.isDigit() && !r.digits(2, om)) {
        return std::nullopt;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      hasZone = true;
      // The sign covers hours and minutes together, so -05:30 is -330.
      offsetMinutes = sign * (oh * 60 + om);
    }
    if (!r.atEnd()) return std::nullopt;
  }
  if (hasZone) {
    // Local time minus offset is UTC. 10:00+02:00 passes minute -120, which normalise carries to
    // 08:00, over midnight if need be.
    return utc(year, month, day, hour, minute - offsetMinutes, second, 0, micros);
  }
  return local(year, month, day, hour, minute, second, 0, micros);
}

// Takes the date in the value's own zone, so one instant can give different days as UTC and as
// local.
CalendarDay CalendarDay::of(DateTime dt) {
  const DateTimeFields f = dt.fields();
  return CalendarDay(f.year, f.month, f.day);
}

int CalendarDay::weekday() const { return weekdayFromDays(toDayNumber()); }

bool CalendarDay::isValid() const {
  return m_ >= 1 && m_ <= 12 && d_ >= 1 && d_ <= daysInMonth(y_, m_);
}

// Carries out-of-range months and days as normalise does: 30 February 2026 has the number of 2
// March. A trip through fromDayNumber therefore yields a valid day.
std::int64_t CalendarDay::toDayNumber() const {
  const std::int64_t y = y_ + floorDiv(m_ - 1, 12);
  const unsigned m = static_cast<unsigned>(floorMod(m_ - 1, 12)) + 1;
  return daysFromCivil(y, m, 1) + (d_ - 1);
}

CalendarDay CalendarDay::fromDayNumber(std::int64_t n) {
  const Civil c = civilFromDays(n);
  return CalendarDay(static_cast<int>(c.y), static_cast<int>(c.m), static_cast<int>(c.d));
}

// The month must be at least 1.
int CalendarDay::daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[(month - 1) % 12];
}

void reloadSystemTimeZone() { tzset(); }

namespace {
// The single slot behind Clock. Being local to the function, it is built on first use and so is
// ready even for callers that run during static initialisation. An empty function means the system
// clock.
std::function<DateTime()>& clockOverride() {
  static std::function<DateTime()> source;
  return source;
}
}  // namespace

DateTime Clock::now() {
  if (const auto& source = clockOverride()) return source();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // The system reading comes back flagged as local; an installed source picks its own flag.
  return DateTime::fromMicrosSinceEpoch(
      std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void Clock::setOverride(std::function<DateTime()> source) { clockOverride() = std::move(source); }
void Clock::clearOverride() { clockOverride() = nullptr; }

FakeClock::FakeClock(DateTime start) : now_(start) {
  // The source captures this object's address, so set and advance show up in Clock::now() at once,
  // and a copy or move would break the link.
  Clock::setOverride([this] { return now_; });
}
// Clears the slot before now_ goes away. It does not bring back an earlier source, so FakeClocks
// should not be nested.
FakeClock::~FakeClock() { Clock::clearOverride(); }

}  // namespace lumenfold
