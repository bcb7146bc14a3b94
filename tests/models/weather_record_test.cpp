/*
 * Pins down how a weather record is identified and how its 24 hourly slots are filled. Ids and day
 * keys are built from a date and rounded coordinates, and the slot tests then run the three ways
 * in: the constructor, JSON and mergeHours(). Each way must keep the lists at 24 entries, with an
 * empty optional for an hour without a value.
 */
#include <gtest/gtest.h>

#include "models/weather_record.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

// Halves round away from zero, so 0.05 becomes 0.1 and -12.25 becomes -12.3. A value that rounds
// to zero loses its sign: -0.04 gives 0.0, which keeps one place from having two ids.
TEST(WeatherRecord, IdRoundsThePlaceToOneDecimal) {
  const DateTime day = DateTime::local(2024, 3, 5, 15, 30);
  const struct {
    double lat, lon;
    const char* id;
  } cases[] = {
      {52.3676, 4.9041, "wx-52.4x4.9-20240305"},
      {-33.87, 151.21, "wx--33.9x151.2-20240305"},
      {-0.04, -0.04, "wx-0.0x0.0-20240305"},
      {0.05, -0.05, "wx-0.1x-0.1-20240305"},
      {0.0, -0.0, "wx-0.0x0.0-20240305"},
      {52.0, -179.96, "wx-52.0x-180.0-20240305"},
      {-12.25, 12.25, "wx--12.3x12.3-20240305"},
      {-89.99, 0.149, "wx--90.0x0.1-20240305"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(WeatherRecord::idFor(day, c.lat, c.lon), c.id);
  }
}

TEST(WeatherRecord, DayKeyIsZeroPaddedAndMatchesTheId) {
  const DateTime day = DateTime::local(2025, 1, 7, 23, 59);
  EXPECT_EQ(WeatherRecord::dayKey(day), "2025-01-07");
  EXPECT_TRUE(WeatherRecord::idFor(day, 1, 2).endsWith("-20250107"));
  // The year is padded to four digits too, which keeps keys the same length.
  EXPECT_EQ(WeatherRecord::dayKey(DateTime::local(987, 11, 30)), "0987-11-30");
}

TEST(WeatherRecord, DayKeyUsesTheDateAsItHoldsIt) {
  // The zone has to be set before toLocal() runs, as that call moves the date; dayKey() itself
  // converts nothing.
  ScopedTimeZone tz("Pacific/Auckland");
  // 23:30 UTC on 7 January is already the 8th in Auckland.
  EXPECT_EQ(WeatherRecord::dayKey(DateTime::utc(2025, 1, 7, 23, 30)), "2025-01-07");
  EXPECT_EQ(WeatherRecord::dayKey(DateTime::utc(2025, 1, 7, 23, 30).toLocal()), "2025-01-08");
}

TEST(WeatherRecord, MergeHoursFillsOnlyGivenHours) {
  // Hour 1 starts with code 2, and the list is shorter than a day. The temperatures cover hours 0
  // to 9 except 3, so hour 3 and hours 10 to 23 must stay empty.
  WeatherRecord wx({.id = "w", .day = "2024-03-05", .codes = {std::nullopt, 2}});
  std::vector<std::optional<double>> temps;
  for (int h = 0; h < 10; ++h) temps.push_back(h + 0.5);
  temps[3] = std::nullopt;

  EXPECT_TRUE(wx.mergeHours(temps, {}));
  for (int h = 0; h < 24; ++h) {
    SCOPED_TRACE(h);
    if (h < 10 && h != 3) {
      EXPECT_EQ(wx.tempsC[h], h + 0.5);
    } else {
      EXPECT_FALSE(wx.tempsC[h]);
    }
  }
  // The same values again change nothing, and the result reports that.
  EXPECT_FALSE(wx.mergeHours(temps, {}));

  // None never clears; a changed code alone counts as a change.
  EXPECT_FALSE(wx.mergeHours({std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}));
  EXPECT_EQ(wx.tempsC[0], 0.5);
  EXPECT_EQ(wx.codes[1], 2);
  // 0.5 is already stored for hour 0, so the true result comes from code 2 turning into 3.
  EXPECT_TRUE(wx.mergeHours({0.5}, {std::nullopt, 3}));
  EXPECT_EQ(wx.codes[1], 3);

  // Values past the day's 24 hours are ignored.
  std::vector<std::optional<qint64>> codes(30, 7);
  EXPECT_TRUE(wx.mergeHours({}, codes));
  EXPECT_EQ(wx.codes[23], 7);
}

TEST(WeatherRecord, SlotListsAlwaysHold24Hours) {
  std::string thirty;
  // Builds "0,1,…,29", so slot h must read h and the six entries from 24 on are cut.
  for (int i = 0; i < 30; ++i) thirty += (i ? "," : "") + std::to_string(i);
  const auto longList =
      WeatherRecord::fromJson(Json::parse(R"({"id":"w","tempsC":[)" + thirty + "]}"));
  for (int h = 0; h < 24; ++h) EXPECT_EQ(longList->tempsC[h], h);
  EXPECT_EQ(longList->toJson()["tempsC"].size(), 24u);

  const auto shortList =
      WeatherRecord::fromJson(Json::parse(R"({"id":"w","codes":[1,2,3,4,5]})"));
  EXPECT_EQ(shortList->codes[4], 5);
  for (int h = 5; h < 24; ++h) EXPECT_FALSE(shortList->codes[h]);
  EXPECT_EQ(shortList->toJson()["codes"].size(), 24u);

  // The constructor trims an overlong list as well, not just the JSON reader.
  const WeatherRecord built({.id = "w", .day = "d", .tempsC = std::vector<std::optional<double>>(
                                                        30, 1.0)});
  EXPECT_EQ(built.tempsC[23], 1.0);
}

TEST(WeatherRecord, MapWithOnlyIdReadsEmptySlots) {
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto wx = WeatherRecord::fromJson(Json{{"id", "w"}});
  EXPECT_EQ(wx->lat, 0.0);
  EXPECT_EQ(wx->lon, 0.0);
  EXPECT_EQ(wx->day, "");
  EXPECT_EQ(wx->placeName, "");
  for (int h = 0; h < 24; ++h) {
    EXPECT_FALSE(wx->tempsC[h]);
    EXPECT_FALSE(wx->codes[h]);
  }
  EXPECT_EQ(wx->createdAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_EQ(wx->recordKind(), RecordKind::Weather);
}
