#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "platform/cloud/auth_client.h"

namespace lumenfold {

// The application's one way to the authentication client. It keeps nothing
// of its own: every answer comes from the client's current user at the
// moment of the call. It trims typed addresses and names (never
// passwords) and fails with "no-current-user" where an operation needs a
// signed-in user.
class AuthService : public QObject {
  Q_OBJECT

 public:
  explicit AuthService(AuthClient& client, QObject* parent = nullptr);

  AuthClient& client() const { return client_; }

  std::optional<QString> uid() const;
  // As the client last loaded the user; false when signed out.
  bool emailVerified() const;
  // Signed in with a verified address: the test every piece of cloud work
  // passes first.
  bool accountReady() const { return uid() && emailVerified(); }
  std::optional<AuthUser> currentUser() const { return client_.currentUser(); }
  bool hasPasswordProvider() const;
  bool hasGoogleProvider() const;
  bool hasAppleProvider() const;

  QCoro::Task<> signIn(const QString& email, const QString& password);
  QCoro::Task<> signUp(const QString& email, const QString& password, const QString& displayName);
  QCoro::Task<> signOut();
  QCoro::Task<> sendEmailVerification();
  // Reloads the user, then answers the fresh flag.
  QCoro::Task<bool> refreshEmailVerified();
  QCoro::Task<> sendPasswordReset(const QString& email);
  QCoro::Task<> changePassword(const QString& password);
  QCoro::Task<> linkPassword(const QString& password);
  QCoro::Task<> changeEmail(const QString& email);
  QCoro::Task<> reauthenticate(const QString& password);
  // Never succeeds on the desktop.
  QCoro::Task<> reauthenticateWithApple();
  QCoro::Task<> updateAuthDisplayName(const QString& name);
  QCoro::Task<> deleteAccount();

 signals:
  // Sign-in, sign-out and every change of the current user.
  void authChanges();

 private:
  bool hasProvider(const QString& providerId) const;

  AuthClient& client_;
};

// The error of an operation that needs a signed-in user when there is none.
CloudError noCurrentUser();

}  // namespace lumenfold
