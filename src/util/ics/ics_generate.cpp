/*
 * Turns a list of events into one iCalendar text, built up in a single QString. Each property is
 * put together as a whole line and then passes through one folding step that also adds the line
 * end. Free text is escaped before that step, because the fold has to count the octets really
 * written. Events of one call share a time stamp and a counter that supplies ids for entries
 * without one.
 */
#include "util/ics/ics_generate.h"

#include <algorithm>

#include "util/day_minutes.h"

namespace lumenfold {

namespace {

// Same limit as the span clamp in ics_model.cpp.
constexpr int kMaxDays = 36600;
constexpr int kLineOctets = 75;

// 5 becomes "05"; a value already wider than `width` comes out whole.
QString pad(int value, int width = 2) {
  return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// The trailing Z marks UTC, so the conversion must come before the fields are read: 09:05 at UTC+2
// is written as T070500Z.
QString fmtUtc(DateTime at) {
  const DateTimeFields f = at.toUtc().fields();
  return pad(f.year, 4) + pad(f.month) + pad(f.day) + QLatin1Char('T') + pad(f.hour) +
         pad(f.minute) + pad(f.second) + QLatin1Char('Z');
}

QString fmtDate(CalendarDay day) { return pad(day.year(), 4) + pad(day.month()) + pad(day.day()); }

// One pass over the input, so the backslashes it adds are not escaped again: "a;b" becomes "a\;b".
QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    switch (c.unicode()) {
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '\r':
        // A raw CR would end the line; CR LF is one line break.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        out += QLatin1String("\\n");
        break;
      case '\n':
        out += QLatin1String("\\n");
        break;
      case ',':
        out += QLatin1String("\\,");
        break;
      case ';':
        out += QLatin1String("\\;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

// The start is written with a four-digit year, which the reader needs to be
// 1..9999.
bool hasWritableStart(const IcsEvent& e) {
  // Tests the year in the form that gets written, local date or UTC, since the two can differ
  // around New Year.
  const int year = e.allDay ? CalendarDay::of(e.start).year() : e.start.toUtc().fields().year;
  return year >= 1 && year <= 9999;
}

// Appends one content line, folded so that no physical line passes 75
// octets of UTF-8 (the leading space of a continuation included), never
// splitting a character.
void appendFolded(QString& out, const QString& line) {
  // size() counts UTF-16 units, which equal octets only while the text is ASCII.
  const bool shortAscii =
      line.size() <= kLineOctets &&
      std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (shortAscii) {
    out += line;
    out += QLatin1String("\r\n");
    return;
  }
  int used = 0;
  int limit = kLineOctets;
  for (qsizetype i = 0; i < line.size();) {
    const char16_t c = line.at(i).unicode();
    qsizetype units = 1;
    int octets;
    // A surrogate pair is one character, so both halves stay on the same line.
    if (QChar::isHighSurrogate(c) && i + 1 < line.size() &&
        QChar::isLowSurrogate(line.at(i + 1).unicode())) {
      units = 2;
      octets = 4;
    } else {
      octets = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    // Checked before appending: with 74 octets used, a two-octet character moves whole to the next
    // line. Continuations hold 74, as their space takes one.
    if (used + octets > limit) {
      out += QLatin1String("\r\n ");
      used = 0;
      limit = kLineOctets - 1;
    }
    out += QStringView(line).mid(i, units);
    used += octets;
    i += units;
  }
  out += QLatin1String("\r\n");
}

}  // namespace

QString generateIcs(const QList<IcsEvent>& events) {
  const QString stamp = fmtUtc(Clock::now());
  QString out;
  auto write = [&out](const QString& line) { appendFolded(out, line); };
  write(QStringLiteral("BEGIN:VCALENDAR"));
  write(QStringLiteral("VERSION:2.0"));
  write(QStringLiteral("PRODID:-//Lumenfold//EN"));
  write(QStringLiteral("CALSCALE:GREGORIAN"));
  int unnamed = 0;
  for (const IcsEvent& e : events) {
    // Skipped before BEGIN:VEVENT, so no half-written block is left.
    if (!hasWritableStart(e)) continue;
    write(QStringLiteral("BEGIN:VEVENT"));
    write(QStringLiteral("UID:") +
          (e.id.isEmpty() ? QStringLiteral("export-%1@lumenfold").arg(unnamed++) : e.id));
    write(QStringLiteral("DTSTAMP:") + stamp);
    if (e.allDay) {
      // Rounds a part day up, so 1500 minutes give 2 days; zero or negative durations give 1. The
      // sum is 64-bit so that a huge duration cannot overflow.
      const auto days = static_cast<int>(
          std::clamp<std::int64_t>((std::int64_t{e.durationMinutes} + kLastMinuteOfDay) / kMinutesPerDay, 1, kMaxDays));
      const CalendarDay first = CalendarDay::of(e.start);
      write(QStringLiteral("DTSTART;VALUE=DATE:") + fmtDate(first));
      // DTEND is exclusive: a one-day entry on 3 March ends on 4 March.
      write(QStringLiteral("DTEND;VALUE=DATE:") + fmtDate(first.addDays(days)));
    } else {
      write(QStringLiteral("DTSTART:") + fmtUtc(e.start));
      write(QStringLiteral("DTEND:") + fmtUtc(e.start + std::chrono::minutes(e.durationMinutes)));
    }
    write(QStringLiteral("SUMMARY:") + escape(e.name));
    // Only the blank test trims; the text keeps its outer spaces.
    if (!isBlank(e.description)) write(QStringLiteral("DESCRIPTION:") + escape(e.description));
    if (e.location && !isBlank(*e.location)) {
      write(QStringLiteral("LOCATION:") + escape(*e.location));
    }
    if (!e.categories.isEmpty()) {
      QStringList escaped;
      escaped.reserve(e.categories.size());
      // Escaped one by one before joining, so that only separators are bare commas: "a,b" and "c"
      // give "a\,b,c".
      for (const QString& c : e.categories) escaped.append(escape(c));
      write(QStringLiteral("CATEGORIES:") + escaped.join(QLatin1Char(',')));
    }
    // The parser looks for this same property name.
    if (e.mode && !isBlank(*e.mode)) write(QStringLiteral("X-LUMENFOLD-MODE:") + escape(*e.mode));
    write(QStringLiteral("END:VEVENT"));
  }
  write(QStringLiteral("END:VCALENDAR"));
  return out;
}

}  // namespace lumenfold
