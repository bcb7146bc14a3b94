/*
 * Talks to Microsoft Graph for calendars and events, and runs the browser sign-in that first
 * yields the tokens. Graph requests go through authed, which gets an access token from bearer and
 * repeats a request once after a 401; both work on the shared cache tokens_. fullSync and
 * listChanges differ only in their first URL: drain then follows the pages up to the delta link,
 * and enrich swaps recurring series for the instances that listInstances fetches. The sign-in at
 * the end is a free function that hands its tokens to the caller and leaves the cache alone.
 */
#include "state/calendar_refresh/outlook_calendar_api.h"

#include <QSet>

#include "platform/cloud/cloud_error.h"
#include "state/oauth/loopback_redirect_server.h"

namespace lumenfold {

using provider::textOf;
using provider::zulu;

namespace {

// Sent with each GET. The UTC preference matters to the event mapping, which reads Graph's times
// as UTC because they carry no zone of their own.
const QByteArray kPrefer = QByteArrayLiteral("outlook.timezone=\"UTC\", odata.maxpagesize=200");
// Instances reach the event mapping with these fields alone, so a field newly read in
// feedItemFromOutlookEvent has to be added here too, or it will be absent for recurring events.
const QString kInstanceFields = QStringLiteral(
    "id,type,seriesMasterId,subject,bodyPreview,start,end,isAllDay,isCancelled,location,webLink");

// Replaces whatever query `url` had. Without `select` no "$select" is sent, and the server chooses
// the fields.
QUrl windowed(QUrl url, DateTime start, DateTime end, const QString& select = {}) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("startDateTime"), zulu(start));
  query.addQueryItem(QStringLiteral("endDateTime"), zulu(end));
  if (!select.isEmpty()) query.addQueryItem(QStringLiteral("$select"), select);
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// Encodes an id as one path segment: "a/b=" becomes "a%2Fb%3D", so a slash inside an id cannot
// split the path.
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace

OutlookCalendarApi::OutlookCalendarApi(OutlookCalendarConfig config, HttpGet get, HttpPost post,
                                       std::function<DateTime()> now,
                                       std::function<void(const CredPtr&)> onRotated)
    : config_(std::move(config)),
      get_(std::move(get)),
      post_(std::move(post)),
      now_(std::move(now)),
      onRotated_(std::move(onRotated)) {}

// Returns a cached access token of this credential object or trades its refresh token for a new
// one. Entries are matched by object identity, so two objects holding the same refresh token are
// cached apart.
QCoro::Task<QString> OutlookCalendarApi::bearer(CredPtr cred) {
  // The cache holds its owners weakly and does not keep a credential alive; entries whose
  // credential is gone are cleared here.
  std::erase_if(tokens_, [](const Token& t) { return t.owner.expired(); });
  for (const Token& t : tokens_) {
    // The 60 s margin keeps a token from expiring on its way: one granted for 3600 s is reused for
    // just under 3540 s.
    if (t.owner.lock() == cred && t.expiry > now_() + std::chrono::seconds(60)) co_return t.token;
  }
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("client_id"), config_.clientId);
  form.addQueryItem(QStringLiteral("refresh_token"), cred->refreshToken);
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  form.addQueryItem(QStringLiteral("scope"), kOutlookScope);
  const HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  const QByteArray body = provider::formBody(form);
  const HttpResponse response =
      co_await post_(config_.tokenEndpoint, headers, body, kProviderRequestLimit);
  if (response.status != 200) {
    // A refused refresh token gets its own error type so that a caller can tell it from a passing
    // failure, which is thrown as a plain Error.
    if (provider::tokenErrorCode(response) == QStringLiteral("invalid_grant")) throw OutlookAuthRevoked();
    throw Error(QStringLiteral("token refresh failed: HTTP %1").arg(response.status));
  }
  const Json answer = provider::objectBody(response, QStringLiteral("the token endpoint"));
  const auto access = answer.find("access_token");
  if (access == answer.end() || !access->is_string()) {
    throw Error(QStringLiteral("the token endpoint gave no access token"));
  }
  const QString rotated = textOf(answer, "refresh_token");
  // The new refresh token is put into the shared object before the callback runs, so the callback
  // sees the current value. An answer that repeats the old token or has none changes nothing and
  // reports nothing.
  if (!rotated.isEmpty() && rotated != cred->refreshToken) {
    cred->refreshToken = rotated;
    if (onRotated_) onRotated_(cred);
  }
  const auto expires = answer.find("expires_in");
  // A missing or non-numeric lifetime counts as one hour.
  const qint64 seconds =
      expires != answer.end() && expires->is_number() ? expires->get<qint64>() : 3600;
  const QString token = QString::fromStdString(access->get<std::string>());
  // Removes the credential's earlier entry first, including one stored by another call while this
  // one awaited the answer, so that one entry per credential remains.
  std::erase_if(tokens_, [&](const Token& t) { return t.owner.lock() == cred; });
  tokens_.push_back({cred, now_() + std::chrono::seconds(seconds), token});
  co_return token;
}

QCoro::Task<HttpResponse> OutlookCalendarApi::send(QUrl url, QString token) {
  const HttpHeaders headers{{"Authorization", "Bearer " + token.toUtf8()}, {"Prefer", kPrefer}};
  co_return co_await get_(url, headers, kProviderRequestLimit);
}

// Sends the request with at most one repeat. A second 401 is not thrown here but returned like any
// other status, and the callers turn it into an error.
QCoro::Task<HttpResponse> OutlookCalendarApi::authed(CredPtr cred, QUrl url) {
  const QString token = co_await bearer(cred);
  HttpResponse response = co_await send(url, token);
  if (response.status != 401) co_return response;
  // Without this, bearer would hand back the same refused token for as long as its expiry lies
  // ahead.
  std::erase_if(tokens_, [&](const Token& t) { return t.owner.lock() == cred; });
  const QString fresh = co_await bearer(cred);
  response = co_await send(url, fresh);
  co_return response;
}

QCoro::Task<QList<GoogleCalendarInfo>> OutlookCalendarApi::listCalendars(const CredPtr& credArgument) {
  // A reference parameter may dangle once the coroutine suspends, so the body keeps its own shared
  // pointer.
  const CredPtr cred = credArgument;
  QList<GoogleCalendarInfo> out;
  QUrl url = provider::under(config_.graphBase, QStringLiteral("/me/calendars"));
  // Sets the fields and page size for the first page; later pages are requested by the server's
  // link exactly as given.
  url.setQuery(QStringLiteral("$select=id,name,isDefaultCalendar&$top=100"));
  QSet<QString> seen;
  while (url.isValid() && !url.isEmpty()) {
    // A page may not lead back to one already read.
    if (seen.contains(url.toString())) break;
    seen.insert(url.toString());
    const HttpResponse response = co_await authed(cred, url);
    if (response.status != 200) throw Error(provider::apiError(QStringLiteral("calendars"), response, "code"));
    const Json body = provider::objectBody(response, QStringLiteral("calendars"));
    const auto value = body.find("value");
    if (value != body.end() && value->is_array()) {
      for (const Json& item : *value) {
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
        GoogleCalendarInfo info;
        info.id = textOf(item, "id");
        // A calendar without a text name shows its id instead.
        info.name = item.contains("name") && item["name"].is_string() ? textOf(item, "name") : info.id;
        info.primary = item.contains("isDefaultCalendar") && item["isDefaultCalendar"].is_boolean() &&
                       item["isDefaultCalendar"].get<bool>();
        out.push_back(info);
      }
    }
    const QString next = textOf(body, "@odata.nextLink");
    // An empty URL ends the loop, so the page without a next link is the last.
    url = next.isEmpty() ? QUrl() : QUrl(next);
  }
  co_return out;
}

// Collects the objects of all pages before expanding any series, since a series may be touched on
// several pages. `start` and `end` do not shape the requests made here; they are passed on to
// enrich.
QCoro::Task<ProviderPage> OutlookCalendarApi::drain(CredPtr cred, QUrl url, DateTime start,
                                                    DateTime end) {
  Json events = Json::array();
  QString deltaLink;
  QSet<QString> seen;
  while (url.isValid() && !url.isEmpty()) {
    if (seen.contains(url.toString())) break;
    seen.insert(url.toString());
    const HttpResponse response = co_await authed(cred, url);
    // Kept apart from other failures because it calls for a full sync rather than another try with
    // the same link.
    if (response.status == 410) throw OutlookSyncGone();
    if (response.status != 200) throw Error(provider::apiError(QStringLiteral("calendarView"), response, "code"));
    const Json body = provider::objectBody(response, QStringLiteral("calendarView"));
    const auto value = body.find("value");
    if (value != body.end() && value->is_array()) {
      for (const Json& item : *value) events.push_back(item);
    }
    if (const QString link = textOf(body, "@odata.deltaLink"); !link.isEmpty()) deltaLink = link;
    const QString next = textOf(body, "@odata.nextLink");
    url = next.isEmpty() ? QUrl() : QUrl(next);
  }
  // Events without a link would leave the caller no point to continue from, so the whole listing
  // fails. An empty or invalid starting URL also ends here, as the loop then never runs.
  if (deltaLink.isEmpty()) throw Error(QStringLiteral("calendarView returned no deltaLink"));
  ProviderPage page;
  page.events = co_await enrich(cred, std::move(events), start, end);
  page.nextToken = deltaLink;
  co_return page;
}

// Splits the objects into those kept as they are and the ids of series to expand, then appends the
// instances. With a master M, an occurrence O1 of M and a single event S, kept is [S] and series
// is [M]; if M lists O1 and O2, the result is [S, O1, O2].
QCoro::Task<Json> OutlookCalendarApi::enrich(CredPtr cred, Json events, DateTime start,
                                             DateTime end) {
  Json kept = Json::array();
  QStringList series;
  for (const Json& event : events) {
    // Removal markers pass through untouched, for deltaRecords to turn into removals.
    if (event.is_object() && event.contains("@removed")) {
      kept.push_back(event);
      continue;
    }
    const QString type = textOf(event, "type");
    if (type == QStringLiteral("seriesMaster")) {
      const QString id = textOf(event, "id");
      if (!id.isEmpty() && !series.contains(id)) series << id;
      continue;
    }
    const QString master = textOf(event, "seriesMasterId");
    // One changed occurrence is enough to list its whole series again; the id check keeps a series
    // with many occurrences to a single listing.
    if (type == QStringLiteral("occurrence") && !master.isEmpty()) {
      if (!series.contains(master)) series << master;
      continue;
    }
    kept.push_back(event);
  }
  // Without series no further request is made.
  if (series.isEmpty()) co_return kept;

  QStringList order;
  QHash<QString, Json> instances;
  for (const QString& id : series) {
    const Json listed = co_await listInstances(cred, id, start, end);
    for (const Json& instance : listed) {
      const QString instanceId = textOf(instance, "id");
      if (instanceId.isEmpty()) continue;
      // The hash has no order of its own, so `order` records first appearance. A repeated instance
      // replaces the value but keeps its place.
      if (!instances.contains(instanceId)) order << instanceId;
      instances.insert(instanceId, instance);
    }
  }
  Json out = Json::array();
  for (const Json& event : kept) {
    const bool textId = event.is_object() && event.contains("id") && event["id"].is_string();
    // The listed instance wins over a kept object with the same id, so that no id appears twice,
    // once from the delta and once from the listing.
    if (textId && instances.contains(textOf(event, "id"))) continue;
    out.push_back(event);
  }
  for (const QString& id : order) out.push_back(instances.value(id));
  co_return out;
}

QCoro::Task<Json> OutlookCalendarApi::listInstances(CredPtr cred, QString seriesId, DateTime start,
                                                    DateTime end) {
  QUrl url = windowed(provider::under(config_.graphBase, QStringLiteral("/me/events/") +
                                                             segment(seriesId) +
                                                             QStringLiteral("/instances")),
                      start, end, kInstanceFields);
  Json out = Json::array();
  QSet<QString> seen;
  while (url.isValid() && !url.isEmpty()) {
    if (seen.contains(url.toString())) break;
    seen.insert(url.toString());
    const HttpResponse response = co_await authed(cred, url);
    // A series that no longer exists yields no instances instead of failing the sync of the
    // others; anything gathered from earlier pages is dropped as well.
    if (response.status == 404) co_return Json::array();
    if (response.status != 200) throw Error(provider::apiError(QStringLiteral("instances"), response, "code"));
    const Json body = provider::objectBody(response, QStringLiteral("instances"));
    const auto value = body.find("value");
    if (value != body.end() && value->is_array()) {
      for (const Json& item : *value) {
        if (item.is_object()) out.push_back(item);
      }
    }
    const QString next = textOf(body, "@odata.nextLink");
    url = next.isEmpty() ? QUrl() : QUrl(next);
  }
  co_return out;
}

// Not a coroutine itself: the URL is built and the credential copied into drain's parameters
// before this returns, so the references need not outlive the call.
QCoro::Task<ProviderPage> OutlookCalendarApi::fullSync(const CredPtr& cred, const QString& calendarId,
                                                       DateTime start, DateTime end) {
  const QUrl url = windowed(provider::under(config_.graphBase, QStringLiteral("/me/calendars/") +
                                                                   segment(calendarId) +
                                                                   QStringLiteral("/calendarView/delta")),
                            start, end);
  return drain(cred, url, start, end);
}

QCoro::Task<ProviderPage> OutlookCalendarApi::listChanges(const CredPtr& cred,
                                                          const QString& deltaLink, DateTime start,
                                                          DateTime end) {
  // The link is used unaltered, since it holds the server's sync state. The given window bounds
  // only the expansion of series.
  return drain(cred, QUrl(deltaLink), start, end);
}

QCoro::Task<std::optional<GoogleTokenBundle>> connectOutlookCalendar(OutlookCalendarConfig config,
                                                                   OAuthEnvironment environment,
                                                                   HttpPost post) {
  const QString verifier = randomOauthToken();
  const QString state = randomOauthToken();
  // The server has to exist before the URL is built, because its port is part of the redirect
  // address.
  auto server = std::make_unique<LoopbackRedirectServer>(environment.timers);
  const QString redirectUri = QStringLiteral("http://localhost:%1").arg(server->port());

  QUrlQuery query;
  query.addQueryItem(QStringLiteral("client_id"), config.clientId);
  query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("query"));
  query.addQueryItem(QStringLiteral("scope"), kOutlookScope);
  // Only the challenge travels through the browser. The verifier follows in the token request,
  // which ties the code to this sign-in.
  query.addQueryItem(QStringLiteral("code_challenge"), pkceChallengeFor(verifier));
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  query.addQueryItem(QStringLiteral("state"), state);
  query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
  QUrl url = config.authorizationEndpoint;
  // A literal '+' in a query may be read as a space, so it is escaped.
  url.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%2B")),
               QUrl::StrictMode);

  // The server closes, dropping any other connection, however this ends.
  struct Closer {
    LoopbackRedirectServer* server;
    // Declared after `server`, so it is destroyed first and its pointer is still valid. On the
    // normal path close() has already run by then and is called a second time.
    ~Closer() { server->close(); }
  } closer{server.get()};
  if (!environment.openUrl || !environment.openUrl(url)) {
    throw CloudError(QStringLiteral("browser-unavailable"),
                     QStringLiteral("Could not open the browser for Microsoft sign-in."));
  }
  const QUrlQuery redirect = co_await server->waitForRedirect(kRedirectLimit);
  // A redirect counts only if it returns the state generated above; one belonging to another
  // sign-in is treated like a refusal.
  const bool accepted =
      redirect.hasQueryItem(QStringLiteral("code")) &&
      redirect.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
  if (accepted) {
    co_await server->answer(QStringLiteral("Connected"),
                            QStringLiteral("You can close this tab and return to Lumenfold."));
  } else {
    co_await server->answer(QStringLiteral("Cancelled"), QStringLiteral("You can close this tab."));
  }
  // Closed before the token exchange, so the port is not held open during that request.
  server->close();
  if (!accepted) co_return std::nullopt;

  QUrlQuery form;
  form.addQueryItem(QStringLiteral("client_id"), config.clientId);
  form.addQueryItem(QStringLiteral("code"),
                    redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
  form.addQueryItem(QStringLiteral("code_verifier"), verifier);
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
  // OAuth requires the same redirect address as in the authorization request, even though the
  // server behind it is closed by now.
  form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  form.addQueryItem(QStringLiteral("scope"), kOutlookScope);
  const HttpHeaders headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  const QByteArray body = provider::formBody(form);
  const HttpResponse response = co_await post(config.tokenEndpoint, headers, body, kTokenHeadLimit);
  if (response.status != 200) {
    throw Error(QStringLiteral("Microsoft token exchange failed (%1): %2")
                    .arg(response.status)
                    .arg(QString::fromUtf8(response.body)));
  }
  const Json answer = provider::objectBody(response, QStringLiteral("the token endpoint"));
  GoogleTokenBundle bundle;
  bundle.accessToken = textOf(answer, "access_token");
  // Absent tokens leave the bundle's members at their defaults instead of storing empty text.
  if (const QString refresh = textOf(answer, "refresh_token"); !refresh.isEmpty()) bundle.refreshToken = refresh;
  if (const QString id = textOf(answer, "id_token"); !id.isEmpty()) bundle.idToken = id;
  co_return bundle;
}

}  // namespace lumenfold
