#pragma once

#include <QDateTime>
#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QSet>
#include <QHttpServerResponder>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>
#include <memory>

#include "accounts.h"
#include "documents.h"
#include "google_id_token.h"
#include "pg.h"
#include "rate_limiter.h"
#include "request_guard.h"
#include "server_config.h"

namespace lumenfold::server {

// A request's responder, written to only while the request's connection
// lasts: the HTTP server frees the request when the connection goes, and an
// answer may come later from another thread's work.
class Answer {
 public:
  explicit Answer(QHttpServerResponder&& responder)
      : responder_(std::move(responder)), socket_(requestSocket()) {}
  bool open() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  QHttpServerResponder& responder() { return responder_; }

 private:
  QHttpServerResponder responder_;
  QPointer<QTcpSocket> socket_;
};

// One stateless server process: the HTTP API for accounts and documents and
// the WebSocket listeners, over one PostgreSQL database shared by every
// process. Commits reach the other processes' listeners by NOTIFY.
class SyncServer : public QObject {
  Q_OBJECT

 public:
  explicit SyncServer(ServerConfig config, QObject* parent = nullptr);
  ~SyncServer() override;

  // The port it listens on (the configured one, or a free one for 0).
  quint16 start();
  Accounts& accounts() { return *accounts_; }
  // Limits may be changed while it runs.
  ServerConfig& config() { return config_; }
  // Hands waiting mails to the relay; answers how many it took.
  int sendMail();
  // Removes what has expired and sends the outbox; runs every minute.
  void housekeep();
  // Seconds since the epoch, for token lifetimes; tests step it.
  void setClock(Accounts::Clock clock) { clock_ = std::move(clock); }

 private:
  struct Listener {
    qint64 id = 0;
    Query query;
    qint64 lastSeq = 0;
    QSet<QString> known;
    bool resumed = false;
  };
  struct Client {
    std::unique_ptr<QWebSocket> socket;
    QHostAddress address;
    QString uid;
    QByteArray token;
    bool emailVerified = false;
    qint64 connectedAt = 0;
    qint64 tokenExpiresAt = 0;
    // Told why and closed; it only waits for its socket to go.
    bool closing = false;
    std::vector<Listener> listeners;
  };

  using Reply = std::shared_ptr<Answer>;
  struct Call {
    AccountUser user;
    Json body;
    QHostAddress address;
  };
  using Handler = std::function<void(const Call&, const Reply&)>;

  void addRoutes();
  // Runs `work`, answering the request with the error it throws.
  void attempt(const Reply& reply, const std::function<void()>& work);
  void answer(const Reply& reply, const std::function<Json()>& step);
  // Runs `work` on the password threads, then answers with `then` of its
  // result back on the event loop.
  template <typename T>
  void offLoop(std::function<T()> work, std::function<void(const std::optional<T>&)> done);
  template <typename T>
  void offLoop(const Reply& reply, std::function<T()> work, std::function<Json(const T&)> then);
  std::function<QString()> hasher(const QString& password) const;
  void hashThen(const Reply& reply, const QString& password,
                std::function<Json(const QString&)> then);
  void signInThen(const Reply& reply, const Accounts::Credential& credential,
                  const QString& password);
  // Throws "resource-exhausted" when the address, or the account when
  // given, has used up its attempts at `action`.
  void limit(const char* action, const QString& account, const QHostAddress& address,
             int perAccount);
  void onWebSocket();
  void onClientMessage(Client* client, const QString& text);
  void listen(Client* client, qint64 id, const Json& message);
  void deliver(Client* client, Listener& listener);
  void deliver(Client* client, Listener& listener, const std::vector<Documents::Change>& changes);
  void onNotification();
  void connectNotifications();
  void closeClient(Client* client, const QString& code, const QString& message);
  // Ends sockets whose token ran out and those that never authenticated.
  void sweepClients();

  qint64 now() const { return clock_(); }
  // A request's map, a write and its document: the levels around a value.
  int maxMessageDepth() const { return config_.maxJsonDepth + 3; }

  ServerConfig config_;
  Accounts::Clock clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<PgConnection> notifications_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<Documents> documents_;
  std::unique_ptr<GoogleKeyCache> googleKeys_;
  QHttpServer http_;
  std::vector<std::unique_ptr<Client>> clients_;
  QTimer housekeeping_;
  QTimer sweep_;
  qint64 lastSweep_ = 0;
  RateLimiter limiter_;
  // Last, so that it finishes its work before anything that work reports to goes.
  QThreadPool passwordPool_;
};

}  // namespace lumenfold::server
