/*
 * Runs the server program as a child process and drives it over HTTP, while direct database
 * connections fetch mailed codes and time plain inserts. The constructor writes a configuration,
 * starts the program and learns the port from its first line of output. callServer posts to that
 * port, and verifiedAccount chains three such calls with a code that lastMailCode reads from the
 * database. The HTTP wait runs on Qt's event loop, so a test needs a Qt application object.
 */
#include "server_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "pg.h"

namespace lumenfold::test {

ServerProcess::ServerProcess(const QTemporaryDir& dir, const QString& name, const QByteArray& conninfo,
                             const nlohmann::json& settings) {
  const QString config = dir.path() + "/" + name + ".json";
  QFile key(dir.path() + "/token.key");
  // The key is written once per directory, so a second server started there under another name
  // reads the same key.
  if (!key.exists() && key.open(QIODevice::WriteOnly)) key.write(QByteArray(48, 'z'));
  key.close();
  QFile file(config);
  file.open(QIODevice::WriteOnly);
  nlohmann::json values{{"address", "127.0.0.1"},
                        {"port", 0},
                        {"database", conninfo.toStdString()},
                        {"tokenKeyFile", key.fileName().toStdString()},
                        {"passwordOpsLimit", 1},
                        {"passwordMemLimit", 8192}};
  // The caller's settings win over the defaults above, key by key at the top level; a nested
  // object is replaced whole.
  values.update(settings);
  file.write(QByteArray::fromStdString(values.dump()));
  // Closing flushes the configuration to disk before the child process opens it.
  file.close();
  // What the server reports, a sanitizer's findings among it, shows with the caller's output.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(LUMENFOLD_SERVER_EXECUTABLE), {"--config", config});
  process_.waitForReadyRead(30'000);
  const QByteArray line = process_.readLine();
  // The port is what follows the last colon: a line ending in ":40123" gives 40123. Without any
  // output the line is empty and the port stays 0.
  port_ = quint16(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
}

ServerProcess::~ServerProcess() {
  process_.terminate();
  process_.waitForFinished(5000);
}

nlohmann::json callServer(quint16 port, const char* path, const nlohmann::json& body,
                          const QByteArray& token) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
  QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
  // An unfinished reply reads as no JSON, which the caller's check reports.
  (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 30'000);
  return nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
}

QString lastMailCode(const QByteArray& conninfo, const std::string& email) {
  server::PgConnection db(conninfo);
  const QString mail = db.exec("SELECT body FROM mail_outbox WHERE recipient = $1 ORDER BY id DESC LIMIT 1",
                               {server::param(QString::fromStdString(email))})
                           .text(0, 0);
  // The code is taken to run from "code=" to the end of the mail, so "code=AB12" and a line break
  // give "AB12".
  return mail.mid(mail.indexOf("code=") + 5).trimmed();
}

LoadAccount verifiedAccount(quint16 port, const QByteArray& conninfo, const std::string& email) {
  const nlohmann::json account =
      callServer(port, "/v1/accounts/signUp", {{"email", email}, {"password", "secret-1"}});
  LoadAccount a{QByteArray::fromStdString(account["idToken"].get<std::string>()),
                account["user"]["uid"].get<std::string>()};
  // Sending comes before applying, as lastMailCode reads the mail this call leaves in the outbox.
  callServer(port, "/v1/accounts/sendVerification", nlohmann::json::object(), a.token);
  callServer(port, "/v1/accounts/applyCode", {{"code", lastMailCode(conninfo, email).toStdString()}});
  return a;
}

qint64 rawInsertMs(const QByteArray& conninfo, const std::vector<RawRow>& rows, int perTransaction,
                   QByteArray* tableOut) {
  // The counter gives each call in this process its own table, raw_docs_1, then raw_docs_2, so
  // CREATE TABLE meets no earlier one.
  static int tables = 0;
  const QByteArray table = "raw_docs_" + QByteArray::number(++tables);
  if (tableOut) *tableOut = table;
  server::PgConnection raw(conninfo);
  raw.exec(("CREATE TABLE " + table + " (parent text, id text, data jsonb, PRIMARY KEY (parent, id))")
               .constData());
  const QByteArray insert = "INSERT INTO " + table + " VALUES ($1, $2, $3::jsonb)";
  QElapsedTimer plain;
  // The clock starts after connecting and creating the table, so only the inserts are timed.
  plain.start();
  // Ten rows at four per transaction go as rows 0-3, 4-7 and 8-9. A step of zero would never end
  // the loop.
  for (size_t start = 0; start < rows.size(); start += size_t(perTransaction)) {
    const auto run = [&] {
      for (size_t i = start; i < std::min(rows.size(), start + size_t(perTransaction)); ++i) {
        raw.exec(insert.constData(), {server::param(rows[i].parent), server::param(rows[i].id),
                                      server::param(rows[i].data)});
      }
    };
    // A single row needs no explicit transaction, as PostgreSQL commits each lone statement by
    // itself.
    perTransaction == 1 ? run() : server::inTransaction(raw, run);
  }
  return plain.elapsed();
}

}  // namespace lumenfold::test
