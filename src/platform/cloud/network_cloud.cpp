/*
 * Talks to a sync server over HTTP calls and one WebSocket, and offers it to the application as a
 * document store and an auth client. NetworkCloud holds what they share: the tokens, the current
 * user, the listeners and the socket; the store and the client hold only a guarded pointer to it.
 * Requests go through call(), which asks idToken() for a token when the request needs a signed-in
 * user, and answers that carry a session go through adoptSignIn(). Listeners live in a table that
 * outlasts the socket, so a reconnect sends them again. After each co_await the cloud may be gone,
 * so code checks a QPointer before it touches members again.
 */
#include "platform/cloud/network_cloud.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QWebSocket>
#include <algorithm>

#include "platform/secrets/secret_store.h"

namespace lumenfold {
namespace {

// Deletion waits for the event loop, because a call can end while the reply's own signal is still
// being delivered.
struct LaterDelete {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Upper bound for the doubling delay in onSocketClosed().
constexpr int kMaxReconnectDelayMs = 30'000;
// An ID token this close to its end is renewed before use.
constexpr qint64 kTokenMarginSeconds = 60;

// Decides from the text alone, with no name lookup: "localhost" in any case, or a literal loopback
// IP. Any other host name leaves QHostAddress null and counts as remote, even if it would resolve
// to this machine.
bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// An absent key, a null and a value of another type all read as an empty string, so callers test
// for emptiness and need no type check of their own.
QString text(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// Only a JSON integer counts: 7 gives 7, while 7.0 and "7" give none.
std::optional<qint64> wholeNumber(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

// Reads both a server answer and what userJson() wrote to the keyring, so the key names of the two
// functions must stay equal.
AuthUser userFrom(const Json& u) {
  AuthUser user;
  user.uid = text(u, "uid");
  // An empty address becomes no address, which undoes the empty string userJson() writes for a
  // user without one.
  const QString email = text(u, "email");
  if (!email.isEmpty()) user.email = email;
  user.displayName = text(u, "displayName");
  user.emailVerified = u.value("emailVerified", false);
  if (u.contains("providerIds") && u["providerIds"].is_array()) {
    for (const Json& p : u["providerIds"]) {
      if (p.is_string()) user.providerIds << QString::fromStdString(p.get<std::string>());
    }
  }
  return user;
}

// The form of the user kept beside the session token; userFrom() turns it back at the next start.
Json userJson(const AuthUser& user) {
  Json providers = Json::array();
  for (const QString& p : user.providerIds) providers.push_back(p.toStdString());
  return Json{{"uid", user.uid.toStdString()},
              {"email", user.email.value_or(QString()).toStdString()},
              {"emailVerified", user.emailVerified},
              {"displayName", user.displayName.toStdString()},
              {"providerIds", providers}};
}

// Takes the document's data out of `d`.
DocumentSnapshot documentFrom(Json& d) {
  DocumentSnapshot snapshot;
  snapshot.id = text(d, "id");
  // Moved rather than copied, so a caller must not read "data" from the same JSON afterwards.
  if (const auto data = d.find("data"); data != d.end() && data->is_object()) snapshot.data = std::move(*data);
  if (d.contains("seq") && d["seq"].is_number_integer()) snapshot.version = d["seq"].get<qint64>();
  return snapshot;
}

// Outside the coroutine, whose frame GCC 12 cannot give a string literal.
void warnSessionNotKept() {
  // Signed in for this run only: nothing is kept outside the keyring.
  qWarning("The keyring is not available: the sign-in lasts until the planner quits");
}

// Ends its listener when destroyed. The guarded pointer lets a registration outlive the cloud, in
// which case there is nothing left to remove.
class NetworkRegistration : public ListenerRegistration {
 public:
  NetworkRegistration(NetworkCloud* cloud, qint64 id) : cloud_(cloud), id_(id) {}
  ~NetworkRegistration() override {
    if (cloud_) cloud_->removeListener(id_);
  }

 private:
  QPointer<NetworkCloud> cloud_;
  qint64 id_;
};

// A write's field changes as the server reads them.
Json fieldChangesJson(const std::vector<FieldChange>& changes) {
  // Each change becomes an object with a path and an op. The path stays an array of keys, so a key
  // that contains a dot remains one key. Deleting "b" inside "a" gives
  // {"path":["a","b"],"op":"delete"}.
  Json list = Json::array();
  for (const FieldChange& change : changes) {
    Json path = Json::array();
    for (const QString& key : change.path) path.push_back(key.toStdString());
    const char* op = "set";
    switch (change.kind) {
      case FieldChange::Kind::Set: op = "set"; break;
      case FieldChange::Kind::Delete: op = "delete"; break;
      case FieldChange::Kind::ArrayUnion: op = "arrayUnion"; break;
      case FieldChange::Kind::ArrayRemove: op = "arrayRemove"; break;
      case FieldChange::Kind::SetIfPresent: op = "setIfPresent"; break;
    }
    Json entry{{"path", std::move(path)}, {"op", op}};
    // A delete is the one kind that carries no value.
    if (change.kind != FieldChange::Kind::Delete) entry["value"] = change.value;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

// Writes only what the query sets: a collection with a limit of 50 gives just "collection" and
// "limit", and a limit of 0 or less is left out. NetworkCloud::query() reads "limit" back from
// this JSON to size its batches, so the key must keep its name and stay an integer.
Json queryJson(const DocumentQuery& query) {
  Json q{{"collection", query.collection.toStdString()}};
  for (const DocumentQuery::Filter& f : query.where) {
    // The first push_back turns the absent "where" into an array, so a query without filters has
    // no such key.
    q["where"].push_back({{"field", f.field.toStdString()},
                          {"op", f.op == DocumentQuery::Filter::Op::Equal ? "==" : "array-contains"},
                          {"value", f.value}});
  }
  if (!query.orderBy.isEmpty()) q["orderBy"] = query.orderBy.toStdString();
  if (query.descending) q["direction"] = "desc";
  if (query.greaterThan) q["greaterThan"] = *query.greaterThan;
  if (query.startAfter) {
    // The cursor carries the document's id beside the ordering value, so documents with equal
    // values can still be told apart.
    q["startAfter"] = {{"value", query.startAfter->value}, {"id", query.startAfter->id.toStdString()}};
  }
  if (query.limit > 0) q["limit"] = query.limit;
  return q;
}

// Returns the message to show, or none when the address can be used. Plain http passes for a
// loopback host only; the scheme is compared in lower case.
std::optional<QString> NetworkCloud::addressProblem(const QUrl& server) {
  const QString scheme = server.scheme().toLower();
  // Tokens and passwords never cross a network in the clear.
  if (!server.isValid() || server.host().isEmpty() ||
      !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(server.host())))) {
    return QStringLiteral("The sync server's address must be https://, or http:// on this machine.");
  }
  return std::nullopt;
}

// Throws CloudError for an address that addressProblem() refuses. Otherwise it only wires the
// three timers; no connection is made until the first call or listener.
NetworkCloud::NetworkCloud(const QUrl& server, SecretStore* secrets, QObject* parent)
    : QObject(parent), server_(server), secrets_(secrets) {
  if (const std::optional<QString> problem = addressProblem(server)) {
    throw CloudError(QStringLiteral("invalid-argument"), *problem);
  }
  reconnect_.setSingleShot(true);
  connect(&reconnect_, &QTimer::timeout, this, &NetworkCloud::openSocket);
  // A socket that does not become ready, or stops answering pings, is
  // dropped and opened again: a silent connection looks open for ever.
  connect(&watchdog_, &QTimer::timeout, this, [this] {
    if (!socket_) return;
    // A socket has one watchdog interval from openSocket() to become ready, and a ping has one
    // interval to be answered.
    if (!socketReady_ || awaitingPong_) {
      dropSocket();
      return;
    }
    // Cleared by the pong or by any message. A link that falls silent is therefore pinged at the
    // next tick and dropped at the one after, between one and two intervals later.
    awaitingPong_ = true;
    socket_->ping();
  });
  reauthenticate_.setSingleShot(true);
  connect(&reauthenticate_, &QTimer::timeout, this, &NetworkCloud::renewSocketNow);
}

// Sends a fresh token over the open socket, which keeps its listeners. Does nothing while the
// socket is not ready, since that connection authenticates by itself once connected. The timer is
// set again by the "ready" that answers.
void NetworkCloud::renewSocketNow() {
  reauthenticate_.stop();
  if (socket_ && socketReady_) {
    [[maybe_unused]] auto run = authenticateSocket();
  }
}

NetworkCloud::~NetworkCloud() {
  // Cut off first, so that closing the socket cannot call onSocketClosed() on an object being
  // destroyed.
  if (socket_) socket_->disconnect(this);
  // Calls under way end now, as calls whose cloud went, rather than wait
  // for their deadline; each call deletes its own reply.
  for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
    // Taken from network_ before it is destroyed: as its children the replies would be deleted
    // under the coroutines waiting on them.
    reply->setParent(nullptr);
    reply->abort();
  }
  // Queries not sent yet end as those of a call whose cloud went.
  if (queries_) {
    // The queued call that would have sent this batch is discarded with its receiver, so the
    // waiting queries have to be woken here. The failure and the flag are set before the signal,
    // because the waiters read them as soon as they resume.
    queries_->failure = std::make_exception_ptr(CloudError(QStringLiteral("cancelled")));
    queries_->landed = true;
    emit queries_->done();
  }
}

// One entry per server address, so sessions with different servers do not overwrite each other.
// Writing, reading and deleting all use this key; a changed format would no longer find sessions
// already stored.
QString NetworkCloud::sessionKey() const {
  return QStringLiteral("cloud-session:") + server_.toString();
}

// Keeps a path prefix of the server and avoids a double slash: with a server path of "/sync/" or
// "/sync", the path "/v1/listen" gives "/sync/v1/listen".
QUrl NetworkCloud::endpoint(const QString& path) const {
  QUrl url = server_;
  url.setPath(server_.path().chopped(server_.path().endsWith('/') ? 1 : 0) + path);
  return url;
}

// Posts JSON and returns the answer's object; every other outcome throws CloudError. Path and body
// are taken by value because the coroutine outlives the caller's expression. The refresh request
// passes signedIn as false: with true, idToken() and call() would call each other without end.
QCoro::Task<Json> NetworkCloud::call(QString path, Json body, bool signedIn) {
  const QPointer<NetworkCloud> self(this);
  ++callsInFlight_;
  // Runs on return and on throw alike, and leaves the counter alone when the cloud is already
  // gone.
  const auto landed = qScopeGuard([self] {
    if (self) --self->callsInFlight_;
  });
  QNetworkRequest request(endpoint(path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  if (signedIn) {
    const QString token = co_await idToken(false);
    if (!self) throw CloudError(QStringLiteral("cancelled"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  }
  std::unique_ptr<QNetworkReply, LaterDelete> reply(
      network_.post(request, QByteArray::fromStdString(body.dump())));
  QNetworkReply* raw = reply.get();
  // Tells whether the reply was deleted during the wait, which the unique_ptr cannot know. If so,
  // ownership is released below instead of calling deleteLater() on a dead object.
  const QPointer<QNetworkReply> kept(raw);
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(kCallLimitMs));
  // The cloud went, and its replies with it, while the call waited.
  if (!kept) {
    (void)reply.release();
    throw CloudError(QStringLiteral("cancelled"));
  }
  if (!self) throw CloudError(QStringLiteral("cancelled"));
  // waitForFinished() also returns when its time is up, so an unfinished reply here means the
  // deadline passed.
  if (!raw->isFinished()) {
    raw->abort();
    throw CloudError(QStringLiteral("deadline-exceeded"),
                     QStringLiteral("The sync server did not answer in time."));
  }
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Without an HTTP answer the attribute is absent and reads as 0, so this is a failure of the
  // connection and not of the server.
  if (status == 0) {
    throw CloudError(QStringLiteral("unavailable"),
                     QStringLiteral("The sync server cannot be reached: ") + raw->errorString());
  }
  // Parsed without exceptions: broken JSON gives a discarded value, which fails the is_object()
  // tests below.
  const Json parsed = Json::parse(raw->readAll().toStdString(), nullptr, false);
  // Only 200 is success. The server's own error object is preferred; without one a 503 becomes
  // "unavailable" and a 404 becomes "internal". Callers tell by the code whether a retry makes
  // sense, as authenticateSocket() does.
  if (status != 200) {
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
      const CloudError error(text(parsed["error"], "code"), text(parsed["error"], "message"));
      // The ID token is no longer honoured (a new password elsewhere, say):
      // the next call asks for a fresh one, which tells why.
      if (signedIn && error.code() == QLatin1String("unauthenticated")) idTokenExpiresAt_ = 0;
      throw error;
    }
    throw CloudError(status >= 500 ? QStringLiteral("unavailable") : QStringLiteral("internal"),
                     QStringLiteral("The sync server answered %1.").arg(status));
  }
  if (!parsed.is_object()) {
    throw CloudError(QStringLiteral("internal"), QStringLiteral("The sync server's answer is not JSON."));
  }
  co_return parsed;
}

namespace {

// Two absent users are equal, and an absent one differs from any present one. Provider ids are not
// compared, so a change in them alone does not make setUser() emit userChanged.
bool sameUser(const std::optional<AuthUser>& a, const std::optional<AuthUser>& b) {
  return a.has_value() == b.has_value() &&
         (!a || (a->uid == b->uid && a->email == b->email && a->emailVerified == b->emailVerified &&
                 a->displayName == b->displayName));
}

}  // namespace

// The user is stored before the signal, so a slot that asks for the current user sees the new one.
// The comparison has to come first, since the move overwrites the old value.
void NetworkCloud::setUser(std::optional<AuthUser> user) {
  const bool same = sameUser(user_, user);
  user_ = std::move(user);
  if (!same) emit userChanged();
}

// Takes over the tokens and user of an answer; sign-in, token refresh and password changes all end
// here. The tokens are set before the first suspension, because keepSession() reads the session
// token from the member. The user follows last, so userChanged comes after the keyring write.
QCoro::Task<AuthSignIn> NetworkCloud::adoptSignIn(Json reply) {
  const QPointer<NetworkCloud> self(this);
  idToken_ = text(reply, "idToken");
  // A missing expiry reads as 0, which makes the next idToken() refresh.
  idTokenExpiresAt_ = reply.value("idTokenExpiresAt", qint64(0));
  sessionToken_ = text(reply, "sessionToken");
  AuthSignIn signIn;
  signIn.user = userFrom(reply.value("user", Json::object()));
  if (reply.contains("isNewUser") && reply["isNewUser"].is_boolean()) {
    signIn.isNewUser = reply["isNewUser"].get<bool>();
  }
  co_await keepSession(signIn.user);
  if (self) setUser(signIn.user);
  co_return signIn;
}

// Stores the long-lived session token and the user, not the ID token. An unavailable keyring costs
// only the next start's sign-in, so it is warned about and not thrown.
QCoro::Task<> NetworkCloud::keepSession(AuthUser user) {
  if (!secrets_ || sessionToken_.isEmpty()) co_return;
  try {
    const Json kept{{"session", sessionToken_.toStdString()}, {"user", userJson(user)}};
    co_await secrets_->writeSecret(sessionKey(), QString::fromStdString(kept.dump()));
  } catch (const SecretStoreUnavailable&) {
    warnSessionNotKept();
  }
}

// Brings back the user saved by keepSession() without asking the server. With no store, no entry
// or an entry that is not a JSON object, the state stays as it was.
QCoro::Task<> NetworkCloud::restoreSession() {
  if (!secrets_) co_return;
  const QPointer<NetworkCloud> self(this);
  std::optional<QString> kept;
  try {
    kept = co_await secrets_->readSecret(sessionKey());
  } catch (const SecretStoreUnavailable&) {
    co_return;
  }
  if (!self || !kept) co_return;
  const Json saved = Json::parse(kept->toStdString(), nullptr, false);
  if (!saved.is_object()) co_return;
  sessionToken_ = text(saved, "session");
  // Signed in as last time, also while the server is out of reach; the
  // first call renews the ID token.
  if (!sessionToken_.isEmpty()) setUser(userFrom(saved.value("user", Json::object())));
}

// Everything in memory is reset before the first suspension, so the sign-out holds at once,
// whatever the keyring does. The listeners are dropped without calling their error handlers. The
// tokens are cleared before setUser(), so slots of userChanged find no session left over.
QCoro::Task<> NetworkCloud::forgetSession() {
  const QPointer<NetworkCloud> self(this);
  idToken_.clear();
  sessionToken_.clear();
  idTokenExpiresAt_ = 0;
  listeners_.clear();
  // Gone, not merely closed: the next listener opens a new one.
  closeSocket();
  setUser(std::nullopt);
  if (secrets_) {
    // An unavailable keyring does not undo or fail the sign-out.
    try {
      co_await secrets_->deleteSecret(sessionKey());
    } catch (const SecretStoreUnavailable&) {
    }
  }
}

// Returns the cached token while it has more than the margin left, and otherwise trades the
// session token for a new one. With an expiry of 1000 and a margin of 60, a call at 939 gets the
// cached token and a call at 940 refreshes.
QCoro::Task<QString> NetworkCloud::idToken(bool forceRefresh) {
  if (!user_) throw CloudError(QStringLiteral("no-current-user"));
  const qint64 now = clock_();
  // Returned as copies: co_return would move the member out.
  if (!forceRefresh && !idToken_.isEmpty() && idTokenExpiresAt_ - kTokenMarginSeconds > now) {
    co_return QString(idToken_);
  }
  const QPointer<NetworkCloud> self(this);
  Json reply;
  // Carried out of the handler because co_await is not allowed inside a catch block, and
  // forgetSession() has to be awaited.
  std::optional<CloudError> failed;
  try {
    const Json body{{"sessionToken", sessionToken_.toStdString()}};
    reply = co_await call(QStringLiteral("/v1/accounts/refresh"), body, false);
  } catch (const CloudError& e) {
    failed = e;
  }
  if (failed) {
    // The account is gone or its password changed elsewhere: signed out.
    const bool changedElsewhere = failed->code() == QLatin1String("credentials-changed");
    if (self && (changedElsewhere || failed->code() == QLatin1String("user-token-expired"))) {
      // Emitted before forgetSession(), so receivers learn the reason before userChanged reports
      // the sign-out.
      if (changedElsewhere) emit credentialsChangedElsewhere();
      co_await forgetSession();
    }
    // Other failures, such as an unreachable server, leave the user signed in. Only the local copy
    // of the error is used here, as the cloud may have gone during the wait.
    throw *failed;
  }
  if (!self) throw CloudError(QStringLiteral("cancelled"));
  // A refresh is adopted like a sign-in: it replaces the session token, saves it again, and may
  // emit userChanged if the account differs.
  co_await adoptSignIn(reply);
  // The keyring's write may outlast the cloud.
  if (!self) throw CloudError(QStringLiteral("cancelled"));
  co_return QString(idToken_);
}

// --- Listeners

qint64 NetworkCloud::addListener(const DocumentQuery& query, SnapshotHandler onSnapshot,
                                 ErrorHandler onError) {
  // Ids count up and are not reused, so a late message for a removed listener finds no entry.
  const qint64 id = nextListener_++;
  listeners_.insert(id, Listener{query, std::move(onSnapshot), std::move(onError), std::nullopt});
  // With no socket one is opened, and with a ready one the query goes out now. In between nothing
  // is sent, because "ready" sends every listener in the table.
  if (!socket_) {
    openSocket();
  } else if (socketReady_) {
    sendListen(id, listeners_[id]);
  }
  return id;
}

void NetworkCloud::removeListener(qint64 id) {
  // The id may already be gone, ended by an error or by forgetSession(); its registration still
  // calls this when destroyed.
  if (!listeners_.remove(id)) return;
  if (socket_ && socketReady_) {
    socket_->sendTextMessage(
        QString::fromStdString(Json{{"type", "unlisten"}, {"id", id}}.dump()));
  }
  if (listeners_.isEmpty()) closeSocket();
}

// Ends the connection for good: the timers stop, and the signals are cut before close(), so that
// onSocketClosed() does not schedule a reconnect. The deletion is deferred because a snapshot
// handler that drops the last registration gets here from within the socket's own signal.
void NetworkCloud::closeSocket() {
  reconnect_.stop();
  reauthenticate_.stop();
  watchdog_.stop();
  socketReady_ = false;
  if (!socket_) return;
  socket_->disconnect(this);
  socket_->close();
  socket_.release()->deleteLater();
}

// Also the slot of the reconnect timer, so the listeners may have gone and an old socket may still
// be held.
void NetworkCloud::openSocket() {
  if (listeners_.isEmpty()) return;
  if (socket_) {
    socket_->disconnect(this);
    socket_.release()->deleteLater();
  }
  socketReady_ = false;
  awaitingPong_ = false;
  socket_ = std::make_unique<QWebSocket>();
  connect(socket_.get(), &QWebSocket::connected, this, [this] {
    [[maybe_unused]] auto run = authenticateSocket();
  });
  connect(socket_.get(), &QWebSocket::textMessageReceived, this, &NetworkCloud::onSocketMessage);
  connect(socket_.get(), &QWebSocket::pong, this, [this] { awaitingPong_ = false; });
  connect(socket_.get(), &QWebSocket::disconnected, this, &NetworkCloud::onSocketClosed);
  QUrl url = endpoint(QStringLiteral("/v1/listen"));
  url.setScheme(server_.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss")
                                                                     : QStringLiteral("ws"));
  // Started before open(), so that a handshake that never completes is ended too.
  watchdog_.start(heartbeatMs_);
  socket_->open(url);
}

// For a connection that no longer answers: abort() does not wait for a closing handshake. With the
// signals cut, onSocketClosed() is called by hand to schedule the next attempt.
void NetworkCloud::dropSocket() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_.release()->deleteLater();
  }
  onSocketClosed();
}

// Runs when a socket connects and again when its token is about to lapse. The server's "ready"
// completes it; until the first one no listener is sent.
QCoro::Task<> NetworkCloud::authenticateSocket() {
  const QPointer<NetworkCloud> self(this);
  QString token;
  try {
    token = co_await idToken(false);
  } catch (const CloudError& e) {
    if (!self) co_return;
    // A passing failure goes the way of a lost connection: the listeners stay and the delay grows.
    if (e.code() == QLatin1String("unavailable") || e.code() == QLatin1String("deadline-exceeded")) {
      onSocketClosed();
      co_return;
    }
    // Signed out or no longer allowed: the listeners end with the error.
    const auto ended = listeners_;
    listeners_.clear();
    for (const Listener& l : ended) {
      if (l.onError) l.onError(e);
    }
    co_return;
  }
  // The socket may have been closed while the token was being fetched.
  if (!self || !socket_) co_return;
  socket_->sendTextMessage(
      QString::fromStdString(Json{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
}

// The socket must exist and be ready. A listener that has had no snapshot yet sends no sequence;
// one whose last snapshot had 41 asks to resume after 41.
void NetworkCloud::sendListen(qint64 id, const Listener& listener) {
  Json message{{"type", "listen"}, {"id", id}, {"query", queryJson(listener.query)}};
  // Back after a drop: only what changed since.
  if (listener.seq) message["resumeAfterSeq"] = *listener.seq;
  socket_->sendTextMessage(QString::fromStdString(message.dump()));
}

// Handles "ready", "snapshot" and "error". Anything else, and text that is not a JSON object, has
// no effect beyond the connection counting as alive.
void NetworkCloud::onSocketMessage(const QString& textMessage) {
  Json m = Json::parse(textMessage.toStdString(), nullptr, false);
  if (!m.is_object()) return;
  // Any message shows the connection alive.
  awaitingPong_ = false;
  const QString type = text(m, "type");
  if (type == QLatin1String("ready")) {
    // Before the token runs out the socket authenticates again, keeping its
    // listeners; the server ends a socket whose token has lapsed.
    const qint64 renewIn = idTokenExpiresAt_ - kTokenMarginSeconds - clock_();
    reauthenticate_.start(int(std::clamp<qint64>(renewIn + 1, 1, 24 * 3600)) * 1000);
    // A later "ready" answers a renewed token; the server already has the listeners, so they are
    // not sent twice.
    if (socketReady_) return;
    socketReady_ = true;
    // Reset here and not on connecting, so a server that accepts connections but never gets to
    // "ready" is still retried ever more slowly.
    reconnectDelayMs_ = 500;
    for (auto it = listeners_.cbegin(); it != listeners_.cend(); ++it) sendListen(it.key(), it.value());
    return;
  }
  const qint64 id = wholeNumber(m, "id").value_or(0);
  if (type == QLatin1String("snapshot")) {
    auto it = listeners_.find(id);
    const auto seq = wholeNumber(m, "seq");
    // A snapshot may cross an unlisten on its way, so an unknown id is normal and ignored.
    if (it == listeners_.end() || !seq || !m.contains("changes") || !m["changes"].is_array()) return;
    // The point from which sendListen() resumes after a reconnect.
    it->seq = *seq;
    QuerySnapshot snapshot;
    for (Json& c : m["changes"]) {
      if (!c.is_object()) continue;
      const QString kind = text(c, "type");
      DocumentChange change;
      // Any type other than "added" and "modified" is taken as a removal.
      change.type = kind == QLatin1String("added")      ? DocumentChangeType::Added
                    : kind == QLatin1String("modified") ? DocumentChangeType::Modified
                                                        : DocumentChangeType::Removed;
      change.document = documentFrom(c);
      snapshot.changes.push_back(std::move(change));
    }
    // The handler may drop its own registration.
    const SnapshotHandler handler = it->onSnapshot;
    // Neither the iterator nor the socket may be used after this call: the handler can erase the
    // entry and, with the last one, close the socket.
    if (handler) handler(snapshot);
    return;
  }
  if (type == QLatin1String("error")) {
    const CloudError error(text(m, "code"), text(m, "message"));
    // An error with an id ends that one listener for good; one without an id concerns the
    // connection.
    if (m.contains("id")) {
      const auto it = listeners_.find(id);
      if (it == listeners_.end()) return;
      const ErrorHandler handler = it->onError;
      // Erased before the handler runs, so a registration dropped inside it finds nothing to
      // remove.
      listeners_.erase(it);
      if (handler) handler(error);
      return;
    }
    // The connection's token ran out: the next one starts with a fresh one.
    if (error.code() == QLatin1String("unauthenticated")) idTokenExpiresAt_ = 0;
  }
}

// Schedules the next attempt while there are listeners. After a connection that was ready, the
// delays are 500, 1000, 2000, 4000, 8000, 16000 and then 30000 ms for each further attempt. The
// socket object may stay until openSocket() replaces it.
void NetworkCloud::onSocketClosed() {
  socketReady_ = false;
  reauthenticate_.stop();
  watchdog_.stop();
  if (listeners_.isEmpty()) return;
  reconnect_.start(reconnectDelayMs_);
  reconnectDelayMs_ = std::min(reconnectDelayMs_ * 2, kMaxReconnectDelayMs);
}

// --- Documents

QCoro::Task<Json> NetworkCloud::query(Json queryArgument) {
  Json q = std::move(queryArgument);
  const auto limit = q.find("limit");
  const qint64 page = limit != q.end() && limit->is_number_integer() ? limit->get<qint64>() : 0;
  // Full pages of a call's queries must fit in its answer together.
  if (!queries_ || queries_->queries.size() >= kQueriesPerCall ||
      queries_->pagedDocuments + page > kDocumentsPerCall) {
    queries_ = std::make_shared<QueryBatch>();
    QMetaObject::invokeMethod(
        this,
        [this, batch = queries_] {
          // Closed to newcomers before sending, since sendQueries() moves the list away. If a full
          // batch was already replaced, the newer one stays.
          if (queries_ == batch) queries_.reset();
          [[maybe_unused]] auto run = sendQueries(batch);
        },
        Qt::QueuedConnection);
  }
  const std::shared_ptr<QueryBatch> batch = queries_;
  const std::size_t index = batch->queries.size();
  batch->pagedDocuments += page;
  batch->queries.push_back(std::move(q));
  if (!batch->landed) {
    auto landed = qCoro(batch.get(), &QueryBatch::done);
    co_await landed;
  }
  // A failure of the whole request reaches every query in the batch, while an "error" object in a
  // result concerns only that query.
  if (batch->failure) std::rethrow_exception(batch->failure);
  Json& result = batch->results[index];
  if (const auto error = result.find("error"); error != result.end() && error->is_object()) {
    throw CloudError(text(*error, "code"), text(*error, "message"));
  }
  // Moved out of the shared batch; no other query reads this position.
  co_return std::move(result);
}

// Touches nothing of the cloud after the call: the cloud may go meanwhile.
QCoro::Task<> NetworkCloud::sendQueries(std::shared_ptr<QueryBatch> batchArgument) {
  const std::shared_ptr<QueryBatch> batch = std::move(batchArgument);
  // Counted before the list is moved into the body.
  const std::size_t count = batch->queries.size();
  try {
    Json body = Json::object();
    body["queries"] = std::move(batch->queries);
    Json reply = co_await call(QStringLiteral("/v1/documents/queries"), std::move(body), true);
    const auto results = reply.find("results");
    // One result per query is required, because each waiter indexes the results by its place in
    // the batch.
    if (results == reply.end() || !results->is_array() || results->size() != count) {
      throw CloudError(QStringLiteral("internal"), QStringLiteral("The sync server's answer is not JSON."));
    }
    for (const Json& r : *results) {
      if (!r.is_object()) {
        throw CloudError(QStringLiteral("internal"), QStringLiteral("The sync server's answer is not JSON."));
      }
    }
    batch->results = std::move(*results);
  } catch (...) {
    batch->failure = std::current_exception();
  }
  // Set before the signal, so that a query that looks later does not wait for one already sent.
  batch->landed = true;
  emit batch->done();
}

// The query is turned into JSON before the first suspension, so the caller's reference is not
// needed afterwards. An answer without a "documents" list gives an empty result.
QCoro::Task<std::vector<DocumentSnapshot>> NetworkDocumentStore::query(const DocumentQuery& q) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  Json reply = co_await cloud_->query(queryJson(q));
  std::vector<DocumentSnapshot> documents;
  if (const auto list = reply.find("documents"); list != reply.end() && list->is_array()) {
    documents.reserve(list->size());
    for (Json& d : *list) documents.push_back(documentFrom(d));
  }
  co_return documents;
}

QCoro::Task<std::optional<DocumentSnapshot>> NetworkDocumentStore::getDocument(
    const QString& collection, const QString& id) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  const Json body{{"collection", collection.toStdString()}, {"id", id.toStdString()}};
  Json reply = co_await cloud_->call(QStringLiteral("/v1/documents/get"), body, true);
  // A document that is absent or null in the answer is a normal result, not an error.
  if (!reply.contains("document") || !reply["document"].is_object()) co_return std::nullopt;
  co_return documentFrom(reply["document"]);
}

// Sends all writes in one request. A removal sends only "delete" and ignores data, merge and field
// changes; the expected version goes along with either kind.
QCoro::Task<> NetworkDocumentStore::commit(const std::vector<DocumentWrite>& writes) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  Json list = Json::array();
  for (const DocumentWrite& w : writes) {
    Json write{{"collection", w.collection.toStdString()}, {"id", w.id.toStdString()}};
    if (w.remove) {
      write["delete"] = true;
    } else {
      write["data"] = w.data;
      write["merge"] = w.merge;
      if (!w.fields.empty()) write["fields"] = fieldChangesJson(w.fields);
    }
    if (w.ifVersion) write["ifVersion"] = *w.ifVersion;
    list.push_back(std::move(write));
  }
  const Json body{{"writes", std::move(list)}};
  co_await cloud_->call(QStringLiteral("/v1/documents/commit"), body, true);
}

std::unique_ptr<ListenerRegistration> NetworkDocumentStore::listen(const DocumentQuery& query,
                                                                   SnapshotHandler onSnapshot,
                                                                   ErrorHandler onError) {
  // With the cloud gone the caller still gets a registration to hold, but neither handler is ever
  // called.
  if (!cloud_) return std::make_unique<ListenerRegistration>();
  const qint64 id = cloud_->addListener(query, std::move(onSnapshot), std::move(onError));
  return std::make_unique<NetworkRegistration>(cloud_.data(), id);
}

// --- Accounts

NetworkAuthClient::NetworkAuthClient(NetworkCloud& cloud, QObject* parent)
    : AuthClient(parent), cloud_(&cloud) {
  connect(&cloud, &NetworkCloud::userChanged, this, &AuthClient::userChanged);
  connect(&cloud, &NetworkCloud::credentialsChangedElsewhere, this,
          &AuthClient::credentialsChangedElsewhere);
}

// Called before cloud_ is dereferenced, as it also covers a cloud that is gone. Inside a coroutine
// the exception reaches the caller when it awaits the task.
void NetworkAuthClient::requireUser() const {
  if (!cloud_ || !cloud_->user()) throw CloudError(QStringLiteral("no-current-user"));
}

QCoro::Task<AuthSignIn> NetworkAuthClient::signInWithEmail(const QString& email,
                                                           const QString& password) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  NetworkCloud* cloud = cloud_;
  const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
  // call() throws when the cloud went during the wait, so the plain pointer still holds on the
  // next line.
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/signIn"), body, false);
  co_return co_await cloud->adoptSignIn(reply);
}

QCoro::Task<AuthSignIn> NetworkAuthClient::createUserWithEmail(const QString& email,
                                                               const QString& password) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  NetworkCloud* cloud = cloud_;
  const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/signUp"), body, false);
  // A new account is signed in at once, from the same kind of answer as a sign-in.
  co_return co_await cloud->adoptSignIn(reply);
}

QCoro::Task<AuthSignIn> NetworkAuthClient::signInWithGoogleCredential(const QString& idToken,
                                                                     const QString&) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  NetworkCloud* cloud = cloud_;
  // The server checks the ID token with Google's keys; the access token
  // stays here.
  const Json body{{"idToken", idToken.toStdString()}};
  const Json reply =
      co_await cloud->call(QStringLiteral("/v1/accounts/signInWithGoogle"), body, false);
  co_return co_await cloud->adoptSignIn(reply);
}

// Local only: the session is forgotten here and no request is sent to the server.
QCoro::Task<> NetworkAuthClient::signOut() {
  if (cloud_) co_await cloud_->forgetSession();
}

QCoro::Task<> NetworkAuthClient::updateDisplayName(const QString& name) {
  requireUser();
  NetworkCloud* cloud = cloud_;
  const Json body{{"displayName", name.toStdString()}};
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/updateProfile"), body, true);
  // The user comes from the server's answer and not from the name passed in, so other changes to
  // the account arrive with it.
  if (cloud_) cloud_->setUser(userFrom(reply.value("user", Json::object())));
}

QCoro::Task<> NetworkAuthClient::sendEmailVerification() {
  requireUser();
  co_await cloud_->call(QStringLiteral("/v1/accounts/sendVerification"), Json::object(), true);
}

QCoro::Task<> NetworkAuthClient::reloadUser() {
  requireUser();
  NetworkCloud* cloud = cloud_;
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/lookup"), Json::object(), true);
  if (!cloud_) co_return;
  const AuthUser user = userFrom(reply.value("user", Json::object()));
  // A later start, or a sync without a window, restores the account as it
  // is now: an address verified since the sign-in stays verified.
  const QPointer<NetworkCloud> kept(cloud_);
  // Compared first, so that reloading an unchanged account does not write to the keyring each
  // time.
  if (!sameUser(cloud_->user(), user)) co_await cloud_->keepSession(user);
  if (kept) kept->setUser(user);
}

// Needs no signed-in user, so the call carries no token.
QCoro::Task<> NetworkAuthClient::sendPasswordReset(const QString& email) {
  if (!cloud_) throw CloudError(QStringLiteral("unavailable"));
  const Json body{{"email", email.toStdString()}};
  co_await cloud_->call(QStringLiteral("/v1/accounts/sendPasswordReset"), body, false);
}

QCoro::Task<> NetworkAuthClient::updatePassword(const QString& password) {
  requireUser();
  NetworkCloud* cloud = cloud_;
  const Json body{{"password", password.toStdString()}};
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/changePassword"), body, true);
  // The old tokens stopped working with the old password.
  if (cloud_) co_await cloud_->adoptSignIn(reply);
}

QCoro::Task<> NetworkAuthClient::linkEmailCredential(const QString& email,
                                                     const QString& password) {
  requireUser();
  NetworkCloud* cloud = cloud_;
  // Blanks around the address and its case do not matter; an account without an address matches
  // only a blank one. The address is checked here alone, and just the password is sent.
  if (email.trimmed().compare(cloud->user()->email.value_or(QString()), Qt::CaseInsensitive) != 0) {
    throw CloudError(QStringLiteral("user-mismatch"),
                     QStringLiteral("The e-mail address is not this account's."));
  }
  const Json body{{"password", password.toStdString()}};
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/linkPassword"), body, true);
  if (cloud_) co_await cloud_->adoptSignIn(reply);
}

QCoro::Task<> NetworkAuthClient::reauthenticateWithGoogleCredential(const QString& idToken,
                                                                    const QString&) {
  requireUser();
  NetworkCloud* cloud = cloud_;
  const Json body{{"idToken", idToken.toStdString()}};
  // Unlike the Google sign-in, this call carries the current ID token, which names the account
  // being confirmed.
  const Json reply =
      co_await cloud->call(QStringLiteral("/v1/accounts/reauthenticateWithGoogle"), body, true);
  if (cloud_) co_await cloud_->adoptSignIn(reply);
}

// The current user keeps the old address here; a new one shows when a later answer, such as that
// of reloadUser(), carries it.
QCoro::Task<> NetworkAuthClient::verifyBeforeUpdateEmail(const QString& email) {
  requireUser();
  const Json body{{"email", email.toStdString()}};
  co_await cloud_->call(QStringLiteral("/v1/accounts/changeEmail"), body, true);
}

QCoro::Task<> NetworkAuthClient::reauthenticateWithEmail(const QString& email,
                                                         const QString& password) {
  requireUser();
  NetworkCloud* cloud = cloud_;
  if (email.trimmed().compare(cloud->user()->email.value_or(QString()), Qt::CaseInsensitive) != 0) {
    throw CloudError(QStringLiteral("user-mismatch"),
                     QStringLiteral("The e-mail address is not this account's."));
  }
  const Json body{{"password", password.toStdString()}};
  const Json reply = co_await cloud->call(QStringLiteral("/v1/accounts/reauthenticate"), body, true);
  // The answer brings fresh tokens, which replace the ones in use.
  if (cloud_) co_await cloud_->adoptSignIn(reply);
}

QCoro::Task<> NetworkAuthClient::deleteUser() {
  requireUser();
  NetworkCloud* cloud = cloud_;
  // The server goes first: if it refuses, call() throws and the local session is not cleared by
  // this method.
  co_await cloud->call(QStringLiteral("/v1/accounts/delete"), Json::object(), true);
  if (cloud_) co_await cloud_->forgetSession();
}

QCoro::Task<std::optional<QString>> NetworkAuthClient::lookupUidByEmail(const QString& email) {
  requireUser();
  const Json body{{"email", email.toStdString()}};
  const Json reply = co_await cloud_->call(QStringLiteral("/v1/accounts/lookupUid"), body, true);
  const QString uid = text(reply, "uid");
  // An answer without a uid means that no account was found.
  co_return uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
}

QCoro::Task<QString> NetworkAuthClient::idToken(bool forceRefresh) {
  requireUser();
  co_return co_await cloud_->idToken(forceRefresh);
}

}  // namespace lumenfold
