/*
 * Converts between microsecond date-times, the pair of seconds and nanoseconds and a single
 * nanosecond count, and wraps the pair in the tagged JSON maps that stand for timestamps in
 * documents. Both splitting functions keep the nanoseconds between 0 and 999,999,999, even before
 * 1970, so that comparing the pairs member by member gives the same order as the key.
 */
#include "platform/cloud/cloud_timestamp.h"

namespace lumenfold {

CloudTimestamp CloudTimestamp::fromDateTime(DateTime at) {
  const qint64 micros = at.microsSinceEpoch();
  qint64 seconds = micros / 1'000'000;
  qint64 rest = micros % 1'000'000;
  // Division truncates towards zero, so -1 microsecond splits into 0 and -1; borrowing a second
  // turns that into -1 s and 999,999,000 ns.
  if (rest < 0) {
    rest += 1'000'000;
    --seconds;
  }
  return {seconds, int(rest * 1000)};
}

DateTime CloudTimestamp::toDateTime() const {
  return DateTime::fromMicrosSinceEpoch(seconds * 1'000'000 + nanoseconds / 1000, true);
}

CloudTimestamp CloudTimestamp::fromOrderKey(qint64 key) {
  qint64 seconds = key / 1'000'000'000;
  qint64 rest = key % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    --seconds;
  }
  return {seconds, int(rest)};
}

namespace cloud_value {

Json timestamp(CloudTimestamp at) {
  return {{"$timestamp", {{"seconds", at.seconds}, {"nanoseconds", at.nanoseconds}}}};
}

Json serverTimestamp() { return {{"$serverTimestamp", true}}; }

bool isServerTimestamp(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains("$serverTimestamp");
}

std::optional<CloudTimestamp> timestampOf(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto it = value.find("$timestamp");
  if (it == value.end() || !it->is_object()) return std::nullopt;
  const auto s = it->find("seconds");
  const auto n = it->find("nanoseconds");
  if (s == it->end() || n == it->end() || !s->is_number_integer() || !n->is_number_integer())
    return std::nullopt;
  return CloudTimestamp{s->get<qint64>(), n->get<int>()};
}

}  // namespace cloud_value

}  // namespace lumenfold
