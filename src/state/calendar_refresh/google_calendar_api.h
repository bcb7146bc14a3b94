#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "state/calendar_refresh/feed_http.h"
#include "state/calendar_refresh/fetch_state.h"
#include "state/oauth/google_oauth.h"
#include "util/date_time.h"
#include "util/error.h"
#include "util/json.h"

namespace lumenfold {

// A calendar an account offers for subscription (Google or Outlook).
struct GoogleCalendarInfo {
  QString id;
  QString name;
  bool primary = false;

  bool operator==(const GoogleCalendarInfo&) const = default;
};

// Provider event objects as they came, and the token for the next changes
// (a sync token or a delta link).
struct ProviderPage {
  Json events = Json::array();
  QString nextToken;
};

// The sync token is no longer valid; sync in full.
class GoogleSyncGone : public Error {
 public:
  GoogleSyncGone() : Error(QStringLiteral("Google sync token expired")) {}
};
// The refresh token was refused.
class GoogleAuthRevoked : public Error {
 public:
  GoogleAuthRevoked() : Error(QStringLiteral("Google refused the refresh token")) {}
};

// The calendar read client's endpoints: the OAuth client (shared with
// Google sign-in) and the Calendar API base ("…/calendar/v3").
struct GoogleCalendarConfig {
  OAuthClientConfig client;
  QUrl apiBase{QStringLiteral("https://www.googleapis.com/calendar/v3")};
  QString readOnlyScope{QStringLiteral("https://www.googleapis.com/auth/calendar.readonly")};
};

// Provider requests get a limit the providers do not: one that never ends
// would hold up the polling pass.
inline constexpr std::chrono::milliseconds kProviderRequestLimit{60'000};

namespace provider {
// "what failed: HTTP status", with " — " and the message (else `fallback`)
// of the body's "error" object when it has one.
QString apiError(const QString& what, const HttpResponse& response, const char* fallback);
// The "error" code of a token endpoint's JSON body, "" without one.
QString tokenErrorCode(const HttpResponse& response);
// A form body, '+' escaped so that it does not read as a space.
QByteArray formBody(const QUrlQuery& form);
// An answer's body as a JSON object; throws Error otherwise.
Json objectBody(const HttpResponse& response, const QString& what);
// `base` with `path` appended (path segments already encoded).
QUrl under(const QUrl& base, const QString& path);
// A text member of a JSON object, "" when absent or not text.
QString textOf(const Json& object, const char* key);
// An instant as UTC ISO-8601 to the second, with a "Z".
QString zulu(DateTime at);
}  // namespace provider

// Read-only client of Google Calendar API v3 for one product: exchanges a
// credential's refresh token for access tokens (cached per refresh token
// until 60 s before they expire), lists calendars, events and changes.
class GoogleCalendarApi {
 public:
  GoogleCalendarApi(GoogleCalendarConfig config, HttpGet get, HttpPost post,
                    std::function<DateTime()> now);

  QCoro::Task<QList<GoogleCalendarInfo>> listCalendars(const ProviderCred& cred);
  QCoro::Task<ProviderPage> listEvents(const ProviderCred& cred, const QString& calendarId,
                                       DateTime timeMin, DateTime timeMax);
  QCoro::Task<ProviderPage> listChanges(const ProviderCred& cred, const QString& calendarId,
                                        const QString& syncToken);

  const GoogleCalendarConfig& config() const { return config_; }

 private:
  struct Token {
    DateTime expiry;
    QString token;
  };
  QCoro::Task<ProviderPage> listPages(ProviderCred cred, QString calendarId, QUrlQuery query);
  QCoro::Task<HttpResponse> authed(ProviderCred cred, QUrl url);
  QCoro::Task<QString> bearer(ProviderCred cred);

  GoogleCalendarConfig config_;
  HttpGet get_;
  HttpPost post_;
  std::function<DateTime()> now_;
  QHash<QString, Token> tokens_;
};

// The "email" (else "preferred_username") claim of an ID token, read for
// display only and not verified; none when it cannot be read.
std::optional<QString> emailFromIdToken(const std::optional<QString>& idToken);

// Google sign-in for read-only calendar access with offline access; none
// when the user cancelled in the browser.
QCoro::Task<std::optional<GoogleTokenBundle>> connectGoogleCalendar(GoogleCalendarConfig config,
                                                                   OAuthEnvironment environment);

}  // namespace lumenfold
