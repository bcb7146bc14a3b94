/*
 * Plays both outside parties of a Google-style sign-in, the issuer and the user's browser, so that
 * a client can run the whole flow on one machine. The browser opens the authorize URL, and the
 * issuer notes the PKCE challenge under a new code and redirects to the client's loopback address.
 * The client then posts that code and its verifier to the token endpoint, which compares the
 * verifier's hash with the noted challenge and answers with an ID token signed by RsaKey. The
 * public key for checking that token is served at /keys. Tests steer the failures through public
 * fields, which are read when a request is handled, so they must be set before it arrives.
 */
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <QCryptographicHash>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <nlohmann/json.hpp>

namespace lumenfold::test {

// An RSA signing key of the fake issuer's.
class RsaKey {
 public:
  // Generates a fresh key pair on each construction, so two keys with the same id still differ.
  // The pointer owns the key and releases it through EVP_PKEY_free.
  explicit RsaKey(QString id) : id_(std::move(id)), key_(EVP_RSA_gen(2048), EVP_PKEY_free) {}

  const QString& id() const { return id_; }

  // Its public half as a JWK.
  nlohmann::json jwk() const {
    return {{"kty", "RSA"}, {"use", "sig"}, {"alg", "RS256"}, {"kid", id_.toStdString()},
            {"n", part(OSSL_PKEY_PARAM_RSA_N)}, {"e", part(OSSL_PKEY_PARAM_RSA_E)}};
  }

  // A compact RS256 token of `claims`, signed by this key.
  QByteArray sign(const nlohmann::json& claims, const QString& keyId = {}) const {
    const nlohmann::json header{{"alg", "RS256"}, {"typ", "JWT"},
                                {"kid", (keyId.isEmpty() ? id_ : keyId).toStdString()}};
    // The signature covers exactly these bytes, the encoded header and claims joined by a dot, so
    // the token must carry this same string and not a second dump of the JSON.
    const QByteArray signedPart = b64(QByteArray::fromStdString(header.dump())) + '.' +
                                  b64(QByteArray::fromStdString(claims.dump()));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get());
    // With no output buffer this call only reports the room a signature may need, 256 bytes for a
    // 2048-bit key. The second call signs and sets `size` to the length written.
    EVP_DigestSign(context, nullptr, &size,
                   reinterpret_cast<const unsigned char*>(signedPart.constData()),
                   size_t(signedPart.size()));
    QByteArray signature(qsizetype(size), '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(signedPart.constData()),
                   size_t(signedPart.size()));
    EVP_MD_CTX_free(context);
    signature.resize(qsizetype(size));
    return signedPart + '.' + b64(signature);
  }

  // JWTs, JWK numbers and PKCE challenges all use this URL-safe alphabet without padding; plain
  // Base64 would not match what a client computes.
  static QByteArray b64(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  }

 private:
  // Gives a key number as big-endian bytes without leading zeros, then encoded. The usual exponent
  // 65537 is the bytes 01 00 01 and comes out as AQAB.
  std::string part(const char* name) const {
    // Must start as null: OpenSSL then allocates the number itself, and it has to be freed here.
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(key_.get(), name, &number);
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return b64(bytes).toStdString();
  }

  QString id_;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
};

// A Google-like OAuth issuer on 127.0.0.1: an authorize endpoint that sends
// the browser straight back to the loopback redirect, a token endpoint that
// checks the PKCE verifier and hands out an ID token, and a keys document.
class FakeGoogleIssuer : public QObject {
 public:
  FakeGoogleIssuer() {
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
    });
    // No port is named, so the system picks a free one; base() reads it back, which makes the URLs
    // valid only from here on.
    server_.listen(QHostAddress::LocalHost);
  }

  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  QUrl url(const QString& path) const { return QUrl(base() + path); }
  QString issuer() const { return base(); }
  QString clientId = QStringLiteral("123456789012-fakeclient.apps.example");
  QString email = QStringLiteral("grace@example.com");
  QString subject = QStringLiteral("g-1001");
  // The issue time in seconds since the epoch, with expiry 3600 later. Left at 0, the token
  // expires at 01:00 UTC on 1 January 1970, so a test whose client checks expiry sets this to its
  // own clock.
  qint64 now = 0;

  // What the next answers hold.
  int tokenStatus = 200;
  // Sent in place of "state" on the redirect when set.
  std::optional<QString> redirectState;
  // Sends the redirect with error=access_denied and no code.
  bool deny = false;
  // The token response's head goes out, its body never.
  bool stallTokenBody = false;
  // Replaces claims of the ID token, or removes those set to null.
  nlohmann::json claimOverrides = nlohmann::json::object();
  // Signs the ID token with a key the keys document does not hold.
  bool forgeSignature = false;

  RsaKey key{QStringLiteral("k1")};
  // Shares the id of `key` on purpose: a forged token then names a key that the keys document does
  // hold, and only the signature check can reject it.
  RsaKey rogue{QStringLiteral("k1")};

  int tokenRequests = 0;
  QUrlQuery lastAuthorize;
  QUrlQuery lastTokenForm;

  nlohmann::json claims() const {
    nlohmann::json c{{"iss", issuer().toStdString()}, {"aud", clientId.toStdString()},
                     {"sub", subject.toStdString()}, {"email", email.toStdString()},
                     {"email_verified", true}, {"name", "Grace"},
                     {"iat", now}, {"exp", now + 3600}};
    // Overrides come last and so win over the defaults: {"email": null} drops the claim, {"aud":
    // "x"} replaces it, and an unknown name is added.
    for (auto it = claimOverrides.begin(); it != claimOverrides.end(); ++it) {
      if (it->is_null()) {
        c.erase(it.key());
      } else {
        c[it.key()] = *it;
      }
    }
    return c;
  }
  QByteArray idToken() const { return (forgeSignature ? rogue : key).sign(claims()); }

 private:
  void accept(QTcpSocket* socket) {
    socket->setParent(this);
    // A request may arrive in several reads. The buffer belongs to this connection and lives as
    // long as the handler that holds it.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end);
      qsizetype length = 0;
      for (const QByteArray& line : head.split('\n')) {
        // The name and its colon take 15 characters; trimmed() also removes the carriage return
        // that splitting at the newline leaves behind.
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      }
      // The 4 is the blank line after the head: with `end` at 100 and a length of 20, it waits for
      // 124 bytes. A request without the header counts as having no body.
      if (buffer->size() < end + 4 + length) return;
      const QByteArray body = buffer->mid(end + 4, length);
      const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
      const QUrl target(QString::fromLatin1(requestLine.value(1)));
      // Emptied before handling, so that a further read on this socket does not answer the same
      // request again.
      buffer->clear();
      handle(socket, target, body);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  // `extra` holds whole header lines, each with its own line ending, since it is put straight into
  // the head.
  static void write(QTcpSocket* socket, int status, const QByteArray& body,
                    const QByteArray& extra = {}) {
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + extra +
                  "Content-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
  }

  void handle(QTcpSocket* socket, const QUrl& target, const QByteArray& body) {
    if (target.path() == QLatin1String("/keys")) {
      write(socket, 200, QByteArray::fromStdString(nlohmann::json{{"keys", {key.jwk()}}}.dump()));
      return;
    }
    if (target.path() == QLatin1String("/authorize")) {
      lastAuthorize = QUrlQuery(target);
      const QString code = QStringLiteral("code-") + QString::number(++codes_);
      // Kept under the code, so that the token endpoint can check each sign-in against its own
      // challenge.
      challenges_[code] = lastAuthorize.queryItemValue(QStringLiteral("code_challenge"));
      // The address is percent-encoded inside the query and has to be fully decoded before it can
      // be parsed as a URL.
      QUrl back(lastAuthorize.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
      QUrlQuery q;
      if (deny) {
        q.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
      } else {
        q.addQueryItem(QStringLiteral("code"), code);
      }
      q.addQueryItem(QStringLiteral("state"),
                     redirectState.value_or(lastAuthorize.queryItemValue(QStringLiteral("state"))));
      back.setQuery(q);
      write(socket, 302, {}, "Location: " + back.toEncoded() + "\r\n");
      return;
    }
    if (target.path() == QLatin1String("/token")) {
      ++tokenRequests;
      lastTokenForm = QUrlQuery(QString::fromUtf8(body));
      if (stallTokenBody) {
        // Promises 400 bytes, sends one and leaves the connection open, so the client has to end
        // the wait itself.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{");
        return;
      }
      const QString code = lastTokenForm.queryItemValue(QStringLiteral("code"));
      const QString verifier = lastTokenForm.queryItemValue(QStringLiteral("code_verifier"));
      const QString challenge = QString::fromLatin1(RsaKey::b64(
          QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
      // An unknown code looks up an empty challenge, which cannot equal a 43-character hash, so it
      // is refused like a wrong verifier. A code is not used up by its exchange.
      if (tokenStatus != 200 || challenges_.value(code) != challenge) {
        write(socket, tokenStatus != 200 ? tokenStatus : 400, "{\"error\":\"invalid_grant\"}");
        return;
      }
      write(socket, 200,
            QByteArray::fromStdString(nlohmann::json{{"access_token", "at-1"},
                                                     {"token_type", "Bearer"},
                                                     {"id_token", idToken().toStdString()}}
                                          .dump()));
      return;
    }
    write(socket, 404, "{}");
  }

  QTcpServer server_;
  int codes_ = 0;
  QHash<QString, QString> challenges_;
};

// The user's browser: it follows the authorize URL and its redirect, and
// may first ask the loopback server for a favicon, as browsers do.
class FakeBrowser : public QObject {
 public:
  bool faviconFirst = false;
  int opened = 0;
  QByteArray lastPage;

  bool open(const QUrl& url) {
    ++opened;
    if (faviconFirst) {
      const QUrl back(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"),
                                                    QUrl::FullyDecoded) +
                      QStringLiteral("/favicon.ico"));
      QNetworkReply* favicon = network_.get(QNetworkRequest(back));
      // The sign-in goes on once the favicon request has finished, whether it succeeded or not, so
      // the client is sure to see the stray request first.
      connect(favicon, &QNetworkReply::finished, this, [this, favicon, url] {
        favicon->deleteLater();
        follow(url);
      });
      return true;
    }
    follow(url);
    return true;
  }

 private:
  // Qt 6 follows redirects by default, so this one request goes through the issuer to the client's
  // loopback address, and `lastPage` is the page shown there.
  void follow(const QUrl& url) {
    QNetworkReply* reply = network_.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      lastPage = reply->readAll();
      reply->deleteLater();
    });
  }

  QNetworkAccessManager network_;
};

}  // namespace lumenfold::test
