/*
 * Checks the icon and label that weatherVisual() gives for twelve weather codes, two of them
 * unknown.
 */
#include <gtest/gtest.h>

#include "widgets/schedule/weather_icons.h"

using namespace lumenfold;

TEST(WeatherVisualTest, CodesReadAsTheirPictureAndName) {
  // Codes 4 and 100 have no entry of their own and fall back to a cloud labelled "Weather". Code 3
  // has the same icon, so only the label tells them apart.
  const struct {
    qint64 code;
    WeatherIcon icon;
    const char* label;
  } cases[] = {
      {0, WeatherIcon::sun, "Clear"},          {2, WeatherIcon::sunCloud, "Partly cloudy"},
      {3, WeatherIcon::cloud, "Overcast"},     {48, WeatherIcon::fog, "Fog"},
      {57, WeatherIcon::grains, "Drizzle"},    {61, WeatherIcon::drop, "Rain"},
      {77, WeatherIcon::snowflake, "Snow"},    {80, WeatherIcon::drop, "Showers"},
      {86, WeatherIcon::snowflake, "Snow showers"},
      {99, WeatherIcon::thunderstorm, "Thunderstorm"},
      {4, WeatherIcon::cloud, "Weather"},      {100, WeatherIcon::cloud, "Weather"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(weatherVisual(c.code), (WeatherVisual{c.icon, QString::fromUtf8(c.label)})) << c.code;
  }
}
