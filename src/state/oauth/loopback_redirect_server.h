#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>

#include "state/sync/sync_timers.h"

class QTcpSocket;

namespace lumenfold {

// A one-shot HTTP server on 127.0.0.1 that waits for an OAuth redirect:
// the first request whose query carries `code`, `error` or `state`.
// Anything else that reaches it (a browser's favicon request, a probe) is
// answered 404 and ignored. The redirect is answered with a page the
// caller picks; the server then closes, dropping every connection.
class LoopbackRedirectServer : public QObject {
  Q_OBJECT

 public:
  // Requests larger than this, or slower than the read limit, are dropped.
  static constexpr int kMaxRequestBytes = 16 * 1024;
  static constexpr std::chrono::milliseconds kRequestReadLimit{10'000};

  // Binds a free port; throws CloudError "unavailable" when it cannot.
  explicit LoopbackRedirectServer(SyncTimerFactory timers = wallClockTimers(),
                                  QObject* parent = nullptr);
  ~LoopbackRedirectServer() override;

  quint16 port() const;
  // "http://127.0.0.1:<port>", no path and no trailing slash.
  QString redirectUri() const;

  // The redirect's query; throws CloudError "deadline-exceeded" when none
  // came within `limit`.
  QCoro::Task<QUrlQuery> waitForRedirect(std::chrono::milliseconds limit);
  // Answers the redirect with a small HTML page, sent completely before the
  // task ends.
  QCoro::Task<> answer(const QString& heading, const QString& paragraph);
  // Stops listening and drops every connection at once.
  void close();

 signals:
  void redirected();

 private:
  struct Pending;
  void accept(QTcpSocket* socket);
  void onReadable(QTcpSocket* socket);

  SyncTimerFactory timers_;
  QTcpServer server_;
  std::optional<QUrlQuery> query_;
  QPointer<QTcpSocket> redirectSocket_;
  std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace lumenfold
