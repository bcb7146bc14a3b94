#include "calendar_poller.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QUrlQuery>

namespace lumenfold::server {

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kBackMs = 30 * kDayMs;
constexpr qint64 kAheadMs = 400 * kDayMs;

QString utcText(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QUrl under(const QUrl& base, const QString& path, const QUrlQuery& query = {}) {
  QUrl url = base;
  QString basePath = base.path(QUrl::FullyEncoded);
  while (basePath.endsWith(u'/')) basePath.chop(1);
  url.setPath(basePath + path, QUrl::StrictMode);
  if (!query.isEmpty()) url.setQuery(query.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")), QUrl::StrictMode);
  return url;
}

QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QString textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

struct CalendarPoller::Run {
  CalendarCredential credential;
  qint64 nowMs = 0;
  std::function<void(CalendarPollOutcome)> done;
  QByteArray accessToken;
  bool outlook = false;
  bool changes = false;
  qint64 anchorMs = 0;
  Json events = Json::array();
  QString nextToken;
};

CalendarPoller::CalendarPoller(CalendarProviders providers, QObject* parent)
    : QObject(parent), providers_(std::move(providers)) {
  network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void CalendarPoller::poll(CalendarCredential credential, qint64 nowMs,
                          std::function<void(CalendarPollOutcome)> done) {
  auto run = std::make_shared<Run>();
  run->credential = std::move(credential);
  run->nowMs = nowMs;
  run->done = std::move(done);
  run->outlook = run->credential.provider == QStringLiteral("outlook");
  refresh(run);
}

void CalendarPoller::finish(const std::shared_ptr<Run>& run, CalendarPollOutcome::Kind kind) {
  CalendarPollOutcome outcome;
  outcome.kind = kind;
  if (kind == CalendarPollOutcome::Kind::Answered) {
    outcome.answer = Json{{"email", run->credential.accountEmail.toStdString()},
                          {"mode", run->changes ? "delta" : "full"},
                          {"events", std::move(run->events)},
                          {"windowAnchorMs", run->anchorMs}};
    run->credential.syncToken = run->nextToken;
    run->credential.windowAnchorMs = run->anchorMs;
  }
  outcome.after = run->credential;
  run->done(std::move(outcome));
}

void CalendarPoller::refresh(const std::shared_ptr<Run>& run) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("client_id"),
                    run->outlook ? providers_.microsoftClientId : providers_.googleClientId);
  if (!run->outlook) form.addQueryItem(QStringLiteral("client_secret"), providers_.googleClientSecret);
  form.addQueryItem(QStringLiteral("refresh_token"), run->credential.refreshToken);
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  if (run->outlook) {
    form.addQueryItem(QStringLiteral("scope"),
                      QStringLiteral("openid email offline_access Calendars.Read Calendars.Read.Shared"));
  }
  QNetworkRequest request(run->outlook ? providers_.microsoftTokenUrl : providers_.googleTokenUrl);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = network_.post(
      request, form.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")).toUtf8());
  connect(reply, &QNetworkReply::finished, this, [this, run, reply] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    if (status != 200) {
      const bool refused = body.is_object() && textOf(body, "error") == QStringLiteral("invalid_grant");
      return finish(run, refused ? CalendarPollOutcome::Kind::Revoked : CalendarPollOutcome::Kind::Failed);
    }
    const QString access = textOf(body, "access_token");
    if (access.isEmpty()) return finish(run, CalendarPollOutcome::Kind::Failed);
    run->accessToken = access.toUtf8();
    if (const QString rotated = textOf(body, "refresh_token"); !rotated.isEmpty()) {
      run->credential.refreshToken = rotated;
    }
    const CalendarCredential& c = run->credential;
    const bool fresh = c.windowAnchorMs && run->nowMs - *c.windowAnchorMs <= kBackMs;
    list(run, !c.syncToken.isEmpty() && fresh);
  });
}

void CalendarPoller::list(const std::shared_ptr<Run>& run, bool changes) {
  run->changes = changes;
  run->events = Json::array();
  run->nextToken.clear();
  const CalendarCredential& c = run->credential;
  run->anchorMs = changes ? *c.windowAnchorMs : run->nowMs;
  QUrl url;
  if (run->outlook) {
    if (changes) {
      url = QUrl(c.syncToken);
    } else {
      QUrlQuery query;
      query.addQueryItem(QStringLiteral("startDateTime"), utcText(run->nowMs - kBackMs));
      query.addQueryItem(QStringLiteral("endDateTime"), utcText(run->nowMs + kAheadMs));
      url = under(providers_.graphBase,
                  QStringLiteral("/me/calendars/") + segment(c.providerCalendarId) +
                      QStringLiteral("/calendarView/delta"),
                  query);
    }
  } else {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("2500"));
    if (changes) {
      query.addQueryItem(QStringLiteral("syncToken"), c.syncToken);
    } else {
      query.addQueryItem(QStringLiteral("timeMin"), utcText(run->nowMs - kBackMs));
      query.addQueryItem(QStringLiteral("timeMax"), utcText(run->nowMs + kAheadMs));
    }
    url = under(providers_.googleCalendarBase,
                QStringLiteral("/calendars/") + segment(c.providerCalendarId) + QStringLiteral("/events"),
                query);
  }
  page(run, url, 0);
}

void CalendarPoller::page(const std::shared_ptr<Run>& run, QUrl url, int pages) {
  // A stored delta link is the provider's; it must stay on the provider.
  const QUrl home = run->outlook ? providers_.graphBase : providers_.googleCalendarBase;
  if (pages >= kMaxPages || url.scheme() != home.scheme() || url.host() != home.host() ||
      url.port() != home.port()) {
    return finish(run, CalendarPollOutcome::Kind::Failed);
  }
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + run->accessToken);
  if (run->outlook) request.setRawHeader("Prefer", R"(outlook.timezone="UTC", odata.maxpagesize=200)");
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, run, reply, url, pages] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 410 && run->changes) return list(run, false);
    if (status != 200) return finish(run, CalendarPollOutcome::Kind::Failed);
    const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    if (!body.is_object()) return finish(run, CalendarPollOutcome::Kind::Failed);
    const auto items = body.find(run->outlook ? "value" : "items");
    if (items != body.end() && items->is_array()) {
      for (const Json& item : *items) run->events.push_back(item);
    }
    if (run->outlook) {
      if (const QString link = textOf(body, "@odata.deltaLink"); !link.isEmpty()) run->nextToken = link;
      if (const QString next = textOf(body, "@odata.nextLink"); !next.isEmpty()) {
        return page(run, QUrl(next), pages + 1);
      }
    } else {
      if (const QString token = textOf(body, "nextSyncToken"); !token.isEmpty()) run->nextToken = token;
      if (const QString next = textOf(body, "nextPageToken"); !next.isEmpty()) {
        QUrl following = url;
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("pageToken"));
        query.addQueryItem(QStringLiteral("pageToken"), next);
        following.setQuery(query.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")), QUrl::StrictMode);
        return page(run, following, pages + 1);
      }
    }
    if (run->nextToken.isEmpty()) return finish(run, CalendarPollOutcome::Kind::Failed);
    finish(run, CalendarPollOutcome::Kind::Answered);
  });
}

}  // namespace lumenfold::server
