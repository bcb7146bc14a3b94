/*
 * Turns claims into a signed text token and back. Both directions run mac over the base64url text
 * of the body, not the JSON, so a reader needs no canonical JSON form. readToken checks the
 * signature before it decodes the body, so text signed with another key does not reach the JSON
 * parser. Refusals all look alike: an empty optional.
 */
#include "tokens.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace lumenfold::server {
namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac(const QByteArray& body, const QByteArray& key) {
  return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256);
}

// Only the one spelling signToken writes decodes: no padding, no stray or
// trailing characters, so a token has exactly one accepted form.
std::optional<QByteArray> strictDecode(const QByteArray& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text, kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  // The last character can carry unused bits: "QQ" and "QR" both stand for the byte 'A', which
  // encodes back to "QQ", so "QR" is refused.
  if (!decoded || decoded.decoded.toBase64(kBase64) != text) return std::nullopt;
  return decoded.decoded;
}

}  // namespace

QByteArray signToken(const TokenClaims& claims, const QByteArray& key) {
  const QJsonObject o{{"u", claims.uid},
                      {"e", claims.epoch},
                      {"x", claims.expiresAt},
                      {"k", claims.kind},
                      {"a", claims.signedInAt}};
  const QByteArray body = QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(kBase64);
  return body + '.' + mac(body, key).toBase64(kBase64);
}

std::optional<TokenClaims> readToken(const QByteArray& token, const QByteArray& key, qint64 now) {
  const qsizetype dot = token.indexOf('.');
  // Covers a missing dot (-1) and an empty body (0). A second dot falls into the signature part,
  // where strictDecode refuses it.
  if (dot <= 0 || token.size() > 4096) return std::nullopt;
  const QByteArray body = token.left(dot);
  const auto signature = strictDecode(token.mid(dot + 1));
  const QByteArray expected = mac(body, key);
  // crypto_verify_32 reads 32 bytes from each side whatever their length, so the size test must
  // come first.
  if (!signature || signature->size() != expected.size() ||
      crypto_verify_32(reinterpret_cast<const unsigned char*>(signature->constData()),
                       reinterpret_cast<const unsigned char*>(expected.constData())) != 0) {
    return std::nullopt;
  }
  const auto json = strictDecode(body);
  if (!json) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  if (!o["u"].isString() || !o["e"].isDouble() || !o["x"].isDouble() || !o["k"].isString()) {
    return std::nullopt;
  }
  // Tokens from before the sign-in time was kept count as long signed in.
  TokenClaims claims{o["u"].toString(), o["e"].toInteger(), o["x"].toInteger(), o["k"].toString(),
                     o["a"].isDouble() ? o["a"].toInteger() : 0};
  // The expiry second itself is too late: with expiresAt 1000, now 999 passes and 1000 does not.
  if (claims.uid.isEmpty() || claims.expiresAt <= now) return std::nullopt;
  return claims;
}

}  // namespace lumenfold::server
