#pragma once

#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>

#include "platform/cloud/auth_client.h"
#include "platform/cloud/document_store.h"

class QWebSocket;

namespace lumenfold {

class SecretStore;

// The document queries asked for in one turn of the event loop, which
// travel to the server as one call.
class QueryBatch : public QObject {
  Q_OBJECT

 public:
  Json queries = Json::array();
  // The pages its queries ask for together.
  qint64 pagedDocuments = 0;
  // Per query, its answer: {"documents": [...]} or {"error": {...}}.
  Json results;
  // The call failed as a whole.
  std::exception_ptr failure;
  bool landed = false;

 signals:
  void done();
};

// The planner's side of the sync server: accounts and documents as JSON
// calls over HTTPS (plain HTTP to a loopback address only), listeners over
// one WebSocket that comes back by itself after a dropped connection and
// resumes every listener where it stood. The session token lives in the
// keyring, never in the database.
class NetworkCloud : public QObject {
  Q_OBJECT

 public:
  // Throws CloudError "invalid-argument" for an address it will not use.
  NetworkCloud(const QUrl& server, SecretStore* secrets, QObject* parent = nullptr);
  ~NetworkCloud() override;
  // Why an address will not be used; none when it will.
  static std::optional<QString> addressProblem(const QUrl& server);

  static constexpr int kCallLimitMs = 30'000;

  // One API call; answers the reply's map or throws CloudError with the
  // server's code, "unavailable" when it cannot be reached and
  // "deadline-exceeded" when it does not answer in time.
  QCoro::Task<Json> call(QString path, Json body, bool signedIn);
  // The server's documents for one query, asked for along with every other
  // query of this turn of the event loop (up to `kQueriesPerCall` a call).
  QCoro::Task<Json> query(Json query);
  static constexpr std::size_t kQueriesPerCall = 64;
  // The documents the server answers one call with at most.
  static constexpr qint64 kDocumentsPerCall = 5000;

  // Calls sent and not answered yet. Whoever takes the cloud down waits for
  // them: a call whose cloud went ends only at its time limit, "cancelled".
  int callsInFlight() const { return callsInFlight_; }

  // The server's address.
  const QUrl& address() const { return server_; }

  // --- The session.
  const std::optional<AuthUser>& user() const { return user_; }
  // Signs in again from the kept session token, when there is one.
  QCoro::Task<> restoreSession();
  QCoro::Task<AuthSignIn> adoptSignIn(Json reply);
  // Keeps the session in the keyring with `user` as its account.
  QCoro::Task<> keepSession(AuthUser user);
  QCoro::Task<> forgetSession();
  void setUser(std::optional<AuthUser> user);
  QCoro::Task<QString> idToken(bool forceRefresh);
  // Seconds since the epoch, for the ID token's lifetime; tests step it.
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

  // --- Listeners.
  using SnapshotHandler = DocumentStore::SnapshotHandler;
  using ErrorHandler = DocumentStore::ErrorHandler;
  qint64 addListener(const DocumentQuery& query, SnapshotHandler onSnapshot, ErrorHandler onError);
  void removeListener(qint64 id);
  // How often the listen socket is pinged; one missed answer drops it.
  void setHeartbeatMs(int ms) { heartbeatMs_ = ms; }
  static constexpr int kHeartbeatMs = 20'000;
  // Whether the open socket waits to authenticate again before its token
  // runs out, and that renewal run now, as its timer would.
  bool socketRenewalPending() const { return reauthenticate_.isActive(); }
  void renewSocketNow();

 signals:
  void userChanged();
  // The server ended this device's session because the password changed
  // on another device; `userChanged` follows.
  void credentialsChangedElsewhere();

 private:
  struct Listener {
    DocumentQuery query;
    SnapshotHandler onSnapshot;
    ErrorHandler onError;
    // The server sequence it has heard up to; none before its first snapshot.
    std::optional<qint64> seq;
  };

  QUrl endpoint(const QString& path) const;
  QCoro::Task<> sendQueries(std::shared_ptr<QueryBatch> batch);
  // Where the keyring keeps this server's session.
  QString sessionKey() const;
  void openSocket();
  QCoro::Task<> authenticateSocket();
  void sendListen(qint64 id, const Listener& listener);
  void onSocketMessage(const QString& text);
  void onSocketClosed();
  // Ends a socket that stopped answering and opens another after the back-off.
  void dropSocket();
  // Ends the socket for good, until a listener asks for one.
  void closeSocket();

  QUrl server_;
  SecretStore* secrets_;
  std::function<qint64()> clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
  QNetworkAccessManager network_;
  std::optional<AuthUser> user_;
  QString idToken_;
  qint64 idTokenExpiresAt_ = 0;
  QString sessionToken_;

  std::unique_ptr<QWebSocket> socket_;
  bool socketReady_ = false;
  QHash<qint64, Listener> listeners_;
  qint64 nextListener_ = 1;
  QTimer reconnect_;
  QTimer reauthenticate_;
  QTimer watchdog_;
  int heartbeatMs_ = kHeartbeatMs;
  bool awaitingPong_ = false;
  int reconnectDelayMs_ = 500;
  int callsInFlight_ = 0;
  std::shared_ptr<QueryBatch> queries_;
};

// Documents of the sync server.
class NetworkDocumentStore : public DocumentStore {
 public:
  explicit NetworkDocumentStore(NetworkCloud& cloud) : cloud_(&cloud) {}

  QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery& query) override;
  QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString& collection,
                                                           const QString& id) override;
  QCoro::Task<> commit(const std::vector<DocumentWrite>& writes) override;
  std::unique_ptr<ListenerRegistration> listen(const DocumentQuery& query,
                                               SnapshotHandler onSnapshot,
                                               ErrorHandler onError) override;

 private:
  QPointer<NetworkCloud> cloud_;
};

// Accounts of the sync server.
class NetworkAuthClient : public AuthClient {
  Q_OBJECT

 public:
  explicit NetworkAuthClient(NetworkCloud& cloud, QObject* parent = nullptr);

  std::optional<AuthUser> currentUser() const override { return cloud_->user(); }

  QCoro::Task<AuthSignIn> signInWithEmail(const QString& email, const QString& password) override;
  QCoro::Task<AuthSignIn> createUserWithEmail(const QString& email,
                                              const QString& password) override;
  QCoro::Task<AuthSignIn> signInWithGoogleCredential(const QString& idToken,
                                                     const QString& accessToken) override;
  QCoro::Task<> signOut() override;
  QCoro::Task<> updateDisplayName(const QString& name) override;
  QCoro::Task<> sendEmailVerification() override;
  QCoro::Task<> reloadUser() override;
  QCoro::Task<> sendPasswordReset(const QString& email) override;
  QCoro::Task<> updatePassword(const QString& password) override;
  QCoro::Task<> linkEmailCredential(const QString& email, const QString& password) override;
  QCoro::Task<> verifyBeforeUpdateEmail(const QString& email) override;
  QCoro::Task<> reauthenticateWithEmail(const QString& email, const QString& password) override;
  QCoro::Task<> reauthenticateWithGoogleCredential(const QString& idToken,
                                                   const QString& accessToken) override;
  QCoro::Task<> deleteUser() override;
  QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& email) override;
  QCoro::Task<QString> idToken(bool forceRefresh) override;

 private:
  void requireUser() const;

  QPointer<NetworkCloud> cloud_;
};

// The query as the server reads it.
Json queryJson(const DocumentQuery& query);

}  // namespace lumenfold
