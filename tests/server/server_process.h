#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumenfold::test {

// The server program itself, started on a database of a cluster.
class ServerProcess {
 public:
  ServerProcess(const QTemporaryDir& dir, const QString& name, const QByteArray& conninfo,
                const nlohmann::json& settings = nlohmann::json::object());
  ~ServerProcess();
  quint16 port() const { return port_; }
  bool running() const { return process_.state() == QProcess::Running; }

 private:
  QProcess process_;
  quint16 port_ = 0;
};

// A call of the server's API, waited for; the answer's body.
nlohmann::json callServer(quint16 port, const char* path, const nlohmann::json& body,
                          const QByteArray& token = {});

// The last mail's code for the address.
QString lastMailCode(const QByteArray& conninfo, const std::string& email);

// A new account with its address verified, as only those sync.
struct LoadAccount {
  QByteArray token;
  std::string uid;
};
LoadAccount verifiedAccount(quint16 port, const QByteArray& conninfo, const std::string& email);

struct RawRow {
  QString parent;
  QString id;
  QByteArray data;
};
// The yardstick: the rows inserted straight into a new plain table of the
// database, `perTransaction` to a transaction, from one connection; answers
// the milliseconds it took. `tableOut` names the table for later rows.
qint64 rawInsertMs(const QByteArray& conninfo, const std::vector<RawRow>& rows, int perTransaction,
                   QByteArray* tableOut = nullptr);

}  // namespace lumenfold::test
