#pragma once

#include <QCoreApplication>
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
#include <deque>
#include <memory>
#include <optional>

#include "accounts.h"
#include "calendar_credentials.h"
#include "calendar_poller.h"
#include "db_pool.h"
#include "documents.h"
#include "google_id_token.h"
#include "pg.h"
#include "rate_limiter.h"
#include "request_guard.h"
#include "server_config.h"
#include "server_error.h"
#include "share_invites.h"

namespace lumenfold::server {

// A request's responder, written to only while the request's connection
// lasts: the HTTP server frees the request when the connection goes, and an
// answer may come later from another thread's work.
class Answer : public std::enable_shared_from_this<Answer> {
 public:
  // `context` lives on the request's thread, where the answer is written.
  explicit Answer(QHttpServerResponder&& responder, QObject* context = QCoreApplication::instance())
      : responder_(std::move(responder)), socket_(requestSocket()), context_(context) {}
  ~Answer();
  // These two on the request's thread only.
  bool open() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  QHttpServerResponder& responder() { return responder_; }
  // From any thread: the answer goes out on the request's thread.
  void write(const QByteArray& body, const QByteArray& mimeType, int status);

 private:
  QHttpServerResponder responder_;
  QPointer<QTcpSocket> socket_;
  QPointer<QObject> context_;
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
  // Ends sockets whose token ran out and those that never authenticated;
  // runs every `socketSweepMs`.
  void sweepClients();

 private:
  struct Listener {
    qint64 id = 0;
    Query query;
    qint64 lastSeq = 0;
    QSet<QString> known;
    bool resumed = false;
  };
  // A listen waiting for its first read.
  struct Opening {
    qint64 id = 0;
    Query query;
    std::optional<qint64> resumeAfter;
  };
  // What a first read found, to hand over on the event loop.
  struct Opened {
    Listener listener;
    // A fresh listener's whole snapshot message; a resumed one's changes.
    QByteArray snapshot;
    std::vector<Documents::Change> changes;
    std::optional<ServerError> error;
  };
  struct Client {
    // Tells a client apart from one made later at the same address.
    qint64 serial = 0;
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
    // Listens read one at a time, each once what the socket holds to send
    // is small: a client that does not read holds no more than that here.
    std::deque<Opening> waiting;
    std::optional<qint64> reading;
    bool readingDropped = false;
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
  // Verifies a Google ID token against the issuer's keys, then answers
  // with `then` of its claims.
  void withGoogleClaims(const Reply& reply, const QByteArray& token,
                        std::function<Json(const GoogleClaims&)> then);
  void hashThen(const Reply& reply, const QString& password,
                std::function<Json(const QString&)> then);
  // Checks the password off the loop; a success notes the address as one
  // the account signs in from, a failure counts against `strangerKey`.
  void signInThen(const Reply& reply, const Accounts::Credential& credential,
                  const QString& password, const QHostAddress& address,
                  const std::optional<QString>& strangerKey);
  // The limit key of attempts at an account (by its address as typed)
  // from an address it has not signed in from; none for one it has, which
  // only the address's own limit holds, so that strangers' attempts never
  // lock the owner out.
  std::optional<QString> strangerKey(const char* action, const QString& email, const QString& uid,
                                     const QHostAddress& address);
  // Counts an attempt under the key, if any; "resource-exhausted" past `allowed`.
  void takeAttempt(const std::optional<QString>& key, int allowed);
  // Throws "resource-exhausted" when the address, or the account when
  // given, has used up its attempts at `action`.
  void limit(const char* action, const QString& account, const QHostAddress& address,
             int perAccount);
  void onWebSocket();
  void onClientMessage(Client* client, const QString& text);
  void listen(Client* client, qint64 id, const Json& message);
  // Starts the first read of the client's next waiting listen.
  void openNext(Client* client);
  static Opened firstRead(DbSession& session, const QString& uid, const Opening& opening);
  void opened(qint64 serial, Opened result);
  void deliver(Client* client, Listener& listener, const std::vector<Documents::Change>& changes);
  void onNotification();
  // Reads what changed in the collections listened to on a database
  // thread, one read at a time, and hands it to the listeners here.
  void fanOut();
  void connectNotifications();
  void closeClient(Client* client, const QString& code, const QString& message);

  qint64 now() const { return clock_(); }
  // A request's map, a write and its document: the levels around a value.
  int maxMessageDepth() const { return config_.maxJsonDepth + 3; }

  // The object of the calling thread's session: a pool thread's own, else
  // the event loop's.
  template <typename T, T DbSession::*member>
  class OnThisThread {
   public:
    explicit OnThisThread(const std::unique_ptr<DbSession>& home) : home_(home) {}
    T* operator->() const {
      DbSession* pooled = DbPool::current();
      return &((pooled ? *pooled : *home_).*member);
    }
    T& operator*() const { return *operator->(); }

   private:
    const std::unique_ptr<DbSession>& home_;
  };

  ServerConfig config_;
  Accounts::Clock clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
  std::unique_ptr<DbSession> home_;
  OnThisThread<PgConnection, &DbSession::db> db_{home_};
  OnThisThread<Accounts, &DbSession::accounts> accounts_{home_};
  OnThisThread<Documents, &DbSession::documents> documents_{home_};
  std::unique_ptr<PgConnection> notifications_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<GoogleKeyCache> googleKeys_;
  std::unique_ptr<CalendarPoller> poller_;
  // Collections changed since the last read for their listeners began.
  QSet<QString> changedCollections_;
  bool fanningOut_ = false;
  // Connects the notifications again after the database went away.
  QTimer notificationsRetry_{this};
  QHttpServer http_;
  std::vector<std::unique_ptr<Client>> clients_;
  qint64 nextSerial_ = 0;
  QTimer housekeeping_;
  QTimer sweep_;
  qint64 lastSweep_ = 0;
  RateLimiter limiter_;
  // Last, so that they finish their work before anything that work reports to goes.
  std::unique_ptr<DbPool> pool_;
  QThreadPool passwordPool_;
};

}  // namespace lumenfold::server
