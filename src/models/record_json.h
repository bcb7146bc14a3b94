#pragma once

#include <QList>
#include <QString>
#include <limits>
#include <memory>
#include <string_view>

#include "models/sync_entity.h"
#include "util/json.h"

// Readers that more than one record shares beyond those of util/json.h.
namespace lumenfold::record_json {

inline QString keyName(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// A list of nested values, each read by T::fromJson (which refuses an
// element that is not a map); missing or null is an empty list.
template <typename T>
QList<T> valueList(const Json& map, std::string_view key) {
  QList<T> out;
  const Json* list = json::find(map, key);
  if (!list) return out;
  if (!list->is_array()) throw TypeError(QStringLiteral("\"%1\" must be a list").arg(keyName(key)));
  out.reserve(static_cast<qsizetype>(list->size()));
  for (const Json& item : *list) out.append(T::fromJson(item));
  return out;
}

// Nested values are maps; anything else is a type error.
inline void requireMap(const Json& value, const char* what) {
  if (!value.is_object()) {
    throw TypeError(QStringLiteral("%1 must be a JSON map").arg(QLatin1String(what)));
  }
}

// The last step of every JSON record reader.
template <typename T>
std::shared_ptr<T> build(typename T::Args args, const Json& json) {
  return buildRecord<T>(std::move(args), SyncEntity::initFrom(json));
}

}  // namespace lumenfold::record_json
