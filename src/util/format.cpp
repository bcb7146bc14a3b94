/*
 * Builds the texts from constant English name tables and numbered placeholders, so the system's
 * language has no part in them. The date functions break a date-time into its fields once and look
 * the names up through nameAt. The duration functions first go through wholeSeconds and then split
 * the count by integer division, which drops what is left over.
 */
#include "util/format.h"

#include <array>
#include <chrono>
#include <string_view>

namespace lumenfold {

namespace {

using namespace std::string_view_literals;

// Index 0 = Monday / January, matching the date-time's 1-based numbers.
constexpr std::array kWeekdayShort = {"Mon"sv, "Tue"sv, "Wed"sv, "Thu"sv,
                                      "Fri"sv, "Sat"sv, "Sun"sv};
constexpr std::array kWeekdayFull = {"Monday"sv, "Tuesday"sv,  "Wednesday"sv, "Thursday"sv,
                                     "Friday"sv, "Saturday"sv, "Sunday"sv};
constexpr std::array kMonthShort = {"Jan"sv, "Feb"sv, "Mar"sv, "Apr"sv, "May"sv, "Jun"sv,
                                    "Jul"sv, "Aug"sv, "Sep"sv, "Oct"sv, "Nov"sv, "Dec"sv};
constexpr std::array kMonthFull = {"January"sv,   "February"sv, "March"sv,    "April"sv,
                                   "May"sv,       "June"sv,     "July"sv,     "August"sv,
                                   "September"sv, "October"sv,  "November"sv, "December"sv};

// The unsigned cast and the modulo keep the index inside the table whatever number comes in:
// weekday 7 gives index 6, and 8 wraps to 0.
template <std::size_t N>
QString nameAt(const std::array<std::string_view, N>& names, int oneBased) {
  const std::string_view name = names[static_cast<std::size_t>(oneBased - 1) % N];
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString weekdayName(const DateTimeFields& f) { return nameAt(kWeekdayFull, f.weekday); }

// Two is the least width, not a limit: 7 gives "07" and 100 stays "100", so a countdown's hours
// can run past 99.
QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Negative durations are cut to zero here, so the divisions and remainders in the callers work on
// non-negative numbers.
std::int64_t wholeSeconds(Duration d) {
  return d.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

// Expects an hour of 0..23; midnight and noon need cases of their own because both show as 12.
QString fmtHourLabel(int hour) {
  if (hour == 0) return QStringLiteral("12 AM");
  if (hour < 12) return QStringLiteral("%1 AM").arg(hour);
  if (hour == 12) return QStringLiteral("12 PM");
  return QStringLiteral("%1 PM").arg(hour - 12);
}

QString fmtTime(DateTime t) {
  const DateTimeFields f = t.fields();
  // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 1.
  const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  return QStringLiteral("%1:%2 %3")
      .arg(h12)
      .arg(twoDigits(f.minute), f.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString fmtTimeRange(DateTime start, DateTime end) {
  return fmtTime(start) + QStringLiteral(" \u2013 ") + fmtTime(end);
}

QString weekdayShort(DateTime t) { return nameAt(kWeekdayShort, t.weekday()); }

QString fmtDate(DateTime t) {
  const DateTimeFields f = t.fields();
  // The two names fill %1 and %2 in one call, which leaves %3 for the day.
  return QStringLiteral("%1, %2 %3")
      .arg(nameAt(kWeekdayShort, f.weekday), nameAt(kMonthShort, f.month))
      .arg(f.day);
}

QString fmtFullDate(DateTime t) {
  const DateTimeFields f = t.fields();
  return QStringLiteral("%1, %2 %3, %4")
      .arg(weekdayName(f), nameAt(kMonthShort, f.month))
      .arg(f.day)
      .arg(f.year);
}

QString fmtJournalDate(DateTime t) {
  const DateTimeFields f = t.fields();
  return QStringLiteral("%1, %2 %3, %4")
      .arg(weekdayName(f), nameAt(kMonthFull, f.month))
      .arg(f.day)
      .arg(f.year);
}

QString fmtWeekOf(DateTime weekStart) {
  const DateTimeFields f = weekStart.fields();
  return QStringLiteral("Week of %1 %2").arg(nameAt(kMonthShort, f.month)).arg(f.day);
}

QString fmtMonthYear(DateTime t) {
  const DateTimeFields f = t.fields();
  return QStringLiteral("%1 %2").arg(nameAt(kMonthFull, f.month)).arg(f.year);
}

QString fmtMdy(DateTime t) {
  const DateTimeFields f = t.fields();
  return QStringLiteral("%1/%2/%3").arg(twoDigits(f.month), twoDigits(f.day)).arg(f.year);
}

// Hours are not carried into days. 7530 seconds are 125 minutes, which gives "2h 05m"; below one
// hour the minutes are not padded.
QString fmtDurationShort(Duration d) {
  const std::int64_t minutes = wholeSeconds(d) / 60;
  const std::int64_t h = minutes / 60;
  const std::int64_t m = minutes % 60;
  if (h == 0) return QStringLiteral("%1m").arg(m);
  return QStringLiteral("%1h %2m").arg(h).arg(twoDigits(m));
}

QString fmtCountdown(Duration d) {
  const std::int64_t s = wholeSeconds(d);
  // 3909 seconds give 1 hour, 65 % 60 = 5 minutes and 9 seconds: "01:05:09".
  return QStringLiteral("%1:%2:%3")
      .arg(twoDigits(s / 3600), twoDigits(s / 60 % 60), twoDigits(s % 60));
}

}  // namespace lumenfold
