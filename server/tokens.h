#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumenfold::server {

// A signed token: who, which generation of the account's credentials, until
// when, and whether it is a short ID token or the long session token.
struct TokenClaims {
  QString uid;
  qint64 epoch = 0;
  qint64 expiresAt = 0;  // seconds since the epoch
  QString kind;          // "id" or "session"
  // When the sign-in that began the token's line was made; a refreshed
  // token keeps it.
  qint64 signedInAt = 0;
};

// base64url(claims JSON) "." base64url(HMAC-SHA256(key, first part)).
QByteArray signToken(const TokenClaims& claims, const QByteArray& key);
// The claims of a well-signed, unexpired token; none otherwise.
std::optional<TokenClaims> readToken(const QByteArray& token, const QByteArray& key, qint64 now);

}  // namespace lumenfold::server
