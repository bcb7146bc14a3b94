/*
 * Reads typed values out of JSON maps and turns texts, lists and dates back into JSON. Readers
 * that look up a key go through find(), which treats a missing key and an explicit null alike:
 * optional readers then return nothing or the fallback, required ones throw. A value of the wrong
 * type throws TypeError, while text that does not parse as JSON or as a date throws FormatError.
 * For integers, the int readers narrow the result of the 64-bit ones.
 */
#include "util/json.h"

#include <cstdint>
#include <limits>

namespace lumenfold::json {

namespace {

[[noreturn]] void wrongType(std::string_view key, const char* expected, const Json& value) {
  // The three texts go in through one arg() call, so a key that itself contains "%2" is not
  // substituted again.
  throw TypeError(QStringLiteral("\"%1\" must be %2, not %3")
                      .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                           QString::fromLatin1(expected), QString::fromLatin1(value.type_name())));
}

// A JSON number beyond what qint64 holds would wrap (unsigned) or be
// undefined behaviour (float) when converted.
bool fitsInt64(const Json& v) {
  if (v.is_number_unsigned()) {
    return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The upper bound is exclusive because the largest qint64 is 2^63 - 1, which a double cannot
    // hold exactly.
    return d >= -0x1p63 && d < 0x1p63;  // false for NaN too
  }
  // Callers have ruled out non-numbers, so only signed integers get here.
  return true;
}

}  // namespace

// The result points into `map`, so it must not outlive the map or a change to it.
const Json* find(const Json& map, std::string_view key) {
  if (!map.is_object()) throw TypeError(QStringLiteral("a record must be a JSON map"));
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

QString text(const Json& map, std::string_view key, const QString& fallback) {
  return optText(map, key).value_or(fallback);
}

std::optional<QString> optText(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  // Must come before get_ref, which would throw the library's own exception on another type.
  if (!v->is_string()) wrongType(key, "a text", *v);
  return toQString(v->get_ref<const std::string&>());
}

bool boolean(const Json& map, std::string_view key, bool fallback) {
  const Json* v = find(map, key);
  if (!v) return fallback;
  if (!v->is_boolean()) wrongType(key, "a bool", *v);
  return v->get<bool>();
}

std::optional<qint64> optInteger(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  // True for signed and unsigned integers but not for floats, so 3.0 is rejected here;
  // optTruncatedInteger takes it.
  if (!v->is_number_integer()) wrongType(key, "an integer", *v);
  if (!fitsInt64(*v)) wrongType(key, "a 64-bit integer", *v);
  return v->get<qint64>();
}

qint64 integer(const Json& map, std::string_view key, qint64 fallback) {
  return optInteger(map, key).value_or(fallback);
}

std::optional<qint64> optTruncatedInteger(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "a number", *v);
  if (!fitsInt64(*v)) wrongType(key, "a number in the 64-bit integer range", *v);
  // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range check above keeps the
  // cast defined.
  if (v->is_number_float()) return static_cast<qint64>(v->get<double>());
  return v->get<qint64>();
}

qint64 truncatedInteger(const Json& map, std::string_view key, qint64 fallback) {
  return optTruncatedInteger(map, key).value_or(fallback);
}

namespace {

// Compares while still 64 bits wide, so 2147483648 throws instead of wrapping to a negative int.
int checkedInt(qint64 v, std::string_view key) {
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw TypeError(QStringLiteral("\"%1\" is out of range")
                        .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
  }
  return static_cast<int>(v);
}

}  // namespace

std::optional<int> optIntValue(const Json& map, std::string_view key) {
  const auto v = optInteger(map, key);
  if (!v) return std::nullopt;
  return checkedInt(*v, key);
}

int intValue(const Json& map, std::string_view key, int fallback) {
  return optIntValue(map, key).value_or(fallback);
}

std::optional<int> optTruncatedInt(const Json& map, std::string_view key) {
  const auto v = optTruncatedInteger(map, key);
  if (!v) return std::nullopt;
  return checkedInt(*v, key);
}

int truncatedInt(const Json& map, std::string_view key, int fallback) {
  return optTruncatedInt(map, key).value_or(fallback);
}

// `what` only names the list in error messages; nothing is looked up.
int intElement(const Json& value, std::string_view what) {
  if (!value.is_number_integer()) wrongType(what, "a list of integers", value);
  // Without this test 2^64 - 1 would convert to -1 and pass the int range check.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
    wrongType(what, "a list of integers", value);
  return checkedInt(value.get<qint64>(), what);
}

double number(const Json& map, std::string_view key, double fallback) {
  const Json* v = find(map, key);
  if (!v) return fallback;
  if (!v->is_number()) wrongType(key, "a number", *v);
  // Integers are accepted too; beyond 2^53 they may be rounded.
  return v->get<double>();
}

// A missing or null list reads as empty, but a single element that is not a text rejects the whole
// list.
QStringList textList(const Json& map, std::string_view key) {
  QStringList out;
  const Json* v = find(map, key);
  if (!v) return out;
  if (!v->is_array()) wrongType(key, "a list", *v);
  out.reserve(static_cast<qsizetype>(v->size()));
  for (const Json& item : *v) {
    if (!item.is_string()) wrongType(key, "a list of texts", item);
    out.append(toQString(item.get_ref<const std::string&>()));
  }
  return out;
}

// Null is no date, another type is a TypeError, and a text that does not parse is a FormatError.
std::optional<DateTime> dateValue(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw TypeError(QStringLiteral("a date must be a text"));
  const QString s = toQString(value.get_ref<const std::string&>());
  auto parsed = DateTime::parseIso8601(s);
  if (!parsed) throw FormatError(QStringLiteral("Invalid date format: %1").arg(s));
  return parsed;
}

std::optional<DateTime> optDate(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a date text", *v);
  return dateValue(*v);
}

DateTime requiredDate(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  // Json() is null, so a missing key is reported as "not null", just like an explicit null.
  if (!v || !v->is_string()) wrongType(key, "a date text", v ? *v : Json());
  // dateValue returns nothing only for null, which the check above has excluded, so the
  // dereference holds.
  return *dateValue(*v);
}

// Unlike the optional readers, this throws when the id is missing or null; an empty text passes.
QString requiredId(const Json& map) {
  const Json* v = find(map, "id");
  if (!v || !v->is_string()) throw TypeError(QStringLiteral("\"id\" must be a text"));
  return toQString(v->get_ref<const std::string&>());
}

Json fromTextList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// No value becomes an explicit null, which find() reads back as absent.
Json fromOptText(const std::optional<QString>& value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

Json fromOptDate(const std::optional<DateTime>& value) {
  return value ? Json(value->toIso8601().toStdString()) : Json(nullptr);
}

Json parse(const QString& text) {
  try {
    return Json::parse(text.toStdString());
  } catch (const Json::exception& e) {
    throw FormatError(QString::fromUtf8(e.what()));
  }
}

QString dump(const Json& value, int indent) {
  // Invalid UTF-8 is written as the replacement character instead of throwing. A negative indent
  // gives a single line.
  return QString::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

}  // namespace lumenfold::json
