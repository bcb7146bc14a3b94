#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/cloud/cloud_error.h"

namespace lumenfold {

// The signed-in user as the client last loaded it.
struct AuthUser {
  QString uid;
  std::optional<QString> email;
  QString displayName;
  bool emailVerified = false;
  // Ids of the linked sign-in providers: "password", "google.com", …
  QStringList providerIds;
};

// What a sign-in answers.
struct AuthSignIn {
  AuthUser user;
  // None when the server does not say.
  std::optional<bool> isNewUser;
};

// The authentication client. Operations on the current user fail with the
// code "no-current-user" when nobody is signed in; every other failure is a
// CloudError with the server's code. `userChanged` fires on sign-in,
// sign-out and every change of the current user.
class AuthClient : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual std::optional<AuthUser> currentUser() const = 0;

  virtual QCoro::Task<AuthSignIn> signInWithEmail(const QString& email,
                                                  const QString& password) = 0;
  virtual QCoro::Task<AuthSignIn> createUserWithEmail(const QString& email,
                                                      const QString& password) = 0;
  virtual QCoro::Task<> signOut() = 0;
  virtual QCoro::Task<> updateDisplayName(const QString& name) = 0;
  virtual QCoro::Task<> sendEmailVerification() = 0;
  // Loads the current user afresh from the server.
  virtual QCoro::Task<> reloadUser() = 0;
  virtual QCoro::Task<> sendPasswordReset(const QString& email) = 0;
  virtual QCoro::Task<> updatePassword(const QString& password) = 0;
  virtual QCoro::Task<> linkEmailCredential(const QString& email, const QString& password) = 0;
  // The address changes once the link sent to the new one is followed.
  virtual QCoro::Task<> verifyBeforeUpdateEmail(const QString& email) = 0;
  virtual QCoro::Task<> reauthenticateWithEmail(const QString& email,
                                                const QString& password) = 0;
  // Signs in with a Google credential; a backend without Google sign-in
  // fails with "operation-not-allowed".
  virtual QCoro::Task<AuthSignIn> signInWithGoogleCredential(const QString& idToken,
                                                             const QString& accessToken);
  // Proves again, with a fresh Google credential of the same Google user,
  // that the signed-in person holds the account; a backend without Google
  // sign-in fails with "operation-not-allowed".
  virtual QCoro::Task<> reauthenticateWithGoogleCredential(const QString& idToken,
                                                           const QString& accessToken);
  virtual QCoro::Task<> deleteUser() = 0;
  // The uid of the account with this address, none when there is none.
  // Only a signed-in, verified user may ask; the server limits how often.
  virtual QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& email);
  virtual QCoro::Task<QString> idToken(bool forceRefresh = false) = 0;

 signals:
  void userChanged();
  // This device was signed out because the password changed elsewhere;
  // `userChanged` follows.
  void credentialsChangedElsewhere();
};

inline QCoro::Task<AuthSignIn> AuthClient::signInWithGoogleCredential(const QString&,
                                                                      const QString&) {
  throw CloudError(QStringLiteral("operation-not-allowed"),
                   QStringLiteral("Google sign-in is not available on this server."));
  co_return AuthSignIn{};
}

inline QCoro::Task<> AuthClient::reauthenticateWithGoogleCredential(const QString&,
                                                                   const QString&) {
  throw CloudError(QStringLiteral("operation-not-allowed"),
                   QStringLiteral("Google sign-in is not available on this server."));
  co_return;
}

inline QCoro::Task<std::optional<QString>> AuthClient::lookupUidByEmail(const QString&) {
  throw CloudError(QStringLiteral("operation-not-allowed"));
  co_return std::nullopt;
}

}  // namespace lumenfold
