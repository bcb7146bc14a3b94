/*
 * Polls Google and Outlook calendars with a credential held on this device, and signs in,
 * subscribes and reconnects them. A poll goes from pollOauth to pollProvider, which asks for the
 * changes since the stored sync token or falls back to fullProviderSync; either way the events
 * reach the model as a complete list and the outcome lands in the calendar's shared FetchState.
 * The provider clients are made on first use and dropped when the configuration changes. The polls
 * keep a copy of alive_ and check it after each suspension, because the service may be gone by
 * then.
 */
#include <QDebug>

#include "models/calendar.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/calendar_refresh/provider_events.h"
#include "state/calendar_refresh/provider_setting_keys.h"
#include "state/sync/cloud_setting_keys.h"

namespace lumenfold {

namespace {

const QString kOutlook = QStringLiteral("outlook");
const QString kGoogle = QStringLiteral("google");

// An exception_ptr can only be examined by throwing it again. Catching by reference also accepts
// types derived from E. The pointer must not be null, so pollProvider calls this only once a
// failure was captured.
template <typename E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// An exception that does not derive from std::exception has no text to read and gets a fixed one.
// As with holds, the pointer must not be null.
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorMessage(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

// --- Configuration.

void CalendarRefreshService::setProviderConfig(CalendarProviderConfig config) {
  providers_ = std::move(config);
  // The clients were built from the earlier configuration, so the next googleApi() or outlookApi()
  // call has to build new ones. A poll under way holds its own shared_ptr and finishes with the
  // old client.
  googleApi_.reset();
  outlookApi_.reset();
  emit changed();
}

// Works on a copy of the current configuration and installs it in one step at the end, so nothing
// sees half of the new values between two reads.
QCoro::Task<> CalendarRefreshService::readProviderConfig() {
  const auto alive = alive_;
  CalendarProviderConfig config = providers_;
  // The returned task uses this lambda's capture, so the lambda must outlive it; awaiting each
  // read in turn ensures that. A missing setting reads as an empty string.
  const auto read = [this](const TextSetting& key) -> QCoro::Task<QString> {
    const std::optional<QString> value = co_await app_.getSetting(key.name());
    co_return value.value_or(QString()).trimmed();
  };
  // An empty endpoint setting keeps the address already configured. The client ids and the secret
  // are assigned even when empty, so a cleared client id takes effect.
  const auto url = [](QUrl& target, const QString& text) {
    if (!text.isEmpty()) target = QUrl(text);
  };
  config.google.client.clientId = co_await read(settings::kGoogleClientId);
  config.google.client.clientSecret = co_await read(settings::kGoogleClientSecret);
  url(config.google.client.authorizationEndpoint, co_await read(settings::kGoogleAuthEndpoint));
  url(config.google.client.tokenEndpoint, co_await read(settings::kGoogleTokenEndpoint));
  url(config.google.apiBase, co_await read(settings::kGoogleCalendarApiBase));
  config.outlook.clientId = co_await read(settings::kMicrosoftClientId);
  url(config.outlook.authorizationEndpoint, co_await read(settings::kMicrosoftAuthEndpoint));
  url(config.outlook.tokenEndpoint, co_await read(settings::kMicrosoftTokenEndpoint));
  url(config.outlook.graphBase, co_await read(settings::kMicrosoftGraphBase));
  if (*alive) setProviderConfig(std::move(config));
}

bool CalendarRefreshService::providerConfigured(const QString& kind) const {
  return kind == kOutlook ? providers_.outlook.configured() : providers_.google.client.configured();
}

std::shared_ptr<GoogleCalendarApi> CalendarRefreshService::googleApi() {
  if (!googleApi_) {
    googleApi_ = std::make_shared<GoogleCalendarApi>(providers_.google, httpGet_, httpPost_, now_);
  }
  return googleApi_;
}

std::shared_ptr<OutlookCalendarApi> CalendarRefreshService::outlookApi() {
  if (!outlookApi_) {
    const auto alive = alive_;
    // The client can outlive the service, since a poll holds its own reference, so the callback
    // checks alive before it uses this. The save is started and not awaited, because the callback
    // is an ordinary function.
    outlookApi_ = std::make_shared<OutlookCalendarApi>(
        providers_.outlook, httpGet_, httpPost_, now_, [this, alive](const CredPtr& cred) {
          if (*alive) [[maybe_unused]] auto save = saveRotatedCred(cred);
        });
  }
  return outlookApi_;
}

// --- The lanes.

const CalendarRefreshService::ProviderLane& CalendarRefreshService::laneFor(const QString& kind) {
  // pollProvider keeps a reference to its lane across suspensions, and function statics keep that
  // reference valid. Any kind other than outlook gets the Google lane.
  static const ProviderLane google{kGoogle, QStringLiteral("Google"), QStringLiteral("Google Calendar")};
  static const ProviderLane outlook{kOutlook, QStringLiteral("Outlook"), QStringLiteral("Outlook")};
  return kind == kOutlook ? outlook : google;
}

QCoro::Task<ProviderPage> CalendarRefreshService::laneFullSync(QString kind, CredPtr cred,
                                                               QString calendarId, DateTime from,
                                                               DateTime to) {
  if (kind == kOutlook) {
    // The local shared_ptr keeps the client alive through the await, even if setProviderConfig
    // drops the member meanwhile.
    const auto api = outlookApi();
    co_return co_await api->fullSync(cred, calendarId, from, to);
  }
  const auto api = googleApi();
  co_return co_await api->listEvents(*cred, calendarId, from, to);
}

QCoro::Task<ProviderPage> CalendarRefreshService::laneListChanges(QString kind, CredPtr cred,
                                                                  QString calendarId, QString token,
                                                                  DateTime anchor) {
  if (kind == kOutlook) {
    const auto api = outlookApi();
    // The window is rebuilt from the anchor of the last full sync and not from the present time,
    // so successive change requests cover the same span as that sync. The Google call below needs
    // only the calendar id and the token.
    co_return co_await api->listChanges(cred, token, anchor - kWindowBack, anchor + kWindowAhead);
  }
  const auto api = googleApi();
  co_return co_await api->listChanges(*cred, calendarId, token);
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::pollOauth(
    const CalendarPtr& calendar, bool force) {
  // Not a coroutine itself: it hands back pollProvider's task, which holds its own copy of the
  // calendar pointer, so the caller's reference need not last.
  return pollProvider(calendar, laneFor(calendar->sourceKind), force);
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::pollProvider(
    CalendarPtr calendar, const ProviderLane& lane, bool force) {
  const auto alive = alive_;
  const QString id = calendar->id;
  // This is the object cached in states_, shared with other polls of the calendar, so the changes
  // made to it here are what persistState(id) writes.
  const std::shared_ptr<FetchState> state = co_await stateFor(id);
  if (!*alive) co_return std::nullopt;
  const CredPtr cred = co_await credFor(id);
  // These exits come before enterRefreshing and so owe no leaveRefreshing.
  if (!*alive || !cred || cred->invalid) co_return std::nullopt;
  enterRefreshing(id);

  Counts result;
  // The exception is kept for later because co_await is not allowed inside a catch block, and the
  // recovery below needs one.
  std::exception_ptr failure;
  try {
    const DateTime at = now();
    // Changes are asked for only while the anchor is at most kWindowBack old. With an older one
    // the window lies too far behind the present, and a full sync moves it. The full sync also
    // runs when there is no token or anchor yet, as on a first poll.
    if (state->syncToken && state->windowAnchor && at - *state->windowAnchor <= kWindowBack) {
      const DateTime anchor = *state->windowAnchor;
      const ProviderPage page =
          co_await laneListChanges(lane.kind, cred, calendar->sourceUrl, *state->syncToken, anchor);
      if (!*alive) co_return std::nullopt;
      // Set before mergeSucceeded, which writes the state out; otherwise the stored token would be
      // the previous one.
      state->syncToken = page.nextToken;
      const QList<DeltaRecord> records = deltaRecords(lane.kind, page.events, anchor);
      // The full sync gives mergeFeed a whole list, so here the changes are first laid over the
      // calendar's present events. An empty change list skips the merge and still counts as a
      // successful poll, with zero counts.
      const MergeCounts counts =
          records.isEmpty() ? MergeCounts{}
                            : app_.mergeFeed(calendar, snapshotPlusDelta(*calendar, records));
      result = mergeSucceeded(calendar, *state, counts, force);
    } else {
      result = co_await fullProviderSync(calendar, lane, state, cred, force);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after an exception as well, so the service may already be gone, and nothing below may
  // run then.
  if (!*alive) co_return std::nullopt;

  if (failure) {
    result.reset();
    const bool syncGone = lane.kind == kOutlook ? holds<OutlookSyncGone>(failure)
                                                : holds<GoogleSyncGone>(failure);
    const bool revoked = lane.kind == kOutlook ? holds<OutlookAuthRevoked>(failure)
                                               : holds<GoogleAuthRevoked>(failure);
    if (syncGone) {
      // The token is dropped and the state stored before the retry, so a restart in between also
      // begins with a full sync. The lost token alone causes no back-off; only a failure of the
      // second attempt does.
      state->syncToken.reset();
      persistState(id);
      std::exception_ptr again;
      try {
        result = co_await fullProviderSync(calendar, lane, state, cred, force);
      } catch (...) {
        again = std::current_exception();
      }
      if (!*alive) co_return std::nullopt;
      if (again) {
        result.reset();
        providerFailed(lane, *state, *calendar, messageOf(again));
      }
    } else if (revoked) {
      // pollThroughLane skips an invalid credential, so no back-off is needed here. Polling
      // resumes once reconnectProvider has stored a new one.
      cred->invalid = true;
      [[maybe_unused]] auto save = saveCred(id, cred);
      setError(id, lane.label + QStringLiteral(" access expired — reconnect this calendar."));
    } else {
      providerFailed(lane, *state, *calendar, messageOf(failure));
    }
  }
  // Comes after the errors are set: setError emits nothing, and the changed() sent from here is
  // what makes listeners read the new text.
  leaveRefreshing(id);
  co_return result;
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::fullProviderSync(
    CalendarPtr calendar, const ProviderLane& lane, std::shared_ptr<FetchState> state, CredPtr cred,
    bool force) {
  const auto alive = alive_;
  // Taken before the request, because the anchor stored below must match the window asked for.
  // Read after a slow answer, it would describe a later window than the one the token came with.
  const DateTime at = now();
  const ProviderPage page =
      co_await laneFullSync(lane.kind, cred, calendar->sourceUrl, at - kWindowBack, at + kWindowAhead);
  if (!*alive) co_return std::nullopt;
  QList<IcsEvent> entries;
  if (page.events.is_array()) {
    // An event for which the converter gives no item is left out, and the rest still go in.
    for (const Json& event : page.events) {
      if (std::optional<IcsEvent> entry = feedItemFromProviderEvent(lane.kind, event)) {
        entries.push_back(std::move(*entry));
      }
    }
  }
  const MergeCounts counts = app_.mergeFeed(calendar, entries);
  // Token and anchor are set together and before mergeSucceeded, so a single write stores a
  // matching pair.
  state->syncToken = page.nextToken;
  state->windowAnchor = at;
  co_return mergeSucceeded(calendar, *state, counts, force);
}

void CalendarRefreshService::providerFailed(const ProviderLane& lane, FetchState& state,
                                            const Calendar& calendar, const QString& error) {
  // Our errors name at most a host and a status; never a token.
  qDebug().noquote() << lane.kind + QStringLiteral(" calendar poll failed (") + calendar.name +
                            QStringLiteral("): ") + error;
  // The page gets a general sentence, while the detail goes to the log only. With a base of 60 s
  // the first failure waits 120 s, since bumpBackoff counts the failure before it doubles.
  setError(calendar.id, QStringLiteral("Couldn't reach ") + lane.title + QStringLiteral(" — will retry."));
  bumpBackoff(state, calendar.id, std::chrono::seconds(60));
}

// --- Connections.

CalendarRefreshService::CredPtr CalendarRefreshService::credOf(const QString& kind,
                                                               const GoogleTokenBundle& tokens) const {
  // Builds a new object on each call and stores nothing. connectProvider uses one just to list
  // calendars, while subscribePicks and reconnectProvider save theirs. A missing refresh token or
  // address becomes an empty string.
  auto cred = std::make_shared<ProviderCred>();
  cred->provider = kind == kOutlook ? kOutlook : kGoogle;
  cred->refreshToken = tokens.refreshToken.value_or(QString());
  cred->clientId = kind == kOutlook ? providers_.outlook.clientId : providers_.google.client.clientId;
  cred->accountEmail = emailFromIdToken(tokens.idToken).value_or(QString());
  cred->invalid = false;
  return cred;
}

QCoro::Task<std::optional<GoogleTokenBundle>> CalendarRefreshService::signIn(QString kind) {
  // In a coroutine this throw reaches the caller when the task is awaited, not at the call itself.
  if (!providerConfigured(kind)) {
    throw Error(kind == kOutlook ? QStringLiteral("Outlook isn't configured in this build.")
                                 : QStringLiteral("Google Calendar isn't configured in this build."));
  }
  if (kind == kOutlook) {
    co_return co_await connectOutlookCalendar(providers_.outlook, oauth_, httpPost_);
  }
  co_return co_await connectGoogleCalendar(providers_.google, oauth_);
}

QCoro::Task<std::optional<ProviderConnect>> CalendarRefreshService::connectProvider(QString kind) {
  const auto alive = alive_;
  const std::optional<GoogleTokenBundle> bundle = co_await signIn(kind);
  // Later polls depend on the refresh token, so a sign-in that brings none counts as no sign-in.
  if (!*alive || !bundle || !bundle->refreshToken || bundle->refreshToken->isEmpty()) {
    co_return std::nullopt;
  }
  const CredPtr cred = credOf(kind, *bundle);
  // Nothing has been stored at this point, so giving up the choice of calendars leaves no
  // subscription or credential behind.
  ProviderConnect out;
  out.tokens = *bundle;
  if (kind == kOutlook) {
    const auto api = outlookApi();
    out.calendars = co_await api->listCalendars(cred);
  } else {
    const auto api = googleApi();
    out.calendars = co_await api->listCalendars(*cred);
  }
  co_return out;
}

QCoro::Task<std::optional<ProviderConnect>> CalendarRefreshService::connectGoogle() {
  return connectProvider(kGoogle);
}

QCoro::Task<std::optional<ProviderConnect>> CalendarRefreshService::connectOutlook() {
  return connectProvider(kOutlook);
}

QCoro::Task<> CalendarRefreshService::subscribePicks(QString kind, GoogleTokenBundle tokens,
                                                     QList<GoogleCalendarInfo> picks,
                                                     bool ghostNewEvents) {
  const auto alive = alive_;
  for (const GoogleCalendarInfo& pick : picks) {
    const CalendarPtr calendar =
        kind == kOutlook
            ? app_.calendarService().subscribeOutlookCalendar(pick.id, pick.name, ghostNewEvents)
            : app_.calendarService().subscribeGoogleCalendar(pick.id, pick.name, ghostNewEvents);
    // Each calendar gets its own object: rotations and the token cache
    // follow the object.
    const CredPtr cred = credOf(kind, tokens);
    // Awaited before the poll starts, because pollProvider looks the credential up through credFor
    // and does nothing without one.
    co_await saveCred(calendar->id, cred);
    if (!*alive) co_return;
    // Both tasks run on after their handles are dropped, so a slow calendar does not hold up the
    // next pick.
    [[maybe_unused]] auto sharing = shareCredential(calendar->id, calendar->sourceUrl, *cred);
    [[maybe_unused]] auto poll = pollProvider(calendar, laneFor(kind), true);
  }
  emit changed();
}

QCoro::Task<> CalendarRefreshService::subscribeGooglePicks(GoogleTokenBundle tokens,
                                                           QList<GoogleCalendarInfo> picks,
                                                           bool ghostNewEvents) {
  return subscribePicks(kGoogle, std::move(tokens), std::move(picks), ghostNewEvents);
}

QCoro::Task<> CalendarRefreshService::subscribeOutlookPicks(GoogleTokenBundle tokens,
                                                            QList<GoogleCalendarInfo> picks,
                                                            bool ghostNewEvents) {
  return subscribePicks(kOutlook, std::move(tokens), std::move(picks), ghostNewEvents);
}

QCoro::Task<bool> CalendarRefreshService::reconnectProvider(const CalendarPtr& calendarArgument) {
  // The caller's reference may not last beyond the first suspension, so the pointer is copied
  // before it.
  const CalendarPtr calendar = calendarArgument;
  const auto alive = alive_;
  const QString kind = calendar->sourceKind == kOutlook ? kOutlook : kGoogle;
  const std::optional<GoogleTokenBundle> bundle = co_await signIn(kind);
  if (!*alive || !bundle || !bundle->refreshToken || bundle->refreshToken->isEmpty()) co_return false;
  const CredPtr cred = credOf(kind, *bundle);
  co_await saveCred(calendar->id, cred);
  if (!*alive) co_return false;
  [[maybe_unused]] auto sharing = shareCredential(calendar->id, calendar->sourceUrl, *cred);
  // The old error goes now and not when the poll ends. The poll is forced, so its success stamps
  // the calendar even if nothing changed.
  errors_.remove(calendar->id);
  [[maybe_unused]] auto poll = pollProvider(calendar, laneFor(kind), true);
  emit changed();
  co_return true;
}

std::optional<GoogleConnection> CalendarRefreshService::providerConnection(const Calendar& calendar) {
  if (!isOauthKind(calendar.sourceKind)) return std::nullopt;
  const QString id = calendar.id;
  if (!creds_.contains(id) || !states_.contains(id)) {
    // Settings the model holds in memory load at once: then the answer is
    // here already, and a caller repainting on the notification must not
    // be overtaken by this call's older answer.
    [[maybe_unused]] auto load = loadConnection(id);
    if (!creds_.contains(id)) return std::nullopt;
  }
  // A credential on this device wins over what the server reported. A null entry means that none
  // was found here, and the cached FetchState decides.
  if (const CredPtr cred = creds_.value(id)) {
    return cred->invalid ? GoogleConnection::reconnectNeeded : GoogleConnection::connectedHere;
  }
  const std::shared_ptr<FetchState> state = states_.value(id);
  if (state && state->serverCred == true) {
    return state->serverInvalid ? GoogleConnection::reconnectNeeded : GoogleConnection::connectedCloud;
  }
  // Also the answer while the server has not yet been asked.
  return GoogleConnection::connectedElsewhere;
}

QCoro::Task<> CalendarRefreshService::loadConnection(QString calendarId) {
  // providerConnection may be called again on every repaint, so a load under way must not start a
  // second time.
  if (loadingConnections_.contains(calendarId)) co_return;
  loadingConnections_.insert(calendarId);
  const auto alive = alive_;
  // Both lookups fill their caches, a missing credential being remembered as null, so the repaint
  // after changed() finds an answer and starts no further load.
  co_await credFor(calendarId);
  if (!*alive) co_return;
  co_await stateFor(calendarId);
  if (!*alive) co_return;
  loadingConnections_.remove(calendarId);
  emit changed();
}

QCoro::Task<> CalendarRefreshService::shareCredential(QString calendarId, QString providerCalendarId,
                                                      ProviderCred cred) {
  // An invalid credential or an empty token would be of no use to the server, so no request is
  // made.
  if (cred.invalid || cred.refreshToken.isEmpty()) co_return;
  Json body{{"calendarId", calendarId.toStdString()},
            {"provider", cred.provider.toStdString()},
            {"providerCalendarId", providerCalendarId.toStdString()},
            {"refreshToken", cred.refreshToken.toStdString()},
            {"accountEmail", cred.accountEmail.toStdString()}};
  try {
    co_await calApiPost(QStringLiteral("/connect"), std::move(body));
  } catch (const std::exception&) {
    // This device polls by itself; the server asks again for a credential
    // only when the calendar is connected anew.
  }
}

QString CalendarRefreshService::providerAccountFor(const Calendar& calendar) const {
  // With a local credential its address is returned even when empty; the server's is used only
  // when there is none.
  if (const CredPtr cred = creds_.value(calendar.id)) return cred->accountEmail;
  if (const auto state = states_.value(calendar.id)) return state->serverEmail;
  return {};
}

}  // namespace lumenfold
