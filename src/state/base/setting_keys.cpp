/*
 * Reads setting texts as flags, whole numbers or fractions, where missing or unreadable text gives
 * a default or none instead of an error.
 */
#include "state/base/setting_keys.h"

#include <algorithm>

namespace lumenfold {

std::optional<qint64> readSettingInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

bool FlagSetting::read(const std::optional<QString>& text) const {
  // An unset text equals neither literal, so it yields the default in both cases.
  return onByDefault ? text != QStringLiteral("0") : text == QStringLiteral("1");
}

QString FlagSetting::text(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Clamped in 64 bits before narrowing: with bounds 0 and 12, 5000000000 gives 12 instead of
// wrapping.
int NumberSetting::clamp(qint64 value) const { return int(std::clamp<qint64>(value, low, high)); }

int NumberSetting::read(const std::optional<QString>& text) const {
  return clamp(readSettingInteger(text).value_or(fallback));
}

std::optional<int> NumberSetting::readIfSet(const std::optional<QString>& text) const {
  const std::optional<qint64> value = readSettingInteger(text);
  return value ? std::optional(clamp(*value)) : std::nullopt;
}

double FractionSetting::read(const std::optional<QString>& text) const {
  bool ok = false;
  // For a missing text ok stays false, so the fallback is used.
  const double value = text ? text->toDouble(&ok) : 0.0;
  return ok ? value : fallback;
}

}  // namespace lumenfold
