#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "platform/cloud/auth_client.h"
#include "state/oauth/google_oauth.h"

#include <functional>

namespace lumenfold {

// The application's one way to the authentication client. It keeps nothing
// of its own: every answer comes from the client's current user at the
// moment of the call. It trims typed addresses and names (never
// passwords) and fails with "no-current-user" where an operation needs a
// signed-in user.
class AuthService : public QObject {
  Q_OBJECT

 public:
  using GoogleCredentialSource = std::function<QCoro::Task<GoogleCredential>()>;

  explicit AuthService(AuthClient& client, QObject* parent = nullptr);

  // Where Google credentials come from; without one Google sign-in fails
  // with "operation-not-allowed".
  void setGoogleCredentialSource(GoogleCredentialSource source) {
    googleCredential_ = std::move(source);
  }

  AuthClient& client() const { return client_; }

  std::optional<QString> uid() const;
  // As the client last loaded the user; false when signed out.
  bool emailVerified() const;
  // Signed in with a verified address: the test every piece of cloud work
  // passes first.
  // Not while a newly created account waits for the user to confirm it.
  bool accountReady() const { return uid() && emailVerified() && !awaitingConfirmation_; }
  // Holds a fresh account back from every cloud service (and from linking
  // the local data) until the user has confirmed it; releasing it tells
  // the listeners again.
  void setAwaitingConfirmation(bool awaiting);
  bool awaitingConfirmation() const { return awaitingConfirmation_; }
  std::optional<AuthUser> currentUser() const { return client_.currentUser(); }
  bool hasPasswordProvider() const;
  bool hasGoogleProvider() const;
  bool hasAppleProvider() const;

  QCoro::Task<> signIn(const QString& email, const QString& password);
  QCoro::Task<> signUp(const QString& email, const QString& password, const QString& displayName);
  // Answers whether the account was created by this sign-in; false when
  // the server does not say. A created account stays held
  // (awaitingConfirmation) until the caller releases or deletes it.
  QCoro::Task<bool> signInWithGoogle();
  QCoro::Task<> signOut();
  QCoro::Task<> sendEmailVerification();
  // Reloads the user, then answers the fresh flag.
  QCoro::Task<bool> refreshEmailVerified();
  QCoro::Task<> sendPasswordReset(const QString& email);
  QCoro::Task<> changePassword(const QString& password);
  QCoro::Task<> linkPassword(const QString& password);
  QCoro::Task<> changeEmail(const QString& email);
  QCoro::Task<> reauthenticate(const QString& password);
  // Runs the Google sign-in flow and proves the account with it.
  QCoro::Task<> reauthenticateWithGoogle();
  // Never succeeds on the desktop.
  QCoro::Task<> reauthenticateWithApple();
  QCoro::Task<> updateAuthDisplayName(const QString& name);
  QCoro::Task<> deleteAccount();
  // Signed out because the password was changed on another device, until
  // the next sign-in.
  bool signedOutByPasswordChange() const { return passwordChangedElsewhere_; }

 signals:
  // Sign-in, sign-out and every change of the current user.
  void authChanges();
  // Just before the sign-out it causes.
  void passwordChangedElsewhere();

 private:
  bool hasProvider(const QString& providerId) const;

  AuthClient& client_;
  GoogleCredentialSource googleCredential_;
  bool awaitingConfirmation_ = false;
  bool passwordChangedElsewhere_ = false;
};

// The error of an operation that needs a signed-in user when there is none.
CloudError noCurrentUser();

}  // namespace lumenfold
