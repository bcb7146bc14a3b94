#include "request_guard.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace lumenfold::server {
namespace {

constexpr qsizetype kMaxHeadBytes = 16 << 10;

// A client that writes a request's head and body apart (Qt's HTTP client
// does, with Nagle's algorithm on) sends the body only once the head is
// acknowledged: acknowledged late, as Linux does by default, every request
// waits some 40 ms. The kernel drops the setting now and then, so it is
// set again after each read.
void acknowledgeAtOnce(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
  const int on = 1;
  setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  Q_UNUSED(socket);
#endif
}

QPointer<QTcpSocket> current;

class RequestGuard : public QObject {
 public:
  RequestGuard(QTcpSocket* socket, const ServerConfig& config, GuardClock clock)
      : QObject(socket), socket_(socket), config_(config), clock_(std::move(clock)) {
    // What the socket holds unread is bounded too: a body beyond it waits in
    // the kernel, not here.
    socket->setReadBufferSize(config.maxRequestBytes + 2 * kMaxHeadBytes);
    reading_ = connect(socket, &QIODevice::readyRead, this, &RequestGuard::onReadyRead);
    timer_.setObjectName(QStringLiteral("requestTimeout"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RequestGuard::onTimeout);
    started_ = clock_();
    arm(config.requestTimeoutMs);
  }

 private:
  // Runs before the HTTP server reads: it connected to the socket later.
  void onReadyRead() {
    if (!socket_->isOpen()) return;
    acknowledgeAtOnce(socket_);
    current = socket_;
    // The HTTP server holds a transaction open while a request is partial.
    if (!socket_->isTransactionStarted()) {
      received_ = 0;
      head_.clear();
      headDone_ = false;
      lastBytes_ = -1;
      started_ = clock_();
      arm(config_.requestTimeoutMs);
    }
    const qint64 fresh = socket_->bytesAvailable();
    if (fresh > 0) lastBytes_ = clock_();
    received_ += fresh;
    if (!headDone_) {
      head_ += socket_->peek(std::min<qint64>(fresh, kMaxHeadBytes + 4 - head_.size()));
      const qsizetype end = head_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (head_.size() > kMaxHeadBytes) refuse(431, "Request Header Fields Too Large");
        return;
      }
      headDone_ = true;
      const QList<QByteArray> lines = head_.left(end).split('\n');
      bool upgrade = false;
      bool body = false;
      for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        upgrade = upgrade || (name == "upgrade" && value.compare("websocket", Qt::CaseInsensitive) == 0);
        body = body || name == "transfer-encoding";
        if (name != "content-length") continue;
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (!ok || length > config_.maxRequestBytes) {
          refuse(413, "Payload Too Large");
          return;
        }
        body = body || length > 0;
      }
      // Only a bodiless GET of the listen path becomes a WebSocket, whose
      // frames are bounded by its own limits; any other request stays guarded.
      const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
      if (upgrade && !body && requestLine.size() == 3 && requestLine[0] == "GET" &&
          requestLine[1].split('?').first() == kListenPath) {
        disconnect(reading_);
        timer_.stop();
        return;
      }
    }
    if (received_ > config_.maxRequestBytes + kMaxHeadBytes) refuse(413, "Payload Too Large");
  }

  void arm(qint64 ms) {
    armed_ = clock_();
    armedFor_ = ms;
    timer_.start(int(ms));
  }

  // A request is cut off when no byte of it came for the timeout, or when
  // it takes four timeouts in all. Time the server itself stood still is
  // not the client's: bytes may be waiting unread, so they get a moment.
  void onTimeout() {
    // Upgraded to a WebSocket, the socket is no longer ours to watch.
    if (!reading_) return;
    if (!socket_->isTransactionStarted() && headDone_) return;
    const qint64 limit = config_.requestTimeoutMs;
    const qint64 now = clock_();
    if (now - armed_ > armedFor_ + 1000) {
      arm(std::min<qint64>(limit, 1000));
      return;
    }
    const qint64 idle = now - (lastBytes_ >= 0 ? lastBytes_ : started_);
    if (idle < limit && now - started_ < 4 * limit) {
      arm(limit - idle);
      return;
    }
    refuse(408, "Request Timeout");
  }

  void refuse(int status, const char* reason) {
    // Nothing more of this connection reaches the HTTP server.
    QObject::disconnect(socket_, &QIODevice::readyRead, nullptr, nullptr);
    timer_.stop();
    const QByteArray body = QByteArray(R"({"error":{"code":"invalid-argument","message":")") +
                            reason + "\"}}";
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket_->disconnectFromHost();
    // A peer that does not take the answer is cut off.
    QTimer::singleShot(5000, socket_, [socket = socket_] { socket->abort(); });
  }

  QTcpSocket* socket_;
  const ServerConfig& config_;
  QMetaObject::Connection reading_;
  GuardClock clock_;
  QTimer timer_{this};
  qint64 started_ = 0;     // the request's first byte, or the connection
  qint64 lastBytes_ = -1;  // the request's latest bytes, none yet
  qint64 armed_ = 0;
  qint64 armedFor_ = 0;
  QByteArray head_;
  bool headDone_ = false;
  qint64 received_ = 0;
};

}  // namespace

QTcpSocket* requestSocket() { return current; }

void guardRequests(QTcpSocket* socket, const ServerConfig& config, GuardClock clock) {
  if (!clock) {
    clock = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  acknowledgeAtOnce(socket);
  new RequestGuard(socket, config, std::move(clock));
}

}  // namespace lumenfold::server
