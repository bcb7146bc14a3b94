#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>

#include "calendar_credentials.h"

namespace lumenfold::server {

using Json = nlohmann::json;

// The providers' OAuth clients and API bases the server polls with.
struct CalendarProviders {
  QString googleClientId;
  QString googleClientSecret;
  QUrl googleTokenUrl{QStringLiteral("https://oauth2.googleapis.com/token")};
  QUrl googleCalendarBase{QStringLiteral("https://www.googleapis.com/calendar/v3")};
  QString microsoftClientId;
  QUrl microsoftTokenUrl{QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")};
  QUrl graphBase{QStringLiteral("https://graph.microsoft.com/v1.0")};
  // A whole poll, every request of it together, ends within this time and
  // reads at most this much of the providers' answers.
  int pollLimitMs = 30'000;
  qint64 pollLimitBytes = 32 << 20;
};

// What one poll came to.
struct CalendarPollOutcome {
  enum class Kind { Answered, Revoked, Failed };
  Kind kind = Kind::Failed;
  // The "/poll" answer: "email", "mode", "events", "windowAnchorMs".
  Json answer;
  // The credential with its new sync position (and a rotated token).
  CalendarCredential after;
};

// Polls a provider with a held credential, on the event loop: a refresh
// token exchange, then the changes since the stored sync token or delta
// link (for up to 30 days after the window's anchor), else the window of
// 30 days back and 400 ahead in full. An Outlook series arrives as its
// instances in the window. Requests have a time limit and the pages a
// count limit; nothing of a token reaches a log.
class CalendarPoller : public QObject {
 public:
  static constexpr int kMaxPages = 50;
  // Instance pages of all the series of one poll together.
  static constexpr int kMaxInstancePages = 200;
  static constexpr int kRequestTimeoutMs = 30'000;

  explicit CalendarPoller(CalendarProviders providers, QObject* parent = nullptr);

  void poll(CalendarCredential credential, qint64 nowMs,
            std::function<void(CalendarPollOutcome)> done);

 private:
  struct Run;
  void refresh(const std::shared_ptr<Run>& run);
  void list(const std::shared_ptr<Run>& run, bool changes);
  void page(const std::shared_ptr<Run>& run, QUrl url, int pages);
  // Replaces Outlook series masters and occurrences by the instances of
  // their series, one series after the other.
  void expandSeries(const std::shared_ptr<Run>& run);
  void instancesPage(const std::shared_ptr<Run>& run, QUrl url);
  bool onProvider(const std::shared_ptr<Run>& run, const QUrl& url) const;
  // Counts the reply against the poll's budget and ends it when spent.
  QNetworkReply* watch(const std::shared_ptr<Run>& run, QNetworkReply* reply);
  // The finished reply's body: none, the poll then ended, when the poll is
  // over or the reply was cut off.
  std::optional<QByteArray> bodyOf(const std::shared_ptr<Run>& run, QNetworkReply* reply);
  void finish(const std::shared_ptr<Run>& run, CalendarPollOutcome::Kind kind);

  CalendarProviders providers_;
  QNetworkAccessManager network_;
};

}  // namespace lumenfold::server
