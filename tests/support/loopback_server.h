#pragma once

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

#include "support/test_support.h"

namespace lumenfold::test {

// What the loopback server answers on one path.
struct LoopbackAnswer {
  int status = 200;
  QByteArray body;
  bool contentLength = true;
  // The body goes out in this many pieces, a pause apart, so the client
  // sees it arrive in chunks.
  int pieces = 1;
  std::chrono::milliseconds pause{15};
};

// A small HTTP/1.1 server on 127.0.0.1, plain or over TLS with the
// certificate under fixtures/update, so that no test reaches the network.
// Each connection carries one request and is closed after its answer.
class LoopbackServer : public QObject {
 public:
  explicit LoopbackServer(bool tls = false) {
    if (tls) {
      auto* server = new QSslServer(this);
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.setLocalCertificate(certificate());
      configuration.setPrivateKey(privateKey());
      configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
      server->setSslConfiguration(configuration);
      server_ = server;
    } else {
      server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) accept(socket);
    });
    server_->listen(QHostAddress::LocalHost);
    scheme_ = tls ? QStringLiteral("https") : QStringLiteral("http");
  }

  // The certificate the TLS server shows; a client trusts it through
  // `clientConfiguration`.
  static QSslCertificate certificate() {
    QFile file(fixturePath(QStringLiteral("update/loopback.crt")));
    file.open(QIODevice::ReadOnly);
    return QSslCertificate(file.readAll(), QSsl::Pem);
  }
  static QSslConfiguration clientConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate()});
    return configuration;
  }

  void answer(const QString& path, LoopbackAnswer answer) { answers_[path] = std::move(answer); }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_).arg(server_->serverPort()).arg(path));
  }
  // How many requests reached `path`.
  int requests(const QString& path) const { return requests_.value(path); }
  // The query of the last request, without its "?".
  QString lastQuery() const { return lastQuery_; }
  bool listening() const { return server_->isListening(); }

 private:
  static QSslKey privateKey() {
    QFile file(fixturePath(QStringLiteral("update/loopback.key")));
    file.open(QIODevice::ReadOnly);
    return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem);
  }

  void accept(QTcpSocket* socket) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      const bool headComplete = buffer->contains("\r\n\r\n");
      buffer->append(socket->readAll());
      if (headComplete || !buffer->contains("\r\n\r\n")) return;
      const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
      const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
      // Answers are chosen by path; the query is kept for the test to read.
      const QString path = target.section(u'?', 0, 0);
      lastQuery_ = target.section(u'?', 1);
      ++requests_[path];
      respond(socket, answers_.value(path, LoopbackAnswer{404, "not here"}));
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  void respond(QTcpSocket* socket, const LoopbackAnswer& answer) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
    head += "Connection: close\r\nContent-Type: application/octet-stream\r\n";
    if (answer.contentLength) head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    const int pieces = std::max(1, answer.pieces);
    const qsizetype size = (answer.body.size() + pieces - 1) / pieces;
    QPointer<QTcpSocket> alive(socket);
    for (int i = 0; i <= pieces; ++i) {
      QTimer::singleShot(answer.pause * i, this, [alive, answer, i, pieces, size] {
        if (!alive) return;
        if (i < pieces) {
          alive->write(answer.body.mid(i * size, size));
          alive->flush();
        } else {
          alive->disconnectFromHost();
        }
      });
    }
  }

  QTcpServer* server_;
  QString scheme_;
  QHash<QString, LoopbackAnswer> answers_;
  QHash<QString, int> requests_;
  QString lastQuery_;
};

}  // namespace lumenfold::test
