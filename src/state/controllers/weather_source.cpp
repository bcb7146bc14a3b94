/*
 * Turns a Celsius reading into display text, converting before it rounds: 20.4 gives "69°" for "f"
 * and "20°" for any other unit.
 */
#include "state/controllers/weather_source.h"

#include <cmath>

namespace lumenfold {

QString formatTempAs(const QString& unit, double celsius) {
  const double value = unit == QLatin1String("f") ? celsius * 9 / 5 + 32 : celsius;
  return QString::number(static_cast<long long>(std::round(value))) + QStringLiteral("°");
}

}  // namespace lumenfold
