#pragma once

#include <QSslServer>
#include <QTcpServer>
#include <functional>

#include "server_config.h"

namespace lumenfold::server {

// Where WebSocket listeners connect.
inline constexpr char kListenPath[] = "/v1/listen";

// Bounds what one HTTP request may cost before the HTTP server buffers it:
// the head's size, the body by its Content-Length and, for chunked or
// mislabelled bodies, by the bytes that actually come; a request that takes
// longer than the configured time to arrive is cut off. Refusals are
// answered and the connection closed.
// `clock` answers monotonic milliseconds; tests step it, and the guard's
// timer ("requestTimeout"), by hand.
using GuardClock = std::function<qint64()>;
void guardRequests(QTcpSocket* socket, const ServerConfig& config, GuardClock clock = {});
// The connection whose request the HTTP server is handling now: the one a
// guard saw bytes on last, since the HTTP server handles a request within
// the socket's readyRead, after the guard.
QTcpSocket* requestSocket();

// A listening server whose connections are guarded before the HTTP server
// reads from them.
template <typename Base>
class GuardedServer : public Base {
 public:
  GuardedServer(const ServerConfig& config, QObject* parent) : Base(parent), config_(config) {}
  QTcpSocket* nextPendingConnection() override {
    QTcpSocket* socket = Base::nextPendingConnection();
    if (!socket) return nullptr;
    // An answer goes out in pieces: held back for the peer's delayed
    // acknowledgement, each request would wait tens of milliseconds.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    guardRequests(socket, config_);
    return socket;
  }

 private:
  const ServerConfig& config_;
};

}  // namespace lumenfold::server
