#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

typedef struct evp_pkey_st EVP_PKEY;

namespace lumenfold::server {

// What a verified Google ID token says about its user.
struct GoogleClaims {
  QString subject;
  QString email;
  QString name;
};

// An issuer's signing keys by key id, from its published keys document.
class JwkSet {
 public:
  JwkSet() = default;
  // Reads a JWK set; RSA signing keys it cannot read are skipped.
  static JwkSet fromJson(const nlohmann::json& document);
  // Null when the set has no such key.
  EVP_PKEY* key(const QString& keyId) const;
  bool empty() const { return keys_.empty(); }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  std::map<QString, std::shared_ptr<EVP_PKEY>> keys_;
};

// Checks an RS256 ID token: its signature by one of `keys`, the issuer, the
// audience (our client id), the expiry and a verified e-mail address.
// Throws ServerError "invalid-credential" naming what failed.
GoogleClaims verifyGoogleIdToken(const QByteArray& token, const JwkSet& keys,
                                 const QStringList& issuers, const QString& audience, qint64 now);

// The issuer's keys, fetched when a token names a key id not yet known and
// kept for an hour. Plain HTTP is used only for a loopback address.
class GoogleKeyCache : public QObject {
  Q_OBJECT

 public:
  GoogleKeyCache(QUrl keysUrl, QObject* parent = nullptr);

  // Calls `done` on the event loop with the keys, fetched again first when
  // `keyId` is unknown or the set is older than an hour; an empty set when
  // they cannot be had.
  void keysFor(const QString& keyId, qint64 now, std::function<void(const JwkSet&)> done);

 private:
  QUrl url_;
  QNetworkAccessManager network_;
  JwkSet keys_;
  qint64 fetchedAt_ = 0;
  std::vector<std::function<void(const JwkSet&)>> waiting_;
};

// The key id in a token's header; empty when it has none.
QString idTokenKeyId(const QByteArray& token);

}  // namespace lumenfold::server
