/*
 * Subscribes to .ics feeds by address and polls them for changes. Both paths normalize the
 * address, fetch it and check that the body looks like a calendar before the app state merges it.
 * The validators and body hash kept in a feed's fetch state let later polls skip a body that has
 * not changed. Each coroutine holds its own copy of the alive flag and checks it after waiting,
 * before it touches the service's members again.
 */
#include <QCryptographicHash>
#include <QDebug>
#include <algorithm>

#include "models/calendar.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "util/ics/ics_parse.h"
#include "util/json.h"

namespace lumenfold {

namespace {

const QString kNotAUrl = QStringLiteral("That doesn't look like a URL.");
const QString kNotWeb =
    QStringLiteral("Only web addresses (https://, http:// or webcal://) can be subscribed to.");
const QString kNotCalendar = QStringLiteral("That URL doesn't serve an .ics calendar.");
const QString kFeedUnreachable = QStringLiteral("Couldn't reach the feed — will retry.");

// Serves only to notice that a feed's body has changed.
QString sha1Hex(const QByteArray& body) {
  return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex());
}

// Whether the body, upper-cased, holds "BEGIN:VCALENDAR". The marker is
// ASCII, so the bytes are compared without decoding the whole feed.
bool holdsCalendarMarker(QByteArrayView body) {
  static constexpr std::string_view marker = "BEGIN:VCALENDAR";
  // Only the body's side is upper-cased, so the marker itself must stay in upper case.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return std::search(body.begin(), body.end(), marker.begin(), marker.end(),
                     [&](char a, char b) { return upper(a) == b; }) != body.end();
}

}  // namespace

QUrl CalendarRefreshService::normalizeIcsUrl(const QString& text) {
  QString address = text.trimmed();
  if (address.left(9).toLower() == QStringLiteral("webcal://")) {
    address = QStringLiteral("https://") + address.mid(9);
  }
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) throw FormatError(kNotAUrl);
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
    throw FormatError(kNotWeb);
  }
  if (url.host().isEmpty()) throw FormatError(kNotAUrl);
  return url;
}

QCoro::Task<CalendarRefreshService::CalendarPtr> CalendarRefreshService::subscribe(
    const QString& urlArgument, bool ghostNewEvents, const QString& nameArgument) {
  // Copied because the references may no longer be valid once the coroutine has been suspended.
  const QString address = urlArgument;
  const QString name = nameArgument;
  const auto alive = alive_;
  QUrl url;
  try {
    url = normalizeIcsUrl(address);
  } catch (const FormatError& e) {
    throw Error(e.message());
  }
  HttpResponse response;
  try {
    response = co_await httpGet_(url, {}, kFeedTimeout);
  } catch (const HttpError&) {
    throw Error(QStringLiteral("Couldn't reach that URL."));
  }
  if (!*alive) throw Error(QStringLiteral("Couldn't reach that URL."));
  if (response.status != 200) {
    throw Error(QStringLiteral("The feed answered HTTP %1.").arg(response.status));
  }
  if (!holdsCalendarMarker(response.body)) throw Error(kNotCalendar);

  // The calendar gets the address as typed, not the normalized one; pollIcs normalizes the source
  // address again on each poll.
  const CalendarPtr calendar = app_.subscribeCalendar(address, response.body, ghostNewEvents, name);
  auto state = std::make_shared<FetchState>();
  // Kept from the first download, so that the first poll can already be answered with 304 or
  // recognise the same body.
  state->etag = response.header("etag");
  state->lastModified = response.header("last-modified");
  state->bodyHash = sha1Hex(response.body);
  state->lastLocalPollAt = now();
  states_.insert(calendar->id, state);
  persistState(calendar->id);
  errors_.remove(calendar->id);
  emit changed();
  co_return calendar;
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::pollIcs(
    const CalendarPtr& calendarArgument, bool force) {
  const CalendarPtr calendar = calendarArgument;
  const QString id = calendar->id;
  const auto alive = alive_;
  const std::shared_ptr<FetchState> state = co_await stateFor(id);
  if (!*alive) co_return std::nullopt;
  // Paired with leaveRefreshing at the end. Failures are caught below so that they reach it too;
  // only a service that is gone skips it.
  enterRefreshing(id);

  Counts result;
  try {
    HttpHeaders headers;
    // Sent even when the poll is forced, so a forced poll can also end in 304, with nothing to
    // merge.
    if (state->etag) headers.append({"If-None-Match", state->etag->toLatin1()});
    if (state->lastModified) headers.append({"If-Modified-Since", state->lastModified->toLatin1()});
    const QUrl url = normalizeIcsUrl(calendar->sourceUrl);
    const HttpResponse response = co_await httpGet_(url, headers, kFeedTimeout);
    if (!*alive) co_return std::nullopt;

    if (response.status == 304) {
      result = mergeSucceeded(calendar, *state, {}, force, false);
    } else if (response.status != 200) {
      // A failed answer leaves the validators and hash as they were, so the next poll still
      // compares with the last body that was accepted.
      setError(id, QStringLiteral("The feed answered HTTP %1 — check that the URL still works.")
                       .arg(response.status));
      bumpBackoff(*state, id, kIcsGap);
    } else {
      const QString hash = sha1Hex(response.body);
      const auto etag = response.header("etag");
      const auto lastModified = response.header("last-modified");
      // Some servers answer 200 with an unchanged body. The merge is then skipped, but new
      // validators are kept for the next request; they are compared before being overwritten. A
      // forced poll merges the same body again.
      if (!force && state->bodyHash == hash) {
        const bool validatorsChanged = etag != state->etag || lastModified != state->lastModified;
        state->etag = etag;
        state->lastModified = lastModified;
        result = mergeSucceeded(calendar, *state, {}, false, validatorsChanged);
      } else if (!holdsCalendarMarker(response.body)) {
        setError(id, kNotCalendar);
        bumpBackoff(*state, id, kIcsGap);
      } else {
        const MergeCounts counts =
            app_.mergeFeed(calendar, parseIcs(QByteArrayView(response.body)));
        // Taken only once merged, so that a failed merge is tried again.
        state->etag = etag;
        state->lastModified = lastModified;
        state->bodyHash = hash;
        result = mergeSucceeded(calendar, *state, counts, force);
      }
    }
  } catch (const std::exception& e) {
    if (!*alive) co_return std::nullopt;
    // Our errors name the feed's host at most: its path and query can hold
    // a private address's secret.
    qDebug().noquote() << QStringLiteral("calendar feed refresh failed (") + calendar->name +
                              QStringLiteral("): ") + errorMessage(e);
    setError(id, kFeedUnreachable);
    bumpBackoff(*state, id, kIcsGap);
    result.reset();
  }
  leaveRefreshing(id);
  co_return result;
}

}  // namespace lumenfold
