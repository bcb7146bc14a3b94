/*
 * Checks Google ID tokens against RSA public keys fetched over the network and cached. A caller
 * can read the key id from a token's header with idTokenKeyId, hand it to keysFor so that the
 * cache can decide whether to fetch, and pass the key set it gets back to verifyGoogleIdToken.
 * Verification checks the signature before it reads any claim, and throws ServerError
 * "invalid-credential" at the first check that fails. The cache keeps one key set, which a usable
 * new one replaces whole, and callers that arrive during a fetch share its result.
 */
#include "google_id_token.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <QNetworkReply>
#include <QTimer>

#include "server_error.h"

namespace lumenfold::server {

namespace {

constexpr qint64 kKeysSeconds = 3600;
constexpr qint64 kRefetchGapSeconds = 60;
constexpr int kKeysLimitMs = 10'000;
constexpr qint64 kMaxKeysBytes = 256 * 1024;
// Tested before the token is split or decoded, so an oversized one costs no parsing.
constexpr qsizetype kMaxTokenBytes = 16 * 1024;

ServerError refused(const QString& why) {
  return ServerError("invalid-credential", QStringLiteral("The Google credential is not valid: ") + why);
}

// Any character outside the alphabet gives an empty result, which fromJson treats as a missing
// field.
QByteArray fromBase64Url(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text),
                                QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
}

// Bad base64 decodes to nothing and bad JSON parses to a discarded value; neither is an object, so
// both end in the same refusal.
nlohmann::json jsonPart(const QByteArray& part) {
  const QByteArray bytes = QByteArray::fromBase64(
      part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  nlohmann::json parsed = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
  if (!parsed.is_object()) throw refused(QStringLiteral("a part is not a JSON map."));
  return parsed;
}

// A missing field and one of another type both read as empty, so callers need only one test for
// either.
QString textOf(const nlohmann::json& map, const char* key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// Builds a public key from big-endian unsigned numbers. Returns null if any step fails; otherwise
// the caller owns the key.
EVP_PKEY* rsaKey(const QByteArray& modulus, const QByteArray& exponent) {
  BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.constData()),
                        int(modulus.size()), nullptr);
  BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.constData()),
                        int(exponent.size()), nullptr);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* context = nullptr;
  EVP_PKEY* key = nullptr;
  if (n && e && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) &&
      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) &&
      (params = OSSL_PARAM_BLD_to_param(build)) &&
      (context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) &&
      EVP_PKEY_fromdata_init(context) > 0) {
    if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) key = nullptr;
  }
  // The builder only refers to n and e until the parameters are made, so the numbers are freed
  // last. These calls accept null, so one path cleans up after success and after a failure at any
  // step.
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(n);
  BN_free(e);
  return key;
}

// OpenSSL answers 1 for a match, 0 for a mismatch and may answer negative on an error, hence the
// comparison with 1. With an RSA key the default padding is PKCS #1 v1.5, the one RS256 uses.
bool signatureMatches(EVP_PKEY* key, const QByteArray& signedPart, const QByteArray& signature) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok =
      context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                       size_t(signature.size()),
                       reinterpret_cast<const unsigned char*>(signedPart.constData()),
                       size_t(signedPart.size())) == 1;
  EVP_MD_CTX_free(context);
  return ok;
}

}  // namespace

void JwkSet::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// Unusable entries are skipped one by one, so a single odd key does not lose the rest. A document
// of the wrong shape, a discarded parse included, gives an empty set.
JwkSet JwkSet::fromJson(const nlohmann::json& document) {
  JwkSet set;
  if (!document.is_object() || !document.contains("keys") || !document["keys"].is_array()) return set;
  for (const nlohmann::json& jwk : document["keys"]) {
    if (!jwk.is_object() || textOf(jwk, "kty") != QLatin1String("RSA")) continue;
    const QString use = textOf(jwk, "use");
    // "use" is optional: a key without it is kept, one marked for another purpose is not.
    if (!use.isEmpty() && use != QLatin1String("sig")) continue;
    const QString id = textOf(jwk, "kid");
    const QByteArray n = fromBase64Url(textOf(jwk, "n").toStdString());
    const QByteArray e = fromBase64Url(textOf(jwk, "e").toStdString());
    if (id.isEmpty() || n.isEmpty() || e.isEmpty()) continue;
    // The set takes ownership through Free; if a key id appears twice, the later usable entry
    // wins.
    if (EVP_PKEY* key = rsaKey(n, e)) set.keys_[id] = std::shared_ptr<EVP_PKEY>(key, Free{});
  }
  return set;
}

// The pointer is borrowed: the set keeps ownership, so callers must not free it.
EVP_PKEY* JwkSet::key(const QString& keyId) const {
  const auto it = keys_.find(keyId);
  return it == keys_.end() ? nullptr : it->second.get();
}

// Reads the header before anything is verified, so the result only serves to choose a key. Answers
// empty instead of throwing; no stored key has an empty id, so such a token finds none.
QString idTokenKeyId(const QByteArray& token) {
  if (token.size() > kMaxTokenBytes) return {};
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return {};
  try {
    return textOf(jsonPart(parts[0]), "kid");
  } catch (const ServerError&) {
    return {};
  }
}

GoogleClaims verifyGoogleIdToken(const QByteArray& token, const JwkSet& keys,
                                 const QStringList& issuers, const QString& audience, qint64 now) {
  if (token.size() > kMaxTokenBytes) throw refused(QStringLiteral("it is too large."));
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) throw refused(QStringLiteral("it is not a signed token."));
  const nlohmann::json header = jsonPart(parts[0]);
  // The algorithm is fixed here rather than taken from the token, because signatureMatches only
  // checks RSA with SHA-256.
  if (textOf(header, "alg") != QLatin1String("RS256")) {
    throw refused(QStringLiteral("it is not signed with RS256."));
  }
  EVP_PKEY* key = keys.key(textOf(header, "kid"));
  if (!key) throw refused(QStringLiteral("its signing key is unknown."));
  const QByteArray signature = QByteArray::fromBase64(
      parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  // The signature covers the first two parts as sent, still encoded and joined by the dot, so the
  // decoded bytes would not match.
  if (signature.isEmpty() || !signatureMatches(key, parts[0] + '.' + parts[1], signature)) {
    throw refused(QStringLiteral("its signature does not match."));
  }
  const nlohmann::json claims = jsonPart(parts[1]);
  if (!issuers.contains(textOf(claims, "iss"))) throw refused(QStringLiteral("wrong issuer."));
  // "aud" may be one text or a list; a list passes if one of its elements equals the audience.
  const auto aud = claims.find("aud");
  const bool audienceMatches =
      aud != claims.end() &&
      ((aud->is_string() && QString::fromStdString(aud->get<std::string>()) == audience) ||
       (aud->is_array() && std::any_of(aud->begin(), aud->end(), [&](const nlohmann::json& a) {
          return a.is_string() && QString::fromStdString(a.get<std::string>()) == audience;
        })));
  // An empty audience is refused outright, or a token with an empty "aud" would match it.
  if (audience.isEmpty() || !audienceMatches) throw refused(QStringLiteral("wrong audience."));
  const auto exp = claims.find("exp");
  // The expiry second itself is already too late: with "exp" 1000, a token passes at now 999 and
  // is refused at 1000.
  if (exp == claims.end() || !exp->is_number() || exp->get<double>() <= double(now)) {
    throw refused(QStringLiteral("it has expired."));
  }
  const auto verified = claims.find("email_verified");
  // Some issuers write the flag as text.
  const bool emailVerified =
      verified != claims.end() &&
      ((verified->is_boolean() && verified->get<bool>()) ||
       (verified->is_string() && verified->get<std::string>() == "true"));
  // The address is trimmed and lowercased so that spellings differing only in case compare equal.
  // The name may stay empty; subject and address may not.
  GoogleClaims out{textOf(claims, "sub"), textOf(claims, "email").trimmed().toLower(),
                   textOf(claims, "name").trimmed()};
  if (out.subject.isEmpty() || out.email.isEmpty()) {
    throw refused(QStringLiteral("it names no account or address."));
  }
  if (!emailVerified) throw refused(QStringLiteral("its e-mail address is not verified."));
  return out;
}

GoogleKeyCache::GoogleKeyCache(QUrl keysUrl, QObject* parent)
    : QObject(parent), url_(std::move(keysUrl)) {}

void GoogleKeyCache::keysFor(const QString& keyId, qint64 now,
                             std::function<void(const JwkSet&)> done) {
  const bool fresh = now - fetchedAt_ < kKeysSeconds;
  // With keys fetched at 1000, a known id is served from the cache up to 4599 and fetches at 4600;
  // an unknown id gets the cached set up to 1059 and fetches at 1060.
  const bool known = keys_.key(keyId) != nullptr;
  // An unknown key id fetches again, but not more than once a minute.
  if ((fresh && known) || (fresh && now - fetchedAt_ < kRefetchGapSeconds)) {
    // Queued, so `done` runs from the event loop after keysFor has returned, and not at all if the
    // cache is destroyed first.
    QMetaObject::invokeMethod(this, [this, done] { done(keys_); }, Qt::QueuedConnection);
    return;
  }
  waiting_.push_back(std::move(done));
  // More than one waiter means a request is already under way, and its end will answer this caller
  // too.
  if (waiting_.size() > 1) return;
  const QString scheme = url_.scheme().toLower();
  const bool loopback = url_.host() == QLatin1String("127.0.0.1") ||
                        url_.host() == QLatin1String("localhost") || url_.host() == QLatin1String("::1");
  if (!(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback))) {
    qWarning("googleKeysUrl must be https://");
    // The list is emptied before the callbacks run, so one that calls keysFor again is not taken
    // for a second waiter on a fetch that has ended.
    for (auto& w : std::exchange(waiting_, {})) w(keys_);
    return;
  }
  QNetworkRequest request(url_);
  request.setTransferTimeout(kKeysLimitMs);
  QNetworkReply* reply = network_.get(request);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // Aborting still emits finished, with an error, so the waiters are answered with the keys held
    // before.
    if (received > kMaxKeysBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, now] {
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
      JwkSet fetched =
          JwkSet::fromJson(nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false));
      // An empty result replaces nothing: the old keys and their fetch time stay, so a bad answer
      // does not drop working keys.
      if (!fetched.empty()) {
        keys_ = std::move(fetched);
        // This is the time passed by the caller that started the request, so the keys' age counts
        // from then and not from the reply.
        fetchedAt_ = now;
      }
    } else {
      qWarning("the Google keys could not be fetched: %s", qPrintable(reply->errorString()));
    }
    // Waiters are answered after a failure as well, perhaps with a set that lacks their key;
    // verifyGoogleIdToken then refuses the token.
    for (auto& w : std::exchange(waiting_, {})) w(keys_);
  });
}

}  // namespace lumenfold::server
