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
#include "state/services/calendar_service.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Calendar;
class SecretStore;

// Keeps every subscription calendar current: feeds through the iCalendar
// lane, on a due pass every 6 hours and a fast tick every 15 seconds while
// the application is in the foreground, with back-off after failures and
// the last error text of each calendar for the calendars page. Provider
// calendars ("google", "outlook") have no lane on this device yet and are
// left alone.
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
  void setClock(std::function<DateTime()> now) { now_ = std::move(now); }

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
  // The server and provider lanes come with the cloud connections; until
  // then a provider calendar is not polled.
  QCoro::Task<Counts> pollViaProxy(const CalendarPtr& calendar, bool force);
  QCoro::Task<Counts> pollOauth(const CalendarPtr& calendar, bool force);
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
  std::function<DateTime()> now_;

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
