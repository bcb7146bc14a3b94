#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "server_config.h"
#include "tokens.h"

namespace lumenfold::server {

class PgConnection;

struct AccountUser {
  QString uid;
  QString email;
  bool emailVerified = false;
  QString displayName;
  // "password", "google.com"
  QStringList providerIds;
  // When the sign-in behind the presented token was made.
  qint64 signedInAt = 0;
};

// What signing in hands the client.
struct SignedIn {
  AccountUser user;
  QByteArray idToken;
  QByteArray sessionToken;
  qint64 idTokenExpiresAt = 0;
  bool isNewUser = false;
};

// E-mail and password accounts. Failures throw ServerError with the auth
// client's codes ("email-already-in-use", "invalid-credential", ...).
class Accounts {
 public:
  using Clock = std::function<qint64()>;  // seconds since the epoch

  Accounts(PgConnection& db, const ServerConfig& config, Clock clock = {});

  SignedIn signUp(const QString& email, const QString& password);
  // A wrong password and an unknown address fail alike.
  SignedIn signIn(const QString& email, const QString& password);

  // The calls that hash or check a password, in steps, so that the server
  // can run the password work (hashPassword, passwordMatches) on other
  // threads between the steps.
  struct Credential {
    AccountUser user;
    QByteArray hash;  // a decoy's for an unknown account
    qint64 epoch = 0;
    bool known = false;
  };
  // The address a sign-up would take; throws what signUp would.
  QString checkSignUp(const QString& email, const QString& password);
  SignedIn signUpHashed(const QString& address, const QString& hash);
  Credential credentialByEmail(const QString& email);
  Credential credentialByUid(const QString& uid);
  // Throws "invalid-credential" unless the account is known and matched.
  SignedIn completeSignIn(const Credential& credential, bool matched);
  void checkPasswordChange(const AccountUser& user, const QString& newPassword);
  SignedIn changePasswordHashed(const AccountUser& user, const QString& hash);
  void resetPasswordHashed(const QString& code, const QString& hash);

  // Safe on any thread.
  static QString hashPassword(const QString& password, quint64 opsLimit, quint64 memLimit);
  static bool passwordMatches(const QByteArray& hash, const QString& password);
  // Throws "weak-password".
  static void checkNewPassword(const QString& password);
  // The account of a verified Google user: found by its Google id, else
  // by its address (which Google has verified), else created.
  SignedIn signInWithGoogle(const QString& subject, const QString& email, const QString& name);
  SignedIn refresh(const QByteArray& sessionToken);
  // The account a valid ID token names, with the token's sign-in time;
  // "unauthenticated" for a bad, expired or revoked token and for a deleted
  // account.
  AccountUser authenticate(const QByteArray& idToken);
  AccountUser lookup(const QString& uid);
  // The uid that uses the address, none for none (or a malformed address).
  std::optional<QString> uidByEmail(const QString& email);

  // The addresses (of clients) the account has signed in from.
  void noteSignInAddress(const QString& uid, const QString& address);
  bool signedInFrom(const QString& uid, const QString& address);

  void sendVerification(const QString& uid);
  // Follows the link of a verification or e-mail change mail.
  void applyCode(const QString& code);
  // Silent for an unknown address, so nobody learns who has an account.
  void sendPasswordReset(const QString& email);
  void resetPassword(const QString& code, const QString& newPassword);
  // Checks the password again and renews the sign-in time.
  SignedIn reauthenticate(const QString& uid, const QString& password);
  // The calls that need a recent sign-in take the caller's user as
  // `authenticate` answered it: the sign-in of its own token counts, not
  // one made elsewhere since.
  // Both need a sign-in of the last five minutes; the old tokens stop working.
  SignedIn changePassword(const AccountUser& user, const QString& newPassword);
  void changeEmail(const AccountUser& user, const QString& newEmail);
  // Gives an account without a password one; needs a recent sign-in.
  // Throws "provider-already-linked" when it has one.
  void checkLinkPassword(const AccountUser& user, const QString& password);
  SignedIn linkPasswordHashed(const AccountUser& user, const QString& hash);
  // A fresh Google sign-in of the account's own Google user renews the
  // sign-in time; another Google user is "user-mismatch".
  SignedIn reauthenticateWithGoogle(const QString& uid, const QString& subject);
  void updateDisplayName(const QString& uid, const QString& name);
  // In one transaction: the account, its users/<uid> documents, the shares
  // it owns with their collections and its published templates. Needs a
  // sign-in of the last five minutes; its tokens stop working at once.
  void deleteAccount(const AccountUser& user);

  // Removes lapsed codes and mails that could not be sent; answers how many.
  int removeExpired();

  static constexpr int kRecentSignInSeconds = 300;

 private:
  // `signedInAt`: none for a sign-in made now.
  SignedIn issue(const AccountUser& user, qint64 epoch, bool isNew,
                 std::optional<qint64> signedInAt = std::nullopt);
  QString hashPassword(const QString& password) const {
    return hashPassword(password, config_.passwordOpsLimit, config_.passwordMemLimit);
  }
  QString newCode(const QString& uid, const QString& kind, const QString& newEmail = {});
  void queueMail(const QString& to, const QString& subject, const QString& body);
  void requireRecentSignIn(const AccountUser& user) const;
  void revokeSockets(const QString& uid);
  qint64 now() const { return clock_(); }

  PgConnection& db_;
  const ServerConfig& config_;
  Clock clock_;
  // Verified against when the address is unknown, so both take as long.
  QByteArray decoyHash_;
};

QString normalizedEmail(const QString& email);

}  // namespace lumenfold::server
