/*
 * Passes account operations to the one AuthClient and answers questions about the user from
 * whatever the client holds at that moment. Two flags sit beside the client's state:
 * awaitingConfirmation_ keeps accountReady() false for an account on hold, and
 * passwordChangedElsewhere_ remembers why a session ended. The client's userChanged is passed on
 * as authChanges, the cue for listeners to ask again. Client errors travel in the returned task to
 * whoever awaits it, except for the two optional steps of signUp.
 */
#include "state/sync/auth_service.h"

#include <QDebug>

namespace lumenfold {

CloudError noCurrentUser() { return CloudError(QStringLiteral("no-current-user")); }

AuthService::AuthService(AuthClient& client, QObject* parent) : QObject(parent), client_(client) {
  connect(&client_, &AuthClient::credentialsChangedElsewhere, this, [this] {
    // Set before the signal goes out, so a slot that asks signedOutByPasswordChange() already gets
    // true.
    passwordChangedElsewhere_ = true;
    emit passwordChangedElsewhere();
  });
  connect(&client_, &AuthClient::userChanged, this, [this] {
    // An event without a user leaves the flag alone: the reason has to outlast the sign-out and
    // ends only with the next signed-in user.
    if (client_.currentUser()) passwordChangedElsewhere_ = false;
    emit authChanges();
  });
}

std::optional<QString> AuthService::uid() const {
  const auto user = client_.currentUser();
  if (!user) return std::nullopt;
  return user->uid;
}

bool AuthService::emailVerified() const {
  const auto user = client_.currentUser();
  return user && user->emailVerified;
}

bool AuthService::hasProvider(const QString& providerId) const {
  const auto user = client_.currentUser();
  return user && user->providerIds.contains(providerId);
}

bool AuthService::hasPasswordProvider() const { return hasProvider(QStringLiteral("password")); }
bool AuthService::hasGoogleProvider() const { return hasProvider(QStringLiteral("google.com")); }
bool AuthService::hasAppleProvider() const { return hasProvider(QStringLiteral("apple.com")); }

QCoro::Task<> AuthService::signIn(const QString& email, const QString& password) {
  co_await client_.signInWithEmail(email.trimmed(), password);
}

QCoro::Task<> AuthService::signUp(const QString& emailArgument, const QString& passwordArgument,
                                  const QString& displayNameArgument) {
  // Copied before the first co_await: the reference parameters may point at caller objects that
  // are gone when the coroutine resumes, and the name is used only after that.
  const QString email = emailArgument.trimmed();
  const QString password = passwordArgument;
  const QString name = displayNameArgument.trimmed();
  co_await client_.createUserWithEmail(email, password);
  // A name of spaces alone trims to empty and is not sent.
  if (!name.isEmpty()) {
    try {
      co_await client_.updateDisplayName(name);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("signUp: updateDisplayName failed: ") + errorMessage(e);
    }
  }
  // The account exists by now, so a failed mail is logged, not thrown; the caller sees the sign-up
  // succeed and the mail can be asked for again.
  try {
    co_await client_.sendEmailVerification();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("signUp: sendEmailVerification failed: ") +
                              errorMessage(e);
  }
}

void AuthService::setAwaitingConfirmation(bool awaiting) {
  // Setting the same value again stays silent, so listeners do not repeat their work.
  if (awaitingConfirmation_ == awaiting) return;
  awaitingConfirmation_ = awaiting;
  emit authChanges();
}

QCoro::Task<bool> AuthService::signInWithGoogle() {
  if (!googleCredential_) {
    throw CloudError(QStringLiteral("operation-not-allowed"),
                     QStringLiteral("Google sign-in is not configured."));
  }
  const GoogleCredential credential = co_await googleCredential_();
  // Quietly held first: the sign-in's own user event must not let a fresh
  // account be linked before the user has confirmed it.
  awaitingConfirmation_ = true;
  AuthSignIn signIn;
  try {
    signIn = co_await client_.signInWithGoogleCredential(credential.idToken, credential.accessToken);
  } catch (...) {
    // Written directly, not through the setter, so a failed sign-in emits no authChanges from
    // here; the client's error then goes on to the caller.
    awaitingConfirmation_ = false;
    throw;
  }
  const bool created = signIn.isNewUser.value_or(false);
  // Listeners that looked during userChanged found the account held. Releasing an existing account
  // emits authChanges so they look again; with isNewUser unset, created is false and the hold is
  // lifted too.
  if (!created) setAwaitingConfirmation(false);
  co_return created;
}

QCoro::Task<> AuthService::signOut() {
  // A hold left standing would keep accountReady() false for the next account, since signIn() does
  // not touch the flag.
  awaitingConfirmation_ = false;
  co_await client_.signOut();
}

QCoro::Task<> AuthService::sendEmailVerification() {
  if (!client_.currentUser()) co_return;
  co_await client_.sendEmailVerification();
}

QCoro::Task<bool> AuthService::refreshEmailVerified() {
  // The reload must finish first, because emailVerified() reads only the client's loaded copy.
  // Signed out, nothing is loaded and the answer is false.
  if (client_.currentUser()) co_await client_.reloadUser();
  co_return emailVerified();
}

QCoro::Task<> AuthService::sendPasswordReset(const QString& email) {
  co_await client_.sendPasswordReset(email.trimmed());
}

QCoro::Task<> AuthService::changePassword(const QString& password) {
  if (!client_.currentUser()) throw noCurrentUser();
  co_await client_.updatePassword(password);
}

QCoro::Task<> AuthService::linkPassword(const QString& passwordArgument) {
  // The copy lives in the coroutine, so it stays valid for as long as the client call is awaited.
  const QString password = passwordArgument;
  const auto user = client_.currentUser();
  // An account without an address fails with the same error as no account, as there is nothing to
  // pair the password with.
  if (!user || !user->email) throw noCurrentUser();
  co_await client_.linkEmailCredential(*user->email, password);
}

QCoro::Task<> AuthService::changeEmail(const QString& email) {
  if (!client_.currentUser()) throw noCurrentUser();
  co_await client_.verifyBeforeUpdateEmail(email.trimmed());
}

QCoro::Task<> AuthService::reauthenticate(const QString& passwordArgument) {
  const QString password = passwordArgument;
  const auto user = client_.currentUser();
  if (!user || !user->email) throw noCurrentUser();
  co_await client_.reauthenticateWithEmail(*user->email, password);
}

QCoro::Task<> AuthService::reauthenticateWithGoogle() {
  // Checked before the credential source runs, so no Google flow starts when there is no account
  // to prove.
  if (!client_.currentUser()) throw noCurrentUser();
  if (!googleCredential_) {
    throw CloudError(QStringLiteral("operation-not-allowed"),
                     QStringLiteral("Google sign-in is not configured."));
  }
  const GoogleCredential credential = co_await googleCredential_();
  co_await client_.reauthenticateWithGoogleCredential(credential.idToken, credential.accessToken);
}

QCoro::Task<> AuthService::reauthenticateWithApple() {
  if (!client_.currentUser()) throw noCurrentUser();
  throw CloudError(QStringLiteral("unsupported-operation"),
                   QStringLiteral("Apple re-auth: unsupported platform"));
  // Not reached, but it makes this function a coroutine: the errors above are delivered through
  // the task, not thrown out of the call.
  co_return;
}

QCoro::Task<> AuthService::updateAuthDisplayName(const QString& name) {
  if (!client_.currentUser()) co_return;
  co_await client_.updateDisplayName(name.trimmed());
}

QCoro::Task<> AuthService::deleteAccount() {
  if (!client_.currentUser()) co_return;
  co_await client_.deleteUser();
  // Only after the deletion went through; if deleteUser() throws, the hold stays as it was.
  awaitingConfirmation_ = false;
}

}  // namespace lumenfold
