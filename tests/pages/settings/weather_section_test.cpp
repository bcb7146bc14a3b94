// The weather page, reached from the hub, under the root's weather service or a steered one.
#include "pages/settings/weather_section.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include "app/planner_app.h"
#include "state/controllers/settings_controller.h"
#include "state/weather_service.h"
#include "subpage_harness.h"
#include "widgets/kit/weather_scope.h"

namespace lumenfold::test {
namespace {

// A service whose status the test sets, as the forecast fetcher will.
class SteeredWeather : public WeatherService {
 public:
  using WeatherService::setStatus;
  using WeatherService::WeatherService;
};

// The page runs over the root's own weather service when opened with open, and over the steered
// one when opened with openWithService. Both work on the root's settings, so the switch writes the
// same preference either way.
class WeatherPageTest : public SubpageHarness {
 protected:
  WeatherSection* open() { return openSubpage<WeatherSection>(QStringLiteral("Weather")); }
  // Opens the page under a published service.
  WeatherSection* openWithService() {
    // The service has to be published before the page is opened under this navigator. The
    // openSubpage call then runs showShell again, which finds the shell already on the root and so
    // keeps the same navigator.
    PageNavigator* navigator = showShell();
    if (!navigator) return nullptr;
    WeatherScope::provide(navigator, &weather);
    return open();
  }
  // Clicks the row rather than the switch inside it, as tile returns the switch's parent. The page
  // must hold a row of that title, since tile returns null otherwise.
  void flip(WeatherSection* page) {
    QTest::mouseClick(tile(page, QStringLiteral("Show weather")), Qt::LeftButton);
  }
  // Finds a unit button by its exact label and returns null when there is none.
  QToolButton* segment(WeatherSection* page, const QString& text) {
    for (QToolButton* b : page->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  bool switchedOn(WeatherSection* page) {
    return tile(page, QStringLiteral("Show weather"))->toggle()->isChecked();
  }

  SettingsController& settings = root->settings();
  // The base class is built before these members, so app and root already exist when the service
  // takes them.
  SteeredWeather weather{app, root->settings()};
};

TEST_F(WeatherPageTest, TheSwitchGoesThroughTheRootsService) {
  WeatherSection* page = open();
  ASSERT_TRUE(page);
  EXPECT_TRUE(switchedOn(page)) << "on unless stored as 0";
  // One segment stands for the unit chooser. The pointer is kept across both flips, so the same
  // button must be hidden and shown again, not replaced.
  QWidget* units = segment(page, QStringLiteral("°C"));
  ASSERT_TRUE(units);
  EXPECT_TRUE(units->isVisible());

  flip(page);
  EXPECT_FALSE(settings.weatherEnabled());
  // Reads the value back through the app's settings, beyond what the controller reports; the flag
  // is stored as the text 0 or 1.
  EXPECT_EQ(stored("weather_enabled"), QStringLiteral("0"));
  EXPECT_FALSE(switchedOn(page));
  EXPECT_FALSE(units->isVisible()) << "the unit only while weather is on";
  EXPECT_FALSE(page->statusLine()->isVisible());

  flip(page);
  EXPECT_TRUE(settings.weatherEnabled());
  EXPECT_EQ(stored("weather_enabled"), QStringLiteral("1"));
  EXPECT_TRUE(units->isVisible());
  // No service was published on the navigator here, so the click must reach the one the root
  // holds.
  EXPECT_EQ(root->weather().status(), WeatherStatus::pending) << "asked by the user's gesture";
  EXPECT_TRUE(page->statusLine()->isVisible());
  EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Fetching the forecast…"));
}

TEST_F(WeatherPageTest, TheUnitSegmentsShowAndChooseTheUnit) {
  // Sets the starting unit, so that the first checks do not depend on a default.
  QCoro::waitFor(settings.setWeatherUnits(QStringLiteral("c")));
  WeatherSection* page = open();
  ASSERT_TRUE(page);
  QToolButton* celsius = segment(page, QStringLiteral("°C"));
  QToolButton* fahrenheit = segment(page, QStringLiteral("°F"));
  ASSERT_TRUE(celsius && fahrenheit);
  EXPECT_TRUE(celsius->isChecked());
  EXPECT_FALSE(fahrenheit->isChecked());
  QTest::mouseClick(fahrenheit, Qt::LeftButton);
  EXPECT_EQ(settings.weatherUnits(), QStringLiteral("f"));
  EXPECT_EQ(stored("weather_units"), QStringLiteral("f"));
  EXPECT_TRUE(fahrenheit->isChecked());
  // The segments exclude each other: choosing one must release the other.
  EXPECT_FALSE(celsius->isChecked());
  QTest::mouseClick(celsius, Qt::LeftButton);
  EXPECT_EQ(settings.weatherUnits(), QStringLiteral("c"));
  EXPECT_TRUE(celsius->isChecked());
}

TEST_F(WeatherPageTest, TheStatusLineSaysWhatTheServiceIsDoing) {
  WeatherSection* page = openWithService();
  ASSERT_TRUE(page);
  QLabel* line = page->statusLine();
  const struct {
    WeatherStatus status;
    const char* text;  // none: no line
    bool error;
  } cases[] = {
      {WeatherStatus::locationDenied,
       "Location permission was denied, so weather turned itself off. Allow location access, "
       "then switch it back on.",
       true},
      {WeatherStatus::locationOff, "Location services are off — weather can't update.", true},
      {WeatherStatus::fetchFailed, "Couldn't reach the weather service — will retry.", true},
      {WeatherStatus::pending, "Fetching the forecast…", false},
      {WeatherStatus::ok, nullptr, false},
      {WeatherStatus::off, nullptr, false},
  };
  // Six statuses under both switch positions make twelve rounds with the same expectations, so the
  // status alone decides the line. It is set after the switch, which overrides whatever switching
  // did to it.
  for (bool on : {true, false}) {
    QCoro::waitFor(settings.setWeatherEnabled(on));
    for (const auto& c : cases) {
      weather.setStatus(c.status);
      const std::string label = std::string(c.text ? c.text : "no line") + (on ? " on" : " off");
      EXPECT_EQ(line->isVisible(), c.text != nullptr) << label;
      // With no line expected, the label may still hold the text of an earlier round, so its text
      // and error mark are left alone.
      if (!c.text) continue;
      EXPECT_EQ(line->text(), QString::fromUtf8(c.text)) << label;
      // An unset property reads as false, so a plain line passes whether it clears the mark or
      // never had one.
      EXPECT_EQ(line->property("error").toBool(), c.error) << label;
    }
  }
}

TEST_F(WeatherPageTest, SwitchingOnMarksTheForecastPendingAndOffClearsIt) {
  QCoro::waitFor(settings.setWeatherEnabled(false));
  // Set before the page exists, so the page must take up the current status when it is built and
  // not only follow later changes.
  weather.setStatus(WeatherStatus::locationDenied);
  WeatherSection* page = openWithService();
  ASSERT_TRUE(page);
  EXPECT_FALSE(switchedOn(page));
  EXPECT_TRUE(page->statusLine()->isVisible()) << "the denial shows while the switch is off";

  flip(page);
  // Switching on replaces the earlier denial, so the old error text must give way as well.
  EXPECT_EQ(weather.status(), WeatherStatus::pending);
  EXPECT_TRUE(settings.weatherEnabled());
  EXPECT_EQ(stored("weather_enabled"), QStringLiteral("1"));
  EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Fetching the forecast…"));

  flip(page);
  EXPECT_FALSE(settings.weatherEnabled());
  // Off is one of the statuses without a line, which is why the line goes away with it.
  EXPECT_EQ(weather.status(), WeatherStatus::off);
  EXPECT_FALSE(page->statusLine()->isVisible());
}

TEST_F(WeatherPageTest, LooksRightLightAndDarkNarrowAndWide) {
  WeatherSection* page = openWithService();
  ASSERT_TRUE(page);
  for (WeatherStatus status : {WeatherStatus::fetchFailed, WeatherStatus::pending}) {
    weather.setStatus(status);
    const QString name = status == WeatherStatus::pending ? QStringLiteral("weather_pending")
                                                          : QStringLiteral("weather_failed");
    // Four looks for each of two statuses make eight pictures, such as weather_failed_400_light.
    eachLook([&](const QString& suffix) { saveSnapshot(root->grab().toImage(), name + suffix); });
  }
  // Pending came last in the loop, and that status has a line.
  EXPECT_TRUE(page->statusLine()->isVisible());
}

}  // namespace
}  // namespace lumenfold::test
