/*
 * Schedules the polls of subscription calendars and keeps the bookkeeping for each. Timers start
 * refreshDue and fastTick, which walk the subscriptions one after another and send each through
 * pollThroughLane to the feed, device or server lane; refreshOne does this for a single calendar
 * without the limits. The lanes report back through mergeSucceeded or bumpBackoff, which update
 * the FetchState that the next pass reads. That state is cached by calendar id and shared, so a
 * change goes into the cached object and is then written with persistState.
 */
#include "state/calendar_refresh/calendar_refresh_service.h"

#include <algorithm>

#include "models/calendar.h"
#include "platform/secrets/secret_store.h"
#include "state/app_state/app_state.h"
#include "state/base/setting_keys.h"

namespace lumenfold {

namespace {

QString fetchKey(const QString& calendarId) {
  return settings::kCalendarFetchPrefix.name() + calendarId;
}

}  // namespace

// httpGet_ and httpPost_ are taken from http_, so http_ must stay declared before them in the
// class: members are initialised in declaration order.
CalendarRefreshService::CalendarRefreshService(AppState& app, SecretStore& secrets, QObject* parent)
    : QObject(parent),
      app_(app),
      secrets_(secrets),
      http_(new FeedHttp(this)),
      httpGet_(http_->function()),
      httpPost_(http_->postFunction()),
      now_([] { return Clock::now(); }) {
  startTimer_.setSingleShot(true);
  startTimer_.setInterval(kStartDelay);
  dueTimer_.setInterval(kDueInterval);
  fastTimer_.setInterval(kFastTickPeriod);
  // Each pass runs on; the timers only start it.
  connect(&startTimer_, &QTimer::timeout, this,
          [this] { [[maybe_unused]] auto pass = refreshDue(); });
  connect(&dueTimer_, &QTimer::timeout, this,
          [this] { [[maybe_unused]] auto pass = refreshDue(); });
  connect(&fastTimer_, &QTimer::timeout, this, [this] { [[maybe_unused]] auto pass = fastTick(); });
}

CalendarRefreshService::~CalendarRefreshService() { dispose(); }

void CalendarRefreshService::start() {
  // The settings are read in the background, and the timers do not wait for them. The due timer
  // first fires after its full 6 hours, so the single-shot start timer provides the early pass.
  [[maybe_unused]] auto reading = readProviderConfig();
  startTimer_.start();
  dueTimer_.start();
  fastTimer_.start();
}

// Coroutines hold copies of the alive_ pointer, so they can still read the flag after the service
// is destroyed. Nothing sets it back to true, so a later start() would not revive the polls. The
// destructor calls this as well, and a second call does no harm.
void CalendarRefreshService::dispose() {
  startTimer_.stop();
  dueTimer_.stop();
  fastTimer_.stop();
  *alive_ = false;
}

bool CalendarRefreshService::isOauthKind(const QString& kind) {
  return kind == QStringLiteral("google") || kind == QStringLiteral("outlook");
}

bool CalendarRefreshService::inForeground() const {
  // Until the first life-cycle signal arrives the application counts as being in the foreground,
  // so fast ticks run.
  return !lifecycle_ || *lifecycle_ == Qt::ApplicationActive;
}

void CalendarRefreshService::didChangeAppLifecycleState(Qt::ApplicationState state) {
  const bool wasInForeground = inForeground();
  lifecycle_ = state;
  // Only a change into the foreground starts a tick; a repeated active signal does not.
  if (!wasInForeground && state == Qt::ApplicationActive) {
    [[maybe_unused]] auto pass = fastTick();
  }
}

std::optional<QString> CalendarRefreshService::errorFor(const QString& calendarId) const {
  const auto it = errors_.constFind(calendarId);
  return it == errors_.constEnd() ? std::nullopt : std::optional(*it);
}

QList<CalendarRefreshService::CalendarPtr> CalendarRefreshService::subscriptions() const {
  QList<CalendarPtr> out;
  for (const CalendarPtr& calendar : app_.calendars()) {
    if (calendar->isSubscription()) out.push_back(calendar);
  }
  return out;
}

// --- The passes.

QCoro::Task<> CalendarRefreshService::refreshDue() {
  const auto alive = alive_;
  for (const CalendarPtr& calendar : subscriptions()) {
    if (!*alive) co_return;
    // The list is a copy and the polls suspend in between, so a calendar may have been removed or
    // disabled since the pass began.
    if (!app_.calendarStore().byId(calendar->id) || !calendar->enabled) continue;
    // A calendar stamped 59 minutes ago is skipped, and one stamped 60 minutes ago is polled. The
    // back-off is not consulted in this pass.
    if (calendar->lastFetchedAt && now() - *calendar->lastFetchedAt < kStaleAfter) continue;
    co_await pollThroughLane(calendar, false);
  }
}

QCoro::Task<> CalendarRefreshService::fastTick() {
  // A pass can outlast the 15 s period. A tick that arrives meanwhile is dropped, so two passes
  // never walk the calendars at once.
  if (ticking_) co_return;
  ticking_ = true;
  const auto alive = alive_;
  // Cleared however the pass ends.
  struct Ticking {
    bool& flag;
    std::shared_ptr<bool> alive;
    // flag refers to a member of the service, which may be destroyed before this coroutine frame
    // is.
    ~Ticking() {
      if (*alive) flag = false;
    }
  } ticking{ticking_, alive};
  if (!inForeground()) co_return;
  for (const CalendarPtr& calendar : subscriptions()) {
    if (!*alive) co_return;
    if (!app_.calendarStore().byId(calendar->id) || !calendar->enabled) continue;
    const std::shared_ptr<FetchState> state = co_await stateFor(calendar->id);
    if (!*alive) co_return;
    const DateTime at = now();
    if (state->retryAt && at < *state->retryAt) continue;
    const Seconds gap = isOauthKind(calendar->sourceKind) ? kProviderGap : kIcsGap;
    // pollSucceeded sets this time; after a failure, retryAt does the holding back. A provider
    // calendar polled 45 s ago is skipped and one polled 60 s ago goes ahead, while other feeds
    // wait 300 s.
    if (state->lastLocalPollAt && at - *state->lastLocalPollAt < gap) continue;
    co_await pollThroughLane(calendar, false);
  }
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::pollThroughLane(
    const CalendarPtr& calendarArgument, bool force) {
  const CalendarPtr calendar = calendarArgument;
  if (!isOauthKind(calendar->sourceKind)) co_return co_await pollIcs(calendar, force);
  const auto alive = alive_;
  const CredPtr cred = co_await credFor(calendar->id);
  if (!*alive) co_return std::nullopt;
  // No credential on this device: the server is asked instead, unless it said recently that it has
  // none either.
  if (!cred) {
    const std::shared_ptr<FetchState> state = co_await stateFor(calendar->id);
    if (!*alive || !serverRecheckDue(*state)) co_return std::nullopt;
    co_return co_await pollViaProxy(calendar, force);
  }
  if (cred->invalid) co_return std::nullopt;
  co_return co_await pollOauth(calendar, force);
}

bool CalendarRefreshService::serverRecheckDue(const FetchState& state) const {
  // Only a recorded no delays the next question. After a 404 at 12:00, background polls stay away
  // until 12:15 has passed; an unknown or positive answer does not hold them back.
  if (state.serverCred != false || !state.serverCheckedAt) return true;
  return now() - *state.serverCheckedAt > kServerRecheck;
}

QCoro::Task<CalendarRefreshService::Counts> CalendarRefreshService::refreshOne(
    const CalendarPtr& calendarArgument) {
  const CalendarPtr calendar = calendarArgument;
  if (!isOauthKind(calendar->sourceKind)) co_return co_await pollIcs(calendar, true);
  const auto alive = alive_;
  const CredPtr cred = co_await credFor(calendar->id);
  if (!*alive) co_return std::nullopt;
  // Goes without serverRecheckDue, so a refresh by hand reaches the server even right after a 404.
  if (!cred) co_return co_await pollViaProxy(calendar, true);
  if (!cred->invalid) co_return co_await pollOauth(calendar, true);
  const QString provider = calendar->sourceKind == QStringLiteral("outlook")
                               ? QStringLiteral("Outlook")
                               : QStringLiteral("Google");
  setError(calendar->id, provider + QStringLiteral(" access expired — reconnect this calendar."));
  // No poll ran, so there is no leaveRefreshing to announce the new error.
  emit changed();
  co_return std::nullopt;
}

// --- Bookkeeping.

void CalendarRefreshService::bumpBackoff(FetchState& state, const QString& calendarId,
                                         Seconds base) {
  // The count rises before the shift, so a base of 60 s gives 120, 240, 480, 960 and 1920 s, and
  // the 3600 s ceiling from the sixth failure on. Capping the count at 10 keeps the shift small
  // however long the failures last.
  state.failures = std::min(state.failures + 1, kFailureCeiling);
  const Seconds delay = std::min<Seconds>(base * (qint64(1) << state.failures), kBackoffCeiling);
  state.retryAt = now() + delay;
  persistState(calendarId);
}

void CalendarRefreshService::pollSucceeded(FetchState& state, const QString& calendarId,
                                           bool durable) {
  // Read before the fields are cleared. A stored failure or retry time must be overwritten even
  // when durable is false, or it would return after a restart. Any other success that is not
  // durable stays in memory only.
  const bool wasFailing = state.failures != 0 || state.retryAt.has_value();
  state.lastLocalPollAt = now();
  state.failures = 0;
  state.retryAt.reset();
  errors_.remove(calendarId);
  if (durable || wasFailing) persistState(calendarId);
}

MergeCounts CalendarRefreshService::mergeSucceeded(const CalendarPtr& calendar, FetchState& state,
                                                   MergeCounts counts, bool force, bool durable) {
  pollSucceeded(state, calendar->id, durable);
  maybeStampSynced(calendar, counts.total() > 0, force);
  return counts;
}

void CalendarRefreshService::maybeStampSynced(const CalendarPtr& calendar, bool changed,
                                              bool force) {
  // Polls without changes can succeed every minute, so they renew the stamp only once it is 45
  // minutes old. That is less than the hour refreshDue allows, so a calendar the fast tick keeps
  // current is normally not due there.
  const bool stale = !calendar->lastFetchedAt || now() - *calendar->lastFetchedAt >= kStampInterval;
  if (changed || force || stale) app_.markCalendarFetched(calendar);
}

void CalendarRefreshService::setError(const QString& calendarId, const QString& text) {
  errors_.insert(calendarId, text);
}

void CalendarRefreshService::enterRefreshing(const QString& calendarId) {
  refreshing_.insert(calendarId);
  emit changed();
}

void CalendarRefreshService::leaveRefreshing(const QString& calendarId) {
  refreshing_.remove(calendarId);
  emit changed();
}

QCoro::Task<std::shared_ptr<FetchState>> CalendarRefreshService::stateFor(
    const QString& calendarIdArgument) {
  // Copied because the caller's reference may not last through the suspension below.
  const QString calendarId = calendarIdArgument;
  if (const auto cached = states_.value(calendarId)) co_return cached;
  const auto alive = alive_;
  const std::optional<QString> text = co_await app_.getSetting(fetchKey(calendarId));
  auto state = std::make_shared<FetchState>(FetchState::read(text));
  // With the service gone, states_ must not be touched, so the state is returned without being
  // cached.
  if (!*alive) co_return state;
  // A poll that overlapped this read may have cached the state first.
  if (const auto cached = states_.value(calendarId)) co_return cached;
  states_.insert(calendarId, state);
  co_return state;
}

void CalendarRefreshService::persistState(const QString& calendarId) {
  const auto state = states_.value(calendarId);
  // If no state is cached for the id, there is nothing to write, and the stored entry stays as it
  // is.
  if (!state) return;
  [[maybe_unused]] auto write = app_.setSetting(fetchKey(calendarId), json::dump(state->toJson()));
}

}  // namespace lumenfold
