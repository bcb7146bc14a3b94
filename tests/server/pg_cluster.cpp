/*
 * Brings up a private PostgreSQL server for tests and takes it down again. The constructor finds
 * the binaries, picks a port, then sends initdb and pg_ctl through run(), which keeps a failing
 * command's output for error(). ok() turns true only when both succeed, so callers check it before
 * connecting. shared() hangs one instance on a gtest environment, whose TearDown stops it.
 */
#include "pg_cluster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include "pg.h"

namespace lumenfold::test {
namespace {

// Tries the newest version first; an empty result makes the constructor give up.
QString postgresBin() {
  for (const char* version : {"17", "16", "15"}) {
    const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
    if (QFile::exists(bin + "/initdb")) return bin;
  }
  return {};
}

// Port 0 lets the system choose an unused port. The probe closes on return, leaving the number for
// PostgreSQL to bind.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

PgCluster::PgCluster() : dir_(QDir::tempPath() + "/lumenfold-pg-XXXXXX"), bin_(postgresBin()) {
  if (bin_.isEmpty() || !dir_.isValid()) {
    error_ = QStringLiteral("PostgreSQL's initdb is not installed");
    return;
  }
  // A temporary folder is open to its owner only, so postgres must own it before initdb runs.
  if (geteuid() == 0) {
    run(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), dir_.path()});
  }
  const QString data = dir_.path() + "/data";
  port_ = freePort();
  // -w waits until the server accepts connections, so ok_ means ready for use.
  ok_ = run(bin_ + "/initdb", {"-D", data, "-A", "trust", "-U", "lumenfold", "-E", "UTF8",
                               "--locale=C", "--no-sync"}) &&
        run(bin_ + "/pg_ctl",
            {"-D", data, "-l", dir_.path() + "/log", "-w", "-o",
             QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                            "-c synchronous_commit=off -c full_page_writes=off")
                 .arg(port_)
                 .arg(dir_.path()),
             "start"});
}

PgCluster::~PgCluster() {
  // dir_ deletes the folder after this body, so the server has to stop first.
  if (ok_) run(bin_ + "/pg_ctl", {"-D", dir_.path() + "/data", "-m", "immediate", "-w", "stop"});
  // The postgres user's files go with the folder either way.
  if (geteuid() == 0) run(QStringLiteral("chown"), {"-R", "root:root", dir_.path()});
}

bool PgCluster::run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // chown stays outside this branch because it needs root's rights.
  if (geteuid() == 0 && program.startsWith(bin_)) {
    p.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", program} + arguments);
  } else {
    p.start(program, arguments);
  }
  if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = program + ": " + QString::fromLocal8Bit(p.readAll());
    return false;
  }
  return true;
}

QByteArray PgCluster::conninfo(const QString& database) {
  return QStringLiteral("host=127.0.0.1 port=%1 user=lumenfold dbname=%2")
      .arg(port_)
      .arg(database)
      .toUtf8();
}

// Connects to the default database, since CREATE DATABASE needs an existing one. The quotes keep
// the name's case.
void PgCluster::createDatabase(const QString& name) {
  server::PgConnection admin(conninfo());
  admin.exec(("CREATE DATABASE \"" + name.toUtf8() + "\"").constData());
}

namespace {

// Stops the shared cluster while the test program still runs.
class ClusterEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { cluster.reset(); }
  std::unique_ptr<PgCluster> cluster;
};
ClusterEnvironment* const environment = static_cast<ClusterEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ClusterEnvironment));

}  // namespace

// A failed start is kept too: later callers get the same object and its error().
PgCluster& PgCluster::shared() {
  if (!environment->cluster) environment->cluster = std::make_unique<PgCluster>();
  return *environment->cluster;
}

}  // namespace lumenfold::test
