#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "pg.h"

namespace lumenfold::server {

// The provider credential the server holds for one of a user's calendars,
// with the server's own sync position.
struct CalendarCredential {
  QString provider;            // "google" or "outlook"
  QString providerCalendarId;  // the provider's calendar id
  QString refreshToken;
  QString accountEmail;
  bool invalid = false;
  QString syncToken;  // a sync token or a delta link; "" for none
  std::optional<qint64> windowAnchorMs;
};

// Credentials at rest: the refresh token sealed (XSalsa20-Poly1305) with a
// key derived from the server's configured calendar key, so the database
// alone never yields a token. Every call is scoped to one uid.
class CalendarCredentials {
 public:
  // A user holds at most this many.
  static constexpr int kMaxPerUser = 100;

  // `secret` is the configured calendar key; empty turns storing off.
  CalendarCredentials(PgConnection& db, const QByteArray& secret);

  bool enabled() const { return !key_.isEmpty(); }
  // Throws ServerError "resource-exhausted" past kMaxPerUser.
  void store(const QString& uid, const QString& calendarId, const CalendarCredential& credential);
  // None when absent, or when it cannot be opened with this key.
  std::optional<CalendarCredential> find(const QString& uid, const QString& calendarId);
  void markInvalid(const QString& uid, const QString& calendarId);
  // The new sync position and, when the provider rotated it, the token.
  void saveProgress(const QString& uid, const QString& calendarId, const CalendarCredential& after);
  // Removes every credential of the user; answers how many.
  int purge(const QString& uid);

 private:
  QByteArray seal(const QString& token) const;
  std::optional<QString> open(const QByteArray& sealed) const;

  PgConnection& db_;
  QByteArray key_;
};

}  // namespace lumenfold::server
