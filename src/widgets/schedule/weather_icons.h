#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace lumenfold {

enum class WeatherIcon { sun, sunCloud, cloud, fog, grains, drop, snowflake, thunderstorm };

// The icon of a forecast service weather code.
WeatherIcon weatherIconFor(qint64 code);

// A weather code's picture and its name, "Clear", "Rain" and so on.
struct WeatherVisual {
  WeatherIcon icon;
  QString label;
  bool operator==(const WeatherVisual&) const = default;
};
WeatherVisual weatherVisual(qint64 code);
void paintWeatherIcon(QPainter& p, const QRectF& box, WeatherIcon icon, const QColor& color);

}  // namespace lumenfold
