#pragma once

#include "state/base/setting_keys.h"

namespace lumenfold::settings {

// Cloud sync. Without a backend the planner stays local; "in-process"
// keeps the cloud in a file at the address (tests), "network" talks to
// the server at the address.
inline constexpr TextSetting kCloudBackend{"cloud_backend"};
inline constexpr TextSetting kCloudAddress{"cloud_address"};
// Google sign-in's OAuth client (an installed application's; its secret is
// public by nature) and, to use another issuer, its two endpoints.
inline constexpr TextSetting kGoogleClientId{"google_oauth_client_id"};
inline constexpr TextSetting kGoogleClientSecret{"google_oauth_client_secret"};
inline constexpr TextSetting kGoogleAuthEndpoint{"google_oauth_auth_endpoint"};
inline constexpr TextSetting kGoogleTokenEndpoint{"google_oauth_token_endpoint"};
// A JSON map {"r", "w", "d"} of lifetime reads, writes and deletes.
inline constexpr TextSetting kCostTotals{"fs_cost_totals"};
// Followed by a collection's cursor id, ":" and the account uid.
inline constexpr const char* kSyncCursorPrefix = "fs_cursor2:";

}  // namespace lumenfold::settings
