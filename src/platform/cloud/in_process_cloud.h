#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/auth_client.h"
#include "platform/cloud/document_store.h"

struct sqlite3;

namespace lumenfold {

// The cloud side kept in this process, over a SQLite file of its own:
// documents as JSON with a server sequence and a server timestamp per
// write, and e-mail accounts. Any number of clients (document stores and
// auth clients, one pair per application model) talk to one instance, so
// two models can sync against each other in one test. Listeners are told
// of each commit on a later turn of the event loop, with confirmed
// documents only. Everything runs on the thread that made it.
class InProcessCloud : public QObject {
  Q_OBJECT

 public:
  // An empty path keeps the file in memory.
  explicit InProcessCloud(const QString& path = {}, QObject* parent = nullptr);
  ~InProcessCloud() override;

  // The server's clock; each write of a commit still gets a later timestamp
  // than any before it.
  void setClock(std::function<CloudTimestamp()> clock) { clock_ = std::move(clock); }

  // --- Documents. Throw CloudError.
  std::vector<DocumentSnapshot> runQuery(const DocumentQuery& query);
  std::optional<DocumentSnapshot> document(const QString& collection, const QString& id);
  void commit(const std::vector<DocumentWrite>& writes);
  // The number of writes committed so far, which is also the last server
  // sequence.
  qint64 sequence() const { return sequence_; }
  qint64 documentCount(const QString& collection);

  using Listener = std::function<void(const QuerySnapshot&)>;
  // A first snapshot of the matching documents follows on a later turn,
  // then one per commit that touched them.
  std::unique_ptr<ListenerRegistration> addListener(const DocumentQuery& query, Listener listener);

  // --- Accounts. Throw CloudError with the codes an auth server uses.
  struct Account {
    AuthUser user;
    QString passwordHash;
    QString pendingEmail;
  };
  AuthSignIn createAccount(const QString& email, const QString& password);
  AuthSignIn signIn(const QString& email, const QString& password);
  std::optional<AuthUser> account(const QString& uid);
  std::optional<QString> uidByEmail(const QString& email);
  void setDisplayName(const QString& uid, const QString& name);
  void setPassword(const QString& uid, const QString& password);
  void linkPassword(const QString& uid, const QString& email, const QString& password);
  void checkPassword(const QString& uid, const QString& email, const QString& password);
  void requestEmailChange(const QString& uid, const QString& email);
  void deleteAccount(const QString& uid);
  void recordMail(const QString& kind, const QString& address);
  QString tokenFor(const QString& uid);
  // Whom a token belongs to; none for an unknown or revoked token.
  std::optional<QString> uidOfToken(const QString& token) const;

  // --- What a test does in place of the person reading the mail.
  // Follows the verification link (and the link of a pending e-mail change).
  void confirmEmail(const QString& uid);
  // Mails sent, each as kind ("verify", "reset", "change-email") and address.
  const QStringList& mails() const { return mails_; }
  // Single-document reads clients asked of a collection.
  qint64 documentGets(const QString& collection) const { return gets_.value(collection); }
  void countGet(const QString& collection) { ++gets_[collection]; }

 private:
  struct ListenerEntry;
  class Registration;
  struct Statement;

  void exec(const char* sql);
  Statement& prepared(const QString& sql);
  CloudTimestamp nextTimestamp();
  void ensureOrderIndex(const QString& field);
  std::optional<Account> accountBy(const char* column, const QString& value);
  void storeAccount(const Account& account);
  void fire(const QString& collection, const std::vector<DocumentSnapshot>& written);
  void deliver(const std::shared_ptr<ListenerEntry>& entry, QuerySnapshot snapshot);

  sqlite3* db_ = nullptr;
  std::function<CloudTimestamp()> clock_;
  CloudTimestamp last_;
  qint64 sequence_ = 0;
  QHash<QString, std::shared_ptr<Statement>> statements_;
  QStringList indexedFields_;
  std::vector<std::weak_ptr<ListenerEntry>> listeners_;
  QHash<QString, QString> tokens_;
  QStringList mails_;
  QHash<QString, qint64> gets_;
};

// A client of the in-process cloud's documents. With an auth client it
// acts for that client's user: nothing without one, and nothing under
// another user's "users/<uid>" path.
class InProcessDocumentStore : public DocumentStore {
 public:
  explicit InProcessDocumentStore(InProcessCloud& cloud, const AuthClient* auth = nullptr)
      : cloud_(cloud), auth_(auth) {}

  QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery& query) override;
  QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString& collection,
                                                           const QString& id) override;
  QCoro::Task<> commit(const std::vector<DocumentWrite>& writes) override;
  std::unique_ptr<ListenerRegistration> listen(const DocumentQuery& query,
                                               SnapshotHandler onSnapshot,
                                               ErrorHandler onError) override;

 private:
  // Throws what the server's rules refuse.
  void authorize(const QString& collection) const;

  InProcessCloud& cloud_;
  const AuthClient* auth_;
};

// A client of the in-process cloud's accounts, with its own current user.
class InProcessAuthClient : public AuthClient {
  Q_OBJECT

 public:
  explicit InProcessAuthClient(InProcessCloud& cloud, QObject* parent = nullptr)
      : AuthClient(parent), cloud_(cloud) {}

  std::optional<AuthUser> currentUser() const override { return user_; }

  QCoro::Task<AuthSignIn> signInWithEmail(const QString& email, const QString& password) override;
  QCoro::Task<AuthSignIn> createUserWithEmail(const QString& email,
                                              const QString& password) override;
  QCoro::Task<> signOut() override;
  QCoro::Task<> updateDisplayName(const QString& name) override;
  QCoro::Task<> sendEmailVerification() override;
  QCoro::Task<> reloadUser() override;
  QCoro::Task<> sendPasswordReset(const QString& email) override;
  QCoro::Task<> updatePassword(const QString& password) override;
  QCoro::Task<> linkEmailCredential(const QString& email, const QString& password) override;
  QCoro::Task<> verifyBeforeUpdateEmail(const QString& email) override;
  QCoro::Task<> reauthenticateWithEmail(const QString& email, const QString& password) override;
  QCoro::Task<> deleteUser() override;
  QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& email) override;
  QCoro::Task<QString> idToken(bool forceRefresh) override;

 private:
  const AuthUser& requireUser() const;
  void become(std::optional<AuthUser> user);

  InProcessCloud& cloud_;
  std::optional<AuthUser> user_;
};

}  // namespace lumenfold
