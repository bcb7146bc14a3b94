/*
 * Runs a small HTTP server on the loopback interface, so that tests can choose each answer and
 * look afterwards at what was asked. Bytes from a socket gather in a buffer until the blank line
 * that ends the headers; the request is then parsed, recorded and passed to the answer function,
 * and the reply goes out whole, in drips or cut short. Qt signals drive all of it, so an event
 * loop must be running for a request to be served.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <utility>

namespace lumenfold::test {

// What the feed server saw of one request.
struct FeedRequest {
  QByteArray path;                        // with the query
  QHash<QByteArray, QByteArray> headers;  // names in lower case

  // `name` must be in lower case. A header that was not sent gives an empty array.
  QByteArray header(const QByteArray& name) const { return headers.value(name); }
};

// How it answers.
struct FeedReply {
  enum class Delivery {
    Whole,
    // The body a few bytes at a time, one piece every 50 ms.
    Slowly,
    // Headers that promise the whole body, half of it, then a closed socket.
    Broken,
  };

  int status = 200;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  Delivery delivery = Delivery::Whole;

  static FeedReply ok(QByteArray body, QByteArray etag = {}) {
    FeedReply reply{.body = std::move(body)};
    if (!etag.isEmpty()) reply.headers.append({"ETag", etag});
    return reply;
  }
  static FeedReply status304() { return {.status = 304}; }
  static FeedReply redirect(QByteArray location) {
    return {.status = 302, .headers = {{"Location", std::move(location)}}};
  }
};

// An HTTP/1.1 server on 127.0.0.1 that answers each request through
// `answer` and closes the connection.
class FeedServer : public QObject {
 public:
  using Answer = std::function<FeedReply(const FeedRequest&)>;

  explicit FeedServer(Answer answer = {}) : answer_(std::move(answer)) {
    // No port is given, so the system picks a free one; url() reads it back.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket now belongs to this object and outlives its connection.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }

  void setAnswer(Answer answer) { answer_ = std::move(answer); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  const QList<FeedRequest>& requests() const { return requests_; }
  qsizetype requestCount() const { return requests_.size(); }

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // `buffer` refers into the hash and must not be used after this; the lines were copied out
    // before.
    buffers_.remove(socket);
    FeedRequest request;
    // "GET /f.ics HTTP/1.1" splits into three words, and word 1 is the path. value() gives an
    // empty array where a word is missing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      // Only the first colon splits, so a value may hold more of them. The '\r' left by splitting
      // at '\n' goes with trimmed().
      if (colon > 0) {
        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
      }
    }
    requests_.append(request);
    respond(socket, answer_ ? answer_(request) : FeedReply{.status = 404});
  }

  void respond(QTcpSocket* socket, const FeedReply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    switch (reply.delivery) {
      case FeedReply::Delivery::Whole:
        socket->write(reply.body);
        // Queued bytes are still sent before the connection closes.
        socket->disconnectFromHost();
        break;
      case FeedReply::Delivery::Broken:
        socket->write(reply.body.left(reply.body.size() / 2));
        // abort() drops what is still queued, so the half body has to be handed to the system
        // first.
        socket->flush();
        socket->abort();
        break;
      case FeedReply::Delivery::Slowly: {
        auto* timer = new QTimer(socket);
        // Shared because the lambda's own captures are const, and the count must last from tick to
        // tick.
        auto sent = std::make_shared<qsizetype>(0);
        QPointer<QTcpSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard, timer, sent, body = reply.body] {
          // The client may give up first, for instance at its time limit.
          if (!guard || guard->state() != QAbstractSocket::ConnectedState) return timer->stop();
          // mid() returns what is left at the end: 10 bytes go out as 4, 4 and 2.
          guard->write(body.mid(*sent, 4));
          *sent += 4;
          if (*sent >= body.size()) {
            timer->stop();
            guard->disconnectFromHost();
          }
        });
        timer->start(50);
        break;
      }
    }
  }

  QTcpServer server_;
  Answer answer_;
  QList<FeedRequest> requests_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace lumenfold::test
