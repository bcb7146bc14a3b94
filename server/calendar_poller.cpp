/*
 * Fetches the events of one Google or Outlook calendar without blocking, and reports a single
 * outcome through a callback. Control runs from poll to refresh, which trades the refresh token
 * for an access token, then to list and page, which repeats itself for further pages. Outlook
 * results go on through expandSeries and instancesPage, which take turns until the recurring
 * series are listed. The steps share one Run, held by the callbacks of the pending reply. Replies
 * pass through watch and bodyOf, which enforce a byte limit over the whole poll, and every ending
 * goes through finish.
 */
#include "calendar_poller.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QUrlQuery>
#include <map>

namespace lumenfold::server {

namespace {

constexpr qint64 kDayMs = 86'400'000;
// Both the reach of a listing into the past and the greatest age of its anchor. A window anchored
// 30 days ago covers from 60 days before now to 370 days after; past that age a full listing moves
// it forward.
constexpr qint64 kBackMs = 30 * kDayMs;
constexpr qint64 kAheadMs = 400 * kDayMs;

QString utcText(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Expects `path` to start with a slash and to be percent-encoded already, as segment leaves an id.
// Trailing slashes of the base are dropped so that the join does not double them.
QUrl under(const QUrl& base, const QString& path, const QUrlQuery& query = {}) {
  QUrl url = base;
  QString basePath = base.path(QUrl::FullyEncoded);
  while (basePath.endsWith(u'/')) basePath.chop(1);
  url.setPath(basePath + path, QUrl::StrictMode);
  // QUrlQuery leaves a plus sign as it is, and servers that decode queries as forms read it as a
  // space, which would corrupt a sync token.
  if (!query.isEmpty()) url.setQuery(query.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")), QUrl::StrictMode);
  return url;
}

// Encodes the slash too, so an id such as "a/b" becomes "a%2Fb" and stays one path segment.
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// A missing key, a value that is not a string and a body that failed to parse all give an empty
// string, which callers treat as absent.
QString textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

// The state of one poll. The reply handlers hold it by shared_ptr, so it lives as long as a
// request is pending.
struct CalendarPoller::Run {
  CalendarCredential credential;
  qint64 nowMs = 0;
  std::function<void(CalendarPollOutcome)> done;
  QByteArray accessToken;
  bool outlook = false;
  bool changes = false;
  // The time the listing window is measured from: now for a full listing, the stored anchor for a
  // list of changes.
  qint64 anchorMs = 0;
  Json events = Json::array();
  // Where the next poll resumes: a sync token for Google, a whole delta link for Outlook.
  QString nextToken;
  // Series expansion: the series in the order first met, the next one to
  // list, and the instances collected by id.
  bool seriesFound = false;
  QStringList series;
  qsizetype nextSeries = 0;
  int instancePages = 0;
  Json instances = Json::array();
  std::map<std::string, size_t> instanceAt;
  // The request in flight, what the poll read so far, its time limit.
  QPointer<QNetworkReply> current;
  qint64 bytes = 0;
  QPointer<QTimer> deadline;
  // Set once, by finish. A handler that runs later sees it through bodyOf and stops.
  bool ended = false;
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
  // Any other provider name is handled as Google.
  run->outlook = run->credential.provider == QStringLiteral("outlook");
  run->deadline = new QTimer(this);
  run->deadline->setSingleShot(true);
  // The timer belongs to the poller, so a weak pointer keeps it from holding the run alive.
  connect(run->deadline, &QTimer::timeout, this, [this, weak = std::weak_ptr<Run>(run)] {
    const std::shared_ptr<Run> run = weak.lock();
    if (!run || run->ended) return;
    const QPointer<QNetworkReply> reply = run->current;
    // finish comes before abort because abort emits finished at once. The reply's handler then
    // finds the run ended, and `done` is not called twice.
    finish(run, CalendarPollOutcome::Kind::Failed);
    if (reply) reply->abort();
  });
  // Spans the whole poll, while kRequestTimeoutMs applies to each request separately.
  run->deadline->start(providers_.pollLimitMs);
  refresh(run);
}

QNetworkReply* CalendarPoller::watch(const std::shared_ptr<Run>& run, QNetworkReply* reply) {
  run->current = reply;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, run, reply](qint64 received, qint64 total) {
    // run->bytes counts only the bodies already read. The total is -1 when the server gives no
    // length, so max falls back to what has arrived; a stated length stops an oversized reply
    // early. With 6 MB read, a limit of 10 MB and a stated 5 MB, the first progress signal aborts.
    if (run->bytes + std::max(received, total) > providers_.pollLimitBytes) reply->abort();
  });
  return reply;
}

// The first call of each finished handler. None means the poll has ended, here or earlier, and the
// handler must just return. Other errors pass through, since refresh needs the body of a 400 and
// page the status of a 410.
std::optional<QByteArray> CalendarPoller::bodyOf(const std::shared_ptr<Run>& run, QNetworkReply* reply) {
  if (run->ended) return std::nullopt;
  const QByteArray body = reply->error() == QNetworkReply::OperationCanceledError ? QByteArray()
                                                                                   : reply->readAll();
  run->bytes += body.size();
  // Counts the real size as well, whatever the progress signals reported.
  if (reply->error() == QNetworkReply::OperationCanceledError || run->bytes > providers_.pollLimitBytes) {
    finish(run, CalendarPollOutcome::Kind::Failed);
    return std::nullopt;
  }
  return body;
}

void CalendarPoller::finish(const std::shared_ptr<Run>& run, CalendarPollOutcome::Kind kind) {
  if (run->ended) return;
  run->ended = true;
  // deleteLater, because finish may be running inside this timer's own timeout signal.
  if (run->deadline) run->deadline->deleteLater();
  CalendarPollOutcome outcome;
  outcome.kind = kind;
  if (kind == CalendarPollOutcome::Kind::Answered) {
    outcome.answer = Json{{"email", run->credential.accountEmail.toStdString()},
                          {"mode", run->changes ? "delta" : "full"},
                          {"events", std::move(run->events)},
                          {"windowAnchorMs", run->anchorMs}};
    // Only an answered poll moves the sync position, so a failed one is repeated from the same
    // place.
    run->credential.syncToken = run->nextToken;
    run->credential.windowAnchorMs = run->anchorMs;
  }
  // Handed back for failures too: the credential may hold a rotated refresh token that the caller
  // has to keep.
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
  QNetworkReply* reply = watch(run, network_.post(
      request, form.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")).toUtf8()));
  connect(reply, &QNetworkReply::finished, this, [this, run, reply] {
    reply->deleteLater();
    const std::optional<QByteArray> text = bodyOf(run, reply);
    if (!text) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With exceptions off, malformed JSON gives a discarded value, which is not an object.
    const Json body = Json::parse(text->toStdString(), nullptr, false);
    if (status != 200) {
      // Only invalid_grant means that the user has to connect again. Another status or error, such
      // as a 500, counts as a failure of this poll alone.
      const bool refused = body.is_object() && textOf(body, "error") == QStringLiteral("invalid_grant");
      return finish(run, refused ? CalendarPollOutcome::Kind::Revoked : CalendarPollOutcome::Kind::Failed);
    }
    const QString access = textOf(body, "access_token");
    if (access.isEmpty()) return finish(run, CalendarPollOutcome::Kind::Failed);
    run->accessToken = access.toUtf8();
    // Taken over before any listing, so that it reaches outcome.after even if a later step fails.
    if (const QString rotated = textOf(body, "refresh_token"); !rotated.isEmpty()) {
      run->credential.refreshToken = rotated;
    }
    const CalendarCredential& c = run->credential;
    // Without an anchor there is nothing to measure, so the listing is full. This test also
    // guarantees the anchor that list dereferences when asked for changes.
    const bool fresh = c.windowAnchorMs && run->nowMs - *c.windowAnchorMs <= kBackMs;
    list(run, !c.syncToken.isEmpty() && fresh);
  });
}

// May run twice in a poll, as page falls back to a full listing, so it first drops what an earlier
// attempt collected. The byte count and the deadline carry on.
void CalendarPoller::list(const std::shared_ptr<Run>& run, bool changes) {
  run->changes = changes;
  run->events = Json::array();
  run->nextToken.clear();
  const CalendarCredential& c = run->credential;
  run->anchorMs = changes ? *c.windowAnchorMs : run->nowMs;
  QUrl url;
  if (run->outlook) {
    if (changes) {
      // The delta link already carries its window and position, so no query is added.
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
    // Google then expands recurring events itself, which is why only Outlook results go through
    // expandSeries.
    query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("2500"));
    // Google refuses a sync token combined with timeMin or timeMax; the token stands for the
    // window it was issued for.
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

bool CalendarPoller::onProvider(const std::shared_ptr<Run>& run, const QUrl& url) const {
  // A stored delta link or a next page is the provider's; the bearer token
  // goes nowhere else.
  const QUrl home = run->outlook ? providers_.graphBase : providers_.googleCalendarBase;
  // port() is -1 when the URL names none, so an explicit :443 does not match a base without a
  // port.
  return url.scheme() == home.scheme() && url.host() == home.host() && url.port() == home.port();
}

void CalendarPoller::page(const std::shared_ptr<Run>& run, QUrl url, int pages) {
  // `pages` counts the pages already fetched in this listing, so at most kMaxPages requests are
  // made before it fails.
  if (pages >= kMaxPages || !onProvider(run, url)) return finish(run, CalendarPollOutcome::Kind::Failed);
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + run->accessToken);
  if (run->outlook) request.setRawHeader("Prefer", R"(outlook.timezone="UTC", odata.maxpagesize=200)");
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = watch(run, network_.get(request));
  connect(reply, &QNetworkReply::finished, this, [this, run, reply, url, pages] {
    reply->deleteLater();
    const std::optional<QByteArray> text = bodyOf(run, reply);
    if (!text) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The provider no longer accepts the sync position, so the listing starts over in full. That
    // attempt has `changes` false, so a second 410 fails instead of looping.
    if (status == 410 && run->changes) return list(run, false);
    if (status != 200) return finish(run, CalendarPollOutcome::Kind::Failed);
    const Json body = Json::parse(text->toStdString(), nullptr, false);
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
        // Google wants the original query repeated with the new page token. The old token is
        // removed first, or the third page would be asked for with two.
        QUrl following = url;
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("pageToken"));
        query.addQueryItem(QStringLiteral("pageToken"), next);
        following.setQuery(query.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%2B")), QUrl::StrictMode);
        return page(run, following, pages + 1);
      }
    }
    // Without a position to resume from, the next poll could not ask for changes, so the listing
    // counts as failed.
    if (run->nextToken.isEmpty()) return finish(run, CalendarPollOutcome::Kind::Failed);
    if (run->outlook) return expandSeries(run);
    finish(run, CalendarPollOutcome::Kind::Answered);
  });
}

// Entered once after the last page and again after each series. The first entry sorts the events,
// each entry starts the next series if one is left, and the last one merges the results.
void CalendarPoller::expandSeries(const std::shared_ptr<Run>& run) {
  if (!run->seriesFound) {
    run->seriesFound = true;
    Json kept = Json::array();
    for (Json& event : run->events) {
      // Removal entries are not expanded and go to the merge as they came.
      if (event.is_object() && !event.contains("@removed")) {
        const QString type = textOf(event, "type");
        const QString id = type == QStringLiteral("seriesMaster")  ? textOf(event, "id")
                           : type == QStringLiteral("occurrence") ? textOf(event, "seriesMasterId")
                                                                  : QString();
        // Masters and their occurrences are dropped here, because the instances fetched below
        // replace them. A master S with occurrences O1 and O2, an exception E and a single event X
        // leaves E and X in `kept` and S once in `series`.
        if (type == QStringLiteral("seriesMaster") ||
            (type == QStringLiteral("occurrence") && !id.isEmpty())) {
          if (!id.isEmpty() && !run->series.contains(id)) run->series << id;
          continue;
        }
      }
      kept.push_back(std::move(event));
    }
    run->events = std::move(kept);
  }
  if (run->nextSeries < run->series.size()) {
    // The anchor, not the present time, so that the instances cover the same window as the delta
    // link.
    const qint64 anchor = run->anchorMs;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("startDateTime"), utcText(anchor - kBackMs));
    query.addQueryItem(QStringLiteral("endDateTime"), utcText(anchor + kAheadMs));
    query.addQueryItem(QStringLiteral("$select"),
                       QStringLiteral("id,type,seriesMasterId,subject,bodyPreview,start,end,isAllDay,"
                                      "isCancelled,location,webLink"));
    // Advanced before the request, so the next entry moves on to the following series.
    const QString id = run->series[run->nextSeries++];
    return instancesPage(run, under(providers_.graphBase,
                                    QStringLiteral("/me/events/") + segment(id) + QStringLiteral("/instances"),
                                    query));
  }
  if (!run->series.isEmpty()) {
    Json merged = Json::array();
    for (Json& event : run->events) {
      const Json* id = event.is_object() && event.contains("id") ? &event["id"] : nullptr;
      // An exception can arrive both in the listing and among the instances; the instance wins.
      // With E and X kept and O1, O2 and E fetched, the answer is X, O1, O2, E.
      if (id && id->is_string() && run->instanceAt.contains(id->get<std::string>())) continue;
      merged.push_back(std::move(event));
    }
    for (Json& instance : run->instances) merged.push_back(std::move(instance));
    run->events = std::move(merged);
  }
  finish(run, CalendarPollOutcome::Kind::Answered);
}

void CalendarPoller::instancesPage(const std::shared_ptr<Run>& run, QUrl url) {
  // Counted over all series of the poll together, unlike the pages of a listing.
  if (run->instancePages++ >= kMaxInstancePages || !onProvider(run, url)) {
    return finish(run, CalendarPollOutcome::Kind::Failed);
  }
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + run->accessToken);
  request.setRawHeader("Prefer", R"(outlook.timezone="UTC", odata.maxpagesize=200)");
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = watch(run, network_.get(request));
  connect(reply, &QNetworkReply::finished, this, [this, run, reply] {
    reply->deleteLater();
    const std::optional<QByteArray> text = bodyOf(run, reply);
    if (!text) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A series that is gone has no instances.
    if (status == 404) return expandSeries(run);
    if (status != 200) return finish(run, CalendarPollOutcome::Kind::Failed);
    const Json body = Json::parse(text->toStdString(), nullptr, false);
    if (!body.is_object()) return finish(run, CalendarPollOutcome::Kind::Failed);
    const auto items = body.find("value");
    if (items != body.end() && items->is_array()) {
      for (const Json& item : *items) {
        const QString id = textOf(item, "id");
        // The id is what the merge matches on, so an item without one is left out.
        if (id.isEmpty()) continue;
        // The index stored is the current size, which is where push_back puts a new item. An id
        // met again replaces its earlier copy in place and keeps its position.
        const auto [at, added] = run->instanceAt.try_emplace(id.toStdString(), run->instances.size());
        if (added) {
          run->instances.push_back(item);
        } else {
          run->instances[at->second] = item;
        }
      }
    }
    if (const QString next = textOf(body, "@odata.nextLink"); !next.isEmpty()) {
      return instancesPage(run, QUrl(next));
    }
    // This series is complete; expandSeries picks the next one or merges.
    expandSeries(run);
  });
}

}  // namespace lumenfold::server
