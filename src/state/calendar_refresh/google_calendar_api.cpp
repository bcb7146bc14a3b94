/*
 * Talks to the Google Calendar API: it lists calendars, reads events in a time window or since a
 * sync token, and runs the sign-in. Each API call goes through authed(), which gets an access
 * token from bearer() and repeats the request once after a 401. The access tokens are cached in
 * memory by refresh token, so calendars on the same credential share one. The provider helpers
 * build addresses and forms and read JSON answers without letting the parser throw. A revoked
 * grant and an expired sync token have exception types of their own, so that callers can react to
 * them.
 */
#include "state/calendar_refresh/google_calendar_api.h"

#include "platform/cloud/cloud_error.h"

namespace lumenfold {

namespace provider {

QString apiError(const QString& what, const HttpResponse& response, const char* fallback) {
  QString text = what + QStringLiteral(" failed: HTTP ") + QString::number(response.status);
  // With exceptions switched off, a body that is not JSON parses to a discarded value, which fails
  // is_object() and leaves just the status in the text.
  const Json body = Json::parse(response.body.toStdString(), nullptr, false);
  if (!body.is_object()) return text;
  const auto error = body.find("error");
  if (error == body.end() || !error->is_object()) return text;
  // The first key holding text wins. A 403 with {"error": {"message": "Limit"}} gives
  // "calendarList failed: HTTP 403 — Limit"; without a message the fallback key is tried.
  for (const char* key : {"message", fallback}) {
    const auto detail = error->find(key);
    if (detail != error->end() && detail->is_string()) {
      return text + QStringLiteral(" — ") + QString::fromStdString(detail->get<std::string>());
    }
  }
  return text;
}

// Token endpoints send "error" as plain text, where apiError() expects an object. Any other shape
// gives an empty string, which matches no code.
QString tokenErrorCode(const HttpResponse& response) {
  const Json body = Json::parse(response.body.toStdString(), nullptr, false);
  if (!body.is_object()) return {};
  const auto error = body.find("error");
  return error != body.end() && error->is_string()
             ? QString::fromStdString(error->get<std::string>())
             : QString();
}

QByteArray formBody(const QUrlQuery& form) {
  // QUrlQuery leaves a plus sign as it is, but a form decoder reads it as a space. A value "a+b"
  // must therefore go out as "a%2Bb".
  return form.query(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%2B")).toUtf8();
}

Json objectBody(const HttpResponse& response, const QString& what) {
  Json body = Json::parse(response.body.toStdString(), nullptr, false);
  if (!body.is_object()) throw Error(what + QStringLiteral(" answered something other than a JSON object"));
  return body;
}

// Missing, non-text and empty values all give an empty string; the paging loops rely on this to
// see the last page.
QString textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
}

QString zulu(DateTime at) {
  // Whole seconds are enough for a window, and every server reads them.
  const DateTimeFields f = at.toUtc().fields();
  // Each field is padded with zeros, giving for example 2025-03-04T05:06:07Z.
  return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
      .arg(f.year, 4, 10, QLatin1Char('0'))
      .arg(f.month, 2, 10, QLatin1Char('0'))
      .arg(f.day, 2, 10, QLatin1Char('0'))
      .arg(f.hour, 2, 10, QLatin1Char('0'))
      .arg(f.minute, 2, 10, QLatin1Char('0'))
      .arg(f.second, 2, 10, QLatin1Char('0'));
}

// Joins without a double slash: a base path "/v3/" and "/users" give "/v3/users". The path must
// already be percent-encoded, since strict mode keeps its escapes as they are and does not encode
// the percent signs again.
QUrl under(const QUrl& base, const QString& path) {
  QUrl url = base;
  QString basePath = base.path(QUrl::FullyEncoded);
  while (basePath.endsWith(u'/')) basePath.chop(1);
  url.setPath(basePath + path, QUrl::StrictMode);
  return url;
}

}  // namespace provider

namespace {

QUrl withQuery(QUrl url, const QUrlQuery& query) {
  // The plus sign is escaped for the same reason as in formBody(): page and sync tokens are opaque
  // and must arrive unchanged.
  url.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%2B")),
               QUrl::StrictMode);
  return url;
}

}  // namespace

using provider::textOf;
using provider::zulu;

GoogleCalendarApi::GoogleCalendarApi(GoogleCalendarConfig config, HttpGet get, HttpPost post,
                                     std::function<DateTime()> now)
    : config_(std::move(config)), get_(std::move(get)), post_(std::move(post)), now_(std::move(now)) {}

QCoro::Task<QString> GoogleCalendarApi::bearer(ProviderCred cred) {
  const auto cached = tokens_.constFind(cred.refreshToken);
  // A token is given up a minute early so that it does not expire on the way. One valid for 3600 s
  // is reused for just under 3540 s.
  if (cached != tokens_.constEnd() && cached->expiry > now_() + std::chrono::seconds(60)) {
    co_return cached->token;
  }
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("client_id"), config_.client.clientId);
  form.addQueryItem(QStringLiteral("client_secret"), config_.client.clientSecret);
  form.addQueryItem(QStringLiteral("refresh_token"), cred.refreshToken);
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  const HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  const QByteArray body = provider::formBody(form);
  const HttpResponse response =
      co_await post_(config_.client.tokenEndpoint, headers, body, kProviderRequestLimit);
  if (response.status != 200) {
    // This code means that the refresh token itself no longer works, so trying again is pointless;
    // other failures stay ordinary errors.
    if (provider::tokenErrorCode(response) == QStringLiteral("invalid_grant")) throw GoogleAuthRevoked();
    throw Error(QStringLiteral("token refresh failed: HTTP %1").arg(response.status));
  }
  const Json answer = provider::objectBody(response, QStringLiteral("the token endpoint"));
  const auto access = answer.find("access_token");
  if (access == answer.end() || !access->is_string()) {
    throw Error(QStringLiteral("the token endpoint gave no access token"));
  }
  const auto expires = answer.find("expires_in");
  const qint64 seconds =
      expires != answer.end() && expires->is_number() ? expires->get<qint64>() : 3600;
  const QString token = QString::fromStdString(access->get<std::string>());
  tokens_.insert(cred.refreshToken, {now_() + std::chrono::seconds(seconds), token});
  co_return token;
}

QCoro::Task<HttpResponse> GoogleCalendarApi::authed(ProviderCred cred, QUrl url) {
  const QString token = co_await bearer(cred);
  const HttpHeaders headers{{"Authorization", "Bearer " + token.toUtf8()}};
  HttpResponse response = co_await get_(url, headers, kProviderRequestLimit);
  if (response.status != 401) co_return response;
  // Without this removal bearer() would hand back the very token that was just refused.
  tokens_.remove(cred.refreshToken);
  const QString fresh = co_await bearer(cred);
  const HttpHeaders retry{{"Authorization", "Bearer " + fresh.toUtf8()}};
  // There is no second retry: if this answer is a 401 too, it goes back to the caller, which
  // treats it like any other failed status.
  response = co_await get_(url, retry, kProviderRequestLimit);
  co_return response;
}

QCoro::Task<QList<GoogleCalendarInfo>> GoogleCalendarApi::listCalendars(const ProviderCred& credArgument) {
  // The copy is made before the first suspension, because the caller's object may be gone when a
  // later page is requested.
  const ProviderCred cred = credArgument;
  QList<GoogleCalendarInfo> out;
  QString pageToken;
  for (;;) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("250"));
    if (!pageToken.isEmpty()) query.addQueryItem(QStringLiteral("pageToken"), pageToken);
    const QUrl url =
        withQuery(provider::under(config_.apiBase, QStringLiteral("/users/me/calendarList")), query);
    const HttpResponse response = co_await authed(cred, url);
    if (response.status != 200) throw Error(provider::apiError(QStringLiteral("calendarList"), response, "status"));
    const Json body = provider::objectBody(response, QStringLiteral("calendarList"));
    const auto items = body.find("items");
    if (items != body.end() && items->is_array()) {
      for (const Json& item : *items) {
        // An entry without a text id could not be addressed later, so it is skipped and the rest
        // of the list is kept.
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
        GoogleCalendarInfo info;
        info.id = textOf(item, "id");
        // The user's own name for the calendar comes before its original title, and the id stands
        // in when neither is text.
        if (item.contains("summaryOverride") && item["summaryOverride"].is_string()) {
          info.name = textOf(item, "summaryOverride");
        } else if (item.contains("summary") && item["summary"].is_string()) {
          info.name = textOf(item, "summary");
        } else {
          info.name = info.id;
        }
        info.primary = item.contains("primary") && item["primary"].is_boolean() && item["primary"].get<bool>();
        out.push_back(info);
      }
    }
    pageToken = textOf(body, "nextPageToken");
    if (pageToken.isEmpty()) break;
  }
  co_return out;
}

// Gathers all pages of one query into a single result. The parameters are taken by value because
// the coroutine outlives the calls in listEvents() and listChanges(). If a page fails, the
// exception drops the pages already read, so callers get a complete list or none.
QCoro::Task<ProviderPage> GoogleCalendarApi::listPages(ProviderCred cred, QString calendarId,
                                                       QUrlQuery query) {
  const QUrl events = provider::under(
      config_.apiBase, QStringLiteral("/calendars/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(calendarId)) +
                           QStringLiteral("/events"));
  ProviderPage page;
  QString pageToken;
  std::optional<QString> syncToken;
  for (;;) {
    // Each page starts again from the original query, so page tokens do not pile up.
    QUrlQuery pageQuery = query;
    if (!pageToken.isEmpty()) pageQuery.addQueryItem(QStringLiteral("pageToken"), pageToken);
    const QUrl url = withQuery(events, pageQuery);
    const HttpResponse response = co_await authed(cred, url);
    // The server answers 410 when a sync token is no longer valid. It is tested before the general
    // check so that callers can tell it apart and start over with a full listing.
    if (response.status == 410) throw GoogleSyncGone();
    if (response.status != 200) throw Error(provider::apiError(QStringLiteral("events.list"), response, "status"));
    const Json body = provider::objectBody(response, QStringLiteral("events.list"));
    const auto items = body.find("items");
    if (items != body.end() && items->is_array()) {
      for (const Json& item : *items) page.events.push_back(item);
    }
    if (const QString next = textOf(body, "nextSyncToken"); !next.isEmpty()) syncToken = next;
    pageToken = textOf(body, "nextPageToken");
    if (pageToken.isEmpty()) break;
  }
  // Without a sync token the next poll could not ask for changes, so even a list with events
  // counts as a failure.
  if (!syncToken) throw Error(QStringLiteral("events.list returned no nextSyncToken"));
  page.nextToken = *syncToken;
  co_return page;
}

// The full read: events between timeMin and timeMax, with recurring ones expanded into single
// instances. The resulting nextToken is what listChanges() takes later.
QCoro::Task<ProviderPage> GoogleCalendarApi::listEvents(const ProviderCred& cred,
                                                        const QString& calendarId, DateTime timeMin,
                                                        DateTime timeMax) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
  query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("2500"));
  query.addQueryItem(QStringLiteral("timeMin"), zulu(timeMin));
  query.addQueryItem(QStringLiteral("timeMax"), zulu(timeMax));
  return listPages(cred, calendarId, query);
}

QCoro::Task<ProviderPage> GoogleCalendarApi::listChanges(const ProviderCred& cred,
                                                         const QString& calendarId,
                                                         const QString& syncToken) {
  // The sync token takes the place of the time window, which the API does not accept beside it.
  // singleEvents must match the query that produced the token.
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
  query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("2500"));
  query.addQueryItem(QStringLiteral("syncToken"), syncToken);
  return listPages(cred, calendarId, query);
}

// Takes the address from the middle one of the token's three dot-separated parts, which is
// base64url-encoded JSON. Any flaw in the form gives nullopt and no exception, so a missing
// address need not stop the caller.
std::optional<QString> emailFromIdToken(const std::optional<QString>& idToken) {
  if (!idToken) return std::nullopt;
  const QStringList parts = idToken->split(u'.');
  if (parts.size() != 3) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  // Because of the abort flag, a stray character makes decoding fail here; by default it would be
  // skipped.
  if (!decoded) return std::nullopt;
  const Json claims = Json::parse(decoded.decoded.toStdString(), nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  for (const char* key : {"email", "preferred_username"}) {
    const auto it = claims.find(key);
    if (it != claims.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return std::nullopt;
}

QCoro::Task<std::optional<GoogleTokenBundle>> connectGoogleCalendar(GoogleCalendarConfig config,
                                                                   OAuthEnvironment environment) {
  QStringList scopes;
  scopes << QStringLiteral("openid") << QStringLiteral("email") << config.readOnlyScope;
  try {
    co_return co_await runGoogleLoopbackFlow(config.client, scopes, environment, true);
  } catch (const CloudError& e) {
    // A user who cancels gets an empty result, not an error; every other CloudError passes on to
    // the caller.
    if (e.code() != QStringLiteral("canceled")) throw;
  }
  co_return std::nullopt;
}

}  // namespace lumenfold
