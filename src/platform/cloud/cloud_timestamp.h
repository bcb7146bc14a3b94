#pragma once

#include <QtGlobal>
#include <compare>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// A moment as the document store keeps it: whole seconds since the epoch
// and the nanoseconds beyond them.
struct CloudTimestamp {
  qint64 seconds = 0;
  int nanoseconds = 0;

  auto operator<=>(const CloudTimestamp&) const = default;

  static CloudTimestamp fromDateTime(DateTime at);
  DateTime toDateTime() const;
  // One number that orders like the timestamp (nanoseconds since the epoch).
  qint64 orderKey() const { return seconds * 1'000'000'000 + nanoseconds; }
  static CloudTimestamp fromOrderKey(qint64 key);
};

// Field values that are not plain JSON. A timestamp is the map
// {"$timestamp": {"seconds", "nanoseconds"}}; the server-timestamp marker
// {"$serverTimestamp": true} becomes the commit's timestamp when written.
namespace cloud_value {

Json timestamp(CloudTimestamp at);
Json serverTimestamp();
bool isServerTimestamp(const Json& value);
// The timestamp a field value holds; none for any other value.
std::optional<CloudTimestamp> timestampOf(const Json& value);

}  // namespace cloud_value

}  // namespace lumenfold
