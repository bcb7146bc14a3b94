#pragma once

#include <QString>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// One calendar's polling bookkeeping, shared by the lanes. Stored as JSON
// under "calfetch:" + the calendar id, holding only the keys that are set;
// `failures` and `retryAt` live in memory, so a restart clears every
// back-off.
struct FetchState {
  // Feeds: the validators and the SHA-1 (lower-case hex) of the last body.
  std::optional<QString> etag;
  std::optional<QString> lastModified;
  std::optional<QString> bodyHash;
  std::optional<DateTime> lastLocalPollAt;
  // Provider lanes.
  std::optional<QString> syncToken;
  std::optional<DateTime> windowAnchor;
  // Server lane.
  std::optional<bool> serverCred;
  bool serverInvalid = false;
  std::optional<DateTime> serverCheckedAt;
  QString serverEmail;

  int failures = 0;
  std::optional<DateTime> retryAt;

  Json toJson() const;
  // Throws TypeError or FormatError for a value it cannot read.
  static FetchState fromJson(const Json& json);
  // A fresh state for text that is missing or unreadable.
  static FetchState read(const std::optional<QString>& text);
};

// The credential of one provider calendar on this device. The stored entry
// ("calcred:" + id) never holds the refresh token: that is in the keyring.
struct ProviderCred {
  QString provider = QStringLiteral("google");
  QString refreshToken;
  QString clientId;
  QString accountEmail;
  bool invalid = false;

  // All five keys, the token as given.
  Json toJson() const;
  static ProviderCred fromJson(const Json& json);
};

}  // namespace lumenfold
