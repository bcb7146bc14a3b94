/*
 * Runs WeatherService against a fake position, a fake network and a fixed clock, and checks its
 * requests, status, stored settings and hourly answers. A test fills `body`, `status` and
 * `reachable`, builds a service through service() and calls runRefresh, which waits for the
 * refresh to end. The fake network reads those fields at each request, so one service can meet a
 * success and then several failures. Settings live in `app`, not in the service, which lets a
 * second service start on what the first has stored. The loopback test leaves the fake network out
 * and goes over HTTP.
 */
#include "state/weather_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <variant>

#include "models/weather_record.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Answers with a position, or throws one of the failures.
class FakePositions : public PositionProvider {
 public:
  enum class Fail { none, denied, off, other };
  explicit FakePositions(GeoPosition at, Fail fail = Fail::none) : at_(at), fail_(fail) {}
  // A throw in here is held in the returned task and reaches the service when it awaits the
  // position, so each failure arrives the way an asynchronous one would.
  QCoro::Task<GeoPosition> currentPosition() override {
    switch (fail_) {
      case Fail::denied:
        throw WeatherLocationDenied(QStringLiteral("denied"));
      case Fail::off:
        throw WeatherLocationOff(QStringLiteral("off"));
      case Fail::other:
        throw Error(QStringLiteral("no fix"));
      case Fail::none:
        break;
    }
    co_return at_;
  }

 private:
  GeoPosition at_;
  Fail fail_;
};

// Hourly entries from `first` on: each a temperature (or none) and a code
// (or none).
struct Hour {
  std::optional<double> t;
  std::optional<int> c;
};

// Builds the reply from three parallel arrays in which index i is the same hour. An absent value
// becomes a JSON null; leaving it out would shift the later hours against `time`.
QByteArray forecast(DateTime first, const QList<Hour>& hours) {
  QJsonArray times, temps, codes;
  for (qsizetype i = 0; i < hours.size(); ++i) {
    const DateTime at = first + std::chrono::hours(i);
    // Sixteen characters keep the time to the minute, as in 2026-03-10T14:00.
    times.append(at.toIso8601().left(16));
    temps.append(hours[i].t ? QJsonValue(*hours[i].t) : QJsonValue());
    codes.append(hours[i].c ? QJsonValue(*hours[i].c) : QJsonValue());
  }
  const QJsonObject hourly{{"time", times}, {"temperature_2m", temps}, {"weathercode", codes}};
  return QJsonDocument(QJsonObject{{"hourly", hourly}}).toJson();
}

class WeatherServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    complete(app.load());
    complete(settings.load());
  }

  // A service whose network answers `status` and `body`, counting requests.
  std::unique_ptr<WeatherService> service(FakePositions::Fail fail = FakePositions::Fail::none) {
    auto weather = std::make_unique<WeatherService>(app, settings);
    weather->setPositionProvider(
        std::make_unique<FakePositions>(GeoPosition{52.52437, 13.41053}, fail));
    weather->setHttp([this](const QUrl& url, const HttpHeaders&,
                            std::chrono::milliseconds) -> QCoro::Task<HttpResponse> {
      // Recorded before the reachability check, so `asked` also holds requests that then fail. An
      // empty `asked` therefore proves that no request was tried.
      asked.append(url);
      if (!reachable) throw HttpError(QStringLiteral("no connection"));
      co_return HttpResponse{.status = status, .body = body};
    });
    weather->setForecastHost(QStringLiteral("https://forecast.test"));
    return weather;
  }
  std::optional<QString> stored(const char* key) {
    return complete(app.getSetting(QString::fromUtf8(key)));
  }
  void runRefresh(WeatherService& weather) { complete(weather.refreshNow()); }

  // The order of these members matters: they are built from top to bottom, so the zone, the clock
  // and APPDATA are in place before `app` is constructed, and they are destroyed after it.
  ScopedTimeZone tz{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 14, 20)};
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  AppState app;
  SettingsController settings{app};
  QList<QUrl> asked;
  bool reachable = true;
  int status = 200;
  QByteArray body;
};

}  // namespace

TEST_F(WeatherServiceTest, AFetchAsksTheForecastAndRecordsThePastHours) {
  // Yesterday 00:00 through tomorrow 23:00: 72 hours, each 10 + its index
  // tenths, code 61; today 15:00 has no code, today 16:00 no temperature.
  const DateTime yesterday = DateTime::local(2026, 3, 9);
  QList<Hour> hours;
  for (int i = 0; i < 72; ++i) hours.append({10 + i / 10.0, 61});
  // Index 24 is today's midnight, so 24 + 15 is 15:00 today, whose temperature stays 10 + 39 /
  // 10.0 = 13.9.
  hours[24 + 15].c.reset();
  hours[24 + 16].t.reset();
  body = forecast(yesterday, hours);
  auto weather = service();
  runRefresh(*weather);

  ASSERT_EQ(asked.size(), 1);
  // The query carries four decimals, 52.52437 becoming 52.5244, while the position stored further
  // down keeps all its digits.
  EXPECT_EQ(asked[0].toString(),
            "https://forecast.test/v1/forecast?latitude=52.5244&longitude=13.4105"
            "&hourly=temperature_2m,weathercode&past_days=1&forecast_days=7&timezone=auto");
  EXPECT_EQ(weather->status(), WeatherStatus::ok);
  // Half past three is answered from the entry for 15:00.
  const auto at15 = weather->at(DateTime::local(2026, 3, 10, 15, 30));
  ASSERT_TRUE(at15);
  EXPECT_EQ(at15->code, 3) << "a missing code reads as overcast";
  EXPECT_DOUBLE_EQ(at15->tempC, 10 + 39 / 10.0);

  // Yesterday's 24 hours and today's up to the current one reach the history.
  const auto past = app.weatherForDay(yesterday, 52.52437, 13.41053);
  ASSERT_TRUE(past);
  for (int h = 0; h < 24; ++h) EXPECT_TRUE(past->tempsC[h]) << h;
  const auto today = app.weatherForDay(DateTime::local(2026, 3, 10), 52.52437, 13.41053);
  ASSERT_TRUE(today);
  // The clock stands at 14:20, so hour 14 is the last one that counts as past.
  EXPECT_TRUE(today->tempsC[14]);
  EXPECT_FALSE(today->tempsC[15]) << "a later hour is not yet history";

  // The hour without a temperature falls back to the history record.
  today->tempsC[16] = 4.0;
  // The write above goes through the pointer that weatherForDay returned and changes the record
  // held by `app`, which is why at() sees 4.0 without another refresh.
  EXPECT_DOUBLE_EQ(weather->at(DateTime::local(2026, 3, 10, 16))->tempC, 4.0);

  const QJsonObject last = QJsonDocument::fromJson(stored("weather_last_pos")->toUtf8()).object();
  EXPECT_DOUBLE_EQ(last["lat"].toDouble(), 52.52437);
  const QJsonObject cache = QJsonDocument::fromJson(stored("weather_cache")->toUtf8()).object();
  // Of the 72 hours sent, the one without a temperature is not cached, while the one without a
  // code is.
  EXPECT_EQ(cache["hours"].toObject().size(), 71);
  EXPECT_EQ(cache["hours"].toObject()["2026-03-10T14"].toArray(), (QJsonArray{10 + 38 / 10.0, 61}));
}

// The first service is a temporary and is gone once its refresh ends. The second has no network,
// so its 8.0 at 01:00 and its latitude can only come from what was stored.
TEST_F(WeatherServiceTest, TheCacheServesTheNextStart) {
  body = forecast(DateTime::local(2026, 3, 10), {{7.0, 0}, {8.0, 1}});
  runRefresh(*service());

  reachable = false;
  auto next = service();
  next->start();
  // Lets the work that start() leaves to the event loop run before the answers are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(next->at(DateTime::local(2026, 3, 10, 1))->tempC, 8.0);
  ASSERT_TRUE(next->lat());
  EXPECT_DOUBLE_EQ(*next->lat(), 52.52437);
}

// Puts one service through a server error, malformed JSON, a reply without hours and a lost
// connection. After the first good fetch no reply holds hours, so the 8.0 read at 01:00 is still
// the first one's.
TEST_F(WeatherServiceTest, FailuresKeepTheForecastInUse) {
  body = forecast(DateTime::local(2026, 3, 10), {{7.0, 0}, {8.0, 1}});
  auto weather = service();
  runRefresh(*weather);
  const DateTime oneAm = DateTime::local(2026, 3, 10, 1);

  status = 503;
  runRefresh(*weather);
  EXPECT_EQ(weather->status(), WeatherStatus::fetchFailed);
  EXPECT_EQ(weather->at(oneAm)->tempC, 8.0);

  // Back to 200, so that the malformed body is the only thing left that can fail the fetch.
  status = 200;
  body = "{not json";
  runRefresh(*weather);
  EXPECT_EQ(weather->status(), WeatherStatus::fetchFailed);

  body = R"({"latitude": 52.5})";
  runRefresh(*weather);
  EXPECT_EQ(weather->status(), WeatherStatus::ok) << "no hourly block keeps the hours";
  EXPECT_EQ(weather->at(oneAm)->tempC, 8.0);

  reachable = false;
  runRefresh(*weather);
  EXPECT_EQ(weather->status(), WeatherStatus::fetchFailed);
  EXPECT_EQ(weather->at(oneAm)->tempC, 8.0);
}

// A denied position switches the weather off in the settings, and a location service that is off
// leaves it on. A missing fix falls back to the last stored position and fails only when there is
// none.
TEST_F(WeatherServiceTest, PositionFailures) {
  body = forecast(DateTime::local(2026, 3, 10), {{7.0, 0}});
  {
    auto weather = service(FakePositions::Fail::denied);
    runRefresh(*weather);
    EXPECT_EQ(weather->status(), WeatherStatus::locationDenied);
    EXPECT_EQ(stored("weather_enabled"), "0");
    EXPECT_FALSE(weather->enabled());
    EXPECT_TRUE(asked.isEmpty());
  }
  // The denial above stored "0"; without this the following services would begin switched off.
  complete(settings.setWeatherEnabled(true));
  {
    auto weather = service(FakePositions::Fail::off);
    runRefresh(*weather);
    EXPECT_EQ(weather->status(), WeatherStatus::locationOff);
    EXPECT_TRUE(weather->enabled());
  }
  {
    auto weather = service(FakePositions::Fail::other);
    runRefresh(*weather);
    EXPECT_EQ(weather->status(), WeatherStatus::fetchFailed) << "no position ever stored";
    // `asked` is not cleared between the blocks, so this covers all three services so far.
    EXPECT_TRUE(asked.isEmpty());
  }
  complete(app.setSetting("weather_last_pos", R"({"lat": 48.1, "lon": 11.6})"));
  auto weather = service(FakePositions::Fail::other);
  runRefresh(*weather);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(QUrlQuery(asked[0]).queryItemValue("latitude"), "48.1000");
  EXPECT_EQ(weather->status(), WeatherStatus::ok);
}

// The hours are 8, 9 and 10 o'clock tomorrow with 5.0, 9.0 and -0.5 degrees, which gives a high of
// 9.0, a low of -0.5 and the code 71 of 8 o'clock.
TEST_F(WeatherServiceTest, SwitchedOffAnswersNothingButKeepsTheHours) {
  // No data from 12 to 15: the summary's code is the first hour's.
  body = forecast(DateTime::local(2026, 3, 11, 8), {{5.0, 71}, {9.0, 0}, {-0.5, 3}});
  auto weather = service();
  weather->start();
  QCoreApplication::processEvents();
  runRefresh(*weather);
  const DateTime tomorrow = DateTime::local(2026, 3, 11);
  const auto day = weather->daySummary(tomorrow);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->code, 71);
  EXPECT_EQ(day->highC, 9.0);
  EXPECT_EQ(day->lowC, -0.5);

  complete(settings.setWeatherEnabled(false));
  // No refresh runs after the switch: the status and the answers follow the setting at once.
  EXPECT_EQ(weather->status(), WeatherStatus::off);
  EXPECT_FALSE(weather->daySummary(tomorrow));
  EXPECT_FALSE(weather->at(DateTime::local(2026, 3, 11, 9)));
  complete(settings.setWeatherEnabled(true));
  EXPECT_TRUE(weather->daySummary(tomorrow)) << "the hours were held while off";
}

// Halves round away from zero, so 21.5 gives 22 and -0.5 gives -1. Fahrenheit is rounded after the
// conversion: 21.5 °C is 70.7 °F and shows as 71.
TEST_F(WeatherServiceTest, TemperaturesInEitherUnit) {
  const struct {
    const char* unit;
    double celsius;
    const char* text;
  } cases[] = {{"c", 21.5, "22°"}, {"f", 21.5, "71°"}, {"c", -0.5, "-1°"}, {"f", -40, "-40°"}};
  for (const auto& c : cases) EXPECT_EQ(formatTempAs(c.unit, c.celsius), c.text) << c.celsius;
}

TEST_F(WeatherServiceTest, TheNetworkSeamReachesALoopbackForecast) {
  LoopbackServer server;
  server.answer("/v1/forecast",
                {.body = forecast(DateTime::local(2026, 3, 10, 14), {{12.5, 2}})});
  // Built without service(), because that would install the fake network; here the request goes
  // out through the service's own HTTP code.
  auto weather = std::make_unique<WeatherService>(app, settings);
  weather->setPositionProvider(std::make_unique<FakePositions>(GeoPosition{1, 2}));
  QUrl host = server.url("/");
  // The forecast path is appended to the host, so the host must not end in a slash of its own.
  host.setPath({});
  weather->setForecastHost(host.toString());
  runRefresh(*weather);
  EXPECT_EQ(server.requests("/v1/forecast"), 1);
  EXPECT_EQ(server.lastQuery(),
            "latitude=1.0000&longitude=2.0000&hourly=temperature_2m,weathercode&past_days=1"
            "&forecast_days=7&timezone=auto");
  EXPECT_EQ(weather->status(), WeatherStatus::ok);
  // The only entry is for 14:00, the hour in which the clock's 14:20 falls.
  EXPECT_EQ(weather->current()->tempC, 12.5);
}
