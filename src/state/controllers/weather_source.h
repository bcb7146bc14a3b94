#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

struct HourWeather {
  qint64 code = 3;
  double tempC = 0;
};

struct DayWeather {
  qint64 code = 3;
  double highC = 0;
  double lowC = 0;
};

// The rounded temperature, in Fahrenheit for the unit "f", and "°".
QString formatTempAs(const QString& unit, double celsius);

// What the views read of the weather: the hour of a moment, a day's summary
// and the unit preference, the last two following the settings. Answers none
// while weather is switched off.
class WeatherSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual bool enabled() const = 0;
  // "c" or "f".
  virtual QString units() const = 0;
  virtual std::optional<HourWeather> at(DateTime moment) const = 0;
  // Over the date's 24 hours; the code of the first hour with data between
  // 12:00 and 15:00, else of the first hour with data.
  virtual std::optional<DayWeather> daySummary(DateTime date) const = 0;
  QString formatTemp(double celsius) const { return formatTempAs(units(), celsius); }

 signals:
  void changed();
};

}  // namespace lumenfold
