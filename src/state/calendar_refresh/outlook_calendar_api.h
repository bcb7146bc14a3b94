#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/calendar_refresh/google_calendar_api.h"

namespace lumenfold {

// The delta link is no longer valid; sync in full.
class OutlookSyncGone : public Error {
 public:
  OutlookSyncGone() : Error(QStringLiteral("Outlook delta link expired")) {}
};
// The refresh token was refused.
class OutlookAuthRevoked : public Error {
 public:
  OutlookAuthRevoked() : Error(QStringLiteral("Microsoft refused the refresh token")) {}
};

// The Microsoft identity platform and Graph, all configuration. A public
// client: no secret.
struct OutlookCalendarConfig {
  QString clientId;
  QUrl authorizationEndpoint{
      QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")};
  QUrl tokenEndpoint{QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")};
  QUrl graphBase{QStringLiteral("https://graph.microsoft.com/v1.0")};

  bool configured() const { return !clientId.isEmpty(); }
};

inline const QString kOutlookScope =
    QStringLiteral("openid email offline_access Calendars.Read Calendars.Read.Shared");

// Read-only client of the Graph calendar endpoints: access tokens per
// credential object (a rotated refresh token goes back into that object and
// to `onRotated`), calendars, calendar-view deltas with recurring series
// replaced by their instances.
class OutlookCalendarApi {
 public:
  using CredPtr = std::shared_ptr<ProviderCred>;

  OutlookCalendarApi(OutlookCalendarConfig config, HttpGet get, HttpPost post,
                     std::function<DateTime()> now, std::function<void(const CredPtr&)> onRotated);

  QCoro::Task<QList<GoogleCalendarInfo>> listCalendars(const CredPtr& cred);
  // Every event object of the calendar view between the instants; the next
  // token is the delta link.
  QCoro::Task<ProviderPage> fullSync(const CredPtr& cred, const QString& calendarId, DateTime start,
                                     DateTime end);
  // The changes since `deltaLink`, series expanded over start..end.
  QCoro::Task<ProviderPage> listChanges(const CredPtr& cred, const QString& deltaLink,
                                        DateTime start, DateTime end);

  const OutlookCalendarConfig& config() const { return config_; }

 private:
  struct Token {
    std::weak_ptr<ProviderCred> owner;
    DateTime expiry;
    QString token;
  };
  QCoro::Task<ProviderPage> drain(CredPtr cred, QUrl url, DateTime start, DateTime end);
  QCoro::Task<Json> enrich(CredPtr cred, Json events, DateTime start, DateTime end);
  QCoro::Task<Json> listInstances(CredPtr cred, QString seriesId, DateTime start, DateTime end);
  QCoro::Task<HttpResponse> authed(CredPtr cred, QUrl url);
  QCoro::Task<QString> bearer(CredPtr cred);
  QCoro::Task<HttpResponse> send(QUrl url, QString token);

  OutlookCalendarConfig config_;
  HttpGet get_;
  HttpPost post_;
  std::function<DateTime()> now_;
  std::function<void(const CredPtr&)> onRotated_;
  std::vector<Token> tokens_;
};

// Microsoft sign-in through the browser and a loopback redirect with PKCE;
// none when the redirect was refused or carried a wrong state. Fails with
// the message to show otherwise.
QCoro::Task<std::optional<GoogleTokenBundle>> connectOutlookCalendar(OutlookCalendarConfig config,
                                                                   OAuthEnvironment environment,
                                                                   HttpPost post);

}  // namespace lumenfold
