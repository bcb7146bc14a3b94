/*
 * Measures how fast parseIcs reads a large generated calendar, and, where LUMENFOLD_BENCH_LIBICAL
 * is defined, how fast libical reads the same bytes. makeFeed derives every event from its number,
 * so the feed is the same in each run, and feed keeps one copy for all the benchmarks. Each one
 * fetches that copy before its loop, which leaves the generation out of the measured time, and
 * reports the bytes processed so that the results compare as throughput.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "util/ics/ics_parse.h"

#ifdef LUMENFOLD_BENCH_LIBICAL
#include <libical/ical.h>
#endif

using namespace lumenfold;

namespace {

// Folds one content line at 75 octets as producers do, sometimes inside a
// multi-byte character and sometimes with a tab, and appends it.
void appendFolded(QByteArray& out, const QByteArray& line, int n) {
  qsizetype i = 0;
  qsizetype room = 75;
  while (line.size() - i > room) {
    out.append(line.constData() + i, room);
    out.append(n % 5 == 0 ? "\r\n\t" : "\r\n ");
    i += room;
    // The space or tab that opens a continuation line counts towards its 75 octets, leaving 74 for
    // content. A line of 200 bytes splits into 75, 74 and 51; one of 149 splits once, with no
    // empty piece after it.
    room = 74;
  }
  out.append(line.constData() + i, line.size() - i);
  out.append("\r\n");
}

// About 10 MB and 6,000 events: zoned, UTC, floating and all-day starts,
// Windows zone names, repeating rules, alarms and long folded descriptions.
QByteArray makeFeed() {
  QByteArray out;
  out.reserve(11 << 20);
  out.append(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\n"
      "DTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
      "DTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n");
  const char* zones[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo",
                         "\"W. Europe Standard Time\"", "Australia/Sydney"};
  // The doubled backslashes put single ones in the feed, so the parser has to unescape commas,
  // semicolons and newlines. The closing \\n is two characters of text, not a line break.
  const QByteArray words =
      "Quarterly review of the roadmap\\, budget and hiring plan\\; bring notes. "
      "Caf\xC3\xA9 m\xC3\xBC"
      "ller \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 agenda\\n";
  for (int n = 0; n < 6000; ++n) {
    const int month = 1 + n % 12;
    const int day = 1 + n % 28;
    const int hour = 6 + n % 12;
    const QByteArray date = QByteArray::number(2024 + n % 3) +
                            QByteArray::number(month).rightJustified(2, '0') +
                            QByteArray::number(day).rightJustified(2, '0');
    // Starts run from 06:30 to 17:30, so the same-day ends at 23:50 and 23:59 below always come
    // later.
    const QByteArray time = "T" + QByteArray::number(hour).rightJustified(2, '0') + "3000";
    out.append("BEGIN:VEVENT\r\n");
    out.append("UID:" + QByteArray::number(n) + "-bench@example.test\r\n");
    out.append("DTSTAMP:20240101T000000Z\r\n");
    switch (n % 5) {
      case 0:  // all-day span
        // An all-day DTEND is exclusive, so these spans last one to three days. The end is written
        // into the same month without a carry, which works because the moduli interlock: February
        // needs n % 12 = 1, so n % 4 = 1, the day is at most 26 and the end at most 28. Check this
        // again when changing a modulus.
        out.append("DTSTART;VALUE=DATE:" + date + "\r\nDTEND;VALUE=DATE:" + date.left(6) +
                   QByteArray::number(day + 1 + n % 3).rightJustified(2, '0') + "\r\n");
        break;
      case 1:  // UTC with a duration
        out.append("DTSTART:" + date + time + "Z\r\nDURATION:PT1H30M\r\n");
        break;
      case 2:  // floating
        out.append("DTSTART:" + date + time + "\r\nDTEND:" + date + "T235900\r\n");
        break;
      default: {  // zoned
        // Only n % 5 of 3 or 4 gets here, so n / 5 picks the zone to reach all five. For n = 18
        // that is index 3, the quoted Windows name, which the VTIMEZONE above defines without
        // quotes.
        const QByteArray zone = zones[(n / 5) % 5];
        out.append("DTSTART;TZID=" + zone + ":" + date + time + "\r\n");
        out.append("DTEND;TZID=" + zone + ":" + date + "T235000\r\n");
      }
    }
    // The same n % 3 = 0 gives the year 2024, so each rule has about two years or more to run.
    if (n % 3 == 0) out.append("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20261231T000000Z\r\n");
    out.append("SUMMARY:Meeting " + QByteArray::number(n) + " \\, planning\r\n");
    QByteArray description = "DESCRIPTION:";
    for (int k = 0; k < 11; ++k) description += words;
    appendFolded(out, description, n);
    out.append("LOCATION:Room " + QByteArray::number(n % 40) + "\\, Building B\r\n");
    // Two categories, not three: the escaped comma belongs to the second.
    out.append("CATEGORIES:Work,Planning\\,Review\r\n");
    // The colon inside the quoted CN must not be taken for the one that starts the value.
    out.append("ATTENDEE;CN=\"Doe: Jane\";ROLE=REQ-PARTICIPANT:mailto:jane@example.test\r\n");
    out.append("URL:https://example.test/events/" + QByteArray::number(n) + "\r\n");
    if (n % 2 == 0) {
      // The alarm has a DESCRIPTION of its own, which a reader must keep apart from the event's.
      out.append(
          "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
          "END:VALARM\r\n");
    }
    out.append("END:VEVENT\r\n");
  }
  out.append("END:VCALENDAR\r\n");
  return out;
}

const QByteArray& feed() {
  // Built on the first call and shared from then on.
  static const QByteArray data = makeFeed();
  return data;
}

void BM_IcsParseLumenfold(benchmark::State& state) {
  const QByteArray& data = feed();
  qsizetype events = 0;
  for (auto _ : state) {
    const QList<IcsEvent> parsed = parseIcs(QByteArrayView(data));
    // The counter shows whether the parser kept all 6,000 events; a fast run that drops some would
    // stand out.
    events = parsed.size();
    benchmark::DoNotOptimize(parsed.constData());
  }
  state.counters["events"] = static_cast<double>(events);
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_IcsParseLumenfold)->Unit(benchmark::kMillisecond);

#ifdef LUMENFOLD_BENCH_LIBICAL
// libical's parser on the same bytes, building its component tree only.
void BM_IcsParseLibical(benchmark::State& state) {
  const QByteArray& data = feed();
  int events = 0;
  for (auto _ : state) {
    // libical expects a terminated string, which constData provides. The caller owns the returned
    // tree, so freeing it is part of each timed pass.
    icalcomponent* calendar = icalparser_parse_string(data.constData());
    events = icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT);
    icalcomponent_free(calendar);
  }
  state.counters["events"] = events;
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_IcsParseLibical)->Unit(benchmark::kMillisecond);

// libical's parser plus reading the fields our reader gives back.
void BM_IcsParseLibicalWithFields(benchmark::State& state) {
  const QByteArray& data = feed();
  for (auto _ : state) {
    icalcomponent* calendar = icalparser_parse_string(data.constData());
    // The position of this walk is kept inside the calendar component, so the next call takes the
    // calendar again, not the event.
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         e != nullptr; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
      const icaltimetype start = icalcomponent_get_dtstart(e);
      const icaltimetype end = icalcomponent_get_dtend(e);
      benchmark::DoNotOptimize(icaltime_as_timet_with_zone(start, icaltime_get_timezone(start)));
      benchmark::DoNotOptimize(icaltime_as_timet_with_zone(end, icaltime_get_timezone(end)));
      // The returned texts belong to the tree, so they are read before it is freed.
      benchmark::DoNotOptimize(icalcomponent_get_summary(e));
      benchmark::DoNotOptimize(icalcomponent_get_description(e));
      benchmark::DoNotOptimize(icalcomponent_get_location(e));
      benchmark::DoNotOptimize(icalcomponent_get_uid(e));
    }
    icalcomponent_free(calendar);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_IcsParseLibicalWithFields)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
