/*
 * Serves the account, document, calendar and invite API over HTTP, and live queries over
 * WebSockets, from one event loop helped by a database pool and a password pool. A request becomes
 * work run under attempt(), which turns an exception into an error answer; results from pool
 * threads come back to the loop as queued calls, because the clients, their listeners and the
 * attempt limiter are used there without locks. A "listen" waits in its client's queue until
 * firstRead takes a consistent snapshot on a database thread and opened() registers the listener.
 * From then on database notifications lead through onNotification and fanOut to deliver(). A
 * listener's lastSeq ties these steps together: it marks what has been told and where the next
 * read begins.
 */
#include "sync_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QFile>
#include <QThread>
#include <QTcpSocket>
#include <QUrlQuery>
#include <map>

#include "request_guard.h"
#include "schema.h"
#include "server_error.h"
#include "smtp_relay.h"

namespace lumenfold::server {
namespace {

// How long a peer has to finish the closing handshake before tellAndClose aborts its socket.
constexpr int kCloseGraceMs = 5000;

using Status = QHttpServerResponder::StatusCode;

// Many methods and handlers have a parameter of the same name that hides this function, which is
// why they call it by its qualified name.
void reply(Answer& answer, const Json& body, int status = 200) {
  answer.write(QByteArray::fromStdString(body.dump()), "application/json", status);
}

// The common error envelope is {"error":{"code":...,"message":...}}, with the HTTP status worked
// out from the code. The calendar poll answers some failures differently, with a bare word such as
// {"error":"no_credential"}.
void replyError(Answer& answer, const ServerError& e) {
  reply(answer,
        Json{{"error", {{"code", e.code().toStdString()}, {"message", e.message().toStdString()}}}},
        e.httpStatus());
}

// The title is escaped here but the body is inserted as markup, so a caller has to escape whatever
// text it puts into the body. Both values go through one arg() call, which fills the places in a
// single pass: a "%1" that happens to stand in the body is left alone.
QByteArray htmlPage(const QString& title, const QString& body) {
  return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width\">"
                        "<title>%1</title></head><body><h1>%1</h1>%2</body></html>\n")
      .arg(title.toHtmlEscaped(), body)
      .toUtf8();
}

Json userJson(const AccountUser& u) {
  return Json{{"uid", u.uid.toStdString()},
              {"email", u.email.toStdString()},
              {"emailVerified", u.emailVerified},
              {"displayName", u.displayName.toStdString()},
              {"providerIds", [&] {
                 // Starting from an explicit array makes an account without providers answer []
                 // rather than null.
                 Json ids = Json::array();
                 for (const QString& id : u.providerIds) ids.push_back(id.toStdString());
                 return ids;
               }()}};
}

Json signedInJson(const SignedIn& s) {
  return Json{{"user", userJson(s.user)},
              {"idToken", s.idToken.toStdString()},
              {"sessionToken", s.sessionToken.toStdString()},
              {"idTokenExpiresAt", s.idTokenExpiresAt},
              {"isNewUser", s.isNewUser}};
}

// The most queries one request may carry.
constexpr std::size_t kQueriesPerCall = 64;
// The documents one answer of the query routes holds at most.
constexpr qint64 kDocumentsPerAnswer = 5000;

// Takes the document's data along rather than copying it.
Json documentJson(StoredDocument&& d) {
  Json out = Json::object();
  out["id"] = d.id.toStdString();
  out["data"] = std::move(d.data);
  out["seq"] = d.seq;
  return out;
}

// Refuses a field that is absent or not a string. An empty string passes, so a caller that needs
// content has to check for it, as the calendar connect route does.
QString textField(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) {
    throw ServerError("invalid-argument", QStringLiteral("\"%1\" is missing.").arg(key));
  }
  return QString::fromStdString(it->get<std::string>());
}

// Takes JSON integers only: 3 passes and 3.0 does not. An unsigned value above INT64_MAX, such as
// 9223372036854775808, is refused before the conversion, which would otherwise turn it into a
// negative number.
qint64 integerField(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !(it->is_number_integer() || it->is_number_unsigned()) ||
      (it->is_number_unsigned() && it->get<quint64>() > quint64(INT64_MAX))) {
    throw ServerError("invalid-argument", QStringLiteral("\"%1\" is not a whole number.").arg(key));
  }
  return it->get<qint64>();
}

// A text field of at most `limit` characters.
QString boundedText(const Json& body, const char* key, qsizetype limit) {
  const QString text = textField(body, key);
  // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts
  // as two. A text of exactly `limit` units passes.
  if (text.size() > limit) {
    throw ServerError("invalid-argument", QStringLiteral("\"%1\" is too long.").arg(key));
  }
  return text;
}

// A text field of a calendar credential: no NUL or other control
// character, which no provider id, token or address holds.
QString calendarText(const Json& body, const char* key, qsizetype limit) {
  const QString text = boundedText(body, key, limit);
  for (QChar ch : text) {
    // This category covers U+0000 to U+001F and U+007F to U+009F, so tabs and line breaks are
    // refused as well.
    if (ch.category() == QChar::Other_Control) {
      throw ServerError("invalid-argument", QStringLiteral("\"%1\" holds a control character.").arg(key));
    }
  }
  return text;
}

// A local calendar id as the app makes them: letters, digits, '-' and '_'.
QString calendarIdField(const Json& body) {
  const QString id = boundedText(body, "calendarId", 128);
  // The ranges are spelled out because QChar's own letter test would also let through letters such
  // as "é". Together with the bound above, an id has 1 to 128 characters.
  const bool shaped = !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           ch == u'-' || ch == u'_';
  });
  if (!shaped) throw ServerError("invalid-argument", "\"calendarId\" is not a calendar id.");
  return id;
}

ServerError tooManyAttempts() {
  return ServerError("resource-exhausted", "Too many attempts; try again later.");
}

// The app syncs only a verified account; the server holds it to that.
void requireVerified(bool emailVerified) {
  if (!emailVerified) {
    throw ServerError("permission-denied", "Verify your e-mail address before syncing.");
  }
}

// Gives an empty token when the header is absent or uses another scheme; refusing it is left to
// the token check that follows. "Bearer " is seven characters, so mid(7) starts at the token
// itself. The comparison is case-sensitive.
QByteArray bearer(const QHttpServerRequest& request) {
  const QByteArray header = request.value("Authorization");
  return header.startsWith("Bearer ") ? header.mid(7).trimmed() : QByteArray();
}

// The request's body as a JSON map, bounded before it is read.
Json requestBody(const QByteArray& body, const ServerConfig& config, int maxDepth) {
  if (body.size() > config.maxRequestBytes) {
    throw ServerError("invalid-argument", "The request is too large.");
  }
  Json value = parseClientJson(body, maxDepth);
  if (!value.is_object()) throw ServerError("invalid-argument", "The request body is not a JSON map.");
  return value;
}

// Says why, then closes; a peer that never answers the close is cut off.
void tellAndClose(QWebSocket& socket, const QString& code, const QString& message) {
  socket.sendTextMessage(QString::fromStdString(
      Json{{"type", "error"}, {"code", code.toStdString()}, {"message", message.toStdString()}}.dump()));
  socket.close();
  // The socket is also the timer's context object: if it is destroyed within the grace period, the
  // callback is dropped and does not touch a dead socket.
  QTimer::singleShot(kCloseGraceMs, &socket, [socket = &socket] { socket->abort(); });
}

}  // namespace

Answer::~Answer() {
  // The responder belongs to the request's thread, and goes there.
  if (context_ && context_->thread() != QThread::currentThread()) {
    // The lambda does nothing when it runs. Its purpose is to carry the responder in the posted
    // event, so that it is destroyed on the context's thread. A responder can only be moved, and
    // the shared_ptr keeps the capture copyable.
    QMetaObject::invokeMethod(
        context_, [r = std::make_shared<QHttpServerResponder>(std::move(responder_))] {},
        Qt::QueuedConnection);
  }
}

// May be called from any thread when there is a context: off the context's thread it posts itself
// there and returns at once. The posted call holds shared_from_this(), so the Answer outlives its
// caller, which also means an Answer has to be owned by a shared_ptr. Without a context, as in the
// password-reset form, it writes on the calling thread.
void Answer::write(const QByteArray& body, const QByteArray& mimeType, int status) {
  if (context_ && context_->thread() != QThread::currentThread()) {
    QMetaObject::invokeMethod(
        context_, [self = shared_from_this(), body, mimeType, status] { self->write(body, mimeType, status); },
        Qt::QueuedConnection);
    return;
  }
  // open() is asked here, on the responder's own thread, and not before the call is posted,
  // because the state may change while the call waits in the queue.
  if (open()) responder_.write(body, mimeType, Status(status));
}

// Any code not named here becomes 400, for example "invalid-argument", "invalid-credential" and
// "operation-not-allowed". A new code that is not the client's fault therefore needs a line of its
// own, or it is reported as a bad request.
int ServerError::httpStatus() const {
  if (code_ == "permission-denied") return 403;
  if (code_ == "unauthenticated" || code_ == "user-token-expired" || code_ == "credentials-changed")
    return 401;
  if (code_ == "not-found" || code_ == "user-not-found") return 404;
  if (code_ == "unavailable") return 503;
  if (code_ == "internal") return 500;
  if (code_ == "email-already-in-use" || code_ == "share-full" || code_ == "aborted") return 409;
  if (code_ == "resource-exhausted") return 429;
  return 400;
}

// The order counts: the schema is put in place before the pool is made and before notifications
// are listened for, and the routes exist before start() opens a port. A database failure here
// leaves the constructor as an exception; the retry timer serves only connections lost later on.
SyncServer::SyncServer(ServerConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
  home_ = std::make_unique<DbSession>(config_, [this] { return now(); });
  ensureSchema(*db_);
  pool_ = std::make_unique<DbPool>(config_.databaseConnections, config_, [this] { return now(); });
  connectNotifications();
  notificationsRetry_.setObjectName(QStringLiteral("notificationsRetry"));
  notificationsRetry_.setSingleShot(true);
  notificationsRetry_.setInterval(1000);
  connect(&notificationsRetry_, &QTimer::timeout, this, [this] {
    try {
      connectNotifications();
    } catch (const PgError&) {
      // The timer is single-shot, so a failed attempt has to start it again; this gives about one
      // attempt a second until the database answers.
      notificationsRetry_.start();
      return;
    }
    // Every listener catches up from where it stood, by the fan-out's
    // reads and their checks.
    for (const auto& client : clients_) {
      for (const Listener& l : client->listeners) changedCollections_ += l.query.collection.text;
    }
    fanOut();
  });
  addRoutes();
  connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &SyncServer::onWebSocket);
  housekeeping_.setInterval(60'000);
  connect(&housekeeping_, &QTimer::timeout, this, &SyncServer::housekeep);
  passwordPool_.setMaxThreadCount(std::max(1, config_.passwordThreads));
  housekeeping_.start();
  connect(&sweep_, &QTimer::timeout, this, &SyncServer::sweepClients);
  // The first sweep measures its gap from this moment; sweepClients compares the gap with the
  // sweep interval to tell whether the event loop stood still.
  lastSweep_ = now();
  sweep_.start(config_.socketSweepMs);
}

SyncServer::~SyncServer() = default;

// Returns the port actually bound, so with a configured port of 0 the caller learns which one the
// system chose. An unreadable certificate file or key file, or a failed listen, throws before the
// server is bound to the HTTP side.
quint16 SyncServer::start() {
  QTcpServer* server = nullptr;
  if (config_.tls()) {
    QFile cert(config_.certificateFile);
    QFile key(config_.privateKeyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("cannot read the certificate or its key");
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&cert));
    // The key is read as an RSA key in PEM form, QSslKey's default encoding, with no passphrase.
    tls.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    auto* secure = new GuardedServer<QSslServer>(config_, &http_);
    secure->setSslConfiguration(tls);
    server = secure;
  } else {
    server = new GuardedServer<QTcpServer>(config_, &http_);
  }
  if (!server->listen(config_.address, config_.port)) {
    throw std::runtime_error("cannot listen on the configured address and port");
  }
  http_.bind(server);
  return server->serverPort();
}

// Runs the work on the calling thread and turns whatever it throws into one error answer. It
// writes nothing itself when the work returns normally: the work has then answered or has handed
// the reply on. It can run on a database thread too, since Answer::write finds its own way back.
// Work that continues in a later callback needs a new attempt() there, because this one has
// returned by then.
void SyncServer::attempt(const Reply& reply, const std::function<void()>& work) {
  try {
    work();
  } catch (const ServerError& e) {
    if (e.code() == "invalid-credential") {
      // Wrong passwords are answered slowly, and alike.
      QMetaObject::invokeMethod(this, [this, reply, e] {
        QTimer::singleShot(config_.failedSignInDelayMs, this, [reply, e] { replyError(*reply, e); });
      }, Qt::QueuedConnection);
      return;
    }
    replyError(*reply, e);
  } catch (const PgError& e) {
    // Values the database cannot take are the client's fault.
    if (e.sqlState().startsWith("22") || e.sqlState().startsWith("54")) {
      replyError(*reply, ServerError("invalid-argument", "The database refused a value of the request."));
      return;
    }
    qWarning("database: %s", e.what());
    // Only a lost connection is reset. The failed request is not repeated: the client gets
    // "unavailable", which is 503, and may try again, while any other database error is
    // "internal", which is 500.
    if (e.connectionLost()) db_->reset();
    replyError(*reply, ServerError(e.connectionLost() ? "unavailable" : "internal",
                                   "The server could not complete the request."));
  } catch (const Json::exception& e) {
    replyError(*reply, ServerError("invalid-argument", e.what()));
  } catch (const std::exception& e) {
    qWarning("request failed: %s", e.what());
    replyError(*reply, ServerError("internal", "The server could not complete the request."));
  }
}

// The step is evaluated before reply() is entered, so a step that throws has written nothing yet
// and attempt() can still send the error as the single answer.
void SyncServer::answer(const Reply& reply, const std::function<Json()>& step) {
  attempt(reply, [&] { lumenfold::server::reply(*reply, step()); });
}

// Runs `work` on a password thread and hands its result to `done` on the server's thread. `work`
// must bring along what it needs by value and leave the server's state alone; `done` may use that
// state. A standard exception from `work` arrives as an empty optional, without its text.
template <typename T>
void SyncServer::offLoop(std::function<T()> work, std::function<void(const std::optional<T>&)> done) {
  passwordPool_.start([this, work = std::move(work), done = std::move(done)] {
    std::optional<T> result;
    try {
      result = work();
    } catch (const std::exception&) {
    }
    // With the server as context object the call is queued to its thread, where `done` may use
    // accounts_ and limiter_ like any other handler.
    QMetaObject::invokeMethod(
        this, [result = std::move(result), done] { done(result); }, Qt::QueuedConnection);
  });
}

// The form for JSON routes: whatever `then` returns is answered, and whatever it throws goes
// through attempt(). A wrong password found in `then` is therefore delayed just as one thrown by
// the route itself would be.
template <typename T>
void SyncServer::offLoop(const Reply& reply, std::function<T()> work,
                         std::function<Json(const T&)> then) {
  offLoop<T>(std::move(work), [this, reply, then = std::move(then)](const std::optional<T>& result) {
    answer(reply, [&] {
      if (!result) throw ServerError("internal", "The password could not be hashed.");
      return then(*result);
    });
  });
}

// The password and both cost limits are copied into the returned function, so it reads nothing
// from the server while it runs on a password thread.
std::function<QString()> SyncServer::hasher(const QString& password) const {
  return [password, ops = config_.passwordOpsLimit, mem = config_.passwordMemLimit] {
    return Accounts::hashPassword(password, ops, mem);
  };
}

// Hashing is slow by design and would hold up the event loop. The callers make their checks first,
// such as checkSignUp or checkNewPassword, so that a request refused by them costs no hash.
void SyncServer::hashThen(const Reply& reply, const QString& password,
                          std::function<Json(const QString&)> then) {
  offLoop<QString>(reply, hasher(password), std::move(then));
}

// Checks a password away from the loop and finishes the sign-in back on it. The stranger's budget
// is looked at before the costly check but spent only after a failure, so a correct password uses
// none of it. A credential of no known account takes the same path through the password check.
// Without a key, the address has signed in to this account before and this budget does not apply.
void SyncServer::signInThen(const Reply& reply, const Accounts::Credential& credential,
                            const QString& password, const QHostAddress& address,
                            const std::optional<QString>& strangerKey) {
  if (strangerKey && !limiter_.hasLeft(*strangerKey, config_.accountAttempts,
                                       config_.rateWindowSeconds, now())) {
    throw tooManyAttempts();
  }
  offLoop<bool>(
      reply, [hash = credential.hash, password] { return Accounts::passwordMatches(hash, password); },
      [this, credential, address, strangerKey](const bool& matched) {
        // `known` is asked as well as the match: a match against a credential that belongs to no
        // account counts as a failed attempt and leaves no address noted.
        if (matched && credential.known) {
          accounts_->noteSignInAddress(credential.user.uid, address.toString());
        } else if (strangerKey) {
          limiter_.take(*strangerKey, config_.accountAttempts, config_.rateWindowSeconds, now());
        }
        return signedInJson(accounts_->completeSignIn(credential, matched));
      });
}

// An absent key means there is nothing to count, which is how strangerKey() lets an address known
// to the account pass.
void SyncServer::takeAttempt(const std::optional<QString>& key, int allowed) {
  if (key && !limiter_.take(*key, allowed, config_.rateWindowSeconds, now())) throw tooManyAttempts();
}

// Names the budget of one action for one e-mail from one address, or none when the account has
// signed in from that address before. Wrong guesses from elsewhere thus use up their own budget
// and do not lock the owner out. With an empty uid, as at sign-up, a key is always made. Trimming
// and lower-casing make " Ann@X" and "ann@x" share one budget.
std::optional<QString> SyncServer::strangerKey(const char* action, const QString& email,
                                               const QString& uid, const QHostAddress& address) {
  if (!uid.isEmpty() && accounts_->signedInFrom(uid, address.toString())) return std::nullopt;
  return QLatin1String(action) + '\n' + email.trimmed().toLower() + '\n' + address.toString();
}

// Charges the address first and then the account, if one is given. Callers that pass an empty
// account pass 0 for perAccount, which is then not read. Routes using the same action word draw on
// the same address budget: "sign-in" covers password, Google and re-authentication, and "code"
// covers the JSON routes and the two browser pages.
void SyncServer::limit(const char* action, const QString& account, const QHostAddress& address,
                       int perAccount) {
  const qint64 t = now();
  const QString kind = QLatin1String(action) + '\n';
  // The order matters to what is spent. An exhausted address stops here and leaves the account's
  // budget untouched, while an exhausted account has already cost the address one attempt.
  if (!limiter_.take(kind + address.toString(), config_.addressAttempts, config_.rateWindowSeconds, t) ||
      (!account.isEmpty() &&
       !limiter_.take(kind + account.trimmed().toLower(), perAccount, config_.rateWindowSeconds, t))) {
    throw tooManyAttempts();
  }
}

// Fetches the signing keys, verifies the token against them and answers with what `then` makes of
// the claims. A server without a client id refuses right away, and that exception goes to the
// attempt() of the calling route.
void SyncServer::withGoogleClaims(const Reply& reply, const QByteArray& token,
                                  std::function<Json(const GoogleClaims&)> then) {
  if (config_.googleClientId.isEmpty()) {
    throw ServerError("operation-not-allowed", "Google sign-in is not configured on this server.");
  }
  // The cache is made on the first Google request and kept, so later requests share the keys it
  // holds.
  if (!googleKeys_) googleKeys_ = std::make_unique<GoogleKeyCache>(QUrl(config_.googleKeysUrl), this);
  googleKeys_->keysFor(idTokenKeyId(token), now(), [this, reply, token, then](const JwkSet& keys) {
    // The keys may arrive after the route's own attempt() has returned, so verification gets a new
    // one here; otherwise an exception about a bad token would go into the event loop.
    answer(reply, [&] {
      return then(verifyGoogleIdToken(token, keys, config_.googleIssuers, config_.googleClientId,
                                      now()));
    });
  });
}

// Three makers register the JSON routes. `route` runs its handler on the event loop, `pooled` runs
// it on a database thread, and `api` is `pooled` with the account already looked up. A handler
// that uses limiter_, poller_, googleKeys_ or the password pool has to be a `route`, since those
// are used from the loop without locks.
void SyncServer::addRoutes() {
  // Every API call is a POST of one JSON map, answered by one JSON map;
  // a handler answers at once or after work on another thread.
  const auto route = [this](const char* path, bool signedIn, Handler handler) {
    http_.route(path, QHttpServerRequest::Method::Post,
                [this, signedIn, handler](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
                  const auto reply = std::make_shared<Answer>(std::move(responder), this);
                  attempt(reply, [&] {
                    // The call lives only until the handler returns. Handlers that go on later
                    // capture the uid, address or user by value. The body is parsed before the
                    // token is checked, so a malformed body is reported first even to a caller who
                    // is not signed in.
                    Call call;
                    call.body = requestBody(request.body(), config_, maxMessageDepth());
                    call.address = request.remoteAddress();
                    if (signedIn) call.user = accounts_->authenticate(bearer(request));
                    handler(call, reply);
                  });
                });
  };
  // A handler that only reads and writes the database runs on a database
  // thread, after the caller's earlier requests; requests of other users
  // run beside it. It gets the bearer token's checked signature and
  // lifetime, and checks the account itself.
  using Pooled = std::function<Json(const std::optional<TokenClaims>&, const QByteArray&, const Json&)>;
  const auto pooled = [this](const char* path, bool signedIn, Pooled handler) {
    http_.route(path, QHttpServerRequest::Method::Post,
                [this, signedIn, handler](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
                  const auto reply = std::make_shared<Answer>(std::move(responder), this);
                  attempt(reply, [&] {
                    // The size is checked on the loop, before the body is handed to the job. The
                    // parsing, which costs more, is left to requestBody on the database thread.
                    if (request.body().size() > config_.maxRequestBytes) {
                      throw ServerError("invalid-argument", "The request is too large.");
                    }
                    const QByteArray token = signedIn ? bearer(request) : QByteArray();
                    // Claims that are missing for a bad token do not stop the request here. The
                    // job still runs, and the handler's authenticate() produces the error that is
                    // answered.
                    auto claims = signedIn ? readToken(token, config_.tokenKey, now()) : std::nullopt;
                    // Taken before the job takes the claims.
                    const QString key = claims ? claims->uid : QString();
                    pool_->run(key,
                               [this, reply, handler, token, claims = std::move(claims),
                                body = request.body()](DbSession&) {
                                 answer(reply, [&] {
                                   return handler(claims, token, requestBody(body, config_, maxMessageDepth()));
                                 });
                               });
                  });
                });
  };
  // For a route that needs no sign-in the handler gets a default-made AccountUser, which it must
  // not take for an account. For the others authenticate() runs inside the pooled answer, so a
  // refused token becomes an ordinary error answer.
  const auto api = [this, pooled](const char* path, bool signedIn,
                                  std::function<Json(const AccountUser&, const Json&)> handler) {
    pooled(path, signedIn, [this, signedIn, handler](const auto&, const QByteArray& token, const Json& b) {
      AccountUser user;
      if (signedIn) user = accounts_->authenticate(token);
      return handler(user, b);
    });
  };

  // Both budgets are charged before the account checks, so asking whether an address can be
  // registered costs attempts too. checkSignUp returns the address that the account is then made
  // with, rather than the text as the client typed it.
  route("/v1/accounts/signUp", false, [this](const Call& c, const Reply& reply) {
    const QString email = textField(c.body, "email");
    const QString password = textField(c.body, "password");
    limit("sign-up", {}, c.address, 0);
    takeAttempt(strangerKey("sign-up", email, {}, c.address), config_.accountAttempts);
    const QString address = accounts_->checkSignUp(email, password);
    hashThen(reply, password, [this, address, from = c.address.toString()](const QString& hash) {
      const SignedIn made = accounts_->signUpHashed(address, hash);
      accounts_->noteSignInAddress(made.user.uid, from);
      return signedInJson(made);
    });
  });
  route("/v1/accounts/signIn", false, [this](const Call& c, const Reply& reply) {
    const QString email = textField(c.body, "email");
    const QString password = textField(c.body, "password");
    limit("sign-in", {}, c.address, 0);
    const Accounts::Credential credential = accounts_->credentialByEmail(email);
    // An owner at a familiar address gets no key and so no budget for this account, yet the
    // address-wide limit above still counts the attempt.
    signInThen(reply, credential, password, c.address,
               strangerKey("sign-in", email, credential.user.uid, c.address));
  });
  route("/v1/accounts/signInWithGoogle", false, [this](const Call& c, const Reply& reply) {
    const QByteArray token = textField(c.body, "idToken").toUtf8();
    limit("sign-in", {}, c.address, 0);
    // The claims reach this step only after verification, so the account is found by the verified
    // subject and not by anything the client wrote beside the token.
    withGoogleClaims(reply, token, [this, from = c.address.toString()](const GoogleClaims& claims) {
      const SignedIn done = accounts_->signInWithGoogle(claims.subject, claims.email, claims.name);
      accounts_->noteSignInAddress(done.user.uid, from);
      return signedInJson(done);
    });
  });
  // Not marked as signed in, because a client comes here when its ID token has run out: the
  // session token in the body is the proof instead.
  api("/v1/accounts/refresh", false, [this](const AccountUser&, const Json& b) {
    return signedInJson(accounts_->refresh(textField(b, "sessionToken").toUtf8()));
  });
  api("/v1/accounts/lookup", true, [](const AccountUser& u, const Json&) {
    return Json{{"user", userJson(u)}};
  });
  // Finding a person by address: the answer is a uid and nothing more, and
  // each account may ask only so often.
  route("/v1/accounts/lookupUid", true, [this](const Call& c, const Reply& reply) {
    requireVerified(c.user.emailVerified);
    const QString email = textField(c.body, "email");
    limit("lookup", c.user.uid, c.address, config_.accountAttempts);
    const std::optional<QString> uid = accounts_->uidByEmail(email);
    // An address without an account is answered with {"uid":null} and status 200, not with an
    // error.
    lumenfold::server::reply(*reply, Json{{"uid", uid ? Json(uid->toStdString()) : Json()}});
  });
  route("/v1/accounts/sendVerification", true, [this](const Call& c, const Reply& reply) {
    limit("mail", c.user.uid, c.address, config_.accountMails);
    accounts_->sendVerification(c.user.uid);
    lumenfold::server::reply(*reply, Json::object());
  });
  route("/v1/accounts/applyCode", false, [this](const Call& c, const Reply& reply) {
    limit("code", {}, c.address, 0);
    accounts_->applyCode(textField(c.body, "code"));
    lumenfold::server::reply(*reply, Json::object());
  });
  route("/v1/accounts/sendPasswordReset", false, [this](const Call& c, const Reply& reply) {
    const QString email = textField(c.body, "email");
    limit("mail", {}, c.address, 0);
    const std::optional<QString> uid = accounts_->uidByEmail(email);
    // The uid is looked up only to see whether this address is familiar to the account. An e-mail
    // without an account gives an empty uid and so falls under the stranger's budget.
    takeAttempt(strangerKey("mail", email, uid.value_or(QString()), c.address), config_.accountMails);
    accounts_->sendPasswordReset(email);
    lumenfold::server::reply(*reply, Json::object());
  });
  route("/v1/accounts/resetPassword", false, [this](const Call& c, const Reply& reply) {
    const QString code = textField(c.body, "code");
    const QString password = textField(c.body, "password");
    limit("code", {}, c.address, 0);
    // The password is judged before the code is used, so one that is refused leaves the code
    // unspent for another try.
    Accounts::checkNewPassword(password);
    hashThen(reply, password, [this, code](const QString& hash) {
      accounts_->resetPasswordHashed(code, hash);
      return Json::object();
    });
  });
  route("/v1/accounts/reauthenticate", true, [this](const Call& c, const Reply& reply) {
    const QString password = textField(c.body, "password");
    limit("sign-in", {}, c.address, 0);
    // The key is built with the same action word as at sign-in, so guesses made here and there
    // count against one budget.
    signInThen(reply, accounts_->credentialByUid(c.user.uid), password, c.address,
               strangerKey("sign-in", c.user.email, c.user.uid, c.address));
  });
  route("/v1/accounts/reauthenticateWithGoogle", true, [this](const Call& c, const Reply& reply) {
    const QByteArray token = textField(c.body, "idToken").toUtf8();
    limit("sign-in", {}, c.address, 0);
    withGoogleClaims(reply, token, [this, uid = c.user.uid](const GoogleClaims& claims) {
      return signedInJson(accounts_->reauthenticateWithGoogle(uid, claims.subject));
    });
  });
  route("/v1/accounts/linkPassword", true, [this](const Call& c, const Reply& reply) {
    const QString password = textField(c.body, "password");
    // Linking and changing a password share the "password" budget, per account as well as per
    // address.
    limit("password", c.user.uid, c.address, config_.accountAttempts);
    accounts_->checkLinkPassword(c.user, password);
    hashThen(reply, password, [this, user = c.user](const QString& hash) {
      return signedInJson(accounts_->linkPasswordHashed(user, hash));
    });
  });
  route("/v1/accounts/changePassword", true, [this](const Call& c, const Reply& reply) {
    const QString password = textField(c.body, "password");
    limit("password", c.user.uid, c.address, config_.accountAttempts);
    accounts_->checkPasswordChange(c.user, password);
    hashThen(reply, password, [this, user = c.user](const QString& hash) {
      return signedInJson(accounts_->changePasswordHashed(user, hash));
    });
  });
  route("/v1/accounts/changeEmail", true, [this](const Call& c, const Reply& reply) {
    const QString email = textField(c.body, "email");
    // Counted as "mail", so address changes and verification mails draw on the same budget of the
    // account.
    limit("mail", c.user.uid, c.address, config_.accountMails);
    accounts_->changeEmail(c.user, email);
    lumenfold::server::reply(*reply, Json::object());
  });
  api("/v1/accounts/updateProfile", true, [this](const AccountUser& u, const Json& b) {
    accounts_->updateDisplayName(u.uid, textField(b, "displayName"));
    // The account is read again because `u` was loaded before the update and still holds the old
    // name.
    return Json{{"user", userJson(accounts_->lookup(u.uid))}};
  });
  api("/v1/accounts/delete", true, [this](const AccountUser& u, const Json&) {
    accounts_->deleteAccount(u);
    return Json::object();
  });
  api("/v1/documents/get", true, [this](const AccountUser& u, const Json& b) {
    const CollectionPath collection = CollectionPath::parse(textField(b, "collection"));
    // A published template is for anyone signed in who has its link.
    if (!collection.readableUnverified()) requireVerified(u.emailVerified);
    auto doc = documents_->get(u.uid, collection, textField(b, "id"));
    // A document that does not exist is not an error: the answer is {"document":null} with status
    // 200.
    return doc ? Json{{"document", documentJson(std::move(*doc))}} : Json{{"document", nullptr}};
  });
  // A query's documents. As a commit does, the common query of the
  // account's own documents checks the account along with the read, any
  // other step by step, which also says why it is refused. An answer holds
  // at most `budget` documents; a query that would go past it is refused
  // whole, having read one more, so that a longer result is asked for in
  // pages.
  const auto queryDocuments = [this](const std::optional<TokenClaims>& claims, const QByteArray& token,
                                     const Json& b, qint64& budget) {
    // Asks for one document more than is left, which is how going past the budget is noticed. With
    // 5000 left, a query without a limit reads up to 5001 and one with limit 20 reads 20; with 3
    // left, limit 20 becomes 4.
    const auto bounded = [budget](Query q) {
      q.limit = int(q.limit > 0 ? std::min<qint64>(q.limit, budget + 1) : budget + 1);
      return q;
    };
    std::optional<std::vector<StoredDocument>> found;
    if (claims && claims->kind == QLatin1String("id")) {
      std::optional<Query> q;
      // A query that does not parse is passed over here without an answer. The step-by-step path
      // below parses it again and reports the fault, but only after the account has been checked,
      // so the account's error comes first.
      try {
        q = bounded(Query::fromJson(b, config_.maxJsonDepth));
      } catch (const ServerError&) {
      }
      if (q) found = documents_->queryUsersDocuments(claims->uid, claims->epoch, *q);
    }
    // Empty here means that the combined read was not tried or did not answer. An empty result
    // list is something else: it counts as found and does not lead into this path.
    if (!found) {
      const AccountUser u = accounts_->authenticate(token);
      requireVerified(u.emailVerified);
      found = documents_->query(u.uid, bounded(Query::fromJson(b, config_.maxJsonDepth)));
    }
    if (qint64(found->size()) > budget) {
      throw ServerError("resource-exhausted",
                        QStringLiteral("An answer holds at most %1 documents: ask for pages with \"limit\".")
                            .arg(kDocumentsPerAnswer));
    }
    // The budget is the caller's own variable, so the queries of one batch draw it down together.
    // A query that was refused has thrown before this line and leaves it unchanged.
    budget -= qint64(found->size());
    Json list = Json::array();
    for (StoredDocument& d : *found) list.push_back(documentJson(std::move(d)));
    return list;
  };
  pooled("/v1/documents/query", true, [queryDocuments](const std::optional<TokenClaims>& claims,
                                                       const QByteArray& token, const Json& b) {
    qint64 budget = kDocumentsPerAnswer;
    // Not a braced list, whose elements would be copied.
    Json out = Json::object();
    out["documents"] = queryDocuments(claims, token, b, budget);
    return out;
  });
  // The queries a client makes at one moment (a sync cycle's pulls), in one
  // request: each answers on its own, so one refused query leaves the
  // others their documents; a caller that is not signed in gets nothing.
  // All of them together answer at most one answer's documents.
  pooled("/v1/documents/queries", true, [this, queryDocuments](const std::optional<TokenClaims>& claims,
                                                               const QByteArray& token, const Json& b) {
    const auto queries = b.find("queries");
    if (queries == b.end() || !queries->is_array() || queries->empty() ||
        queries->size() > kQueriesPerCall) {
      throw ServerError("invalid-argument",
                        QStringLiteral("\"queries\" holds 1 to %1 queries.").arg(kQueriesPerCall));
    }
    // Called for the error it throws, so that a bad token refuses the whole batch once instead of
    // filling each result with the same error.
    if (!claims) accounts_->authenticate(token);
    qint64 budget = kDocumentsPerAnswer;
    Json results = Json::array();
    for (const Json& q : *queries) {
      Json result = Json::object();
      try {
        result["documents"] = queryDocuments(claims, token, q, budget);
      } catch (const ServerError& e) {
        // Losing the sign-in midway concerns the remaining queries too, so it ends the request. A
        // PgError is not caught here either and also fails the whole batch; the other ServerErrors
        // stay with their own query.
        if (e.code() == QLatin1String("unauthenticated")) throw;
        result["error"] = {{"code", e.code().toStdString()}, {"message", e.message().toStdString()}};
      }
      results.push_back(std::move(result));
      // Other accounts wait for one query of the batch, not for all of it.
      DbPool::giveWay();
    }
    Json out = Json::object();
    out["results"] = std::move(results);
    return out;
  });
  pooled("/v1/documents/commit", true, [this](const std::optional<TokenClaims>& claims,
                                              const QByteArray& token, const Json& b) {
    // The common commit checks its account along with its writes, in one
    // statement; any other, or a refused one, is checked step by step,
    // which also says why it is refused.
    std::optional<std::vector<Write>> writes;
    // A parse error is held back at this point. The writes are parsed again below, after the
    // account has been checked, and the error is thrown from there.
    try {
      writes = Documents::writesFromJson(b, config_);
    } catch (const ServerError&) {
    }
    // Each of these conditions leads to the step-by-step path: writes that did not parse, a token
    // without valid claims, a token of another kind than "id", or a combined commit that reported
    // false.
    if (!writes || !claims || claims->kind != QLatin1String("id") ||
        !documents_->commitUsersDocuments(claims->uid, claims->epoch, *writes)) {
      const AccountUser u = accounts_->authenticate(token);
      requireVerified(u.emailVerified);
      documents_->commit(u.uid, writes ? *writes : Documents::writesFromJson(b, config_));
    }
    return Json::object();
  });

  // Provider calendars. A client hands over the credential of a calendar it
  // connected; the server polls for the user's other devices. Every call
  // reaches only the caller's own credentials, and no answer carries a token.
  route("/api/cal/connect", true, [this](const Call& c, const Reply& reply) {
    requireVerified(c.user.emailVerified);
    limit("calendar", {}, c.address, 0);
    // A wider budget for the account itself, beside the one for the address: with accountAttempts
    // at 10 an account may connect 100 times in a window. It is charged before the fields are
    // checked, so malformed requests count as well.
    if (!limiter_.take(QStringLiteral("calendar-connect\n") + c.user.uid, config_.accountAttempts * 10,
                       config_.rateWindowSeconds, now())) {
      throw tooManyAttempts();
    }
    CalendarCredential credential;
    credential.provider = boundedText(c.body, "provider", 16);
    if (credential.provider != QStringLiteral("google") && credential.provider != QStringLiteral("outlook")) {
      throw ServerError("invalid-argument", "\"provider\" is \"google\" or \"outlook\".");
    }
    credential.providerCalendarId = calendarText(c.body, "providerCalendarId", 1024);
    credential.refreshToken = calendarText(c.body, "refreshToken", 4096);
    // The e-mail may be left out, but one that is sent has to pass the same checks as the other
    // texts.
    if (c.body.contains("accountEmail")) credential.accountEmail = calendarText(c.body, "accountEmail", 320);
    if (credential.providerCalendarId.isEmpty() || credential.refreshToken.isEmpty()) {
      throw ServerError("invalid-argument", "The credential is incomplete.");
    }
    // The id becomes a path segment of the provider's API: a dot segment
    // would lead the poll, with its token, to another address.
    if (credential.providerCalendarId == u"." || credential.providerCalendarId == u"..") {
      throw ServerError("invalid-argument", "\"providerCalendarId\" is not a calendar id.");
    }
    CalendarCredentials(*db_, config_.calendarKey).store(c.user.uid, calendarIdField(c.body), credential);
    lumenfold::server::reply(*reply, Json::object());
  });
  route("/api/cal/poll", true, [this](const Call& c, const Reply& reply) {
    if (!limiter_.take(QStringLiteral("calendar-poll\n") + c.user.uid, config_.calendarPolls,
                       config_.rateWindowSeconds, now())) {
      throw ServerError("resource-exhausted", "Too many polls; try again later.");
    }
    const QString calendarId = calendarIdField(c.body);
    const auto force = c.body.find("force");
    if (force != c.body.end() && !force->is_boolean()) {
      throw ServerError("invalid-argument", "\"force\" is true or false.");
    }
    CalendarCredentials credentials(*db_, config_.calendarKey);
    // With calendar credentials not enabled, the lookup is skipped and the caller gets the same
    // "no_credential" as for a calendar that was not connected.
    const std::optional<CalendarCredential> held =
        credentials.enabled() ? credentials.find(c.user.uid, calendarId) : std::nullopt;
    if (!held) return lumenfold::server::reply(*reply, Json{{"error", "no_credential"}}, 404);
    // A credential marked by an earlier Revoked outcome is refused here without asking the
    // provider again.
    if (held->invalid) return lumenfold::server::reply(*reply, Json{{"error", "credential_refused"}}, 409);
    if (!poller_) poller_ = std::make_unique<CalendarPoller>(config_.calendarProviders, this);
    // now() counts seconds and the poller is given milliseconds, hence the factor 1000. The
    // callback captures the uid and calendar id by value, since the call is gone by the time it
    // runs.
    poller_->poll(*held, now() * 1000, [this, reply, uid = c.user.uid, calendarId](CalendarPollOutcome outcome) {
      // The outcome may arrive after the route's attempt() has returned, so it needs its own. The
      // credential store is made anew because the one above was a local of the handler.
      attempt(reply, [&] {
        CalendarCredentials store(*db_, config_.calendarKey);
        // Revoked marks the stored credential, which stops later polls early. Failed changes
        // nothing, so the next poll starts from the same progress. Answered saves the progress
        // before it replies: if the save throws, the client gets an error rather than changes the
        // server did not record.
        switch (outcome.kind) {
          case CalendarPollOutcome::Kind::Revoked:
            store.markInvalid(uid, calendarId);
            return lumenfold::server::reply(*reply, Json{{"error", "credential_refused"}}, 409);
          case CalendarPollOutcome::Kind::Failed:
            return lumenfold::server::reply(*reply, Json{{"error", "provider_unreachable"}}, 502);
          case CalendarPollOutcome::Kind::Answered:
            store.saveProgress(uid, calendarId, outcome.after);
            return lumenfold::server::reply(*reply, outcome.answer);
        }
      });
    });
  });
  api("/api/cal/purge", true, [this](const AccountUser& u, const Json&) {
    CalendarCredentials(*db_, config_.calendarKey).purge(u.uid);
    return Json::object();
  });
  // The invite web API: its own paths and answers (200, 401, 409, or any
  // other status for a token that is not valid).
  api("/api/invite/preview", true, [this](const AccountUser& u, const Json& b) {
    requireVerified(u.emailVerified);
    return ShareInvites(*db_, *documents_).preview(u, textField(b, "token"));
  });
  api("/api/invite/join", true, [this](const AccountUser& u, const Json& b) {
    return ShareInvites(*db_, *documents_).join(u, textField(b, "token"));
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
      limit("code", {}, r.remoteAddress(), 0);
      accounts_->applyCode(QUrlQuery(r.url()).queryItemValue("code"));
      return QHttpServerResponse("text/plain", "Your e-mail address is verified.\n");
    } catch (const ServerError& e) {
      return QHttpServerResponse("text/plain", e.message().toUtf8() + '\n',
                                 QHttpServerResponder::StatusCode::BadRequest);
    } catch (const std::exception& e) {
      qWarning("verification failed: %s", e.what());
      return QHttpServerResponse("text/plain", "The server could not complete the request.\n",
                                 QHttpServerResponder::StatusCode::ServiceUnavailable);
    }
  });

  // The link in a password-reset mail: a form for the new password, posted
  // back to the same address.
  http_.route("/reset", QHttpServerRequest::Method::Get, [](const QHttpServerRequest& r) {
    const QString code = QUrlQuery(r.url()).queryItemValue("code", QUrl::FullyDecoded);
    return QHttpServerResponse(
        "text/html; charset=utf-8",
        htmlPage(QStringLiteral("Choose a new password"),
                 QStringLiteral("<form method=\"post\">"
                                "<input type=\"hidden\" name=\"code\" value=\"%1\">"
                                "<p><label>New password <input type=\"password\" name=\"password\""
                                " minlength=\"6\" required autocomplete=\"new-password\"></label></p>"
                                "<p><button type=\"submit\">Change the password</button></p></form>")
                     .arg(code.toHtmlEscaped())));
  });
  http_.route("/reset", QHttpServerRequest::Method::Post,
              [this](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
    // Made without a context, so it writes on whatever thread calls it. That holds together
    // because `show` runs either in this handler or in the callback that offLoop brings back to
    // the server's thread.
    const auto reply = std::make_shared<Answer>(std::move(responder));
    const auto show = [reply](const QString& message, Status status) {
      // The page is written through the responder itself, which bypasses the check in
      // Answer::write, so it is made here.
      if (!reply->open()) return;
      reply->responder().write(htmlPage(QStringLiteral("Password reset"),
                            QStringLiteral("<p>%1</p>").arg(message.toHtmlEscaped())),
                   "text/html; charset=utf-8", status);
    };
    // A form encodes a space as '+', and a '+' as "%2B".
    const QUrlQuery form(QString::fromUtf8(r.body().left(4096)).replace('+', QLatin1String("%20")));
    // The "+" had to be replaced before this decoding, for afterwards the two kinds look the same:
    // "a+b%2Bc" becomes "a%20b%2Bc" and then "a b+c". Only the first 4096 bytes of the form are
    // read.
    const QString code = form.queryItemValue("code", QUrl::FullyDecoded);
    const QString password = form.queryItemValue("password", QUrl::FullyDecoded);
    try {
      limit("code", {}, r.remoteAddress(), 0);
      Accounts::checkNewPassword(password);
    } catch (const ServerError& e) {
      show(e.message(), Status::BadRequest);
      return;
    }
    // Uses the offLoop form that passes the bare result on, because the other would answer with
    // JSON. Exceptions in this callback reach no attempt(), so it catches its own and shows them
    // as a page.
    offLoop<QString>(hasher(password), [this, show, code](const std::optional<QString>& hash) {
      try {
        if (!hash) throw ServerError("internal", "The password could not be changed.");
        accounts_->resetPasswordHashed(code, *hash);
        show(QStringLiteral("Your password is changed: sign in with it in Lumenfold."), Status::Ok);
      } catch (const ServerError& e) {
        show(e.message(), Status::BadRequest);
      } catch (const std::exception& e) {
        qWarning("password reset failed: %s", e.what());
        show(QStringLiteral("The server could not complete the request."),
             Status::ServiceUnavailable);
      }
    });
  });
}

// LISTEN holds for the connection that issued it, so a new connection has to subscribe to both
// channels again. The notifier comes last because it watches that connection's socket. A PgError
// thrown on the way is left to the caller.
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
    notificationsRetry_.start();
    return;
  }
  QSet<QString> collections;
  // An account's credentials changed or it is gone: its sockets are checked again.
  QSet<QString> changedUids;
  // PQnotifies hands out one waiting notification at a time and null when there are none left;
  // each has to be freed with PQfreemem. Gathering them in sets means that fifty writes to one
  // collection lead to one round of reads.
  while (PGnotify* n = PQnotifies(conn)) {
    const QString channel = QString::fromUtf8(n->relname);
    (channel == "lf_accounts" ? changedUids : collections) << QString::fromUtf8(n->extra);
    PQfreemem(n);
  }
  // Closing a client empties its listeners: those to close are closed only
  // after the walk over every listener.
  std::vector<std::pair<Client*, QString>> ending;
  for (auto& client : clients_) {
    if (client->closing) continue;
    // Only a ServerError ends the connection. A database failure says nothing about the account,
    // so it is logged, the socket stays, and the expiry check below still applies.
    if (changedUids.contains(client->uid)) {
      try {
        accounts_->authenticate(client->token);
      } catch (const ServerError&) {
        ending.emplace_back(client.get(), QStringLiteral("The ID token was revoked."));
        continue;
      } catch (const PgError& e) {
        qWarning("database: %s", e.what());
      }
    }
    // Expiry is also checked here, so that a token which ran out between two sweeps does not let
    // its listeners receive the changes about to be sent.
    if (!client->listeners.empty() && client->tokenExpiresAt <= now()) {
      ending.emplace_back(client.get(), QStringLiteral("The ID token has expired."));
    }
  }
  // The pointers stay valid because closeClient leaves the entry in clients_; it is erased later,
  // once the socket has disconnected. Closing comes before fanOut(), so the reads leave these
  // clients out.
  for (const auto& [client, message] : ending) closeClient(client, "unauthenticated", message);
  changedCollections_ += collections;
  fanOut();
}

// One round runs at a time. Changes that arrive meanwhile gather in changedCollections_, and the
// end of the round calls this again. The round has three parts: collect the distinct reads on the
// loop, run them on a database thread, and deliver the results on the loop.
void SyncServer::fanOut() {
  if (fanningOut_ || changedCollections_.isEmpty()) return;
  // Listeners of one query that stand at one place share one read; where
  // what a listener may read depends on its reader, the reader is part of
  // the place.
  using Place = std::pair<QByteArray, qint64>;
  struct Read {
    Query query;
    QString uid;
  };
  // Two users who listen to the same query at sequence 40 share one place and one read, and a
  // third at 38 needs another. Where the reader matters, the uid joins the key and the two users
  // are read for separately. The line break keeps key and uid apart.
  const auto placeOf = [](const QString& uid, const Listener& l) {
    const bool perReader = Documents::readsByRow(l.query.collection) ||
                           l.query.collection.text.startsWith(QLatin1String("shares/"));
    return Place(perReader ? l.query.key() + '\n' + uid.toUtf8() : l.query.key(), l.lastSeq);
  };
  // emplace keeps the first entry for a place, so the uid in it is that of whichever listener came
  // first. That is enough, because a place whose result depends on the reader already has the uid
  // in its key.
  std::map<Place, Read> places;
  for (const auto& client : clients_) {
    if (client->closing) continue;
    for (const Listener& l : client->listeners) {
      if (changedCollections_.contains(l.query.collection.text)) {
        places.emplace(placeOf(client->uid, l), Read{l.query, client->uid});
      }
    }
  }
  // The set is emptied before the reads start, so that a change arriving during them is kept for
  // the next round. If no listener is concerned, the taken collections are simply dropped.
  const QSet<QString> collections = std::exchange(changedCollections_, {});
  if (places.empty()) return;
  fanningOut_ = true;
  // The job captures the places by value and touches no client, for clients may come and go while
  // it reads. It runs under a key of its own rather than an account's.
  pool_->run(QStringLiteral("\nlisteners"), [this, places = std::move(places), collections,
                                             placeOf](DbSession& session) {
    // No changes for a read that failed: its listeners stay where they
    // stood and catch up on the next change. A reader who may no longer
    // read the collection (a member removed from a share) is refused.
    struct Outcome {
      std::optional<std::vector<Documents::Change>> changes;
      bool refused = false;
    };
    auto reads = std::make_shared<std::map<Place, Outcome>>();
    for (const auto& [place, read] : places) {
      DbPool::giveWay();
      Outcome& out = (*reads)[place];
      try {
        out.changes = session.documents.changesSince(read.uid, read.query, place.second);
      } catch (const ServerError&) {
        out.refused = true;
      } catch (const PgError& e) {
        qWarning("database: %s", e.what());
      }
    }
    QMetaObject::invokeMethod(this, [this, reads, collections, placeOf] {
      // Cleared first on the loop's thread. As long as the flag stands, fanOut() returns at once,
      // so a round that did not get here would stop all later deliveries.
      fanningOut_ = false;
      std::vector<std::pair<Client*, qint64>> refused;
      for (auto& client : clients_) {
        if (client->closing) continue;
        for (Listener& l : client->listeners) {
          if (!collections.contains(l.query.collection.text)) continue;
          // The place is worked out from where the listener stands now, not from where it stood
          // when the round began. One that was at 40 then and is at 42 now does not find the
          // result read from 40.
          const auto read = reads->find(placeOf(client->uid, l));
          if (read == reads->end()) {
            // It came or moved on while the read ran: it is read again.
            changedCollections_ += l.query.collection.text;
            continue;
          }
          if (read->second.refused) {
            refused.emplace_back(client.get(), l.id);
          } else if (read->second.changes) {
            // Listeners at one place get the same list of changes, but deliver() judges it by each
            // listener's own known documents and moves that listener's lastSeq.
            deliver(client.get(), l, *read->second.changes);
          }
        }
      }
      // Refused listeners are removed after the walk, because erasing one inside the loop would
      // invalidate the iteration over the client's list. The connection and its other listeners
      // stay.
      for (const auto& [client, id] : refused) {
        std::erase_if(client->listeners, [id = id](const Listener& l) { return l.id == id; });
        client->socket->sendTextMessage(QString::fromStdString(
            Json{{"type", "error"},
                 {"id", id},
                 {"code", "permission-denied"},
                 {"message", "Missing or insufficient permissions."}}
                .dump()));
      }
      // Starts the next round if changes were gathered meanwhile, and returns at once if there are
      // none.
      fanOut();
    }, Qt::QueuedConnection);
  });
}

void SyncServer::onWebSocket() {
  // Several connections may be waiting by the time this runs, so it takes them until none is left.
  while (http_.hasPendingWebSocketConnections()) {
    auto client = std::make_unique<Client>();
    // Names the client for work that finishes later on another thread. A pointer could by then be
    // dangling or belong to a new client at the same address; a serial is not given out twice.
    client->serial = ++nextSerial_;
    client->socket = http_.nextPendingWebSocketConnection();
    client->connectedAt = now();
    client->address = client->socket->peerAddress();
    client->socket->setMaxAllowedIncomingFrameSize(quint64(config_.maxMessageBytes));
    client->socket->setMaxAllowedIncomingMessageSize(quint64(config_.maxMessageBytes));
    // Stays valid after the unique_ptr is moved into clients_, since only the ownership moves and
    // not the object. The handlers below rely on this.
    Client* raw = client.get();
    if (client->socket->requestUrl().path() != QLatin1String(kListenPath)) {
      // Closed once the handshake's own queued reads of the socket are done:
      // closed before, the socket would be read after it closed.
      QWebSocket* socket = client->socket.release();
      QMetaObject::invokeMethod(socket, [socket] {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        socket->deleteLater();
      }, Qt::QueuedConnection);
      continue;
    }
    connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
            [this, raw](const QString& text) { onClientMessage(raw, text); });
    // Bytes leaving the socket may bring its backlog under the bound that openNext() checks, so a
    // waiting listen gets another chance here.
    connect(raw->socket.get(), &QWebSocket::bytesWritten, this, [this, raw] { openNext(raw); });
    connect(raw->socket.get(), &QWebSocket::binaryMessageReceived, this, [this, raw] {
      closeClient(raw, "invalid-argument", "Messages are JSON text.");
    });
    connect(raw->socket.get(), &QWebSocket::disconnected, this, [this, raw] {
      // Dropped later, outside the socket's own signal.
      QTimer::singleShot(0, this, [this, raw] {
        std::erase_if(clients_, [raw](const auto& c) { return c.get() == raw; });
      });
    });
    clients_.push_back(std::move(client));
    // The new client is already in the list and is counted: with a maximum of 20, the twenty-first
    // open connection is the one turned away. Clients that are closing do not count.
    const auto open = std::count_if(clients_.begin(), clients_.end(), [raw](const auto& c) {
      return !c->closing && c->address == raw->address;
    });
    if (open > config_.maxSocketsPerAddress) {
      // Set at once, so that messages, sweeps and notifications pass this client over until the
      // queued close runs. closeClient() would be no use in the queued call, since it returns
      // early for a client that is already closing.
      raw->closing = true;
      QMetaObject::invokeMethod(raw->socket.get(), [socket = raw->socket.get()] {
        tellAndClose(*socket, "resource-exhausted", "Too many connections from one address.");
      }, Qt::QueuedConnection);
    }
  }
}

// The flag makes a second call do nothing, so one error is sent. Clearing the lists stops further
// deliveries and reads. The client itself stays in clients_ until its socket disconnects, and a
// first read still running finds the flag in opened().
void SyncServer::closeClient(Client* client, const QString& code, const QString& message) {
  if (client->closing) return;
  client->closing = true;
  client->listeners.clear();
  client->waiting.clear();
  tellAndClose(*client->socket, code, message);
}

// Closes connections that sent no "auth" in time or whose token has run out. The clock counts
// whole seconds, so the gap that counts as a standstill is at least 2: a sweep every 500 ms gives
// 1, raised to 2, and one every 5000 ms gives 10.
void SyncServer::sweepClients() {
  // After the event loop stood still, an "auth" may wait unread: idle
  // sockets get one more round.
  const bool stalled = now() - lastSweep_ > std::max(2, 2 * config_.socketSweepMs / 1000);
  lastSweep_ = now();
  std::vector<std::pair<Client*, QString>> ending;
  for (auto& client : clients_) {
    if (client->closing) continue;
    // A client without a uid is measured from the moment it connected. One with a uid is measured
    // by its token's expiry, standstill or not; it can stay longer by sending "auth" with a newer
    // token in time.
    if (client->uid.isEmpty()) {
      if (!stalled && client->connectedAt + config_.authTimeoutSeconds <= now()) {
        ending.emplace_back(client.get(), QStringLiteral("Send \"auth\" sooner."));
      }
    } else if (client->tokenExpiresAt <= now()) {
      ending.emplace_back(client.get(), QStringLiteral("The ID token has expired."));
    }
  }
  for (const auto& [client, message] : ending) closeClient(client, "unauthenticated", message);
}

// Handles one text message on the event loop. "auth" has to come first and may be repeated to
// renew the token, "listen" queues a first read, and "unlisten" ends a listener in whatever stage
// it is.
void SyncServer::onClientMessage(Client* client, const QString& text) {
  if (client->closing) return;
  Json message;
  try {
    message = parseClientJson(text.toUtf8(), maxMessageDepth());
  } catch (const ServerError& e) {
    closeClient(client, e.code(), e.message());
    return;
  }
  if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
    closeClient(client, "invalid-argument", "A message is a JSON map with a \"type\".");
    return;
  }
  const std::string type = message["type"].get<std::string>();
  // Errors of a listen with a usable id are answered on that listener; any
  // other failure ends the connection.
  std::optional<qint64> listenId;
  try {
    if (type == "auth") {
      const QByteArray token = textField(message, "token").toUtf8();
      const AccountUser user = accounts_->authenticate(token);
      // The listeners already open were checked for the first account's rights, so another account
      // cannot take over the connection. The same account may authenticate again.
      if (!client->uid.isEmpty() && client->uid != user.uid) {
        throw ServerError("permission-denied", "A connection keeps its account.");
      }
      client->uid = user.uid;
      client->token = token;
      client->emailVerified = user.emailVerified;
      // Read again for the expiry time, which AccountUser is not asked for. Without claims the
      // expiry becomes 0, so the next sweep closes the connection.
      const auto claims = readToken(token, config_.tokenKey, now());
      client->tokenExpiresAt = claims ? claims->expiresAt : 0;
      client->socket->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
      return;
    }
    if (client->uid.isEmpty()) throw ServerError("unauthenticated", "Send \"auth\" first.");
    if (type == "listen") {
      // Assigned only once the id has been read. A listen whose id is missing or not a whole
      // number therefore has no listener to answer on, and its error closes the connection.
      listenId = integerField(message, "id");
      listen(client, *listenId, message);
    } else if (type == "unlisten") {
      const qint64 id = integerField(message, "id");
      // A listener is in one of three stages: open, waiting its turn, or being read for. The first
      // two are erased here. An id found in none of them is not an error.
      std::erase_if(client->listeners, [id](const Listener& l) { return l.id == id; });
      std::erase_if(client->waiting, [id](const Opening& o) { return o.id == id; });
      // The read on the database thread is not interrupted; the mark makes opened() throw its
      // result away.
      if (client->reading == id) client->readingDropped = true;
    } else {
      throw ServerError("invalid-argument", "Unknown message type.");
    }
  } catch (const ServerError& e) {
    if (listenId && e.code() != "unauthenticated") {
      client->socket->sendTextMessage(QString::fromStdString(
          Json{{"type", "error"},
               {"id", *listenId},
               {"code", e.code().toStdString()},
               {"message", e.message().toStdString()}}
              .dump()));
      return;
    }
    closeClient(client, e.code(), e.message());
  } catch (const PgError& e) {
    qWarning("database: %s", e.what());
    closeClient(client, "unavailable", "The server could not complete the request.");
  } catch (const std::exception& e) {
    closeClient(client, "invalid-argument", QString::fromUtf8(e.what()));
  }
}

// Checks a listen and puts it in the client's queue. Its exceptions go to onClientMessage, which
// answers them on this listener's id because the id is already known there.
void SyncServer::listen(Client* client, qint64 id, const Json& message) {
  if (!message.contains("query")) throw ServerError("invalid-argument", "\"query\" is missing.");
  requireVerified(client->emailVerified);
  Opening opening;
  opening.id = id;
  opening.query = Query::fromJson(message["query"], config_.maxJsonDepth);
  if (message.contains("resumeAfterSeq")) opening.resumeAfter = integerField(message, "resumeAfterSeq");
  // Counts the listens that are waiting or being read as well as the open ones, so sending many at
  // once does not get round the maximum.
  const size_t held = client->listeners.size() + client->waiting.size() + (client->reading ? 1 : 0);
  // A negative setting is raised to 0 before the cast, since -1 as a size_t would be a huge number
  // and lift the limit.
  if (held >= size_t(std::max(0, config_.maxListenersPerSocket))) {
    throw ServerError("resource-exhausted", "Too many listeners on one connection.");
  }
  client->waiting.push_back(std::move(opening));
  openNext(client);
}

// Starts the next waiting read if nothing stands in the way: one read at a time for a client, and
// none while more than maxMessageBytes are still unsent. It is called after a new listen, after a
// finished read and whenever bytes have left the socket, so a queue held back here moves on later.
void SyncServer::openNext(Client* client) {
  if (client->closing || client->reading || client->waiting.empty() ||
      client->socket->bytesToWrite() > config_.maxMessageBytes) {
    return;
  }
  Opening opening = std::move(client->waiting.front());
  client->waiting.pop_front();
  // Set before the job starts, so that another call returns early while it runs. The job carries
  // the serial, the uid and the opening by value and not the Client, which may be gone before the
  // read ends.
  client->reading = opening.id;
  // Off the event loop, after the account's earlier requests.
  pool_->run(client->uid, [this, serial = client->serial, uid = client->uid,
                           opening = std::move(opening)](DbSession& session) {
    auto result = std::make_shared<Opened>(firstRead(session, uid, opening));
    QMetaObject::invokeMethod(
        this, [this, serial, result] { opened(serial, std::move(*result)); }, Qt::QueuedConnection);
  });
}

// Reads on a database thread what a new listener starts from, and touches no client. The result
// holds the prepared listener together with a finished snapshot message, the changes since the
// resume point, or an error for opened() to send.
SyncServer::Opened SyncServer::firstRead(DbSession& session, const QString& uid,
                                         const Opening& opening) {
  Opened out;
  Listener& l = out.listener;
  l.id = opening.id;
  l.query = opening.query;
  // The snapshot covers the whole matching set: the client's limit and starting point are dropped
  // for this read, and `known` takes in the ids of everything that matches.
  Query all = l.query;
  all.limit = 0;
  all.startAfterValue.reset();
  try {
    // PostgreSQL accepts SET TRANSACTION ISOLATION LEVEL only before the first query of a
    // transaction, so it has to stay ahead of the access check and the reads.
    inTransaction(session.db, [&] {
      // One consistent view: the documents and the sequence number they end at.
      session.db.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
      session.documents.requireQueryAccess(uid, l.query);
      // A listener coming back hears only what changed while it was away:
      // the documents it held are those that matched and are unchanged
      // since. One that stood before what is kept, or nowhere, starts afresh.
      if (opening.resumeAfter && *opening.resumeAfter > 0 &&
          *opening.resumeAfter >= session.documents.removalsKeptAfter()) {
        // Resuming after 40, a matching document last changed at 35 is taken as known to the
        // client. One changed at 43 is left out of `known` and comes with changesSince, as does
        // one that stopped matching after 40.
        l.lastSeq = *opening.resumeAfter;
        l.resumed = true;
        for (const StoredDocument& d : session.documents.query(uid, all)) {
          if (d.seq <= l.lastSeq) l.known.insert(d.id);
        }
        out.changes = session.documents.changesSince(uid, l.query, l.lastSeq);
        return;
      }
      // Taken from the same view as the documents below. A change committed later is in neither of
      // them and has a place after lastSeq, where the fan-out picks it up.
      l.lastSeq = session.documents.lastSeq(l.query.collection);
      Json changes = Json::array();
      for (StoredDocument& d : session.documents.query(uid, all)) {
        l.known.insert(d.id);
        changes.push_back({{"type", "added"}, {"id", d.id.toStdString()}, {"data", std::move(d.data)}});
      }
      // The message is turned into text here, on the database thread, which spares the event loop
      // the work for a large result.
      out.snapshot = QByteArray::fromStdString(
          Json{{"type", "snapshot"}, {"id", l.id}, {"seq", l.lastSeq}, {"changes", std::move(changes)}}
              .dump());
    });
  } catch (const ServerError& e) {
    // Errors are stored rather than thrown, because the caller is a pool job without a reply;
    // opened() sends them to the client.
    out.error = e;
  } catch (const PgError& e) {
    qWarning("database: %s", e.what());
    if (e.connectionLost()) session.db.reset();
    out.error = ServerError("unavailable", "The server could not complete the request.");
  }
  return out;
}

// Takes the result of firstRead back on the event loop. The client is looked up by its serial,
// since it may have gone while the read ran, and then the result is dropped.
void SyncServer::opened(qint64 serial, Opened result) {
  const auto found = std::find_if(clients_.begin(), clients_.end(),
                                  [serial](const auto& c) { return c->serial == serial; });
  if (found == clients_.end()) return;
  Client* client = found->get();
  // Remembered before the marks are cleared for the next read. Both have to be cleared on each way
  // out below, or openNext() would take the finished read for a running one.
  const bool kept = !client->readingDropped;
  client->reading.reset();
  client->readingDropped = false;
  if (client->closing) return;
  if (kept && result.error) {
    client->socket->sendTextMessage(QString::fromStdString(
        Json{{"type", "error"},
             {"id", result.listener.id},
             {"code", result.error->code().toStdString()},
             {"message", result.error->message().toStdString()}}
            .dump()));
  } else if (kept) {
    if (!result.snapshot.isEmpty()) client->socket->sendTextMessage(QString::fromUtf8(result.snapshot));
    // The listener is stored first and then used through a reference to its stored place, so that
    // deliver() updates the copy that later rounds will see.
    client->listeners.push_back(std::move(result.listener));
    Listener& l = client->listeners.back();
    // A resumed listener has no snapshot message; its missed changes go the same way as any later
    // change.
    if (l.resumed) deliver(client, l, result.changes);
    // What was written while it was read reaches it by the fan-out.
    changedCollections_ += l.query.collection.text;
    fanOut();
  }
  // Reached after an error or a dropped listen too, so one failed listen does not hold up those
  // waiting behind it.
  openNext(client);
}

// Turns a list of changes into one snapshot message for one listener and updates what the listener
// knows. The list may be shared by many listeners and is not altered.
void SyncServer::deliver(Client* client, Listener& l,
                         const std::vector<Documents::Change>& changes) {
  if (client->closing) return;
  // Built as text around the stored JSON, which is never parsed here: many
  // listeners hear the same changes.
  QByteArray list;
  for (const Documents::Change& c : changes) {
    // Passes over what the listener has already heard, so a list that overlaps the last one does
    // no harm. The changes have to come in ascending order: after 42, one with 41 would be
    // skipped.
    if (c.seq <= l.lastSeq) continue;
    l.lastSeq = c.seq;
    // After a resume the listener cannot tell what the client saw of the
    // documents changed meanwhile: they come as modified or removed.
    const char* type = nullptr;
    // A match the listener knows is "modified" and one it does not know is "added". A known
    // document that no longer matches is "removed". One that neither matches nor was known gets no
    // type and is left out, though lastSeq has moved past it.
    if (c.matches) {
      type = l.resumed || l.known.contains(c.id) ? "modified" : "added";
      l.known.insert(c.id);
    } else if (l.known.remove(c.id) || (l.resumed && c.readBefore)) {
      type = "removed";
    }
    if (!type) continue;
    if (!list.isEmpty()) list += ',';
    list += "{\"type\":\"";
    list += type;
    // quotedId goes in without quotation marks being added, so it has to be a complete JSON string
    // already. A removed document carries an empty map instead of its data.
    list += "\",\"id\":" + c.quotedId + ",\"data\":" + (c.matches ? c.data : "{}") + "}";
  }
  // The looser rules hold for this one delivery. From here on `known` is enough to tell an added
  // document from a modified one.
  l.resumed = false;
  // Nothing is sent when no change concerns this listener. The client then learns the newer
  // sequence number with the next message that has content.
  if (list.isEmpty()) return;
  client->socket->sendTextMessage(QString::fromUtf8(
      "{\"type\":\"snapshot\",\"id\":" + QByteArray::number(l.id) +
      ",\"seq\":" + QByteArray::number(l.lastSeq) + ",\"changes\":[" + list + "]}"));
}

// The steps share one try block, so a failure in one ends this round; the timer starts the next a
// minute later.
void SyncServer::housekeep() {
  try {
    documents_->removeExpired();
    accounts_->removeExpired();
    sendMail();
  } catch (const std::exception& e) {
    qWarning("housekeeping failed: %s", e.what());
  }
}

// Returns how many mails the relay took in this round.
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
  // The attempt was counted before the relay is asked, so a try cut short counts as well. After
  // five attempts a mail is no longer selected and its row stays in the table. A round takes at
  // most 20, so 45 waiting mails need three rounds: 20, 20 and 5.
  for (int i = 0; i < batch.rows(); ++i) {
    const QString error = relayMail(config_.smtpHost, config_.smtpPort, config_.mailFrom,
                                    batch.text(i, 1), batch.text(i, 2), batch.text(i, 3));
    // A failed mail keeps its row and is picked up again in a later round, and the rest of the
    // batch still gets its turn.
    if (!error.isEmpty()) {
      qWarning("mail to the relay failed: %s", qPrintable(error));
      continue;
    }
    // A sent mail holds a live code: it is not kept.
    db_->exec("DELETE FROM mail_outbox WHERE id = $1", {param(batch.integer(i, 0))});
    ++sent;
  }
  return sent;
}

}  // namespace lumenfold::server
