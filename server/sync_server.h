#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>
#include <memory>

#include "accounts.h"
#include "documents.h"
#include "pg.h"
#include "server_config.h"

namespace lumenfold::server {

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
    QString uid;
    qint64 tokenExpiresAt = 0;
    std::vector<Listener> listeners;
  };

  void addRoutes();
  void onWebSocket();
  void onClientMessage(Client* client, const QString& text);
  void listen(Client* client, const Json& message);
  void deliver(Client* client, Listener& listener);
  void deliver(Client* client, Listener& listener, const std::vector<Documents::Change>& changes);
  void onNotification();
  void connectNotifications();
  void closeClient(Client* client, const QString& code, const QString& message);

  ServerConfig config_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<PgConnection> notifications_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<Documents> documents_;
  QHttpServer http_;
  std::vector<std::unique_ptr<Client>> clients_;
  QTimer housekeeping_;
};

}  // namespace lumenfold::server
