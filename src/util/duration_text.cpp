/*
 * Reads typed durations as whole minutes and writes minutes back as text; two decimals of an hour
 * are off by at most 0.3 minutes, so formatted hours within the limit parse back to the same
 * number.
 */
#include "util/duration_text.h"

#include <algorithm>
#include <cmath>

namespace lumenfold {

std::optional<int> parseDurationText(const QString& text, bool hours, int maxMinutes) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = trimmed.toDouble(&ok);
  // Qt also accepts "inf" and "nan"; a NaN would pass through the clamp and make the cast to int
  // undefined.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  if (hours) value *= 60;
  // Clamp before converting so huge inputs cannot overflow the int.
  const double rounded = std::clamp(std::round(value), 0.0, static_cast<double>(maxMinutes));
  return static_cast<int>(rounded);
}

QString formatDurationText(int minutes, bool hours) {
  if (!hours) return QString::number(minutes);
  QString text = QString::number(minutes / 60.0, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  // The point stops the loop above, so 600 minutes go from "10.00" to "10." to "10" and keep the
  // zero of the ten.
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text.isEmpty() ? QStringLiteral("0") : text;
}

}  // namespace lumenfold
