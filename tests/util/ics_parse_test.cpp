/*
 * Feeds calendar text to parseIcs and checks which events come out, with what start, length and
 * texts. In the table tests vevent wraps property lines into an event, base builds the expected
 * event, and describe turns both sides into text, so a mismatch prints the fields in full.
 * Expected starts are local times, so each test sets its own ScopedTimeZone before it builds or
 * parses anything. The last test checks allDaySpanDays, the day count behind all-day lengths, on
 * its own.
 */
#include "util/ics/ics_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

// Absent and empty optionals must look different, so opt prints null without quotes for one and a
// quoted empty string for the other. The (utc) mark makes a start left in UTC differ from a local
// one even when both name the same instant.
std::string describe(const IcsEvent& e) {
  auto opt = [](const std::optional<QString>& s) {
    return s ? "\"" + s->toStdString() + "\"" : std::string("null");
  };
  return "id=" + e.id.toStdString() + " name=\"" + e.name.toStdString() + "\" description=\"" +
         e.description.toStdString() + "\" start=" + e.start.toIso8601().toStdString() +
         (e.start.isUtc() ? "(utc)" : "") + " minutes=" + std::to_string(e.durationMinutes) +
         (e.allDay ? " all-day" : "") + " categories=[" +
         e.categories.join(QLatin1Char('|')).toStdString() + "] mode=" + opt(e.mode) +
         " url=" + opt(e.url) + " location=" + opt(e.location);
}

// One line per event in list order, so comparing two results also compares their count and order.
// An empty list gives an empty string.
std::string describe(const QList<IcsEvent>& events) {
  std::string out;
  for (const IcsEvent& e : events) out += describe(e) + "\n";
  return out;
}

// The body comes without a final line break, since one is added here. The result ends in a break,
// so two events can be joined with a plus.
QByteArray vevent(const QByteArray& body) {
  return "BEGIN:VEVENT\r\n" + body + "\r\nEND:VEVENT\r\n";
}

// The event most cases expect: 09:00 local on 10 March 2024 for an hour,
// with the fields the reader always sets.
IcsEvent base(const std::function<void(IcsEvent&)>& change = {}) {
  IcsEvent e;
  e.id = QStringLiteral("u1");
  // Read in the zone in force at the time of the call, so base must run after the test has set its
  // ScopedTimeZone.
  e.start = DateTime::local(2024, 3, 10, 9);
  e.durationMinutes = 60;
  // Assigning an empty QString engages the optional: an event without a LOCATION line is expected
  // to hold an empty location, not a null one.
  e.location = QString();
  // Runs last, so a case can override any of the defaults above.
  if (change) change(e);
  return e;
}

// Ends without a line break; a case appends "\r\n" before each further property.
const QByteArray kStart = "UID:u1\r\nDTSTART:20240310T090000";

}  // namespace

TEST(IcsParse, ReadsWhatProducersWrite) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    const char* what;
    QByteArray ics;
    QList<IcsEvent> expected;
  };
  // Built after tz is set, because base and toLocal() depend on the current zone. Moved above it,
  // the table would hold starts in the machine's own zone.
  const Case cases[] = {
      {"folds with space and tab, across a blank line",
       vevent(kStart + "\r\nDESCRIPTION:one\r\n two\r\n\r\n\tthree"),
       {base([](IcsEvent& e) { e.description = QStringLiteral("onetwothree"); })}},
      {"fold inside a multi-byte character",
       vevent(kStart + "\r\nSUMMARY:caf\xC3\r\n \xA9 ok"),
       {base([](IcsEvent& e) { e.name = QStringLiteral("caf\u00e9 ok"); })}},
      {"any case of names, bare LF and CR line ends",
       "begin:vevent\nuid:u1\rDtStart:20240310T090000\r\nsummary:x\nEnd:VEvent",
       {base([](IcsEvent& e) { e.name = QStringLiteral("x"); })}},
      {"a BEGIN line with a trailing space opens nothing",
       "BEGIN:VEVENT \r\n" + kStart + "\r\nEND:VEVENT\r\n",
       {}},
      {"quoted TZID",
       vevent("UID:u1\r\nDTSTART;TZID=\"America/New_York\":20240310T090000"),
       {base([](IcsEvent& e) { e.start = DateTime::utc(2024, 3, 10, 13).toLocal(); })}},
      {"quoted parameter holding a colon and a semicolon",
       vevent("UID:u1\r\nDTSTART;X-NOTE=\"a:b;c\";TZID=Europe/London:20240310T090000"),
       {base([](IcsEvent& e) { e.start = DateTime::utc(2024, 3, 10, 9).toLocal(); })}},
      {"a zone name that is not an IANA id reads as floating time",
       vevent("UID:u1\r\nDTSTART;TZID=W. Europe Standard Time:20240310T090000"),
       {base()}},
      {"a path-like TZID reads as floating time",
       vevent("UID:u1\r\nDTSTART;TZID=/mozilla.org/20050126_1/America/New_York:20240310T090000"),
       {base()}},
      {"a TZID that climbs out of the zone folder is not opened",
       vevent("UID:u1\r\nDTSTART;TZID=../zoneinfo/America/New_York:20240310T090000"),
       {base()}},
      {"UTC start", vevent("UID:u1\r\nDTSTART:20240310T080000Z"), {base([](IcsEvent& e) {
         // Berlin is still on UTC+1 on 10 March, so 08:00 UTC is 09:00 there, the same start as
         // base. The reader has to hand it back as local time, or the (utc) mark shows up in the
         // comparison.
         e.start = DateTime::utc(2024, 3, 10, 8).toLocal();
       })}},
      {"bare date is all-day", vevent("UID:u1\r\nDTSTART:20240310"), {base([](IcsEvent& e) {
         // Eight digits without a time mean midnight local, and with no end given the event lasts
         // one day, 24 * 60 = 1440 minutes.
         e.start = DateTime::local(2024, 3, 10);
         e.allDay = true;
         e.durationMinutes = 1440;
       })}},
      {"VALUE=DATE with a time part is all-day",
       vevent("UID:u1\r\nDTSTART;VALUE=DATE:20240310T090000"),
       {base([](IcsEvent& e) {
         // The parameter outweighs the value's shape: T090000 is dropped and the start is
         // midnight.
         e.start = DateTime::local(2024, 3, 10);
         e.allDay = true;
         e.durationMinutes = 1440;
       })}},
      {"VALUE=DATE span of three days",
       vevent("UID:u1\r\nDTSTART;VALUE=DATE:20240310\r\nDTEND;VALUE=DATE:20240313"),
       {base([](IcsEvent& e) {
         e.start = DateTime::local(2024, 3, 10);
         e.allDay = true;
         // The end date is exclusive: 10 to 13 March is three days, 3 * 1440 = 4320.
         e.durationMinutes = 4320;
       })}},
      {"all-day span across the spring-forward night counts days",
       vevent("UID:u1\r\nDTSTART;VALUE=DATE:20240330\r\nDTEND;VALUE=DATE:20240401"),
       {base([](IcsEvent& e) {
         e.start = DateTime::local(2024, 3, 30);
         e.allDay = true;
         // Berlin loses an hour on 31 March, so the two midnights are 47 hours or 2820 minutes
         // apart. Counting dates gives 2 * 1440 = 2880; dividing the elapsed time by whole days
         // would give one day.
         e.durationMinutes = 2880;
       })}},
      {"all-day end equal to start",
       vevent("UID:u1\r\nDTSTART;VALUE=DATE:20240310\r\nDTEND;VALUE=DATE:20240310"),
       {base([](IcsEvent& e) {
         e.start = DateTime::local(2024, 3, 10);
         e.allDay = true;
         // A span of zero days is raised to one, so an all-day event has a length.
         e.durationMinutes = 1440;
       })}},
      {"DURATION PT1H30M", vevent(kStart + "\r\nDURATION:PT1H30M"), {base([](IcsEvent& e) {
         e.durationMinutes = 90;
       })}},
      {"DURATION P1W", vevent(kStart + "\r\nDURATION:P1W"), {base([](IcsEvent& e) {
         // Seven days of 1440 minutes.
         e.durationMinutes = 10080;
       })}},
      {"DURATION PT90S", vevent(kStart + "\r\nDURATION:PT90S"), {base([](IcsEvent& e) {
         // Seconds are cut to whole minutes, not rounded: 90 seconds is 1, not 2.
         e.durationMinutes = 1;
       })}},
      {"DURATION -PT15M", vevent(kStart + "\r\nDURATION:-PT15M"), {base([](IcsEvent& e) {
         // The sign is dropped and the magnitude kept.
         e.durationMinutes = 15;
       })}},
      {"unreadable DURATION falls back", vevent(kStart + "\r\nDURATION:1 hour"), {base()}},
      {"DTEND wins over DURATION",
       vevent(kStart + "\r\nDTEND:20240310T094500\r\nDURATION:PT3H"),
       {base([](IcsEvent& e) { e.durationMinutes = 45; })}},
      {"unreadable DTEND falls back without consulting DURATION",
       vevent(kStart + "\r\nDTEND:soon\r\nDURATION:PT3H"),
       {base()}},
      {"end before start falls back", vevent(kStart + "\r\nDTEND:20240310T080000"), {base()}},
      {"escaped text, trimmed title, untrimmed description",
       vevent(kStart + "\r\nSUMMARY:  a\\, b\\nc\\td\\;\\\\ \r\nDESCRIPTION: x\\Ny \r\n"
                       "LOCATION:Room\\, 4\r\nURL: https://x.test/a\\,b "),
       {base([](IcsEvent& e) {
         // Backslash before a comma, semicolon, backslash or n is an escape; before t it is not,
         // so that backslash stays in the title.
         e.name = QStringLiteral("a, b\nc\\td;\\");
         // Capital N is a line break too, and the outer spaces survive here, unlike in the title.
         e.description = QStringLiteral(" x\ny ");
         e.location = QStringLiteral("Room, 4");
         // A URL is trimmed but not unescaped, so its backslash stays.
         e.url = QStringLiteral("https://x.test/a\\,b");
       })}},
      {"categories with an escaped comma; the last line counts",
       vevent(kStart + "\r\nCATEGORIES:Old\r\nCATEGORIES:Work\\,Home, Errands,,"),
       {base([](IcsEvent& e) {
         // The second line replaces "Old" instead of adding to it. It is split at the unescaped
         // commas only, then each part is trimmed and the empty ones are dropped.
         e.categories = {QStringLiteral("Work,Home"), QStringLiteral("Errands")};
       })}},
      {"nested VALARM ignored",
       vevent(kStart + "\r\nDESCRIPTION:mine\r\nBEGIN:VALARM\r\nDESCRIPTION:alarm\r\n"
                       "DURATION:PT5M\r\nBEGIN:VALARM\r\nEND:VALARM\r\nSUMMARY:deep\r\n"
                       "END:VALARM\r\nSUMMARY:Title"),
       {base([](IcsEvent& e) {
         // The inner END:VALARM closes only the inner alarm, so "deep" still belongs to the outer
         // one. The event keeps its own lines from before and after the alarm, and PT5M does not
         // touch its 60 minutes.
         e.description = QStringLiteral("mine");
         e.name = QStringLiteral("Title");
       })}},
      {"an alarm left open ends with its event",
       vevent(kStart + "\r\nBEGIN:VALARM\r\nSUMMARY:alarm") +
           vevent("UID:u2\r\nDTSTART:20240310T090000\r\nSUMMARY:next"),
       {base(), base([](IcsEvent& e) {
          // END:VEVENT closes the event although the alarm has no END. The first event comes out
          // without the alarm's summary, and the second is read as a fresh event rather than as
          // part of the alarm.
          e.id = QStringLiteral("u2");
          e.name = QStringLiteral("next");
        })}},
      {"mode present, mode blank",
       vevent(kStart + "\r\nX-LUMENFOLD-MODE: Deep work ") +
           vevent("UID:u2\r\nDTSTART:20240310T090000\r\nX-LUMENFOLD-MODE:   "),
       {base([](IcsEvent& e) { e.mode = QStringLiteral("Deep work"); }),
        base([](IcsEvent& e) { e.id = QStringLiteral("u2"); })}},
      {"a bad or missing DTSTART drops only that event",
       vevent("UID:a\r\nDTSTART:2024-01-01") + vevent("UID:b\r\nSUMMARY:none") + vevent(kStart),
       {base()}},
      {"unreadable lines are skipped",
       vevent(kStart + "\r\nSUMMARY\r\nSUMMARY;X=\"a:b\r\nno colon here"),
       {base()}},
  };
  for (const Case& c : cases) {
    // Bytes go in, not decoded text: the fold between \xC3 and \xA9 yields one letter only if
    // lines are joined before UTF-8 is decoded.
    EXPECT_EQ(describe(parseIcs(QByteArrayView(c.ics))), describe(c.expected)) << c.what;
  }
}

// Only a name the system zone database holds as a zone file is a zone; the
// lookup itself would read any other word as UTC or as a POSIX rule. Kolkata
// differs from all the zones below, so floating time shows.
TEST(IcsParse, TzidIsAZoneOnlyWhenTheDatabaseHoldsItsFile) {
  ScopedTimeZone tz("Asia/Kolkata");
  const DateTime floating = DateTime::local(2024, 3, 10, 9);
  // On 10 March 2024 New York moves to summer time at 02:00, so 09:00 there is UTC-4, or 13:00
  // UTC. Etc names carry the opposite sign: Etc/GMT-11 is eleven hours ahead of UTC, which puts
  // 09:00 at 22:00 the day before.
  const struct {
    const char* tzid;
    DateTime start;
  } cases[] = {
      {"America/New_York", DateTime::utc(2024, 3, 10, 13)},
      {"US/Eastern", DateTime::utc(2024, 3, 10, 13)},
      {"CET", DateTime::utc(2024, 3, 10, 8)},
      {"EST5EDT", DateTime::utc(2024, 3, 10, 13)},
      {"Etc/GMT-11", DateTime::utc(2024, 3, 9, 22)},
      {"Eastern", floating},
      {"MyTimezone", floating},
      {"ABC-1", floating},
      {"UTC+11", floating},
      {"UTC+01:00", floating},
      {"EST5", floating},
      {"America", floating},   // a folder of the database
      {"zone.tab", floating},  // a file of it that holds no zone
  };
  for (const auto& c : cases) {
    // The name is quoted because UTC+01:00 holds a colon, which would otherwise end the
    // parameters.
    const QList<IcsEvent> events = parseIcs(
        QByteArrayView(vevent(QByteArray("DTSTART;TZID=\"") + c.tzid + "\":20240310T090000")));
    EXPECT_EQ(describe(events), describe(QList<IcsEvent>{base([&](IcsEvent& e) {
                // These events have no UID line; they are kept, with an empty id.
                e.id.clear();
                e.start = c.start.toLocal();
              })}))
        << c.tzid;
  }
}

// Years past what four digits can write back are unreadable, as written or
// once the fields roll over.
TEST(IcsParse, YearOutside1To9999IsUnreadable) {
  ScopedTimeZone tz("Europe/Berlin");
  // Hour 24 on 31 December 9999 and month 13 of that year both roll into the year 10000 and are
  // refused. 99991231T230000Z is kept although it is already 1 January 10000 in Berlin, so the
  // limit applies to the date as written and not to its local form.
  const struct {
    const char* start;
    bool kept;
  } cases[] = {
      {"00000101T090000", false}, {"00000101T090000Z", false}, {"00000615", false},
      {"99991231T240000", false}, {"99991301", false},         {"00010101T120000", true},
      {"00010101", true},         {"99991231T230000Z", true},  {"99991231", true},
  };
  for (const auto& c : cases) {
    const QList<IcsEvent> events =
        parseIcs(QByteArrayView(vevent(QByteArray("DTSTART:") + c.start)));
    EXPECT_EQ(events.size(), c.kept ? 1 : 0) << c.start;
  }
  // So is such an end, which leaves the default length.
  const QList<IcsEvent> events =
      parseIcs(QByteArrayView(vevent("DTSTART:99991231T120000\r\nDTEND:99991232T120000")));
  // Stops here on a wrong count, since front() on an empty list is undefined.
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events.front().durationMinutes, 60);
}

TEST(IcsParse, ReadsARealExportAroundItsOtherComponents) {
  ScopedTimeZone tz("Europe/Berlin");
  // The VTIMEZONE and VTODO blocks carry DTSTART, UID and SUMMARY lines of their own, which must
  // not leak into the event. The RRULE is not expanded: one VEVENT gives one event.
  const QByteArray ics =
      "BEGIN:VCALENDAR\r\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\r\n"
      "VERSION:2.0\r\nMETHOD:PUBLISH\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
      "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VTODO\r\nUID:todo\r\nDTSTART:20240101T100000Z\r\nSUMMARY:not an event\r\n"
      "END:VTODO\r\n"
      "BEGIN:VEVENT\r\nCLASS:PUBLIC\r\nDESCRIPTION:Weekly sync\\nAgenda: review\\, plan\r\n"
      "DTEND;TZID=\"W. Europe Standard Time\":20240311T103000\r\n"
      "DTSTAMP:20240301T120000Z\r\nDTSTART;TZID=\"W. Europe Standard Time\":20240311T100000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nEXDATE;TZID=\"W. Europe Standard Time\":20240318T100000\r\n"
      "ATTENDEE;CN=\"Doe: John\";RSVP=TRUE:mailto:john@example.test\r\n"
      "LOCATION:Room 4\r\nSUMMARY;LANGUAGE=en-us:Team sync\r\nUID:040000008200E00074C5B7\r\n"
      " 101A82E008\r\n"
      "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
      "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const QList<IcsEvent> events = parseIcs(QByteArrayView(ics));
  ASSERT_EQ(events.size(), 1);
  const IcsEvent& e = events.front();
  // The UID is folded in the input; the break and the one space after it vanish when the halves
  // are joined.
  EXPECT_EQ(e.id, QStringLiteral("040000008200E00074C5B7101A82E008"));
  EXPECT_EQ(e.name, QStringLiteral("Team sync"));
  EXPECT_EQ(e.description, QStringLiteral("Weekly sync\nAgenda: review, plan"));
  EXPECT_EQ(e.start, DateTime::local(2024, 3, 11, 10));
  // DTEND stands before DTSTART here, so the length cannot be worked out as the lines arrive;
  // 10:00 to 10:30 is 30.
  EXPECT_EQ(e.durationMinutes, 30);
  EXPECT_EQ(e.location, QStringLiteral("Room 4"));
}

TEST(IcsParse, TextInputAndEmptyText) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_TRUE(parseIcs(QString()).isEmpty());
  EXPECT_TRUE(parseIcs(QStringLiteral("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n")).isEmpty());
  // The last line has no line break after it and must still close the event. The emoji lies
  // outside the basic plane, so it takes two UTF-16 units in the QString.
  const QList<IcsEvent> events = parseIcs(
      QStringLiteral("BEGIN:VEVENT\nDTSTART:20240310T090000\nSUMMARY:Caf\u00e9 \U0001F600\n"
                     "END:VEVENT"));
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events.front().name, QStringLiteral("Caf\u00e9 \U0001F600"));
}

TEST(IcsModel, AllDaySpanDaysCountsCalendarDates) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_EQ(allDaySpanDays(DateTime::local(2024, 3, 30), DateTime::local(2024, 4, 1)), 2);
  // Two hours apart but on neighbouring dates, which makes one day.
  EXPECT_EQ(allDaySpanDays(DateTime::local(2024, 3, 30, 23), DateTime::local(2024, 3, 31, 1)), 1);
  // An end before its start gives the minimum of one day, not a negative count.
  EXPECT_EQ(allDaySpanDays(DateTime::local(2024, 3, 10), DateTime::local(2024, 3, 1)), 1);
  // The dates are 109573 days apart, so 36600 is a ceiling on the result.
  EXPECT_EQ(allDaySpanDays(CalendarDay(1900, 1, 1), CalendarDay(2200, 1, 1)), 36600);
}
