/*
 * Keeps calendar refresh tokens in Postgres in encrypted form, next to the position the last sync
 * reached. The constructor derives one key from the configured secret, and seal and open are
 * inverses under that key. store creates or resets a row, find reads it back with the token
 * opened, and saveProgress writes the state a sync ended with. An empty key_ marks storing as off.
 */
#include "calendar_credentials.h"

#include <sodium.h>

#include "server_error.h"

namespace lumenfold::server {

CalendarCredentials::CalendarCredentials(PgConnection& db, const QByteArray& secret) : db_(db) {
  if (secret.isEmpty()) return;
  key_.resize(crypto_secretbox_KEYBYTES);
  static constexpr char kContext[] = "lumenfold calendar credentials";
  // The secret is the message and the context the BLAKE2b key, so a secret of any length gives a
  // key of the right size. Changing either one makes the rows already stored unreadable.
  crypto_generichash(reinterpret_cast<unsigned char*>(key_.data()), size_t(key_.size()),
                     reinterpret_cast<const unsigned char*>(secret.constData()), size_t(secret.size()),
                     reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
}

// Lays out nonce, MAC and ciphertext in one buffer, then encodes it as base64. A 100-byte token
// takes 24 + 16 + 100 = 140 bytes, or 188 characters. Needs a derived key; store tests enabled()
// first.
QByteArray CalendarCredentials::seal(const QString& token) const {
  const QByteArray plain = token.toUtf8();
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A nonce must not repeat under one key. 24 random bytes make that practically certain without a
  // counter, and sealing the same token twice gives different text.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        size_t(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(key_.constData()));
  return out.toBase64();
}

std::optional<QString> CalendarCredentials::open(const QByteArray& sealedText) const {
  const QByteArray sealed = QByteArray::fromBase64(sealedText);
  const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Checked before the subtraction below, which would otherwise give a negative size. Exactly 40
  // bytes is a sealed empty token and passes.
  if (key_.isEmpty() || sealed.size() < overhead) return std::nullopt;
  QByteArray plain(sealed.size() - overhead, '\0');
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                 reinterpret_cast<const unsigned char*>(key_.constData())) != 0) {
    // The MAC does not match: the text was altered, or sealed under another key.
    return std::nullopt;
  }
  return QString::fromUtf8(plain);
}

void CalendarCredentials::store(const QString& uid, const QString& calendarId,
                                const CalendarCredential& c) {
  if (!enabled()) throw ServerError("failed-precondition", "Calendar connections are off on this server.");
  inTransaction(db_, [&] {
    // One user's stores take turns, so the count below holds.
    db_.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {param(QStringLiteral("calcred:") + uid)});
    // With no rows the count is 0 and bool_or is NULL; the test below then stops at the count and
    // does not read the NULL.
    const PgResult existing = db_.exec(
        "SELECT count(*), bool_or(calendar_id = $2) FROM calendar_credentials WHERE uid = $1",
        {param(uid), param(calendarId)});
    // Connecting a calendar again replaces its row, so a user with 100 rows may still do that, but
    // may not add another.
    if (existing.integer(0, 0) >= kMaxPerUser && !existing.boolean(0, 1)) {
      throw ServerError("resource-exhausted", "Too many connected calendars.");
    }
    // A reconnect also clears the invalid mark and the sync position, so the next sync starts with
    // a full listing.
    db_.exec(
        "INSERT INTO calendar_credentials (uid, calendar_id, provider, provider_calendar_id,"
        " sealed_token, account_email, invalid, sync_token, window_anchor_ms)"
        " VALUES ($1, $2, $3, $4, $5, $6, false, '', NULL)"
        " ON CONFLICT (uid, calendar_id) DO UPDATE SET provider = $3, provider_calendar_id = $4,"
        " sealed_token = $5, account_email = $6, invalid = false, sync_token = '',"
        " window_anchor_ms = NULL",
        {param(uid), param(calendarId), param(c.provider), param(c.providerCalendarId),
         param(seal(c.refreshToken)), param(c.accountEmail)});
  });
}

std::optional<CalendarCredential> CalendarCredentials::find(const QString& uid,
                                                            const QString& calendarId) {
  const PgResult r = db_.exec(
      "SELECT provider, provider_calendar_id, sealed_token, account_email, invalid, sync_token,"
      " window_anchor_ms FROM calendar_credentials WHERE uid = $1 AND calendar_id = $2",
      {param(uid), param(calendarId)});
  if (r.rows() == 0) return std::nullopt;
  const std::optional<QString> token = open(r.bytes(0, 2));
  // A row sealed under another key reads as absent, but stays until store overwrites it or purge
  // removes it.
  if (!token) return std::nullopt;
  CalendarCredential c;
  c.provider = r.text(0, 0);
  c.providerCalendarId = r.text(0, 1);
  c.refreshToken = *token;
  c.accountEmail = r.text(0, 3);
  c.invalid = r.boolean(0, 4);
  c.syncToken = r.text(0, 5);
  if (!r.isNull(0, 6)) c.windowAnchorMs = r.integer(0, 6);
  return c;
}

void CalendarCredentials::markInvalid(const QString& uid, const QString& calendarId) {
  db_.exec("UPDATE calendar_credentials SET invalid = true WHERE uid = $1 AND calendar_id = $2",
           {param(uid), param(calendarId)});
}

// Only updates, so a row purged while a sync was running is not brought back. The invalid mark is
// left as it is.
void CalendarCredentials::saveProgress(const QString& uid, const QString& calendarId,
                                       const CalendarCredential& after) {
  db_.exec(
      "UPDATE calendar_credentials SET sync_token = $3, window_anchor_ms = $4, sealed_token = $5"
      " WHERE uid = $1 AND calendar_id = $2",
      {param(uid), param(calendarId), param(after.syncToken),
       after.windowAnchorMs ? param(*after.windowAnchorMs) : nullParam(),
       param(seal(after.refreshToken))});
}

int CalendarCredentials::purge(const QString& uid) {
  return db_.exec("DELETE FROM calendar_credentials WHERE uid = $1", {param(uid)}).affected();
}

}  // namespace lumenfold::server
