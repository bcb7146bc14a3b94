/*
 * Answers weather questions from stored day records: at() reads one hour, daySummary() folds a
 * whole day into a high, a low and one code. Both give nothing while the switch is off or the day
 * has no record, and both count an hour as known only when it has a temperature. Switch, unit and
 * store changes all reach listeners through the same changed signal.
 */
#include "state/weather_source.h"

#include <cmath>

#include "state/app_state/app_state.h"
#include "util/dates.h"

namespace lumenfold {

QString formatTempAs(const QString& unit, double celsius) {
  const double value = unit == QLatin1String("f") ? celsius * 9 / 5 + 32 : celsius;
  // The integer cast drops the sign of a negative zero: -0.4 rounds to -0.0 and shows as 0°.
  return QString::number(static_cast<long long>(std::round(value))) + QStringLiteral("°");
}

StoredWeatherSource::StoredWeatherSource(AppState& app, QObject* parent)
    : WeatherSource(parent), app_(app) {
  connect(&app_.weatherBus, &ChangeBus::changed, this, &WeatherSource::changed);
}

void StoredWeatherSource::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  emit changed();
}

void StoredWeatherSource::setUnits(const QString& unit) {
  if (unit == units_) return;
  units_ = unit;
  emit changed();
}

namespace {

std::shared_ptr<WeatherRecord> dayRecord(AppState& app, DateTime date) {
  const auto records = app.weatherStore().onDay(dateOnly(date));
  return records.empty() ? nullptr : records.front();
}

}  // namespace

std::optional<HourWeather> StoredWeatherSource::at(DateTime moment) const {
  if (!enabled_) return std::nullopt;
  const DateTime local = moment.toLocal();
  const auto record = dayRecord(app_, local);
  if (!record) return std::nullopt;
  const int h = local.hour();
  if (!record->tempsC[h]) return std::nullopt;
  return HourWeather{record->codes[h].value_or(3), *record->tempsC[h]};
}

std::optional<DayWeather> StoredWeatherSource::daySummary(DateTime date) const {
  if (!enabled_) return std::nullopt;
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
  // With known hours 8, 13 and 14 the day takes the code of 13, the first from 12 to 15; with only
  // 8 known it takes that one. firstCode is set whenever day is.
  if (day) day->code = noonCode.value_or(*firstCode);
  return day;
}

}  // namespace lumenfold
