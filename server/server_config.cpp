/*
 * Turns a JSON configuration file into a ServerConfig and refuses one the server cannot start
 * with. Loading begins from the defaults in the struct, replaces those the file sets, reads key
 * material from the separate files it names, and then runs the check over the finished result.
 * Problems are reported as std::runtime_error, so a caller gets either a checked configuration or
 * an exception.
 */
#include "server_config.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace lumenfold::server {
namespace {

// Trimming drops whitespace at both ends, so the newline an editor leaves does not become part of
// the key. The length tested in check() is what remains: 32 characters and a newline count as 32
// bytes.
QByteArray readKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read the token key file " + path.toStdString());
  }
  return file.readAll().trimmed();
}

}  // namespace

ServerConfig ServerConfig::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read the configuration " + path.toStdString());
  }
  QJsonParseError error;
  // On a parse error this yields an empty object, so the error can be tested afterwards. Valid
  // JSON that is not an object, such as [], also ends up empty and fails later for want of
  // "database".
  const QJsonObject o = QJsonDocument::fromJson(file.readAll(), &error).object();
  if (error.error != QJsonParseError::NoError) {
    throw std::runtime_error("the configuration is not JSON: " + error.errorString().toStdString());
  }
  ServerConfig c;
  // Text that does not parse as an IP address, a host name for instance, leaves a null address,
  // which the next line refuses.
  if (o.contains("address")) c.address = QHostAddress(o["address"].toString());
  if (c.address.isNull()) throw std::runtime_error("\"address\" is not an IP address");
  // The argument of toInt is the fallback for a missing key and for a value of another type:
  // "port": "9000" in quotes keeps 8787.
  c.port = quint16(o["port"].toInt(c.port));
  c.database = o["database"].toString().toUtf8();
  c.databaseConnections = o["databaseConnections"].toInt(c.databaseConnections);
  if (o.contains("tokenKeyFile")) c.tokenKey = readKeyFile(o["tokenKeyFile"].toString());
  c.certificateFile = o["certificateFile"].toString();
  c.privateKeyFile = o["privateKeyFile"].toString();
  c.smtpHost = o["smtpHost"].toString();
  c.smtpPort = quint16(o["smtpPort"].toInt(c.smtpPort));
  c.mailFrom = o["mailFrom"].toString(c.mailFrom);
  c.publicUrl = o["publicUrl"].toString();
  c.googleClientId = o["googleClientId"].toString();
  // A configured issuer replaces the whole default list; it is not added to it.
  if (o.contains("googleIssuer")) c.googleIssuers = {o["googleIssuer"].toString()};
  c.googleKeysUrl = o["googleKeysUrl"].toString(c.googleKeysUrl);
  if (o.contains("calendarKeyFile")) c.calendarKey = readKeyFile(o["calendarKeyFile"].toString());
  // A reference into c, so the assignments below fill the configuration that is returned.
  CalendarProviders& p = c.calendarProviders;
  p.googleClientId = o["calendarGoogleClientId"].toString();
  p.googleClientSecret = o["calendarGoogleClientSecret"].toString();
  p.googleTokenUrl = QUrl(o["calendarGoogleTokenUrl"].toString(p.googleTokenUrl.toString()));
  p.googleCalendarBase = QUrl(o["calendarGoogleApiBase"].toString(p.googleCalendarBase.toString()));
  p.microsoftClientId = o["calendarMicrosoftClientId"].toString();
  p.microsoftTokenUrl = QUrl(o["calendarMicrosoftTokenUrl"].toString(p.microsoftTokenUrl.toString()));
  p.graphBase = QUrl(o["calendarGraphBase"].toString(p.graphBase.toString()));
  c.calendarPolls = o["calendarPolls"].toInt(c.calendarPolls);
  c.maxDocumentBytes = o["maxDocumentBytes"].toInteger(c.maxDocumentBytes);
  c.maxBatchWrites = o["maxBatchWrites"].toInt(c.maxBatchWrites);
  c.maxRequestBytes = o["maxRequestBytes"].toInteger(c.maxRequestBytes);
  c.maxMessageBytes = o["maxMessageBytes"].toInteger(c.maxMessageBytes);
  c.requestTimeoutMs = o["requestTimeoutMs"].toInt(c.requestTimeoutMs);
  c.maxJsonDepth = o["maxJsonDepth"].toInt(c.maxJsonDepth);
  c.idTokenSeconds = o["idTokenSeconds"].toInt(c.idTokenSeconds);
  c.authTimeoutSeconds = o["authTimeoutSeconds"].toInt(c.authTimeoutSeconds);
  c.maxSocketsPerAddress = o["maxSocketsPerAddress"].toInt(c.maxSocketsPerAddress);
  c.maxListenersPerSocket = o["maxListenersPerSocket"].toInt(c.maxListenersPerSocket);
  c.socketSweepMs = o["socketSweepMs"].toInt(c.socketSweepMs);
  c.refreshTokenDays = o["refreshTokenDays"].toInt(c.refreshTokenDays);
  c.failedSignInDelayMs = o["failedSignInDelayMs"].toInt(c.failedSignInDelayMs);
  c.rateWindowSeconds = o["rateWindowSeconds"].toInt(c.rateWindowSeconds);
  c.addressAttempts = o["addressAttempts"].toInt(c.addressAttempts);
  c.accountAttempts = o["accountAttempts"].toInt(c.accountAttempts);
  c.accountMails = o["accountMails"].toInt(c.accountMails);
  c.passwordThreads = o["passwordThreads"].toInt(c.passwordThreads);
  // JSON integers are read as signed 64-bit values, hence the casts of the default there and back.
  c.passwordOpsLimit = quint64(o["passwordOpsLimit"].toInteger(qint64(c.passwordOpsLimit)));
  c.passwordMemLimit = quint64(o["passwordMemLimit"].toInteger(qint64(c.passwordMemLimit)));
  // Runs last because its rules compare fields with each other.
  c.check();
  return c;
}

void ServerConfig::check() const {
  if (database.isEmpty()) throw std::runtime_error("\"database\" is not set");
  if (databaseConnections < 1 || databaseConnections > 64) {
    throw std::runtime_error("\"databaseConnections\" is a count from 1 to 64");
  }
  // This also catches a missing "tokenKeyFile", which leaves the key empty.
  if (tokenKey.size() < 32) {
    throw std::runtime_error("the token key must be at least 32 bytes (\"tokenKeyFile\")");
  }
  if (!tls() && !address.isLoopback()) {
    throw std::runtime_error("plain HTTP is served on loopback only: set \"certificateFile\"");
  }
  if (tls() && privateKeyFile.isEmpty()) throw std::runtime_error("\"privateKeyFile\" is not set");
}

}  // namespace lumenfold::server
