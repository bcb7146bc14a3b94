/*
 * A small HTTP server for tests, driven by the Qt event loop. Bytes from each socket are gathered
 * until the headers and the announced body are there; the request is then parsed, recorded and
 * passed to a handler, whose reply is written before the connection closes. Handlers are
 * registered by path, and tests can afterwards count or inspect the recorded requests. A helper at
 * the end builds ID tokens for handlers to return.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>

namespace lumenfold::test {

// One request as the fake server read it.
struct FakeRequest {
  QByteArray method;
  QString path;  // a segment's own "/" stays "%2F"
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name); }
  QUrlQuery form() const { return QUrlQuery(QString::fromUtf8(body)); }
  // Percent escapes are decoded, but QUrlQuery leaves a plus sign as it is and does not turn it
  // into a space.
  QString formValue(const QString& key) const {
    return form().queryItemValue(key, QUrl::FullyDecoded);
  }
  QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

struct FakeReply {
  int status = 200;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;

  static FakeReply json(const nlohmann::ordered_json& value, int status = 200) {
    return {status, QByteArray::fromStdString(value.dump()), {{"Content-Type", "application/json"}}};
  }
};

// An HTTP/1.1 server on 127.0.0.1 that reads whole requests (bodies
// included) and answers each through the handler of its path, or of the
// longest registered path prefix ending in '*'. Unknown paths get 404.
class FakeHttp : public QObject {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  FakeHttp() {
    // No port is given, so the system picks a free one; base() reads it back, which lets several
    // servers run side by side.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so the queue is drained.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  // Registering a path again replaces its handler.
  void on(const QString& path, Handler handler) { handlers_.insert(path, std::move(handler)); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  QUrl url(const QString& path) const { return QUrl(base() + path); }
  const QList<FakeRequest>& requests() const { return requests_; }
  // Compares the path without its query, and counts requests that got a 404 as well.
  int count(const QString& path) const {
    int n = 0;
    for (const FakeRequest& r : requests_) n += r.path == path;
    return n;
  }
  int countPrefix(const QString& prefix) const {
    int n = 0;
    for (const FakeRequest& r : requests_) n += r.path.startsWith(prefix);
    return n;
  }

 private:
  void read(QTcpSocket* socket) {
    // A request may arrive in pieces, so each call adds to what this socket has sent so far and
    // returns early until it is complete.
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    FakeRequest request;
    // Splitting at the line feed leaves a carriage return on each line; the trimming below removes
    // it.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      // A header sent twice keeps its last value.
      request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
      if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line that ends the headers. With headers ending at byte 100 and a length
    // of 20, nothing happens before 124 bytes are in. Without a Content-Length the body counts as
    // empty.
    if (buffer.size() < end + 4 + length) return;
    request.body = buffer.mid(end + 4, length);
    // Ends the life of the entry that buffer refers to, so the body has to be copied out first.
    buffers_.remove(socket);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QUrl target(QString::fromLatin1(first.value(1)));
    // "%2F" inside a segment stays encoded.
    request.path = target.path(QUrl::PrettyDecoded);
    // Kept encoded so that queryValue decodes it exactly once; decoding here would let an escaped
    // ampersand split a value.
    request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
    // Recorded before the handler runs, so a handler that counts requests sees the current one
    // too.
    requests_.append(request);
    FakeReply reply{404, "not here", {}};
    // An exact path wins over any prefix, however long.
    if (handlers_.contains(request.path)) {
      reply = handlers_.value(request.path)(request);
    } else {
      // Starts below zero so that a lone asterisk, whose prefix has length 0, can still match.
      qsizetype best = -1;
      for (auto it = handlers_.cbegin(); it != handlers_.cend(); ++it) {
        const QString prefix = it.key().chopped(it.key().endsWith(u'*') ? 1 : 0);
        if (it.key().endsWith(u'*') && request.path.startsWith(prefix) && prefix.size() > best) {
          best = prefix.size();
          reply = it.value()(request);
        }
      }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + reply.body);
    // Qt closes the socket only after the pending bytes are written, so the reply is not cut off.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QString, Handler> handlers_;
  QList<FakeRequest> requests_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

// An unsigned ID token carrying `claims`, as a provider would hand one out.
inline QString idTokenWith(const nlohmann::ordered_json& claims) {
  const auto part = [](const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(part(R"({"alg":"none"})") + '.' +
                             part(QByteArray::fromStdString(claims.dump())) + ".sig");
}

}  // namespace lumenfold::test
