/*
 * Checks the calendar text written for a list of events, line by line and by reading it back with
 * the parser. The helpers build sample events and cut the text into physical lines, leaving folded
 * lines unjoined so that the fold positions can be compared. Tests that look at written times fix
 * the zone, since timed events are converted from local time to UTC.
 */
#include "util/ics/ics_generate.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/ics/ics_parse.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

// The start is resolved in the zone in force at the call. Tests that set no zone must therefore
// skip the DTSTART and DTEND lines.
IcsEvent timed(const QString& id, const QString& name) {
  IcsEvent e;
  e.id = id;
  e.name = name;
  e.start = DateTime::local(2024, 3, 15, 9);
  e.durationMinutes = 45;
  return e;
}

IcsEvent allDay(int minutes) {
  IcsEvent e;
  e.id = QStringLiteral("c");
  e.start = DateTime::local(2024, 3, 1);
  e.durationMinutes = minutes;
  e.allDay = true;
  return e;
}

QStringList physicalLines(const QString& ics) {
  QStringList lines = ics.split(QStringLiteral("\r\n"));
  // Splitting after a final CR LF leaves one empty entry, which is removed here and checked at the
  // same time.
  EXPECT_EQ(lines.takeLast(), QString());  // the text ends with CR LF
  return lines;
}

// The lines of the first event, without its BEGIN, UID and DTSTAMP lines.
QStringList eventLines(const QString& ics) {
  const QStringList lines = physicalLines(ics);
  const qsizetype begin = lines.indexOf(QStringLiteral("BEGIN:VEVENT"));
  const qsizetype end = lines.indexOf(QStringLiteral("END:VEVENT"));
  // The fixed offset of 3 holds only while the UID fits on one physical line. DTSTAMP has to go
  // because it follows the clock and would differ from run to run.
  return lines.mid(begin + 3, end - begin - 3);
}

}  // namespace

TEST(IcsGenerate, WritesTheCalendarFrameAndTimedEventsInUtc) {
  ScopedTimeZone tz("Europe/Berlin");
  // DTSTAMP comes from this clock, and its 250 milliseconds do not appear in the text.
  FakeClock clock(DateTime::utc(2024, 3, 1, 12, 0, 5, 250));
  IcsEvent e = timed(QStringLiteral("ev-1"), QStringLiteral("Standup"));
  e.url = QStringLiteral("https://x.test");
  // A location of only spaces counts as empty and writes no LOCATION line.
  e.location = QStringLiteral("  ");
  const QStringList lines = physicalLines(generateIcs({e}));
  EXPECT_EQ(lines,
            QStringList(
                {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Lumenfold//EN", "CALSCALE:GREGORIAN",
                 "BEGIN:VEVENT", "UID:ev-1", "DTSTAMP:20240301T120005Z", "DTSTART:20240315T080000Z",
                 "DTEND:20240315T084500Z", "SUMMARY:Standup", "END:VEVENT", "END:VCALENDAR"}));
}

TEST(IcsGenerate, TimedEventOverTheClockChangeKeepsItsRealLength) {
  ScopedTimeZone tz("Europe/Berlin");
  IcsEvent e = timed(QStringLiteral("x"), QString());
  e.start = DateTime::local(2024, 3, 31, 1, 30);
  // 01:30 is 00:30 UTC, and two real hours later is 02:30 UTC, or 04:30 on the wall. Adding the
  // two hours to the wall clock would give 03:30, only one real hour after the start.
  e.durationMinutes = 120;
  EXPECT_EQ(eventLines(generateIcs({e})).mid(0, 2),
            QStringList({"DTSTART:20240331T003000Z", "DTEND:20240331T023000Z"}));
}

TEST(IcsGenerate, AllDaySpansRoundUpToWholeDays) {
  ScopedTimeZone tz("Europe/Berlin");
  // DTEND names the day after the last one. 1440 minutes fill 1 March and end on the 2nd, while
  // one minute more takes in the 2nd as well and ends on the 3rd. A length of 0 still takes one
  // day.
  const struct {
    int minutes;
    const char* end;
  } cases[] = {{90, "20240302"},   {1440, "20240302"}, {1441, "20240303"},
               {2880, "20240303"}, {4320, "20240304"}, {0, "20240302"}};
  for (const auto& c : cases) {
    const QStringList lines = eventLines(generateIcs({allDay(c.minutes)}));
    EXPECT_EQ(lines.mid(0, 2), QStringList({QStringLiteral("DTSTART;VALUE=DATE:20240301"),
                                            QStringLiteral("DTEND;VALUE=DATE:") + c.end}))
        << c.minutes;
  }
}

TEST(IcsGenerate, CountsUnnamedEventsPerCall) {
  const QList<IcsEvent> events = {timed(QString(), QStringLiteral("a")),
                                  timed(QStringLiteral("keep"), QStringLiteral("b")),
                                  timed(QString(), QStringLiteral("c"))};
  // The second call must start again at 0. Within a call only events without an id advance the
  // number, so the third event gets 1.
  for (int call = 0; call < 2; ++call) {
    const QStringList uids = physicalLines(generateIcs(events)).filter(QStringLiteral("UID:"));
    EXPECT_EQ(uids, QStringList({"UID:export-0@lumenfold", "UID:keep", "UID:export-1@lumenfold"}));
  }
}

TEST(IcsGenerate, OptionalLinesAndEscaping) {
  IcsEvent e = timed(QStringLiteral("x"), QString());
  e.description = QStringLiteral("   ");
  // The comma inside a name is escaped and the one between names is not, which lets a reader tell
  // them apart. The blank description writes no line, while the empty name still writes SUMMARY.
  e.categories = {QStringLiteral("Work,Home"), QStringLiteral("Errands")};
  e.mode = QStringLiteral("Deep; work");
  e.location = QStringLiteral("Room\\4\nEast");
  EXPECT_EQ(eventLines(generateIcs({e})).mid(2),
            QStringList({"SUMMARY:", "LOCATION:Room\\\\4\\nEast", "CATEGORIES:Work\\,Home,Errands",
                         "X-LUMENFOLD-MODE:Deep\\; work"}));
}

TEST(IcsGenerate, FoldsAtSeventyFiveOctets) {
  const QString s = QStringLiteral("SUMMARY:");
  const QString a = QStringLiteral("a");
  const QString three = QStringLiteral("\u20ac");
  const QString four = QStringLiteral("\U0001F600");  // two UTF-16 units
  // The limit counts UTF-8 octets, including the space that opens a continuation line. The prefix
  // takes 8, leaving 67 for one-octet letters. At three octets each, 22 signs bring the first line
  // to 74, and 24 bring a continuation to 73. In the last row 73 octets are used, so the
  // four-octet character moves down whole instead of being split.
  const struct {
    QString title;
    QStringList physical;
  } cases[] = {
      {a.repeated(67), {s + a.repeated(67)}},
      {a.repeated(68), {s + a.repeated(67), " " + a}},
      {three.repeated(40), {s + three.repeated(22), " " + three.repeated(18)}},
      {three.repeated(60),
       {s + three.repeated(22), " " + three.repeated(24), " " + three.repeated(14)}},
      {a.repeated(65) + four.repeated(2), {s + a.repeated(65), " " + four.repeated(2)}},
  };
  for (const auto& c : cases) {
    const QStringList lines = eventLines(generateIcs({timed(QStringLiteral("x"), c.title)})).mid(2);
    EXPECT_EQ(lines, c.physical) << c.title.size();
  }
}

TEST(IcsGenerate, ReadsBackTheSameEvents) {
  ScopedTimeZone tz("Europe/Berlin");
  IcsEvent a = timed(QStringLiteral("a"), QStringLiteral("Comma, semi; back\\slash\nnext"));
  // The outer spaces must survive, and the 300 octets of three-octet characters force several
  // folds that the parser has to join again.
  a.description = QStringLiteral(" Notes \u00fcber ") + QStringLiteral("\u65e5\u672c").repeated(50);
  a.location = QStringLiteral("Caf\u00e9, 2nd floor");
  a.categories = {QStringLiteral("Work,Home"), QStringLiteral("Errands")};
  a.mode = QStringLiteral("Deep work");
  // 4320 minutes are exactly three days. A length that is not a whole number of days would be
  // rounded up and read back different.
  IcsEvent b = allDay(4320);
  b.name = QStringLiteral("Trip \U0001F600").repeated(12);
  b.location = QString();
  const QList<IcsEvent> events = {a, b};
  EXPECT_EQ(parseIcs(generateIcs(events)), events);
  EXPECT_EQ(parseIcs(QByteArrayView(generateIcs(events).toUtf8())), events);
}

TEST(IcsGenerate, CarriageReturnsAreWrittenAsLineBreakEscapes) {
  ScopedTimeZone tz("Europe/Berlin");
  IcsEvent e = timed(QStringLiteral("x"), QStringLiteral("Title"));
  // CR LF counts as one break, not two, and a lone CR counts as one as well. All of them read back
  // as a line feed, so this text does not return exactly as it was given.
  e.description = QStringLiteral("one\r\ntwo\rthree\nfour");
  e.location = QString();
  const QString ics = generateIcs({e});
  EXPECT_TRUE(eventLines(ics).contains(QStringLiteral("DESCRIPTION:one\\ntwo\\nthree\\nfour")));
  const QList<IcsEvent> back = parseIcs(ics);
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back.front().description, QStringLiteral("one\ntwo\nthree\nfour"));
}

// The start is written with four year digits (in UTC for a timed event), so
// an event whose start would need other years is left out, never written
// as a text that reads back as another date or not at all.
TEST(IcsGenerate, LeavesOutEventsWhoseStartYearCannotBeWritten) {
  ScopedTimeZone tz("Europe/Berlin");
  auto at = [](DateTime start, bool allDay, const char* id) {
    IcsEvent e = timed(QString::fromLatin1(id), QStringLiteral("e"));
    e.start = start;
    e.allDay = allDay;
    // An all-day event needs a whole day here, or the comparison with the events read back would
    // fail on the length.
    e.durationMinutes = allDay ? 1440 : 45;
    e.location = QString();
    return e;
  };
  // An all-day start is written as its local date, so the first day of year 1 stays although its
  // midnight falls in year 0 in UTC. The last day ends on 1 January 10000 and stays too, since
  // only the start decides.
  const QList<IcsEvent> kept = {
      at(DateTime::local(1, 1, 1), true, "first-day"),
      at(DateTime::local(1, 1, 1, 2), false, "first-morning"),
      // Already the year 10000 here, but not yet in UTC.
      at(DateTime::utc(9999, 12, 31, 23).toLocal(), false, "last-hour"),
      at(DateTime::local(9999, 12, 31), true, "last-day"),
  };
  const QList<IcsEvent> dropped = {
      // Local midnight of the year 1 is still the year 0 in UTC.
      at(DateTime::local(1, 1, 1), false, "utc-year-0"),
      at(DateTime::local(0, 6, 1), true, "year-0"),
      at(DateTime::local(10000, 1, 1), true, "year-10000"),
      at(DateTime::utc(10000, 1, 1), false, "utc-year-10000"),
      at(DateTime::local(-1, 1, 1, 12), false, "year-minus-1"),
  };
  // Dropped events stand on both sides of the kept ones, so leaving them out must not disturb the
  // events next to them or their order.
  const QString ics = generateIcs(dropped + kept + dropped);
  EXPECT_EQ(physicalLines(ics).count(QStringLiteral("BEGIN:VEVENT")), kept.size());
  const QList<IcsEvent> back = parseIcs(ics);
  QStringList ids;
  for (const IcsEvent& e : back) ids.append(e.id);
  EXPECT_EQ(ids, QStringList({"first-day", "first-morning", "last-hour", "last-day"}));
  EXPECT_TRUE(back == kept);
}
