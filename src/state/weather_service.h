#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "platform/position/position_provider.h"
#include "state/calendar_refresh/feed_http.h"
#include "state/controllers/weather_source.h"

namespace lumenfold {

class AppState;
class SettingsController;
class WeatherRecord;

enum class WeatherStatus { off, pending, ok, fetchFailed, locationDenied, locationOff };

// The hourly forecast for the device's position, fetched every 30 minutes
// while weather is on, cached in the settings for the next start, and
// written into the weather history as hours pass, so past days keep the
// weather where the user was.
class WeatherService : public WeatherSource {
  Q_OBJECT

 public:
  static constexpr std::chrono::minutes kRefreshInterval{30};
  static constexpr std::chrono::seconds kFetchLimit{20};

  WeatherService(AppState& state, SettingsController& settings, QObject* parent = nullptr);
  ~WeatherService() override;

  // The network and the location service, replaced by tests.
  void setHttp(HttpGet get) { http_ = std::move(get); }
  void setPositionProvider(std::unique_ptr<PositionProvider> provider);
  void setForecastHost(QString host) { host_ = std::move(host); }

  WeatherStatus status() const { return status_; }
  std::optional<double> lat() const { return lat_; }
  std::optional<double> lon() const { return lon_; }
  std::optional<DateTime> fetchedAt() const { return fetchedAt_; }

  // Follows the switch from now on: restores the cached forecast and, with
  // weather on, fetches at once and every 30 minutes.
  void start();
  // The user switched weather on: the forecast is on its way before the
  // switch is stored.
  QCoro::Task<> enableFromUserGesture();
  QCoro::Task<> refreshNow();

  bool enabled() const override { return enabled_; }
  QString units() const override;
  std::optional<HourWeather> at(DateTime moment) const override;
  std::optional<HourWeather> current() const;
  std::optional<DayWeather> daySummary(DateTime date) const override;

 protected:
  // Notifies when the status moves.
  void setStatus(WeatherStatus status);

 private:
  static QString hourKey(DateTime localTime);
  void onSettingsChanged();
  void applyEnabled();
  QCoro::Task<std::optional<GeoPosition>> position();
  void applyForecast(const QJsonObject& json);
  void recordPastHours();
  QCoro::Task<> persistCache();
  QCoro::Task<> rehydrate();
  // The history record of a day: the one of the last position, else the
  // newest of that day. Misses are cached too.
  std::shared_ptr<WeatherRecord> dayRecord(DateTime localDay) const;
  std::optional<HourWeather> hourOf(DateTime localTime) const;

  AppState& state_;
  QPointer<SettingsController> settings_;
  HttpGet http_;
  std::unique_ptr<FeedHttp> ownHttp_;
  std::unique_ptr<PositionProvider> positions_;
  QString host_;
  WeatherStatus status_ = WeatherStatus::off;
  std::map<QString, HourWeather> hours_;
  std::optional<double> lat_;
  std::optional<double> lon_;
  std::optional<DateTime> fetchedAt_;
  QTimer refreshTimer_;
  bool started_ = false;
  // The switch as last applied.
  bool enabled_;
  QString units_;
  mutable QHash<QString, std::shared_ptr<WeatherRecord>> dayRecords_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
