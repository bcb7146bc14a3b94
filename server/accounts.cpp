/*
 * Keeps user accounts in PostgreSQL and turns a proven identity into a pair of signed tokens.
 * Sign-up, password and Google sign-in, refresh and password changes all end in issue, which
 * stamps both tokens with the account's token_epoch. The refresh and authenticate methods compare
 * that stamp with the row, so raising the epoch ends the sessions issued before. Mailed links rest
 * on one-time codes, stored as hashes and consumed by a DELETE that returns their row. Password
 * work is split into a check, a hash and a database step, to be run in that order.
 */
#include "accounts.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include "documents.h"
#include "pg.h"
#include "server_error.h"
#include "share_invites.h"

namespace lumenfold::server {
namespace {

// Counted in UTF-16 units, as QString::size does. The message in checkNewPassword spells the
// number out, so the two have to change together.
constexpr int kMinPasswordLength = 6;
constexpr int kCodeHours = 24;

// One error serves both an unknown address and a wrong password, so the answer does not tell which
// of the two it was.
ServerError invalidCredential() {
  return ServerError("invalid-credential", "The e-mail address or the password is wrong.");
}

// The table of codes holds this hash instead of the code, and a code that comes back is hashed
// again to find its row. A fast unsalted hash is enough here because the input is 192 random bits
// and not a chosen password.
QString codeHash(const QString& code) {
  return QString::fromLatin1(
      QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// 24 bytes make 32 Base64 characters with no padding, in the URL alphabet, so the code fits into a
// link's query without escaping.
QString randomCode() {
  QByteArray bytes(24, '\0');
  randombytes_buf(bytes.data(), size_t(bytes.size()));
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The linked sign-in kinds, as the last column of a row of accounts.
#define LF_PROVIDERS                                                             \
  ", concat_ws(',', CASE WHEN password_hash <> '!' THEN 'password' END,"        \
  " CASE WHEN google_sub IS NOT NULL THEN 'google.com' END)"

// Relies on the column order of the queries: uid, email, email_verified and display_name first,
// the provider list last. Columns between them, such as the hash or the epoch, are passed over. An
// account with neither provider yields an empty list, since empty parts are skipped.
AccountUser userOf(const PgResult& r, int row) {
  return AccountUser{r.text(row, 0), r.text(row, 1), r.boolean(row, 2), r.text(row, 3),
                     r.text(row, r.columns() - 1).split(u',', Qt::SkipEmptyParts)};
}

}  // namespace

QString normalizedEmail(const QString& email) {
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString trimmed = email.trimmed().toLower();
  if (trimmed.size() > 254 || !shape.match(trimmed).hasMatch()) {
    throw ServerError("invalid-email", "The e-mail address is badly formatted.");
  }
  return trimmed;
}

Accounts::Accounts(PgConnection& db, const ServerConfig& config, Clock clock)
    : db_(db), config_(config), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
  // The hash of a random password that is not kept. Sign-ins for unknown accounts are verified
  // against it, so they go through the hashing work as well instead of returning early.
  decoyHash_ = hashPassword(randomCode()).toLatin1();
}

void Accounts::checkNewPassword(const QString& password) {
  if (password.size() < kMinPasswordLength) {
    throw ServerError("weak-password", "The password must be at least 6 characters long.");
  }
}

// The result is a printable string that carries the algorithm, the salt and both limits along with
// the hash. Verification therefore needs no other column, and hashes made with older limits still
// match after the limits change.
QString Accounts::hashPassword(const QString& password, quint64 opsLimit, quint64 memLimit) {
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), opsLimit,
                            size_t(memLimit),
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw ServerError("internal", "Out of memory while hashing a password.");
  }
  return QString::fromLatin1(out);
}

// The stored '!' of an account without a password is not a valid hash string, so verification
// fails for whatever password is given.
bool Accounts::passwordMatches(const QByteArray& hash, const QString& password) {
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

// Both tokens share uid, epoch and sign-in time and differ in kind and expiry; the kind keeps one
// from being used as the other. Callers that pass no signedInAt mark a fresh sign-in, while those
// that pass the old one keep requireRecentSignIn counting from the real sign-in.
SignedIn Accounts::issue(const AccountUser& user, qint64 epoch, bool isNew,
                         std::optional<qint64> signedInAt) {
  SignedIn s;
  s.user = user;
  s.user.signedInAt = signedInAt.value_or(now());
  s.isNewUser = isNew;
  s.idTokenExpiresAt = now() + config_.idTokenSeconds;
  s.idToken = signToken({user.uid, epoch, s.idTokenExpiresAt, "id", s.user.signedInAt},
                        config_.tokenKey);
  // The cast keeps the product in 64 bits: 30 days make 2,592,000 seconds, but an int would
  // overflow from 24,856 days on.
  s.sessionToken = signToken({user.uid, epoch, now() + qint64(config_.refreshTokenDays) * 86400,
                              "session", s.user.signedInAt},
                             config_.tokenKey);
  return s;
}

SignedIn Accounts::signUp(const QString& email, const QString& password) {
  const QString address = checkSignUp(email, password);
  return signUpHashed(address, hashPassword(password));
}

QString Accounts::checkSignUp(const QString& email, const QString& password) {
  const QString address = normalizedEmail(email);
  checkNewPassword(password);
  return address;
}

// Expects an address already normalized by checkSignUp and a finished hash. No query looks for the
// address first; the insert itself decides, so of two simultaneous sign-ups one gets the error
// below.
SignedIn Accounts::signUpHashed(const QString& address, const QString& hash) {
  const QString uid = QUuid::createUuid().toString(QUuid::Id128);
  try {
    db_.exec("INSERT INTO accounts (uid, email, password_hash) VALUES ($1, $2, $3)",
             {param(uid), param(address), param(hash)});
  } catch (const PgError& e) {
    // 23505 is PostgreSQL's code for a unique violation. Other database errors pass through
    // unchanged.
    if (e.sqlState() == "23505") {
      throw ServerError("email-already-in-use",
                        "The e-mail address is already in use by another account.");
    }
    throw;
  }
  // The insert names no epoch, so the 1 given here has to equal the column's default, or the new
  // tokens would be refused at once.
  return issue(AccountUser{uid, address, false, {}, {QStringLiteral("password")}}, 1, true);
}

SignedIn Accounts::signIn(const QString& email, const QString& password) {
  const Credential credential = credentialByEmail(email);
  return completeSignIn(credential, passwordMatches(credential.hash, password));
}

// Does not throw for a malformed or unknown address but returns the decoy hash with known left
// unset. The caller verifies the password either way and learns the outcome in completeSignIn.
Accounts::Credential Accounts::credentialByEmail(const QString& email) {
  Credential c;
  c.hash = decoyHash_;
  QString address;
  try {
    address = normalizedEmail(email);
  } catch (const ServerError&) {
    return c;
  }
  const PgResult r = db_.exec(
      "SELECT uid, email, email_verified, display_name, password_hash, token_epoch" LF_PROVIDERS
      " FROM accounts WHERE email = $1",
      {param(address)});
  if (r.rows() == 0) return c;
  return Credential{userOf(r, 0), r.bytes(0, 4), r.integer(0, 5), true};
}

Accounts::Credential Accounts::credentialByUid(const QString& uid) {
  const PgResult r = db_.exec(
      "SELECT uid, email, email_verified, display_name, password_hash, token_epoch" LF_PROVIDERS
      " FROM accounts WHERE uid = $1",
      {param(uid)});
  if (r.rows() == 0) return Credential{{}, decoyHash_, 0, false};
  return Credential{userOf(r, 0), r.bytes(0, 4), r.integer(0, 5), true};
}

// Needs both flags: known tells a real row from the decoy, matched is the outcome of
// passwordMatches. No sign-in time is passed to issue, so the new tokens count as a recent
// sign-in.
SignedIn Accounts::completeSignIn(const Credential& credential, bool matched) {
  if (!credential.known || !matched) throw invalidCredential();
  db_.exec("UPDATE accounts SET last_sign_in = to_timestamp($2) WHERE uid = $1",
           {param(credential.user.uid), param(now())});
  return issue(credential.user, credential.epoch, false);
}

// Tries three ways in turn: the account already linked to this Google subject, then an account
// with the same address and no Google link, then a new account. The subject decides first, so a
// user whose Google address has changed still reaches the same account.
SignedIn Accounts::signInWithGoogle(const QString& subject, const QString& email,
                                    const QString& name) {
  const QString address = normalizedEmail(email);
  return inTransaction(db_, [&] {
    PgResult r = db_.exec(
        "SELECT uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS
        " FROM accounts WHERE google_sub = $1",
        {param(subject)});
    if (r.rows() == 0) {
      // The address is Google's to vouch for: its account takes this sign-in.
      // Someone who registered the address without proving it loses the
      // password and the sessions they set up.
      r = db_.exec(
          "UPDATE accounts SET google_sub = $2, email_verified = true,"
          " password_hash = CASE WHEN email_verified THEN password_hash ELSE '!' END,"
          " token_epoch = CASE WHEN email_verified THEN token_epoch ELSE token_epoch + 1 END"
          " WHERE email = $1 AND google_sub IS NULL"
          " RETURNING uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS,
          {param(address), param(subject)});
    }
    if (r.rows() > 0) {
      db_.exec("UPDATE accounts SET last_sign_in = to_timestamp($2) WHERE uid = $1",
               {param(r.text(0, 0)), param(now())});
      return issue(userOf(r, 0), r.integer(0, 4), false);
    }
    // Also reached when the address belongs to an account linked to a different Google subject.
    // The insert then fails on the address and is reported as already in use.
    const QString uid = QUuid::createUuid().toString(QUuid::Id128);
    try {
      db_.exec(
          "INSERT INTO accounts (uid, email, password_hash, email_verified, display_name, google_sub)"
          " VALUES ($1, $2, '!', true, $3, $4)",
          {param(uid), param(address), param(name.left(256)), param(subject)});
    } catch (const PgError& e) {
      if (e.sqlState() == "23505") {
        throw ServerError("email-already-in-use",
                          "The e-mail address is already in use by another account.");
      }
      throw;
    }
    return issue(AccountUser{uid, address, true, name.left(256), {QStringLiteral("google.com")}}, 1,
                 true);
  });
}

// Tells its refusals apart: a bad token or a vanished account reads as an expired session, a moved
// epoch as changed credentials.
SignedIn Accounts::refresh(const QByteArray& sessionToken) {
  const auto claims = readToken(sessionToken, config_.tokenKey, now());
  if (!claims || claims->kind != "session") {
    throw ServerError("user-token-expired", "The session has expired; sign in again.");
  }
  const PgResult r = db_.exec(
      "SELECT uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS
      " FROM accounts WHERE uid = $1",
      {param(claims->uid)});
  if (r.rows() == 0) {
    throw ServerError("user-token-expired", "The session has expired; sign in again.");
  }
  // Only a new password (or a reset) moves the epoch past a live session.
  if (r.integer(0, 4) != claims->epoch) {
    throw ServerError("credentials-changed", "The password was changed; sign in again.");
  }
  // Hands on the sign-in time from the old token, so refreshing does not make an old sign-in
  // recent again.
  return issue(userOf(r, 0), claims->epoch, false, claims->signedInAt);
}

// The epoch is part of the WHERE clause, so an ID token issued before a password change finds no
// row even if it has not expired yet. The sign-in time comes from the token, as the row is not
// asked for it.
AccountUser Accounts::authenticate(const QByteArray& idToken) {
  const auto claims = readToken(idToken, config_.tokenKey, now());
  if (!claims || claims->kind != "id") {
    throw ServerError("unauthenticated", "The request has no valid ID token.");
  }
  const PgResult r = db_.exec(
      "SELECT uid, email, email_verified, display_name" LF_PROVIDERS
      " FROM accounts WHERE uid = $1 AND token_epoch = $2",
      {param(claims->uid), param(claims->epoch)});
  if (r.rows() == 0) throw ServerError("unauthenticated", "The request has no valid ID token.");
  AccountUser user = userOf(r, 0);
  user.signedInAt = claims->signedInAt;
  return user;
}

// Leaves signedInAt unfilled, so the result is not fit for requireRecentSignIn; that check wants a
// user from authenticate.
AccountUser Accounts::lookup(const QString& uid) {
  const PgResult r = db_.exec(
      "SELECT uid, email, email_verified, display_name" LF_PROVIDERS " FROM accounts WHERE uid = $1",
      {param(uid)});
  if (r.rows() == 0) throw ServerError("user-not-found", "There is no such account.");
  return userOf(r, 0);
}

// A malformed address and an unknown one both give nullopt, so callers need not catch anything for
// bad input.
std::optional<QString> Accounts::uidByEmail(const QString& email) {
  QString address;
  try {
    address = normalizedEmail(email);
  } catch (const ServerError&) {
    return std::nullopt;
  }
  const PgResult r = db_.exec("SELECT uid FROM accounts WHERE email = $1", {param(address)});
  if (r.rows() == 0) return std::nullopt;
  return r.text(0, 0);
}

// Keeps one row for each pair of account and address; a repeated sign-in from the same place moves
// last_at forward.
void Accounts::noteSignInAddress(const QString& uid, const QString& address) {
  db_.exec("INSERT INTO sign_in_addresses (uid, address) VALUES ($1, $2)"
           " ON CONFLICT (uid, address) DO UPDATE SET last_at = now()",
           {param(uid), param(address)});
}

bool Accounts::signedInFrom(const QString& uid, const QString& address) {
  return db_.exec("SELECT 1 FROM sign_in_addresses WHERE uid = $1 AND address = $2",
                  {param(uid), param(address)})
             .rows() > 0;
}

// The returned string is the one readable copy of the code, so the caller has to put it into the
// mail. It expires after 24 * 3600 = 86,400 seconds, and an empty newEmail is stored as NULL.
QString Accounts::newCode(const QString& uid, const QString& kind, const QString& newEmail) {
  const QString code = randomCode();
  db_.exec(
      "INSERT INTO action_codes (code_hash, uid, kind, new_email, expires_at)"
      " VALUES ($1, $2, $3, $4, to_timestamp($5))",
      {param(codeHash(code)), param(uid), param(kind),
       newEmail.isEmpty() ? nullParam() : param(newEmail), param(now() + kCodeHours * 3600)});
  return code;
}

// Adds a row to the outbox and sends nothing itself, so a slow or failing mail relay does not hold
// up the request.
void Accounts::queueMail(const QString& to, const QString& subject, const QString& body) {
  db_.exec("INSERT INTO mail_outbox (recipient, subject, body) VALUES ($1, $2, $3)",
           {param(to), param(subject), param(body)});
}

// PostgreSQL delivers notifications at commit. Called inside the transaction that changes the
// account, this reaches listeners once the change is visible to them, and not at all after a
// rollback.
void Accounts::revokeSockets(const QString& uid) {
  // Every server process checks the account's open sockets again.
  db_.exec("SELECT pg_notify('lf_accounts', $1)", {param(uid)});
}

void Accounts::sendVerification(const QString& uid) {
  const AccountUser user = lookup(uid);
  if (user.emailVerified) return;
  const QString code = newCode(uid, "verify");
  queueMail(user.email, QStringLiteral("Verify your e-mail address"),
            QStringLiteral("Follow this link to verify your address:\n%1/verify?code=%2\n")
                .arg(config_.publicUrl, code));
}

// Deleting the code and reading it are one statement, so of two requests with the same link one
// gets the row and the other the error. Reset codes are left out by the kind test, which keeps
// them usable in resetPasswordHashed.
void Accounts::applyCode(const QString& code) {
  inTransaction(db_, [&] {
    const PgResult r = db_.exec(
        "DELETE FROM action_codes WHERE code_hash = $1 AND expires_at > to_timestamp($2)"
        " AND kind IN ('verify', 'email') RETURNING uid, kind, new_email",
        {param(codeHash(code)), param(now())});
    if (r.rows() == 0) {
      throw ServerError("invalid-action-code", "The link is invalid or has expired.");
    }
    if (r.text(0, 1) == "verify") {
      db_.exec("UPDATE accounts SET email_verified = true WHERE uid = $1", {param(r.text(0, 0))});
      // Leaves the lambda and not the transaction, which still commits both the deleted code and
      // the verified flag.
      return;
    }
    try {
      db_.exec("UPDATE accounts SET email = $2, email_verified = true WHERE uid = $1",
               {param(r.text(0, 0)), param(r.text(0, 2))});
    } catch (const PgError& e) {
      // The address may have been taken by another account between the request in changeEmail and
      // the click on the link.
      if (e.sqlState() == "23505") {
        throw ServerError("email-already-in-use",
                          "The e-mail address is already in use by another account.");
      }
      throw;
    }
  });
}

void Accounts::sendPasswordReset(const QString& email) {
  const QString address = normalizedEmail(email);
  const PgResult r = db_.exec("SELECT uid FROM accounts WHERE email = $1", {param(address)});
  // An unknown address returns as quietly as a known one, so the caller cannot tell whether a mail
  // was queued.
  if (r.rows() == 0) return;
  const QString code = newCode(r.text(0, 0), "reset");
  queueMail(address, QStringLiteral("Reset your password"),
            QStringLiteral("Follow this link to choose a new password:\n%1/reset?code=%2\n")
                .arg(config_.publicUrl, code));
}

void Accounts::resetPassword(const QString& code, const QString& newPassword) {
  checkNewPassword(newPassword);
  resetPasswordHashed(code, hashPassword(newPassword));
}

// Takes a finished hash, so the slow hashing stays outside the transaction. Raising the epoch
// together with the hash ends the sessions opened with the old password.
void Accounts::resetPasswordHashed(const QString& code, const QString& hash) {
  inTransaction(db_, [&] {
    const PgResult r = db_.exec(
        "DELETE FROM action_codes WHERE code_hash = $1 AND kind = 'reset'"
        " AND expires_at > to_timestamp($2) RETURNING uid",
        {param(codeHash(code)), param(now())});
    if (r.rows() == 0) {
      throw ServerError("invalid-action-code", "The link is invalid or has expired.");
    }
    db_.exec(
        "UPDATE accounts SET password_hash = $2, token_epoch = token_epoch + 1 WHERE uid = $1",
        {param(r.text(0, 0)), param(hash)});
    revokeSockets(r.text(0, 0));
  });
}

SignedIn Accounts::reauthenticate(const QString& uid, const QString& password) {
  const Credential credential = credentialByUid(uid);
  return completeSignIn(credential, passwordMatches(credential.hash, password));
}

// The limit itself still passes: a sign-in exactly kRecentSignInSeconds old is accepted, one a
// second older is refused.
void Accounts::requireRecentSignIn(const AccountUser& user) const {
  if (user.signedInAt < now() - kRecentSignInSeconds) {
    throw ServerError("requires-recent-login", "Sign in again before this change.");
  }
}

SignedIn Accounts::changePassword(const AccountUser& user, const QString& newPassword) {
  checkPasswordChange(user, newPassword);
  return changePasswordHashed(user, hashPassword(newPassword));
}

void Accounts::checkPasswordChange(const AccountUser& user, const QString& newPassword) {
  checkNewPassword(newPassword);
  requireRecentSignIn(user);
}

// With epoch 4 in the row the update makes it 5; tokens stamped 4 stop working, and the pair
// returned here carries 5, so the device that made the change stays signed in. The old sign-in
// time is kept, as setting a password is no new sign-in.
SignedIn Accounts::changePasswordHashed(const AccountUser& user, const QString& hash) {
  const QString& uid = user.uid;
  const PgResult r = inTransaction(db_, [&] {
    const PgResult changed = db_.exec(
        "UPDATE accounts SET password_hash = $2, token_epoch = token_epoch + 1 WHERE uid = $1"
        " RETURNING uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS,
        {param(uid), param(hash)});
    revokeSockets(uid);
    return changed;
  });
  if (r.rows() == 0) throw ServerError("user-not-found", "There is no such account.");
  return issue(userOf(r, 0), r.integer(0, 4), false, user.signedInAt);
}

// The account keeps its current address until applyCode receives the code. The mail goes to the
// new address, so following the link shows that the user can read mail there.
void Accounts::changeEmail(const AccountUser& user, const QString& newEmail) {
  const QString address = normalizedEmail(newEmail);
  requireRecentSignIn(user);
  const QString code = newCode(user.uid, "email", address);
  queueMail(address, QStringLiteral("Confirm your new e-mail address"),
            QStringLiteral("Follow this link to use this address for your account:\n"
                           "%1/verify?code=%2\n")
                .arg(config_.publicUrl, code));
}

void Accounts::updateDisplayName(const QString& uid, const QString& name) {
  db_.exec("UPDATE accounts SET display_name = $2 WHERE uid = $1",
           {param(uid), param(name.trimmed().left(256))});
}

// Runs in one transaction, so a failure at any step leaves the account whole. Documents, shares,
// invitations and published templates go first and the account row last, which keeps the row
// locked from the first query to the end.
void Accounts::deleteAccount(const AccountUser& user) {
  requireRecentSignIn(user);
  const QString& uid = user.uid;
  inTransaction(db_, [&] {
    // Locks the row, so a sign-in cannot renew it halfway.
    if (db_.exec("SELECT 1 FROM accounts WHERE uid = $1 FOR UPDATE", {param(uid)}).rows() == 0) {
      throw ServerError("user-not-found", "There is no such account.");
    }
    // Prefix tests, not LIKE: a share id is chosen by a client and may hold
    // '%' or '_', which would reach other people's shares.
    db_.exec(
        "DELETE FROM docs_users WHERE (parent = 'users' AND id = $1) OR starts_with(parent, $2)",
        {param(uid), param(QStringLiteral("users/") + uid + QStringLiteral("/"))});
    // Every share it created, those it deleted before included, loses its
    // records; a head still standing is removed as a write, so that its
    // members hear that it is gone.
    const PgResult owned = db_.exec(
        "WITH records AS (DELETE FROM docs_shares s USING share_owners o"
        " WHERE o.owner_uid = $1 AND starts_with(s.parent, 'shares/' || o.id || '/'))"
        " DELETE FROM share_owners WHERE owner_uid = $1 RETURNING id",
        {param(uid)});
    // Collects the removed heads of its own shares and the edited heads of others' shares, to be
    // applied in a single call further down.
    std::vector<Write> writes;
    const CollectionPath shares = CollectionPath::parse(QStringLiteral("shares"));
    for (int i = 0; i < owned.rows(); ++i) {
      Write removal{shares, owned.text(i, 0), Json::object()};
      removal.remove = true;
      writes.push_back(std::move(removal));
    }
    // It leaves the shares of others, whose member lists would keep it
    // for good; the same lock as every writer of share heads.
    db_.exec("SELECT pg_advisory_xact_lock(hashtextextended('shares', 0))");
    // The ? operator tests whether the uid is a key of members. IS DISTINCT FROM also keeps heads
    // without an ownerUid, for which a plain <> would give NULL and drop the row.
    const PgResult joined = db_.exec(
        "SELECT id, data::text FROM docs_shares WHERE parent = 'shares' AND NOT removed"
        " AND data->'members' ? $1 AND data->>'ownerUid' IS DISTINCT FROM $1",
        {param(uid)});
    const std::string member = uid.toStdString();
    for (int i = 0; i < joined.rows(); ++i) {
      // Parsing with exceptions off yields a discarded value for broken JSON. It fails the object
      // test below, so one bad head is skipped instead of stopping the deletion.
      Json head = Json::parse(joined.bytes(i, 1).toStdString(), nullptr, false);
      if (!head.is_object() || !head["members"].is_object()) continue;
      head["members"].erase(member);
      // Rebuilt from the reduced member map, since the list repeats its keys and the two have to
      // agree.
      head["memberUids"] = memberUidsOf(head["members"]);
      head["updatedAt"] = Json{{"$serverTimestamp", true}};
      writes.push_back({shares, joined.text(i, 0), std::move(head)});
    }
    Documents(db_, config_).applyWrites(std::nullopt, writes);
    // Its invitations, with the addresses they were sent to.
    db_.exec("DELETE FROM docs_share_invites WHERE parent = 'share_invites' AND data->>'ownerUid' = $1",
             {param(uid)});
    // The family list supplies the table's name, which has to be joined into the statement because
    // a table cannot be a query parameter. The uid still goes in as one.
    for (const DocumentFamily& family : documentFamilies()) {
      if (QLatin1String(family.name) != QLatin1String("published_templates")) continue;
      db_.exec(("DELETE FROM " + family.table +
                " WHERE parent = 'published_templates' AND data->>'ownerUid' = $1")
                   .constData(),
               {param(uid)});
    }
    db_.exec("DELETE FROM accounts WHERE uid = $1", {param(uid)});
    revokeSockets(uid);
  });
}

// Refuses before the costly hashing is done. The answer can be out of date by the time the hash is
// ready, so linkPasswordHashed tests for '!' again in its update.
void Accounts::checkLinkPassword(const AccountUser& user, const QString& password) {
  checkNewPassword(password);
  requireRecentSignIn(user);
  const PgResult r =
      db_.exec("SELECT 1 FROM accounts WHERE uid = $1 AND password_hash <> '!'", {param(user.uid)});
  if (r.rows() > 0) {
    throw ServerError("provider-already-linked", "This account already signs in with a password.");
  }
}

// The test and the change are one statement, so of two requests linking a password at once the
// second finds no '!' and is refused. The epoch stays as it is, and sessions opened through Google
// go on.
SignedIn Accounts::linkPasswordHashed(const AccountUser& user, const QString& hash) {
  const PgResult r = db_.exec(
      "UPDATE accounts SET password_hash = $2 WHERE uid = $1 AND password_hash = '!'"
      " RETURNING uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS,
      {param(user.uid), param(hash)});
  if (r.rows() == 0) {
    throw ServerError("provider-already-linked", "This account already signs in with a password.");
  }
  return issue(userOf(r, 0), r.integer(0, 4), false, user.signedInAt);
}

// The update doubles as the check: it touches a row just when the uid and the Google subject
// belong together. The tokens get a new sign-in time, which is what requireRecentSignIn looks for.
SignedIn Accounts::reauthenticateWithGoogle(const QString& uid, const QString& subject) {
  const PgResult r = db_.exec(
      "UPDATE accounts SET last_sign_in = to_timestamp($3) WHERE uid = $1 AND google_sub = $2"
      " RETURNING uid, email, email_verified, display_name, token_epoch" LF_PROVIDERS,
      {param(uid), param(subject), param(now())});
  if (r.rows() == 0) {
    throw ServerError("user-mismatch", "That Google account does not belong to this account.");
  }
  return issue(userOf(r, 0), r.integer(0, 4), false);
}

// Returns the number of rows removed from the three tables together. Codes are judged by the
// injected clock, the invitation mails by the database's own.
int Accounts::removeExpired() {
  // Mails the relay refused five times are given up with their codes.
  return db_.exec("DELETE FROM action_codes WHERE expires_at < to_timestamp($1)", {param(now())})
             .affected() +
         db_.exec("DELETE FROM mail_outbox WHERE attempts >= 5").affected() +
         db_.exec("DELETE FROM invite_mails WHERE sent_at < now() - interval '1 day'").affected();
}

}  // namespace lumenfold::server
