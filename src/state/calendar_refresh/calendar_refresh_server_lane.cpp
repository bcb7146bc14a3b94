/*
 * Polls a provider calendar through the web service when this device holds no credential for it.
 * calApiPost adds the account's ID token and turns a missing one into a local 401, so pollViaProxy
 * treats signed out and refused alike. The status decides what is recorded about the server's
 * credential, and a 200 answer is merged as a full list, as changes or not at all. Success and
 * failure then go through the same bookkeeping as in the device lane.
 */
#include <QDebug>

#include "models/calendar.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/calendar_refresh/provider_events.h"

namespace lumenfold {

void CalendarRefreshService::setCalendarApi(
    QUrl base, std::function<QCoro::Task<std::optional<QString>>()> idToken) {
  calApiBase_ = std::move(base);
  idToken_ = std::move(idToken);
}

QCoro::Task<HttpResponse> CalendarRefreshService::calApiPost(QString path, Json body) {
  const auto alive = alive_;
  std::optional<QString> token;
  // Without a token source or a base address the token stays empty, which counts as signed out.
  if (idToken_ && calApiBase_.isValid() && !calApiBase_.isEmpty()) {
    try {
      token = co_await idToken_();
    } catch (const std::exception&) {
      // A failure to get the token also counts as signed out and not as a transport error, so it
      // causes no back-off in pollViaProxy.
      token.reset();
    }
  }
  // The members read below need a living service. pollViaProxy catches this error, sees that alive
  // is false and returns without touching anything.
  if (!*alive) throw HttpError(QStringLiteral("the calendar service is gone"));
  if (!token || token->isEmpty()) {
    HttpResponse signedOut;
    signedOut.status = 401;
    signedOut.body = QByteArrayLiteral(R"({"error":"signed_out"})");
    co_return signedOut;
  }
  const QUrl url = provider::under(calApiBase_, path);
  const HttpHeaders headers{{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + token->toUtf8()}};
  const QByteArray text = QByteArray::fromStdString(body.dump());
  // The local copy keeps the function object alive through the await, even if setHttpPost replaces
  // the member.
  const HttpPost post = httpPost_;
  co_return co_await post(url, headers, text, kCalApiLimit);
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::pollViaProxy(
    const CalendarPtr& calendarArgument, bool force) {
  const CalendarPtr calendar = calendarArgument;
  const QString id = calendar->id;
  const auto alive = alive_;
  const std::shared_ptr<FetchState> state = co_await stateFor(id);
  if (!*alive) co_return std::nullopt;
  const QString kind = calendar->sourceKind;
  const QString provider =
      kind == QStringLiteral("outlook") ? QStringLiteral("Outlook") : QStringLiteral("Google");
  // Used for forced refreshes only; a background poll that finds no credential on the server stays
  // quiet.
  const QString elsewhere = QStringLiteral("Connected on another device — refresh it there, or connect ") +
                            provider + QStringLiteral(" here.");
  enterRefreshing(id);

  Counts result;
  try {
    Json request{{"calendarId", id.toStdString()}};
    if (force) request["force"] = true;
    const HttpResponse response = co_await calApiPost(QStringLiteral("/poll"), std::move(request));
    if (!*alive) co_return std::nullopt;
    switch (response.status) {
      case 401:
        // Not signed in here, or the token was refused: nothing is known
        // about the server's credential, and the next tick asks again.
        if (force) setError(id, elsewhere);
        break;
      case 404:
        // A recorded false together with the check time makes serverRecheckDue hold background
        // polls off for 15 minutes. This is a regular answer, so the failure count stays as it is.
        state->serverCred = false;
        state->serverCheckedAt = now();
        persistState(id);
        if (force) setError(id, elsewhere);
        break;
      case 409:
        state->serverCred = true;
        // The server has a credential, but it no longer works. This text is set for background
        // polls too, because the user has to reconnect.
        state->serverInvalid = true;
        state->serverCheckedAt = now();
        persistState(id);
        setError(id, provider + QStringLiteral(" access expired — reconnect this calendar."));
        break;
      case 200: {
        const Json body = provider::objectBody(response, QStringLiteral("the calendar poll"));
        state->serverCred = true;
        state->serverInvalid = false;
        state->serverCheckedAt = now();
        const auto email = body.find("email");
        // An absent, empty or mistyped address leaves the last known one in place.
        if (email != body.end() && email->is_string() && !email->get<std::string>().empty()) {
          state->serverEmail = QString::fromStdString(email->get<std::string>());
        }
        const auto modeAt = body.find("mode");
        const QString mode = modeAt != body.end() && modeAt->is_string()
                                 ? QString::fromStdString(modeAt->get<std::string>())
                                 : QString();
        const auto eventsAt = body.find("events");
        const Json events =
            eventsAt != body.end() && eventsAt->is_array() ? *eventsAt : Json::array();
        MergeCounts counts;
        // Nothing to merge, but the zero counts still pass through mergeSucceeded, so this answer
        // ends a back-off and clears the error.
        if (mode == QStringLiteral("noop")) {
        } else if (mode == QStringLiteral("full")) {
          QList<IcsEvent> entries;
          for (const Json& event : events) {
            if (auto entry = feedItemFromProviderEvent(kind, event)) entries.push_back(std::move(*entry));
          }
          counts = app_.mergeFeed(calendar, entries);
        } else {
          // Any mode other than noop and full is handled as changes, a missing one included.
          // Without an integer windowAnchorMs, deltaRecords gets an empty anchor.
          std::optional<DateTime> anchor;
          const auto anchorAt = body.find("windowAnchorMs");
          if (anchorAt != body.end() && anchorAt->is_number_integer()) {
            anchor = DateTime::fromMillisSinceEpoch(anchorAt->get<std::int64_t>());
          }
          const QList<DeltaRecord> records = deltaRecords(kind, events, anchor);
          if (!records.isEmpty()) counts = app_.mergeFeed(calendar, snapshotPlusDelta(*calendar, records));
        }
        result = mergeSucceeded(calendar, *state, counts, force);
        break;
      }
      default:
        // Thrown so that unexpected statuses share the handler below with transport and parsing
        // failures. A first 500, for example, sets the retry text and a wait of 120 s.
        throw Error(QStringLiteral("poll failed: HTTP %1").arg(response.status));
    }
  } catch (const std::exception& e) {
    if (!*alive) co_return std::nullopt;
    qDebug().noquote() << QStringLiteral("server calendar poll failed (") + calendar->name +
                              QStringLiteral("): ") + errorMessage(e);
    setError(id, QStringLiteral("Couldn't reach ") + provider + QStringLiteral(" — will retry."));
    bumpBackoff(*state, id, std::chrono::seconds(60));
    result.reset();
  }
  leaveRefreshing(id);
  co_return result;
}

}  // namespace lumenfold
