#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

class QLocalSocket;

namespace lumenfold {

// One running copy per database: two copies would each write their own
// stores over the rows the other saved. The copy that starts first holds a
// lock file beside the database and listens on a local socket named after
// the database's path; a later start hands its arguments to that copy and
// ends.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Claim {
    Held,        // this copy runs the planner
    HandedOver,  // the running copy has the arguments; this one ends
    Failed,      // neither; error() says why
  };

  // How long a later start waits for the running copy to take its
  // arguments.
  static constexpr std::chrono::milliseconds kHandOverLimit{5000};

  explicit SingleInstance(const QString& databasePath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, also over one left by a copy that is gone, and listens
  // for later starts; when a running copy holds it, hands `arguments` over.
  Claim claim(const QStringList& arguments);
  // Takes the lock without listening, for work without a window; false
  // while a running copy holds it.
  bool claimQuietly();
  // Hands `arguments` to the running copy without taking its place; false
  // when none takes them.
  bool handOverToRunning(const QStringList& arguments);
  const QString& error() const { return error_; }

  // "planner.db.lock" beside the database.
  static QString lockPath(const QString& databasePath);
  // Made from the database's path, so copies on other databases never meet.
  static QString serverName(const QString& databasePath);

 signals:
  // Another start's arguments, without the program's name.
  void argumentsReceived(const QStringList& arguments);

 private:
  bool handOver(const QStringList& arguments, const QDeadlineTimer& deadline);
  void listen();
  void readFrom(QLocalSocket* socket);

  QString databasePath_;
  QString serverName_;
  QLockFile lock_;
  QLocalServer server_;
  QString error_;
};

}  // namespace lumenfold
