/*
 * Pins down the plain value rules behind the input fields: duration text, end-of-day choices, date
 * ranges, repeat counts and map links. The tests call free functions with literal inputs and need
 * no window, event loop or shared state. Most of the weight lies on edge input such as blanks,
 * overflow, negative numbers and reserved characters.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "util/duration_text.h"
#include "util/end_of_day.h"
#include "util/map_links.h"
#include "widgets/kit/picker_rules.h"

using namespace lumenfold;

TEST(DurationText, ParsesMinutesAndHoursIntoClampedWholeMinutes) {
  struct Case {
    const char* text;
    bool hours;
    std::optional<int> minutes;
  };
  // Hours are multiplied by 60, then rounded and clamped to 0..1440: 0.33 h is 19.8 and gives 20,
  // while 30 h is 1800 and gives 1440. A number out of range for the day is clamped, but text that
  // is no finite number, such as 1e400 or a decimal comma, gives no value.
  const Case cases[] = {
      {"45", false, 45},  {" 90 ", false, 90},  {"2000", false, 1440}, {"-5", false, 0},
      {"1.25", true, 75}, {"0.33", true, 20},   {"2.5", false, 3},     {"-2.5", false, 0},
      {"0.5", false, 1},  {"30", true, 1440},   {"1e3", false, 1000},  {"", false, {}},
      {"  ", true, {}},   {"abc", false, {}},   {"12abc", false, {}},  {"inf", false, {}},
      {"nan", true, {}},  {"1e400", false, {}}, {"1,5", true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDurationText(QString::fromUtf8(c.text), c.hours), c.minutes)
        << c.text << (c.hours ? " h" : " min");
  }
}

TEST(DurationText, FormatsHoursWithoutTrailingZeros) {
  struct Case {
    int minutes;
    bool hours;
    const char* text;
  };
  // Hours keep at most two decimals: 20 minutes is 0.333 h and reads 0.33, which the parser above
  // turns back into 20.
  const Case cases[] = {{90, false, "90"}, {0, false, "0"},    {90, true, "1.5"},
                        {60, true, "1"},   {20, true, "0.33"}, {0, true, "0"},
                        {1, true, "0.02"}, {75, true, "1.25"}, {1440, true, "24"}};
  for (const Case& c : cases) {
    EXPECT_EQ(formatDurationText(c.minutes, c.hours), QString::fromUtf8(c.text)) << c.minutes;
  }
}

TEST(EndOfDay, FlagsAndChoiceMapBothWays) {
  // When several flags are set, discard and backlog each win over the next day.
  EXPECT_EQ(endOfDayOf({.isDisposable = true, .toNextDay = true}), EndOfDay::discard);
  EXPECT_EQ(endOfDayOf({.toBacklog = true, .toNextDay = true}), EndOfDay::backlog);
  EXPECT_EQ(endOfDayOf({.toNextDay = true}), EndOfDay::nextDay);
  EXPECT_EQ(endOfDayOf({}), EndOfDay::keep);
  // Each choice must survive the trip to flags and back, or saving and reopening would show
  // another one.
  for (EndOfDay choice :
       {EndOfDay::nextDay, EndOfDay::keep, EndOfDay::backlog, EndOfDay::discard}) {
    EXPECT_EQ(endOfDayOf(endOfDayFlags(choice)), choice);
  }
  EXPECT_EQ(endOfDayFlags(EndOfDay::discard), (EndOfDayFlags{true, false, false}));
}

TEST(PickerRules, PlanningRangeRaisesTheStartToTheEarliestDay) {
  const CalendarDay today(2026, 5, 20);
  // A start of 1 June 2019 lies before the lower bound of 1 January 2020, so it is raised to that
  // bound. In the next check the given earliest day, 10 March, takes the bound's place and lifts 1
  // March.
  EXPECT_EQ(planningDateRange(CalendarDay(2019, 6, 1), std::nullopt, today),
            (DatePickerRange{{2020, 1, 1}, {2040, 1, 1}, {2020, 1, 1}}));
  EXPECT_EQ(planningDateRange(CalendarDay(2026, 3, 1), CalendarDay(2026, 3, 10), today),
            (DatePickerRange{{2026, 3, 10}, {2040, 1, 1}, {2026, 3, 10}}));
  EXPECT_EQ(planningDateRange(std::nullopt, std::nullopt, today).initial, today);
  EXPECT_EQ(journalDayRange(CalendarDay(2014, 1, 1)).first, CalendarDay(2015, 1, 1));
}

TEST(PickerRules, RepeatCountClampsAndKeepsTheLastOnGarbage) {
  EXPECT_EQ(parseRepeatCount(QStringLiteral("0"), 10), 1);
  EXPECT_EQ(parseRepeatCount(QStringLiteral("250"), 10), 200);
  EXPECT_EQ(parseRepeatCount(QStringLiteral(" 7 "), 10), 7);
  EXPECT_EQ(parseRepeatCount(QString(), 12), 12);
  EXPECT_EQ(parseRepeatCount(QStringLiteral("x"), 12), 12);
  EXPECT_EQ(parseRepeatCount(QStringLiteral("-3"), 12), 1);
  // Too large for a 32-bit int, yet it counts as a number and is clamped to 200 instead of falling
  // back to 12.
  EXPECT_EQ(parseRepeatCount(QStringLiteral("99999999999"), 12), 200);
}

TEST(MapLinks, EncodesThePlaceAsOneQueryValue) {
  const QUrl url = mapsUri(QStringLiteral("Café & Bar #2 + more"));
  EXPECT_EQ(url.scheme(), QStringLiteral("https"));
  EXPECT_EQ(url.host(), QStringLiteral("www.google.com"));
  EXPECT_EQ(url.path(), QStringLiteral("/maps/search/"));
  // Left bare, & would start a new parameter and # a fragment. The plus must be %2B because form
  // decoding reads a bare plus as a space.
  EXPECT_EQ(url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://www.google.com/maps/search/"
                           "?api=1&query=Caf%C3%A9%20%26%20Bar%20%232%20%2B%20more"));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
            QStringLiteral("Café & Bar #2 + more"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("api")), QStringLiteral("1"));
}
