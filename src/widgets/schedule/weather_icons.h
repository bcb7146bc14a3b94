#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace lumenfold {

enum class WeatherIcon { sun, sunCloud, cloud, fog, grains, drop, snowflake, thunderstorm };

// The icon of a forecast service weather code.
WeatherIcon weatherIconFor(qint64 code);
void paintWeatherIcon(QPainter& p, const QRectF& box, WeatherIcon icon, const QColor& color);

}  // namespace lumenfold
