#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "state/calendar_refresh/feed_http.h"
#include "state/calendar_refresh/fetch_state.h"
#include "state/calendar_refresh/google_calendar_api.h"
#include "state/calendar_refresh/outlook_calendar_api.h"
#include "state/services/calendar_service.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Calendar;
class SecretStore;

// Where a provider calendar's credential lives, as the calendars page
// shows it.
enum class GoogleConnection { connectedHere, connectedCloud, connectedElsewhere, reconnectNeeded };

// An account's calendars after a sign-in, and the sign-in's tokens, which
// come back with the user's picks.
struct ProviderConnect {
  QList<GoogleCalendarInfo> calendars;
  GoogleTokenBundle tokens;
};

// The providers' clients and endpoints, all configuration; a provider
// without a client id is not offered.
struct CalendarProviderConfig {
  GoogleCalendarConfig google;
  OutlookCalendarConfig outlook;
};

// Keeps every subscription calendar current: feeds through the iCalendar
// lane, provider calendars ("google", "outlook") through their provider's
// lane with a credential on this device or else through the web service's
// poll, on a due pass every 6 hours and a fast tick every 15 seconds while
// the application is in the foreground, with back-off after failures and
// the last error text of each calendar for the calendars page.
class CalendarRefreshService : public QObject {
  Q_OBJECT

 public:
  using Seconds = std::chrono::seconds;
  static constexpr Seconds kStartDelay{15};
  static constexpr Seconds kDueInterval{6 * 3600};
  static constexpr Seconds kFastTickPeriod{15};
  static constexpr Seconds kStaleAfter{3600};
  static constexpr Seconds kIcsGap{300};
  static constexpr Seconds kProviderGap{60};
  static constexpr Seconds kServerRecheck{900};
  static constexpr Seconds kStampInterval{2700};
  static constexpr Seconds kBackoffCeiling{3600};
  static constexpr int kFailureCeiling = 10;
  static constexpr Seconds kFeedTimeout{30};

  using Counts = std::optional<MergeCounts>;
  using CalendarPtr = std::shared_ptr<Calendar>;
  using CredPtr = std::shared_ptr<ProviderCred>;

  // Fetches nothing until start(). The secret store keeps the provider
  // calendars' refresh tokens; both must outlive the service.
  CalendarRefreshService(AppState& app, SecretStore& secrets, QObject* parent = nullptr);
  ~CalendarRefreshService() override;

  // The network and the clock, for tests; by default a FeedHttp owned by the
  // service and Clock::now.
  void setHttpGet(HttpGet get) { httpGet_ = std::move(get); }
  void setHttpPost(HttpPost post) { httpPost_ = std::move(post); }
  void setClock(std::function<DateTime()> now) { now_ = std::move(now); }
  // The providers' endpoints and client ids; read from the settings by
  // readProviderConfig(), set directly by tests. Drops the clients made
  // with the earlier values.
  void setProviderConfig(CalendarProviderConfig config);
  QCoro::Task<> readProviderConfig();
  bool providerConfigured(const QString& kind) const;
  // How sign-ins reach the browser and wait.
  void setOAuthEnvironment(OAuthEnvironment environment) { oauth_ = std::move(environment); }
  // The web service's calendar API ("…/api/cal") and the signed-in
  // account's ID token (none when signed out), for the server lane.
  void setCalendarApi(QUrl base, std::function<QCoro::Task<std::optional<QString>>()> idToken);

  // Arms the start timer (a due pass after 15 s), the due timer and the
  // fast timer.
  void start();
  // Stops the timers; polls under way finish without touching anything.
  void dispose();

  QCoro::Task<> refreshDue();
  // The fast timer's pass: calendars past their gap and back-off.
  QCoro::Task<> fastTick();
  // Ignores `enabled`, the gaps, the back-off and the fetched stamp.
  QCoro::Task<Counts> refreshOne(const CalendarPtr& calendar);

  std::optional<QString> errorFor(const QString& calendarId) const;
  const QSet<QString>& refreshing() const { return refreshing_; }
  bool inForeground() const;

  // --- The iCalendar lane.
  // Trims, reads webcal:// as https://, and accepts web addresses only;
  // throws FormatError with the message to show otherwise.
  static QUrl normalizeIcsUrl(const QString& text);
  // Validates the feed, creates the calendar and merges the feed into it;
  // throws Error with the message to show, creating nothing.
  QCoro::Task<CalendarPtr> subscribe(const QString& url, bool ghostNewEvents, const QString& name);

  // --- The lanes' bookkeeping.
  QCoro::Task<std::shared_ptr<FetchState>> stateFor(const QString& calendarId);
  // Written without waiting.
  void persistState(const QString& calendarId);
  // Reading moves a clear token of an older entry into the keyring. Without
  // a keyring the credential comes back marked invalid, holding no token.
  QCoro::Task<CredPtr> credFor(const QString& calendarId);
  QCoro::Task<> saveCred(const QString& calendarId, const CredPtr& cred);
  // A provider client replaced the refresh token inside `cred`: saves it for
  // every calendar that holds that very object.
  QCoro::Task<> saveRotatedCred(const CredPtr& cred);

  static bool isOauthKind(const QString& kind);

  // --- Provider connections.
  QCoro::Task<std::optional<ProviderConnect>> connectGoogle();
  QCoro::Task<std::optional<ProviderConnect>> connectOutlook();
  QCoro::Task<> subscribeGooglePicks(GoogleTokenBundle tokens, QList<GoogleCalendarInfo> picks,
                                     bool ghostNewEvents);
  QCoro::Task<> subscribeOutlookPicks(GoogleTokenBundle tokens, QList<GoogleCalendarInfo> picks,
                                      bool ghostNewEvents);
  // Whether a new credential was stored; the fetch state stays.
  QCoro::Task<bool> reconnectProvider(const CalendarPtr& calendar);
  // None for a calendar that is no provider calendar, or whose credential
  // is not loaded yet (loading starts, and listeners hear when it is done).
  std::optional<GoogleConnection> providerConnection(const Calendar& calendar);
  QString providerAccountFor(const Calendar& calendar) const;

  // --- The web service's calendar API.
  static constexpr std::chrono::milliseconds kCalApiLimit{40'000};
  // POSTs `body` to "/api/cal" + path with the signed-in account's ID
  // token; signed out, a local 401 {"error":"signed_out"} without a
  // request. Throws HttpError on time-out or transport failure only.
  QCoro::Task<HttpResponse> calApiPost(QString path, Json body);

 public slots:
  // Wired to the root's life-cycle signal. A return to the foreground runs
  // a fast tick at once.
  void didChangeAppLifecycleState(Qt::ApplicationState state);

 signals:
  void changed();

 private:
  QList<CalendarPtr> subscriptions() const;
  DateTime now() const { return now_(); }
  QCoro::Task<Counts> pollThroughLane(const CalendarPtr& calendar, bool force);
  QCoro::Task<Counts> pollIcs(const CalendarPtr& calendar, bool force);
  QCoro::Task<Counts> pollViaProxy(const CalendarPtr& calendar, bool force);
  QCoro::Task<Counts> pollOauth(const CalendarPtr& calendar, bool force);

  // What differs between the providers; the calls themselves pick the
  // client by `kind`.
  struct ProviderLane {
    QString kind;
    QString label;  // in access-expired texts
    QString title;  // in failure texts
  };
  static const ProviderLane& laneFor(const QString& kind);
  QCoro::Task<ProviderPage> laneFullSync(QString kind, CredPtr cred, QString calendarId,
                                         DateTime from, DateTime to);
  QCoro::Task<ProviderPage> laneListChanges(QString kind, CredPtr cred, QString calendarId,
                                            QString token, DateTime anchor);
  std::shared_ptr<GoogleCalendarApi> googleApi();
  std::shared_ptr<OutlookCalendarApi> outlookApi();
  QCoro::Task<Counts> pollProvider(CalendarPtr calendar, const ProviderLane& lane, bool force);
  QCoro::Task<Counts> fullProviderSync(CalendarPtr calendar, const ProviderLane& lane,
                                       std::shared_ptr<FetchState> state, CredPtr cred, bool force);
  void providerFailed(const ProviderLane& lane, FetchState& state, const Calendar& calendar,
                      const QString& error);
  CredPtr credOf(const QString& kind, const GoogleTokenBundle& tokens) const;
  QCoro::Task<std::optional<ProviderConnect>> connectProvider(QString kind);
  QCoro::Task<std::optional<GoogleTokenBundle>> signIn(QString kind);
  QCoro::Task<> subscribePicks(QString kind, GoogleTokenBundle tokens,
                               QList<GoogleCalendarInfo> picks, bool ghostNewEvents);
  QCoro::Task<> loadConnection(QString calendarId);
  // Hands a new credential to the web service, which then polls for the
  // account's other devices; nothing when signed out.
  QCoro::Task<> shareCredential(QString calendarId, QString providerCalendarId, ProviderCred cred);
  bool serverRecheckDue(const FetchState& state) const;

  void bumpBackoff(FetchState& state, const QString& calendarId, Seconds base);
  void pollSucceeded(FetchState& state, const QString& calendarId, bool durable);
  MergeCounts mergeSucceeded(const CalendarPtr& calendar, FetchState& state, MergeCounts counts,
                             bool force, bool durable = true);
  void maybeStampSynced(const CalendarPtr& calendar, bool changed, bool force);
  void setError(const QString& calendarId, const QString& text);
  void enterRefreshing(const QString& calendarId);
  void leaveRefreshing(const QString& calendarId);
  QCoro::Task<> writeCredEntry(const QString& calendarId, const ProviderCred& cred);

  AppState& app_;
  SecretStore& secrets_;
  FeedHttp* http_;
  HttpGet httpGet_;
  HttpPost httpPost_;
  std::function<DateTime()> now_;
  CalendarProviderConfig providers_;
  OAuthEnvironment oauth_;
  std::shared_ptr<GoogleCalendarApi> googleApi_;
  std::shared_ptr<OutlookCalendarApi> outlookApi_;
  QUrl calApiBase_;
  std::function<QCoro::Task<std::optional<QString>>()> idToken_;
  QSet<QString> loadingConnections_;

  QHash<QString, std::shared_ptr<FetchState>> states_;
  QHash<QString, CredPtr> creds_;  // a null value remembers a missing entry
  QHash<QString, QString> errors_;
  QSet<QString> refreshing_;
  bool ticking_ = false;
  std::optional<Qt::ApplicationState> lifecycle_;
  QTimer startTimer_;
  QTimer dueTimer_;
  QTimer fastTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
