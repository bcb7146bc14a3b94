#include "sync_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QFile>
#include <QTcpSocket>
#include <QUrlQuery>
#include <map>

#include "schema.h"
#include "server_error.h"
#include "smtp_relay.h"

namespace lumenfold::server {
namespace {

using Status = QHttpServerResponder::StatusCode;

void reply(QHttpServerResponder& responder, const Json& body, int status = 200) {
  responder.write(QByteArray::fromStdString(body.dump()), "application/json",
                  Status(status));
}

void replyError(QHttpServerResponder& responder, const ServerError& e) {
  reply(responder,
        Json{{"error", {{"code", e.code().toStdString()}, {"message", e.message().toStdString()}}}},
        e.httpStatus());
}

Json userJson(const AccountUser& u) {
  return Json{{"uid", u.uid.toStdString()},
              {"email", u.email.toStdString()},
              {"emailVerified", u.emailVerified},
              {"displayName", u.displayName.toStdString()},
              {"providerIds", Json::array({"password"})}};
}

Json signedInJson(const SignedIn& s) {
  return Json{{"user", userJson(s.user)},
              {"idToken", s.idToken.toStdString()},
              {"sessionToken", s.sessionToken.toStdString()},
              {"idTokenExpiresAt", s.idTokenExpiresAt},
              {"isNewUser", s.isNewUser}};
}

Json documentJson(const StoredDocument& d) {
  return Json{{"id", d.id.toStdString()}, {"data", d.data}, {"seq", d.seq}};
}

QString text(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) {
    throw ServerError("invalid-argument", QStringLiteral("\"%1\" is missing.").arg(key));
  }
  return QString::fromStdString(it->get<std::string>());
}

QByteArray bearer(const QHttpServerRequest& request) {
  const QByteArray header = request.value("Authorization");
  return header.startsWith("Bearer ") ? header.mid(7).trimmed() : QByteArray();
}

}  // namespace

int ServerError::httpStatus() const {
  if (code_ == "permission-denied") return 403;
  if (code_ == "unauthenticated" || code_ == "user-token-expired") return 401;
  if (code_ == "not-found" || code_ == "user-not-found") return 404;
  if (code_ == "unavailable") return 503;
  if (code_ == "internal") return 500;
  if (code_ == "email-already-in-use") return 409;
  return 400;
}

SyncServer::SyncServer(ServerConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
  db_ = std::make_unique<PgConnection>(config_.database);
  ensureSchema(*db_);
  accounts_ = std::make_unique<Accounts>(*db_, config_);
  documents_ = std::make_unique<Documents>(*db_, config_);
  connectNotifications();
  addRoutes();
  connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &SyncServer::onWebSocket);
  housekeeping_.setInterval(60'000);
  connect(&housekeeping_, &QTimer::timeout, this, [this] {
    try {
      documents_->removeExpired();
      sendMail();
    } catch (const std::exception& e) {
      qWarning("housekeeping failed: %s", e.what());
    }
  });
  housekeeping_.start();
}

SyncServer::~SyncServer() = default;

quint16 SyncServer::start() {
#if QT_CONFIG(ssl)
  if (config_.tls()) {
    QFile cert(config_.certificateFile);
    QFile key(config_.privateKeyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("cannot read the certificate or its key");
    }
    http_.sslSetup(QSslCertificate(&cert), QSslKey(&key, QSsl::Rsa));
  }
#endif
  const quint16 port = http_.listen(config_.address, config_.port);
  if (port == 0) throw std::runtime_error("cannot listen on the configured address and port");
  return port;
}

void SyncServer::addRoutes() {
  // Every API call is a POST of one JSON map, answered by one JSON map.
  const auto api = [this](const char* path, bool signedIn,
                          std::function<Json(const AccountUser&, const Json&)> handler) {
    http_.route(path, QHttpServerRequest::Method::Post,
                [this, signedIn, handler](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
                  try {
                    if (request.body().size() > config_.maxRequestBytes) {
                      throw ServerError("invalid-argument", "The request is too large.");
                    }
                    Json body = Json::parse(request.body().toStdString(), nullptr, false);
                    if (body.is_discarded() || !body.is_object()) {
                      throw ServerError("invalid-argument", "The request body is not a JSON map.");
                    }
                    AccountUser user;
                    if (signedIn) user = accounts_->authenticate(bearer(request));
                    reply(responder, handler(user, body));
                  } catch (const ServerError& e) {
                    if (e.code() == "invalid-credential") {
                      // Wrong passwords are answered slowly, and alike.
                      auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
                      QTimer::singleShot(config_.failedSignInDelayMs, this,
                                         [later, e] { replyError(*later, e); });
                      return;
                    }
                    replyError(responder, e);
                  } catch (const PgError& e) {
                    qWarning("database: %s", e.what());
                    if (e.connectionLost()) db_->reset();
                    replyError(responder, ServerError(e.connectionLost() ? "unavailable" : "internal",
                                                      "The server could not complete the request."));
                  } catch (const Json::exception& e) {
                    replyError(responder, ServerError("invalid-argument", e.what()));
                  }
                });
  };

  api("/v1/accounts/signUp", false, [this](const AccountUser&, const Json& b) {
    return signedInJson(accounts_->signUp(text(b, "email"), text(b, "password")));
  });
  api("/v1/accounts/signIn", false, [this](const AccountUser&, const Json& b) {
    return signedInJson(accounts_->signIn(text(b, "email"), text(b, "password")));
  });
  api("/v1/accounts/refresh", false, [this](const AccountUser&, const Json& b) {
    return signedInJson(accounts_->refresh(text(b, "sessionToken").toUtf8()));
  });
  api("/v1/accounts/lookup", true, [](const AccountUser& u, const Json&) {
    return Json{{"user", userJson(u)}};
  });
  api("/v1/accounts/sendVerification", true, [this](const AccountUser& u, const Json&) {
    accounts_->sendVerification(u.uid);
    return Json::object();
  });
  api("/v1/accounts/applyCode", false, [this](const AccountUser&, const Json& b) {
    accounts_->applyCode(text(b, "code"));
    return Json::object();
  });
  api("/v1/accounts/sendPasswordReset", false, [this](const AccountUser&, const Json& b) {
    accounts_->sendPasswordReset(text(b, "email"));
    return Json::object();
  });
  api("/v1/accounts/resetPassword", false, [this](const AccountUser&, const Json& b) {
    accounts_->resetPassword(text(b, "code"), text(b, "password"));
    return Json::object();
  });
  api("/v1/accounts/reauthenticate", true, [this](const AccountUser& u, const Json& b) {
    return signedInJson(accounts_->reauthenticate(u.uid, text(b, "password")));
  });
  api("/v1/accounts/changePassword", true, [this](const AccountUser& u, const Json& b) {
    return signedInJson(accounts_->changePassword(u.uid, text(b, "password")));
  });
  api("/v1/accounts/changeEmail", true, [this](const AccountUser& u, const Json& b) {
    accounts_->changeEmail(u.uid, text(b, "email"));
    return Json::object();
  });
  api("/v1/accounts/updateProfile", true, [this](const AccountUser& u, const Json& b) {
    accounts_->updateDisplayName(u.uid, text(b, "displayName"));
    return Json{{"user", userJson(accounts_->lookup(u.uid))}};
  });
  api("/v1/accounts/delete", true, [this](const AccountUser& u, const Json&) {
    accounts_->deleteAccount(u.uid);
    return Json::object();
  });
  api("/v1/documents/get", true, [this](const AccountUser& u, const Json& b) {
    const auto doc = documents_->get(u.uid, CollectionPath::parse(text(b, "collection")),
                                     text(b, "id"));
    return doc ? Json{{"document", documentJson(*doc)}} : Json{{"document", nullptr}};
  });
  api("/v1/documents/query", true, [this](const AccountUser& u, const Json& b) {
    Json list = Json::array();
    for (const StoredDocument& d : documents_->query(u.uid, Query::fromJson(b))) {
      list.push_back(documentJson(d));
    }
    return Json{{"documents", std::move(list)}};
  });
  api("/v1/documents/commit", true, [this](const AccountUser& u, const Json& b) {
    documents_->commit(u.uid, Documents::writesFromJson(b, config_.maxBatchWrites,
                                                        config_.maxDocumentBytes));
    return Json::object();
  });

  // Qt hands a socket to the WebSocket side only when a route takes the
  // upgrade request and answers nothing.
  http_.route("/v1/listen", QHttpServerRequest::Method::Get,
              [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0) {
                  responder.write(QHttpServerResponder::StatusCode::BadRequest);
                }
              });

  // The link in a verification mail.
  http_.route("/verify", QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& r) {
    try {
      accounts_->applyCode(QUrlQuery(r.url()).queryItemValue("code"));
      return QHttpServerResponse("text/plain", "Your e-mail address is verified.\n");
    } catch (const ServerError& e) {
      return QHttpServerResponse("text/plain", e.message().toUtf8() + '\n',
                                 QHttpServerResponder::StatusCode::BadRequest);
    }
  });
}

void SyncServer::connectNotifications() {
  notifications_ = std::make_unique<PgConnection>(config_.database);
  notifications_->exec("LISTEN lf_docs");
  notifications_->exec("LISTEN lf_accounts");
  notifier_ = std::make_unique<QSocketNotifier>(notifications_->socket(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SyncServer::onNotification);
}

void SyncServer::onNotification() {
  PGconn* conn = notifications_->raw();
  if (!PQconsumeInput(conn)) {
    // The database went away: listen again once it is back, and catch every
    // listener up from its last sequence number, so nothing is missed.
    notifier_.reset();
    QTimer::singleShot(1000, this, [this] {
      try {
        connectNotifications();
        for (auto& client : clients_) {
          for (Listener& l : client->listeners) deliver(client.get(), l);
        }
      } catch (const PgError&) {
        onNotification();
      }
    });
    return;
  }
  QSet<QString> collections;
  QSet<QString> deletedUids;
  while (PGnotify* n = PQnotifies(conn)) {
    const QString channel = QString::fromUtf8(n->relname);
    (channel == "lf_accounts" ? deletedUids : collections) << QString::fromUtf8(n->extra);
    PQfreemem(n);
  }
  for (const QString& uid : deletedUids) {
    for (auto& client : clients_) {
      if (client->uid == uid) closeClient(client.get(), "unauthenticated", "The account is gone.");
    }
  }
  // Listeners of one query that stand at one place share one read.
  std::map<std::pair<QByteArray, qint64>, std::vector<Documents::Change>> reads;
  for (auto& client : clients_) {
    for (Listener& l : client->listeners) {
      if (!collections.contains(l.query.collection.text)) continue;
      const auto key = std::make_pair(l.query.key(), l.lastSeq);
      auto read = reads.find(key);
      if (read == reads.end()) {
        read = reads.emplace(key, documents_->changesSince(l.query, l.lastSeq)).first;
      }
      deliver(client.get(), l, read->second);
    }
  }
  std::erase_if(clients_, [](const auto& c) { return !c->socket; });
}

void SyncServer::onWebSocket() {
  while (http_.hasPendingWebSocketConnections()) {
    auto client = std::make_unique<Client>();
    client->socket = http_.nextPendingWebSocketConnection();
    Client* raw = client.get();
    if (client->socket->requestUrl().path() != QLatin1String("/v1/listen")) {
      client->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
      continue;
    }
    connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
            [this, raw](const QString& text) { onClientMessage(raw, text); });
    connect(raw->socket.get(), &QWebSocket::disconnected, this, [this, raw] {
      // Dropped later, outside the socket's own signal.
      QTimer::singleShot(0, this, [this, raw] {
        std::erase_if(clients_, [raw](const auto& c) { return c.get() == raw; });
      });
    });
    clients_.push_back(std::move(client));
  }
}

void SyncServer::closeClient(Client* client, const QString& code, const QString& message) {
  if (!client->socket) return;
  client->socket->sendTextMessage(QString::fromStdString(
      Json{{"type", "error"}, {"code", code.toStdString()}, {"message", message.toStdString()}}
          .dump()));
  client->socket->close();
  client->listeners.clear();
}

void SyncServer::onClientMessage(Client* client, const QString& text) {
  const Json message = Json::parse(text.toStdString(), nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("type")) {
    closeClient(client, "invalid-argument", "A message is a JSON map with a \"type\".");
    return;
  }
  const std::string type = message.value("type", "");
  try {
    if (type == "auth") {
      const AccountUser user = accounts_->authenticate(
          QByteArray::fromStdString(message.value("token", std::string())));
      if (!client->uid.isEmpty() && client->uid != user.uid) {
        throw ServerError("permission-denied", "A connection keeps its account.");
      }
      client->uid = user.uid;
      const auto claims = readToken(QByteArray::fromStdString(message.value("token", std::string())),
                                    config_.tokenKey, QDateTime::currentSecsSinceEpoch());
      client->tokenExpiresAt = claims ? claims->expiresAt : 0;
      client->socket->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
      return;
    }
    if (client->uid.isEmpty()) throw ServerError("unauthenticated", "Send \"auth\" first.");
    if (type == "listen") {
      listen(client, message);
    } else if (type == "unlisten") {
      const qint64 id = message.value("id", qint64(0));
      std::erase_if(client->listeners, [id](const Listener& l) { return l.id == id; });
    } else {
      throw ServerError("invalid-argument", "Unknown message type.");
    }
  } catch (const ServerError& e) {
    if (type == "listen" && e.code() != "unauthenticated") {
      client->socket->sendTextMessage(QString::fromStdString(
          Json{{"type", "error"},
               {"id", message.value("id", qint64(0))},
               {"code", e.code().toStdString()},
               {"message", e.message().toStdString()}}
              .dump()));
      return;
    }
    closeClient(client, e.code(), e.message());
  } catch (const PgError& e) {
    closeClient(client, "unavailable", "The server could not complete the request.");
  }
}

void SyncServer::listen(Client* client, const Json& message) {
  if (!message.contains("query")) throw ServerError("invalid-argument", "\"query\" is missing.");
  Listener l;
  l.id = message.value("id", qint64(0));
  l.query = Query::fromJson(message["query"]);
  documents_->requireAccess(client->uid, l.query.collection, {}, false);
  if (message.contains("resumeAfterSeq") && message["resumeAfterSeq"].is_number_integer()) {
    // A listener coming back hears only what changed while it was away: the
    // documents it held are those that matched and are unchanged since.
    l.lastSeq = message["resumeAfterSeq"].get<qint64>();
    l.resumed = true;
    inTransaction(*db_, [&] {
      db_->exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
      Query all = l.query;
      all.limit = 0;
      all.startAfterValue.reset();
      for (const StoredDocument& d : documents_->query(client->uid, all)) {
        if (d.seq <= l.lastSeq) l.known.insert(d.id);
      }
    });
    client->listeners.push_back(std::move(l));
    deliver(client, client->listeners.back());
    return;
  }
  // One consistent view: the documents and the sequence number they end at.
  Json changes = Json::array();
  inTransaction(*db_, [&] {
    db_->exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    l.lastSeq = documents_->lastSeq(l.query.collection);
    Query all = l.query;
    all.limit = 0;
    all.startAfterValue.reset();
    for (const StoredDocument& d : documents_->query(client->uid, all)) {
      l.known.insert(d.id);
      changes.push_back({{"type", "added"}, {"id", d.id.toStdString()}, {"data", d.data}});
    }
  });
  client->socket->sendTextMessage(QString::fromStdString(
      Json{{"type", "snapshot"}, {"id", l.id}, {"seq", l.lastSeq}, {"changes", changes}}.dump()));
  client->listeners.push_back(std::move(l));
}

void SyncServer::deliver(Client* client, Listener& l) {
  deliver(client, l, documents_->changesSince(l.query, l.lastSeq));
}

void SyncServer::deliver(Client* client, Listener& l,
                         const std::vector<Documents::Change>& changes) {
  if (!client->socket) return;
  if (client->tokenExpiresAt <= QDateTime::currentSecsSinceEpoch()) {
    closeClient(client, "unauthenticated", "The ID token has expired.");
    return;
  }
  // Built as text around the stored JSON, which is never parsed here: many
  // listeners hear the same changes.
  QByteArray list;
  for (const Documents::Change& c : changes) {
    if (c.seq <= l.lastSeq) continue;
    l.lastSeq = c.seq;
    // After a resume the listener cannot tell what the client saw of the
    // documents changed meanwhile: they come as modified or removed.
    const char* type = nullptr;
    if (c.matches) {
      type = l.resumed || l.known.contains(c.id) ? "modified" : "added";
      l.known.insert(c.id);
    } else if (l.known.remove(c.id) || l.resumed) {
      type = "removed";
    }
    if (!type) continue;
    if (!list.isEmpty()) list += ',';
    list += "{\"type\":\"";
    list += type;
    list += "\",\"id\":" + c.quotedId + ",\"data\":" + (c.matches ? c.data : "{}") + "}";
  }
  l.resumed = false;
  if (list.isEmpty()) return;
  client->socket->sendTextMessage(QString::fromUtf8(
      "{\"type\":\"snapshot\",\"id\":" + QByteArray::number(l.id) +
      ",\"seq\":" + QByteArray::number(l.lastSeq) + ",\"changes\":[" + list + "]}"));
}

int SyncServer::sendMail() {
  // Without a relay, mails wait in the outbox for one to be configured.
  if (config_.smtpHost.isEmpty()) return 0;
  int sent = 0;
  // Each mail is taken by one process only, and tried a few times at most.
  const PgResult batch = db_->exec(
      "UPDATE mail_outbox SET attempts = attempts + 1 WHERE id IN ("
      " SELECT id FROM mail_outbox WHERE sent_at IS NULL AND attempts < 5"
      " ORDER BY id LIMIT 20 FOR UPDATE SKIP LOCKED)"
      " RETURNING id, recipient, subject, body");
  for (int i = 0; i < batch.rows(); ++i) {
    const QString error = relayMail(config_.smtpHost, config_.smtpPort, config_.mailFrom,
                                    batch.text(i, 1), batch.text(i, 2), batch.text(i, 3));
    if (!error.isEmpty()) {
      qWarning("mail to the relay failed: %s", qPrintable(error));
      continue;
    }
    db_->exec("UPDATE mail_outbox SET sent_at = now() WHERE id = $1", {param(batch.integer(i, 0))});
    ++sent;
  }
  return sent;
}

}  // namespace lumenfold::server
