/*
 * Receives one OAuth redirect over plain HTTP on the loopback address and hands its query to a
 * waiting coroutine. Each accepted connection collects its request head in a pending entry until
 * the blank line arrives; the request line then decides between a 404 and becoming the redirect.
 * The redirect's query and socket are stored and `redirected` wakes waitForRedirect(), after which
 * answer() writes the page to that socket. Callers wait first, answer next and close last, since
 * closing aborts the socket the answer needs.
 */
#include "state/oauth/loopback_redirect_server.h"

#include <qcoro/qcorosignal.h>

#include <QTcpSocket>

#include "platform/cloud/cloud_error.h"
#include "state/sync/sync_limit.h"

namespace lumenfold {

// A connection whose request head is still incomplete. The entry owns the read limit's timer, and
// is erased once the head is complete or too large.
struct LoopbackRedirectServer::Pending {
  QPointer<QTcpSocket> socket;
  QByteArray head;
  std::unique_ptr<SyncTimer> limit;
};

LoopbackRedirectServer::LoopbackRedirectServer(SyncTimerFactory timers, QObject* parent)
    : QObject(parent), timers_(std::move(timers)) {
  // Port 0 lets the system pick a free port, which port() reports afterwards.
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
    throw CloudError(QStringLiteral("unavailable"), server_.errorString());
  }
  // One signal may stand for several waiting connections, so the queue is drained each time.
  connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
  });
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

quint16 LoopbackRedirectServer::port() const { return server_.serverPort(); }

QString LoopbackRedirectServer::redirectUri() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackRedirectServer::accept(QTcpSocket* socket) {
  // Sockets start out as children of the QTcpServer; close() looks for them among this object's
  // children.
  socket->setParent(this);
  if (query_) {
    // One redirect per run; later connections are not served.
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto pending = std::make_unique<Pending>();
  pending->socket = socket;
  // A connection that never finishes its request is dropped.
  pending->limit = timers_(false, [socket = QPointer<QTcpSocket>(socket)] {
    if (socket) socket->abort();
  });
  // Started once and not restarted by arriving data, so a client that sends a byte now and then
  // still has 10 s in total.
  pending->limit->start(kRequestReadLimit);
  pending_.push_back(std::move(pending));
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // Data may have arrived before readyRead was connected, and no further signal need come for it,
  // so the socket is read once directly. The pending entry must already be in the list, or
  // onReadable() would ignore the call.
  onReadable(socket);
}

void LoopbackRedirectServer::onReadable(QTcpSocket* socket) {
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [socket](const auto& p) { return p->socket == socket; });
  // The request of this connection has been dealt with already; whatever else it sends is left
  // unread.
  if (it == pending_.end()) return;
  Pending& p = **it;
  p.head += socket->readAll();
  const qsizetype end = p.head.indexOf("\r\n\r\n");
  // A head may come in several pieces and is gathered until its blank line. Still without one at
  // more than 16 * 1024 = 16384 bytes, it is dropped.
  if (end < 0) {
    if (p.head.size() > kMaxRequestBytes) {
      socket->abort();
      pending_.erase(it);
    }
    return;
  }
  // Copied out before the erase, which destroys the entry that `p` refers to.
  const QByteArray requestLine = p.head.left(p.head.indexOf("\r\n"));
  pending_.erase(it);
  // "GET /?code=x&state=y HTTP/1.1" splits into three parts, of which the second is the target. A
  // line without a space gives an empty URL, hence no query items and a 404.
  const QList<QByteArray> parts = requestLine.split(' ');
  const QUrl target = parts.size() >= 2 ? QUrl(QString::fromLatin1(parts[1])) : QUrl();
  const QUrlQuery query(target);
  const bool isRedirect = query.hasQueryItem(QStringLiteral("code")) ||
                          query.hasQueryItem(QStringLiteral("error")) ||
                          query.hasQueryItem(QStringLiteral("state"));
  // Two connections may be open at once; the first redirect wins, and a second one cannot replace
  // its query.
  if (!isRedirect || query_) {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    return;
  }
  // Stored before the signal, as the woken waiter reads `query_`. The socket stays open, without a
  // reply, until answer() writes to it.
  query_ = query;
  redirectSocket_ = socket;
  emit redirected();
}

// Returns at once when the redirect came before the call. Otherwise the limit, the redirect and
// the destruction of the server race, and the first to settle decides.
QCoro::Task<QUrlQuery> LoopbackRedirectServer::waitForRedirect(std::chrono::milliseconds limit) {
  const QPointer<LoopbackRedirectServer> self(this);
  if (!query_) {
    auto race = std::make_shared<SyncRace>();
    std::unique_ptr<SyncTimer> timer = timers_(false, [race] {
      race->settle(std::make_exception_ptr(
          CloudError(QStringLiteral("deadline-exceeded"),
                     QStringLiteral("No answer came back from the browser in time."))));
    });
    timer->start(limit);
    connect(this, &LoopbackRedirectServer::redirected, race.get(), [race] { race->settle(); });
    // Without this, a server destroyed during the wait would leave the caller waiting until the
    // limit.
    connect(this, &QObject::destroyed, race.get(), [race] {
      race->settle(std::make_exception_ptr(CloudError(QStringLiteral("canceled"))));
    });
    co_await qCoro(race.get(), &SyncRace::done);
    timer->stop();
    if (race->error()) std::rethrow_exception(race->error());
    // The server may also go away between the settling and the resumption; `query_` must not be
    // touched then.
    if (!self) throw CloudError(QStringLiteral("canceled"));
  }
  co_return *query_;
}

QCoro::Task<> LoopbackRedirectServer::answer(const QString& heading, const QString& paragraph) {
  QPointer<QTcpSocket> socket = redirectSocket_;
  // The browser has closed the connection, so there is nobody to answer and nothing to report.
  if (!socket) co_return;
  // Both texts are escaped because they land in markup, and both are filled in by one arg() call,
  // so a "%2" within the heading is not taken for a placeholder.
  const QByteArray body =
      QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                     "<body style=\"background:#000;color:#eee;font-family:sans-serif;"
                     "text-align:center;margin-top:20vh\"><h1>%1</h1><p>%2</p></body></html>")
          .arg(heading.toHtmlEscaped(), paragraph.toHtmlEscaped())
          .toUtf8();
  // Content-Length counts the UTF-8 bytes, not characters: an "é" adds 2.
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  // Until it is all out, or the browser has gone (then nothing more is
  // coming); never longer than the read limit.
  while (socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
    // A race settles once, so each round needs a new one. Its timer is new as well and bounds the
    // wait for the next piece of progress.
    auto race = std::make_shared<SyncRace>();
    const auto settle = [race] { race->settle(); };
    connect(socket, &QTcpSocket::bytesWritten, race.get(), settle);
    connect(socket, &QTcpSocket::disconnected, race.get(), settle);
    connect(socket, &QObject::destroyed, race.get(), settle);
    std::unique_ptr<SyncTimer> limit = timers_(false, [race] {
      race->settle(std::make_exception_ptr(SyncTimeout(QStringLiteral("answer"))));
    });
    limit->start(kRequestReadLimit);
    co_await qCoro(race.get(), &SyncRace::done);
    // Reaching the limit ends the sending quietly: a page that was not delivered does not fail the
    // sign-in.
    if (race->error()) break;
  }
}

// Listening stops first so that no connection joins while the others are dropped, and the entries
// go before the aborts, so a late read finds none. Calling it again does no harm, which the
// destructor relies on.
void LoopbackRedirectServer::close() {
  server_.close();
  pending_.clear();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

}  // namespace lumenfold
