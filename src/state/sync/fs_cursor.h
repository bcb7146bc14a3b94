#pragma once

#include <QString>
#include <compare>
#include <optional>

#include "util/json.h"

namespace lumenfold {

// A position in server time: the timestamp of a document's last write.
struct FsCursor {
  qint64 seconds = 0;
  qint64 nanoseconds = 0;

  auto operator<=>(const FsCursor&) const = default;
  int compareTo(const FsCursor& other) const {
    const auto order = *this <=> other;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }

  // "seconds:nanoseconds"; none for anything else.
  static std::optional<FsCursor> decode(const std::optional<QString>& stored);
  QString encode() const;
};

// One document as the sync cycle sees it: its fields without the server's
// own, and where it stands in server time.
struct RemoteDoc {
  Json data = Json::object();
  FsCursor cursor;
};

}  // namespace lumenfold
