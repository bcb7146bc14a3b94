#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace lumenfold::test {

// A throwaway PostgreSQL cluster in a temporary folder on a loopback port,
// stopped and removed with the object. Under root the cluster belongs to
// the postgres user, since PostgreSQL refuses to run as root.
class PgCluster {
 public:
  PgCluster();
  ~PgCluster();

  bool ok() const { return ok_; }
  const QString& error() const { return error_; }
  quint16 port() const { return port_; }
  // A connection string for a database of the cluster, made on first ask.
  QByteArray conninfo(const QString& database = QStringLiteral("postgres"));
  void createDatabase(const QString& name);

  // One cluster for the whole test program.
  static PgCluster& shared();

 private:
  bool run(const QString& program, const QStringList& arguments);

  QTemporaryDir dir_;
  QString bin_;
  quint16 port_ = 0;
  bool ok_ = false;
  QString error_;
};

}  // namespace lumenfold::test
