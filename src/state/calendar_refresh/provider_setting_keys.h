#pragma once

#include "state/base/setting_keys.h"

namespace lumenfold::settings {

// Provider calendars. Google's OAuth client is sign-in's (cloud keys);
// these add the Calendar API base and Microsoft's client and endpoints.
inline constexpr TextSetting kGoogleCalendarApiBase{"google_calendar_api_base"};
inline constexpr TextSetting kMicrosoftClientId{"microsoft_oauth_client_id"};
inline constexpr TextSetting kMicrosoftAuthEndpoint{"microsoft_oauth_auth_endpoint"};
inline constexpr TextSetting kMicrosoftTokenEndpoint{"microsoft_oauth_token_endpoint"};
inline constexpr TextSetting kMicrosoftGraphBase{"microsoft_graph_base"};

}  // namespace lumenfold::settings
