/*
 * Turns typed times and dates into values, or into none when the text does not fit. Each parser
 * first evens out case and spacing, then matches the whole text against anchored patterns and
 * checks the numbers' ranges. The reference supplies what the text leaves open: the half of the
 * day, the year, or which day is today. The patterns are function-local statics, built on first
 * use and shared by later calls.
 */
#include "util/time_parsing.h"

#include <QRegularExpression>
#include <array>

namespace lumenfold {

namespace {

const QRegularExpression& timePattern() {
  // The separator is optional: for "915" the hour first takes 91, finds no two digits left and
  // falls back to 9 with minute 15. "1230" gives 12 and 30.
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2})(?:[:.h]?(\\d{2}))?(a|am|p|pm)?$"));
  return re;
}

const QRegularExpression& leadingWordPattern() {
  static const QRegularExpression re(QStringLiteral("^([a-z]+),?\\s+"));
  return re;
}

const QRegularExpression& isoPattern() {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  return re;
}

const QRegularExpression& numericPattern() {
  static const QRegularExpression re(
      QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})(?:[/.-](\\d{2,4}))?$"));
  return re;
}

const QRegularExpression& monthFirstPattern() {
  static const QRegularExpression re(
      QStringLiteral("^([a-z]+)\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:\\s+(\\d{2,4}))?$"));
  return re;
}

const QRegularExpression& dayFirstPattern() {
  static const QRegularExpression re(
      QStringLiteral("^(\\d{1,2})(?:st|nd|rd|th)?\\s+([a-z]+)(?:\\s+(\\d{2,4}))?$"));
  return re;
}

constexpr std::array<const char*, 7> kWeekdayPrefixes = {"mon", "tue", "wed", "thu",
                                                         "fri", "sat", "sun"};
constexpr std::array<const char*, 12> kMonthPrefixes = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};

bool startsWithAny(const QString& word, const std::array<const char*, 7>& prefixes) {
  for (const char* p : prefixes) {
    if (word.startsWith(QLatin1String(p))) return true;
  }
  return false;
}

// 1..12, or 0 when the word names no month.
int monthOfWord(const QString& word) {
  if (word.size() < 3) return 0;
  for (std::size_t i = 0; i < kMonthPrefixes.size(); ++i) {
    if (word.startsWith(QLatin1String(kMonthPrefixes[i]))) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<DateTime> buildDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Years below 100 count from 2000, so 26 means 2026.
  if (year < 100) year += 2000;
  const DateTime date = DateTime::local(year, month, day);
  // Normalising overflow turns 31 April into 1 May; such a day does not exist.
  const DateTimeFields f = date.fields();
  if (f.month != month || f.day != day) return std::nullopt;
  return date;
}

}  // namespace

std::optional<TimeOfDay> parseTimeOfDay(const QString& text, TimeOfDay reference) {
  QString compact;
  compact.reserve(text.size());
  // Spaces are dropped everywhere, so "12:30 am" reaches the pattern as "12:30am".
  for (const QChar c : text.toLower()) {
    if (!c.isSpace()) compact.append(c);
  }
  if (compact.isEmpty()) return std::nullopt;

  const QRegularExpressionMatch m = timePattern().match(compact);
  if (!m.hasMatch()) return std::nullopt;

  int hour = m.capturedView(1).toInt();
  const int minute = m.hasCaptured(2) ? m.capturedView(2).toInt() : 0;
  if (minute >= 60) return std::nullopt;

  if (m.hasCaptured(3)) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the half is added: 12 am is 0, 12 pm is 12 and 9 pm is
    // 21.
    hour = hour % 12 + (m.capturedView(3).startsWith(u'p') ? 12 : 0);
  } else if (hour >= 1 && hour <= 12) {
    // With a reference of 14:00, 9 becomes 21 and 12 stays 12; with one of 8:00, 12 becomes 0.
    hour = hour % 12 + (reference.hour >= 12 ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  // Without a suffix, hours 0 and 13 to 23 arrive here unchanged, whatever the reference.
  return TimeOfDay{hour, minute};
}

std::optional<TimeOfDay> parseTimeOfDay(const QString& text, DateTime reference) {
  const DateTimeFields f = reference.fields();
  return parseTimeOfDay(text, TimeOfDay{f.hour, f.minute});
}

std::optional<DateTime> parseLooseDate(const QString& text, DateTime reference) {
  QString s = text.trimmed().toLower();
  if (s.isEmpty()) return std::nullopt;

  // Calendar days, so a daylight-saving change cannot shift the answer.
  const CalendarDay today = CalendarDay::of(reference);
  if (s == u"today") return today.toLocalMidnight();
  if (s == u"tomorrow") return today.addDays(1).toLocalMidnight();
  if (s == u"yesterday") return today.addDays(-1).toLocalMidnight();

  const QRegularExpressionMatch lead = leadingWordPattern().match(s);
  // The pattern also fits "march 7", so the word is removed only if it starts like a weekday.
  if (lead.hasMatch() && startsWithAny(lead.captured(1), kWeekdayPrefixes)) {
    s.remove(0, lead.capturedEnd(0));
  }

  // Makes "mar 7, 2026" and "mar 7 2026" the same text for the patterns below.
  s.replace(u',', u' ');
  s = s.simplified();

  const auto number = [](const QRegularExpressionMatch& m, int group) {
    return m.capturedView(group).toInt();
  };
  const auto yearOr = [&](const QRegularExpressionMatch& m, int group) {
    return m.hasCaptured(group) ? number(m, group) : today.year();
  };

  // No text fits two of these four patterns, so their order does not affect the answer.
  if (const auto m = isoPattern().match(s); m.hasMatch()) {
    return buildDate(number(m, 1), number(m, 2), number(m, 3));
  }
  if (const auto m = numericPattern().match(s); m.hasMatch()) {
    // Month first, with no swapping: 3/7 is 7 March, and 13/7 is refused by buildDate.
    return buildDate(yearOr(m, 3), number(m, 1), number(m, 2));
  }
  if (const auto m = monthFirstPattern().match(s); m.hasMatch()) {
    const int month = monthOfWord(m.captured(1));
    if (month == 0) return std::nullopt;
    return buildDate(yearOr(m, 3), month, number(m, 2));
  }
  if (const auto m = dayFirstPattern().match(s); m.hasMatch()) {
    const int month = monthOfWord(m.captured(2));
    if (month == 0) return std::nullopt;
    return buildDate(yearOr(m, 3), month, number(m, 1));
  }
  return std::nullopt;
}

}  // namespace lumenfold
