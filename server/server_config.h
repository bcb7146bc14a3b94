#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

#include "calendar_poller.h"

namespace lumenfold::server {

// What one server process is told at start, from its JSON configuration.
struct ServerConfig {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 8787;
  // A libpq connection string.
  QByteArray database;
  // Connections that serve requests, each one request at a time; requests
  // of one user take turns.
  int databaseConnections = 4;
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

  // Google sign-in: the OAuth client id that ID tokens must name as their
  // audience (none turns Google sign-in off), the accepted issuers and
  // where the issuer publishes its signing keys.
  QString googleClientId;
  QStringList googleIssuers = {QStringLiteral("https://accounts.google.com"),
                               QStringLiteral("accounts.google.com")};
  QString googleKeysUrl = QStringLiteral("https://www.googleapis.com/oauth2/v3/certs");

  // Provider calendars polled for clients: the key that seals the held
  // refresh tokens (from a file; none turns the calendar API off), the
  // providers' clients and endpoints, and the polls each account may make
  // within the rate window.
  QByteArray calendarKey;
  CalendarProviders calendarProviders;
  int calendarPolls = 1000;

  qint64 maxDocumentBytes = 1 << 20;
  int maxBatchWrites = 500;
  qint64 maxRequestBytes = 16 << 20;
  // A WebSocket message, and each of its frames.
  qint64 maxMessageBytes = 1 << 20;
  // A request must arrive whole within this time.
  int requestTimeoutMs = 30'000;
  // How deep documents and query values may nest (a map or list is a level).
  int maxJsonDepth = 64;
  int idTokenSeconds = 3600;
  // A socket that has not authenticated this long after connecting is closed.
  int authTimeoutSeconds = 10;
  // Listen sockets open at once from one address.
  int maxSocketsPerAddress = 200;
  // Listeners one socket holds at once, those still being read included.
  int maxListenersPerSocket = 256;
  // How often sockets are checked for a lapsed token or a missing "auth".
  int socketSweepMs = 1000;
  int refreshTokenDays = 60;
  int failedSignInDelayMs = 400;
  // Attempts at sign-in, sign-up, codes and mails within the window, per
  // address and per account; beyond them "resource-exhausted".
  int rateWindowSeconds = 900;
  int addressAttempts = 100;
  int accountAttempts = 10;
  int accountMails = 3;
  // Threads that hash passwords, off the event loop.
  int passwordThreads = 2;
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
