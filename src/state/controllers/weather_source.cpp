#include "state/controllers/weather_source.h"

#include <cmath>

#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"

namespace lumenfold {

QString formatTempAs(const QString& unit, double celsius) {
  const double value = unit == QLatin1String("f") ? celsius * 9 / 5 + 32 : celsius;
  return QString::number(static_cast<long long>(std::round(value))) + QStringLiteral("°");
}

StoredWeatherSource::StoredWeatherSource(AppState& app, const SettingsController& settings,
                                         QObject* parent)
    : WeatherSource(parent), app_(app), settings_(settings) {
  connect(&app_.weatherBus(), &ChangeBus::changed, this, &WeatherSource::changed);
  seen_ = {enabled(), units()};
  connect(&settings_, &SettingsController::changed, this, [this] {
    const std::pair<bool, QString> now{enabled(), units()};
    if (now == seen_) return;
    seen_ = now;
    emit changed();
  });
}

bool StoredWeatherSource::enabled() const { return settings_.weatherEnabled(); }

QString StoredWeatherSource::units() const { return settings_.weatherUnits(); }

namespace {

std::shared_ptr<WeatherRecord> dayRecord(AppState& app, DateTime date) {
  const auto records = app.weatherStore().onDay(dateOnly(date));
  return records.empty() ? nullptr : records.front();
}

}  // namespace

std::optional<HourWeather> StoredWeatherSource::at(DateTime moment) const {
  if (!enabled()) return std::nullopt;
  const DateTime local = moment.toLocal();
  const auto record = dayRecord(app_, local);
  if (!record) return std::nullopt;
  const int h = local.hour();
  if (!record->tempsC[h]) return std::nullopt;
  return HourWeather{record->codes[h].value_or(3), *record->tempsC[h]};
}

std::optional<DayWeather> StoredWeatherSource::daySummary(DateTime date) const {
  if (!enabled()) return std::nullopt;
  const auto record = dayRecord(app_, date);
  if (!record) return std::nullopt;
  std::optional<DayWeather> day;
  std::optional<qint64> firstCode, noonCode;
  for (int h = 0; h < WeatherRecord::kHours; ++h) {
    const auto& t = record->tempsC[h];
    if (!t) continue;
    const qint64 code = record->codes[h].value_or(3);
    if (!firstCode) firstCode = code;
    if (!noonCode && h >= 12 && h <= 15) noonCode = code;
    if (!day) day = DayWeather{code, *t, *t};
    day->highC = std::max(day->highC, *t);
    day->lowC = std::min(day->lowC, *t);
  }
  if (day) day->code = noonCode.value_or(*firstCode);
  return day;
}

}  // namespace lumenfold
