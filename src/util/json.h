#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "util/date_time.h"
#include "util/error.h"

namespace lumenfold {

using Json = nlohmann::ordered_json;

// A text that is not in the form it must have (a date that is not ISO-8601,
// a file that is not one of ours). The message may be shown to the user.
class FormatError : public Error {
 public:
  using Error::Error;
};

// A JSON value of the wrong type, or a required key that is missing.
class TypeError : public Error {
 public:
  using Error::Error;
};

namespace json {

inline QString toQString(const std::string& s) { return QString::fromStdString(s); }
inline std::string fromQString(const QString& s) { return s.toStdString(); }

// Readers for one key of a record's map: a missing key or null answers the
// fallback (or none); a value of another JSON type raises TypeError.
const Json* find(const Json& map, std::string_view key);
QString text(const Json& map, std::string_view key, const QString& fallback = {});
std::optional<QString> optText(const Json& map, std::string_view key);
bool boolean(const Json& map, std::string_view key, bool fallback = false);
// An integer; a float raises TypeError.
qint64 integer(const Json& map, std::string_view key, qint64 fallback = 0);
std::optional<qint64> optInteger(const Json& map, std::string_view key);
// Any number; a float is truncated towards zero.
qint64 truncatedInteger(const Json& map, std::string_view key, qint64 fallback = 0);
std::optional<qint64> optTruncatedInteger(const Json& map, std::string_view key);
// The same, held as int: a value outside the int range raises TypeError
// instead of being narrowed.
int intValue(const Json& map, std::string_view key, int fallback = 0);
std::optional<int> optIntValue(const Json& map, std::string_view key);
int truncatedInt(const Json& map, std::string_view key, int fallback = 0);
std::optional<int> optTruncatedInt(const Json& map, std::string_view key);
// An int element of a list or a lone value; a float raises TypeError.
int intElement(const Json& value, std::string_view what);
double number(const Json& map, std::string_view key, double fallback = 0);
QStringList textList(const Json& map, std::string_view key);
// An ISO-8601 text read without zone conversion; null answers none, a bad
// text raises FormatError and another type TypeError.
std::optional<DateTime> dateValue(const Json& value);
std::optional<DateTime> optDate(const Json& map, std::string_view key);
// A date text that must be there.
DateTime requiredDate(const Json& map, std::string_view key);
// The required text "id".
QString requiredId(const Json& map);

Json fromTextList(const QStringList& list);
Json fromOptText(const std::optional<QString>& value);
Json fromOptDate(const std::optional<DateTime>& value);

// Reads a whole document; malformed text raises FormatError.
Json parse(const QString& text);
QString dump(const Json& value, int indent = -1);

}  // namespace json

// The first of `names` (the members of E in declaration order) equal to
// `name`, or the fallback when none is, or when `name` is null or not text.
template <typename E, std::size_t N>
E enumByName(const std::array<std::string_view, N>& names, const Json& name, E fallback) {
  if (!name.is_string()) return fallback;
  const auto& s = name.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  return fallback;
}

template <typename E, std::size_t N>
E enumByName(const std::array<std::string_view, N>& names, const QString& name, E fallback) {
  return enumByName(names, Json(name.toStdString()), fallback);
}

template <typename E, std::size_t N>
std::string_view enumName(const std::array<std::string_view, N>& names, E value) {
  return names[static_cast<std::size_t>(value)];
}

}  // namespace lumenfold
