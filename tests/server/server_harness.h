#pragma once

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QUrl>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "pg_cluster.h"
#include "server_config.h"
#include "sync_server.h"

namespace lumenfold::test {

using SJson = nlohmann::json;

// A server process's worth of SyncServer on a fresh database of the shared
// cluster, and a client that speaks its HTTP API.
class ServerHarness {
 public:
  struct Reply {
    int status = 0;
    SJson body;
    qint64 elapsedMs = 0;
    std::string code() const { return body.contains("error") ? body["error"].value("code", "") : ""; }
  };

  ServerHarness();
  ~ServerHarness();

  bool ok() const { return server_ != nullptr; }
  QString error() const { return error_; }
  QUrl url(const QString& path, quint16 port = 0) const;
  server::ServerConfig& config() { return server_ ? server_->config() : config_; }
  server::SyncServer& server() { return *server_; }
  quint16 port() const { return port_; }
  QByteArray conninfo() const { return config_.database; }

  // Takes the server down, as a crash would, and brings a new one up on the
  // same database and port.
  void stopServer() { server_.reset(); }
  void startServer(quint16 port);

  Reply post(const QString& path, const SJson& body, const QByteArray& token = {});
  Reply postRaw(const QString& path, const QByteArray& body, const QByteArray& token = {},
                quint16 port = 0);
  // As a client at another loopback address (127.0.0.2, ...) would post it.
  Reply postFrom(const QString& from, const QString& path, const SJson& body,
                 const QByteArray& token = {});
  // A page of the server: fetched, or with `form` posted to it.
  struct Page {
    int status = 0;
    QByteArray text;
  };
  Page page(const QString& pathAndQuery, const QByteArray& form = {});
  // To another server process on the same database.
  Reply postVia(quint16 port, const QString& path, const SJson& body, const QByteArray& token);
  // Signs up and answers the ID token; with `verified`, follows the mail's link.
  SJson signUp(const QString& email, const QString& password = QStringLiteral("secret-1"),
               bool verified = true);
  // The last mail's code for the address.
  QString lastCode(const QString& email);

  // Bearer tokens a route must not take as `account`'s: none, malformed,
  // good with junk behind it, expired, revoked (an earlier generation of
  // the account's credentials), and a sound token of another account,
  // which authenticates but must reach nothing of `account`'s.
  struct RefusedToken {
    const char* what;
    QByteArray token;
    bool authenticates = false;
  };
  std::vector<RefusedToken> refusedTokens(const SJson& account);

 private:
  server::ServerConfig config_;
  std::unique_ptr<server::SyncServer> server_;
  QNetworkAccessManager network_;
  quint16 port_ = 0;
  QString error_;
  QByteArray strangerToken_;
};

// A WebSocket client of the listen endpoint that keeps what it hears.
class ListenClient {
 public:
  // Waits until connected unless told not to.
  explicit ListenClient(quint16 port, bool waitConnected = true);
  void send(const SJson& message) { sendText(QString::fromStdString(message.dump())); }
  void sendText(const QString& text) { socket_.sendTextMessage(text); }
  // The next message, waiting for it up to five seconds; null when none came.
  SJson next();
  // Whether the server answers a ping with no message before the answer:
  // it said nothing about what it took before the ping.
  bool quiet();
  size_t pending() const { return messages_.size(); }
  int pongs() const { return pongs_; }
  // Waits up to five seconds for the server to end the connection.
  bool closedByServer();
  QWebSocket& socket() { return socket_; }

 private:
  QWebSocket socket_;
  std::deque<SJson> messages_;
  int pongs_ = 0;
};

// A server on a fresh database, and ann's verified account on it.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;

  ServerHarness h;
  SJson ann;
  QByteArray token;
  std::string tasks;  // ann's tasks collection
};

// Runs the event loop until `done` or `ms` have passed; answers `done()`.
bool waitFor(const std::function<bool()>& done, int ms = 5000);

}  // namespace lumenfold::test
