/*
 * Checks how the journal's table of contents groups days under chapters, using one table of cases.
 * Each case names chapters, events and a set of flags. The test builds real objects from them
 * under a fixed time zone and clock, calls buildJournalToc, and flattens the groups into a short
 * string to compare with the expected one. Dates are given as bare days of March 2026, so a row
 * can be worked out by hand.
 */
#include "state/journal_toc.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "models/chapter.h"
#include "models/event.h"
#include "support/test_support.h"
#include "util/dates.h"

namespace lumenfold::test {
namespace {

// The chapters a case may list, all in March 2026; today is the 10th.
std::shared_ptr<Chapter> chapterNamed(const QString& id) {
  // first and last are days of the month, and both belong to the chapter.
  struct Span {
    const char* id;
    int first, last;
    const char* note;
  };
  // The spans are chosen around the 10th: "past" ends before it, "today" is that day alone and
  // "tomorrow" starts right after it. "past" and "overlap" share days 5 to 9. The note of "blank"
  // is white space only, in contrast to "noted".
  static const Span spans[] = {{"past", 1, 9, ""},        {"overlap", 5, 12, ""},
                               {"today", 10, 10, ""},     {"tomorrow", 11, 12, ""},
                               {"blank", 20, 21, " \n "}, {"noted", 22, 23, "Looking back"}};
  for (const Span& s : spans) {
    if (id != QLatin1String(s.id)) continue;
    return std::make_shared<Chapter>(Chapter::Args{.id = id,
                                                   .name = id,
                                                   .note = QString::fromUtf8(s.note),
                                                   .startDate = DateTime::local(2026, 3, s.first),
                                                   .endDate = DateTime::local(2026, 3, s.last)});
  }
  // An id outside the table gives null, which would end up in the chapter list, so cases must use
  // the ids above.
  return nullptr;
}

// One event on a day of March 2026 at a full hour; its notes decide whether that day is listed.
struct Noted {
  int day, hour;
  const char* notes;
};

// "past:2,4|*:15": each group's chapter (* for the other days) and days.
QString describe(const QList<JournalTocGroup>& groups) {
  QStringList out;
  for (const JournalTocGroup& g : groups) {
    QStringList days;
    for (const DateTime& d : g.days) {
      // Checked here because the string shows only the day number, so a time of day left in the
      // value would go unnoticed. EXPECT is used since ASSERT cannot appear in a function that
      // returns a value.
      EXPECT_EQ(d, dateOnly(d)) << "days are local midnights";
      days << QString::number(CalendarDay::of(d).day());
    }
    // A chapter without days ends in its colon, as in "past:", which differs from a chapter that
    // is not listed at all.
    out << (g.chapter ? g.chapter->id : QStringLiteral("*")) + u':' + days.join(u',');
  }
  return out.join(u'|');
}

TEST(JournalToc, GroupsChaptersAndOtherDaysUnderEachFlag) {
  // Set before the clock and the events, because DateTime::local depends on the zone. Noon on the
  // 10th also puts the start of chapter "today" some hours back, while "tomorrow" is still to
  // come.
  ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 10, 12));
  // One bit for each switch, so that a case can combine them: all is 1 + 2 + 4 = 7. A set bit
  // leaves the matching entries out.
  enum Flags { none = 0, eventless = 1, future = 2, other = 4, all = 7 };
  // A worked row: events on days 6 and 11 with "past" (1 to 9) and "overlap" (5 to 12) give
  // "past:6|overlap:6,11", since day 6 lies in both and day 11 only in the second.
  const struct Case {
    const char* what;
    QStringList chapters;
    // Having events and having listed days are separate matters. An event on the 3rd with blank
    // notes keeps "past" from counting as eventless, yet adds no day, so the result is "past:".
    // Two events on the 4th list that day once.
    QList<Noted> events;
    int flags;
    const char* expected;
  } cases[] = {
      {"nothing at all", {}, {}, all, ""},
      {"nothing at all, flags off", {}, {}, none, ""},
      {"notes of only white space make event days, not note days",
       {},
       {{3, 9, "  \n\t "}},
       none,
       ""},
      {"a chapter with events but no written notes stays, empty",
       {"past"},
       {{3, 9, "   "}},
       eventless,
       "past:"},
      {"an eventless chapter whose note is white space goes", {"blank"}, {}, eventless, ""},
      {"an eventless chapter with a real note stays, empty", {"noted"}, {}, eventless, "noted:"},
      {"eventless chapters stay with the flag off", {"blank"}, {}, none, "blank:"},
      {"a chapter starting today stays, tomorrow's goes with its days",
       {"today", "tomorrow"},
       {{10, 9, "a"}, {11, 9, "b"}},
       future,
       "today:10"},
      {"future chapters stay with the flag off",
       {"today", "tomorrow"},
       {{10, 9, "a"}, {11, 9, "b"}},
       none,
       "today:10|tomorrow:11"},
      {"days in no chapter are the last group",
       {"past"},
       {{3, 9, "a"}, {15, 9, "b"}},
       none,
       "past:3|*:15"},
      {"days in no chapter are dropped with the flag on",
       {"past"},
       {{3, 9, "a"}, {15, 9, "b"}},
       other,
       "past:3"},
      {"all flags off: every chapter in the list's order",
       {"noted", "tomorrow", "blank", "past"},
       {},
       none,
       "noted:|tomorrow:|blank:|past:"},
      {"overlapping chapters both list a shared day",
       {"past", "overlap"},
       {{6, 9, "shared"}, {11, 9, "later"}},
       none,
       "past:6|overlap:6,11"},
      {"events in any order give ascending days, each once",
       {"past"},
       {{4, 20, "late"}, {2, 9, "early"}, {4, 8, "morning"}, {16, 9, "x"}, {13, 9, "y"}},
       none,
       "past:2,4|*:13,16"},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<Chapter>> chapters;
    for (const QString& id : c.chapters) chapters.push_back(chapterNamed(id));
    QList<std::shared_ptr<Event>> events;
    // Starts again for each case and gives its events the distinct ids 1, 2 and so on.
    int n = 0;
    for (const Noted& e : c.events)
      events << std::make_shared<Event>(
          Event::Args{.id = QString::number(++n),
                      .name = QStringLiteral("e"),
                      .notes = QString::fromUtf8(e.notes),
                      .start = DateTime::local(2026, 3, e.day, e.hour)});
    // Each mask result turns into a bool. With flags at 2 the masks yield 0, 2 and 0, so only the
    // future switch is on.
    const QList<JournalTocGroup> groups =
        buildJournalToc(chapters, events, c.flags & eventless, c.flags & future, c.flags & other);
    // A failing case does not stop the loop, and its description names it in the output.
    EXPECT_EQ(describe(groups), QString::fromUtf8(c.expected)) << c.what;
  }
}

}  // namespace
}  // namespace lumenfold::test
