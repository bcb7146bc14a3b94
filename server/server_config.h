#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

namespace lumenfold::server {

// What one server process is told at start, from its JSON configuration.
struct ServerConfig {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 8787;
  // A libpq connection string.
  QByteArray database;
  // The key that signs session and ID tokens; from the configuration only.
  QByteArray tokenKey;
  QString certificateFile;
  QString privateKeyFile;
  // The SMTP relay that sends the outbox; none keeps mails in the outbox.
  QString smtpHost;
  quint16 smtpPort = 25;
  QString mailFrom = QStringLiteral("no-reply@localhost");
  // Where links in mails point, e.g. "https://sync.example.org".
  QString publicUrl;

  qint64 maxDocumentBytes = 1 << 20;
  int maxBatchWrites = 500;
  qint64 maxRequestBytes = 16 << 20;
  int idTokenSeconds = 3600;
  int refreshTokenDays = 60;
  int failedSignInDelayMs = 400;
  // argon2id cost; tests lower it.
  quint64 passwordOpsLimit = 2;
  quint64 passwordMemLimit = 64ull << 20;

  bool tls() const { return !certificateFile.isEmpty(); }

  // Reads the configuration file; throws std::runtime_error with a message
  // naming what is wrong.
  static ServerConfig load(const QString& path);
  // Plain HTTP only ever on loopback; a missing key is refused.
  void check() const;
};

}  // namespace lumenfold::server
