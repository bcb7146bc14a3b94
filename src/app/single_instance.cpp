/*
 * Lets one copy at a time work on a database and passes a later start's arguments to it. claim()
 * alternates between trying the lock file and connecting to the holder's local socket until one
 * succeeds or the time limit passes. The holder listens only once it has the lock; readFrom() then
 * gathers a framed message, answers one byte and emits the arguments. The sender blocks on its
 * socket, while the holder works from signals, so it answers only when its event loop runs.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include "state/database/app_database.h"
#include "state/database/database_error.h"

namespace lumenfold {

namespace {

// A message is the arguments as a QDataStream string list behind their
// length (4 bytes, big-endian); the answer is one byte once they are taken.
constexpr int kLengthBytes = 4;
constexpr quint32 kLargestMessage = 1 << 20;
constexpr char kTaken = '1';
constexpr std::chrono::milliseconds kRetryPause{100};

QByteArray frame(const QStringList& arguments) {
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << arguments;
  // The length counts the payload alone: 10 bytes of payload make a 14-byte message that starts 00
  // 00 00 0a.
  QByteArray message(kLengthBytes, '\0');
  qToBigEndian(quint32(payload.size()), message.data());
  return message + payload;
}

}  // namespace

SingleInstance::SingleInstance(const QString& databasePath, QObject* parent)
    : QObject(parent), databasePath_(databasePath), lock_(lockPath(databasePath)) {
  // Held for as long as the program runs, so age says nothing; a lock whose
  // process is gone is still taken over.
  lock_.setStaleLockTime(0);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
  });
}

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::lockPath(const QString& databasePath) {
  return databasePath + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const QString& databasePath) {
  const QByteArray key = AppDatabase::canonicalPath(databasePath).toUtf8();
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
  return QStringLiteral("lumenfold-") + QString::fromLatin1(hash.left(32));
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments) {
  try {
    AppDatabase::ensureFolderOf(databasePath_);
  } catch (const DatabaseError& e) {
    error_ = e.message();
    return Claim::Failed;
  }
  serverName_ = serverName(databasePath_);
  // One deadline spans all rounds: after 2000 ms spent, connecting, writing and reading share the
  // remaining 3000.
  const QDeadlineTimer deadline(kHandOverLimit);
  for (;;) {
    // Tried again each round: the running copy may be on its way out.
    if (lock_.tryLock(0)) {
      listen();
      return Claim::Held;
    }
    // Only a lock held by another copy is worth waiting for; other errors, such as missing
    // permission, end the claim at once.
    if (lock_.error() != QLockFile::LockFailedError) {
      error_ = QStringLiteral("Could not make the lock file %1 for the planner database.")
                   .arg(QDir::toNativeSeparators(lockPath(databasePath_)));
      return Claim::Failed;
    }
    if (handOver(arguments, deadline)) return Claim::HandedOver;
    if (deadline.hasExpired()) break;
    // A refused connection returns at once, so without the pause the loop would spin.
    QThread::msleep(kRetryPause.count());
  }
  error_ = QStringLiteral(
               "Lumenfold is already running with the planner database %1, but it does not "
               "answer.")
               .arg(QDir::toNativeSeparators(databasePath_));
  return Claim::Failed;
}

bool SingleInstance::claimQuietly() {
  try {
    AppDatabase::ensureFolderOf(databasePath_);
  } catch (const DatabaseError& e) {
    error_ = e.message();
    return false;
  }
  // A lock that is held leaves error_ empty, while a folder failure fills it; callers tell the two
  // apart by that.
  return lock_.tryLock(0);
}

bool SingleInstance::handOverToRunning(const QStringList& arguments) {
  serverName_ = serverName(databasePath_);
  return handOver(arguments, QDeadlineTimer(kHandOverLimit));
}

void SingleInstance::listen() {
  // Holding the lock, any socket file of that name was left by a copy that
  // is gone.
  QLocalServer::removeServer(serverName_);
  // Must precede listen() to take effect; it limits connections to the same user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(serverName_)) {
    qWarning().noquote() << QStringLiteral("Later starts cannot reach this one: ") +
                                server_.errorString();
  }
}

bool SingleInstance::handOver(const QStringList& arguments, const QDeadlineTimer& deadline) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  socket.write(frame(arguments));
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  }
  // Sent bytes prove nothing yet; only the answer byte shows that the holder took the arguments.
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
  }
  char answer = 0;
  return socket.getChar(&answer) && answer == kTaken;
}

void SingleInstance::readFrom(QLocalSocket* socket) {
  QByteArray buffer = socket->property("received").toByteArray() + socket->readAll();
  if (buffer.size() < kLengthBytes) {
    socket->setProperty("received", buffer);
    return;
  }
  const quint32 length = qFromBigEndian<quint32>(buffer.constData());
  if (length > kLargestMessage) {
    socket->abort();
    return;
  }
  // A message may arrive in pieces: with 10 of 14 bytes here, 6 is less than 10, so the bytes wait
  // on the socket for the next readyRead.
  if (quint32(buffer.size() - kLengthBytes) < length) {
    socket->setProperty("received", buffer);
    return;
  }
  QStringList arguments;
  QDataStream in(buffer.mid(kLengthBytes, int(length)));
  in.setVersion(QDataStream::Qt_6_0);
  in >> arguments;
  socket->setProperty("received", QByteArray());
  // Closing without an answer makes the sender's handOver() return false.
  if (in.status() != QDataStream::Ok) {
    socket->abort();
    return;
  }
  socket->putChar(kTaken);
  // The queued answer byte still goes out before the connection closes.
  socket->disconnectFromServer();
  emit argumentsReceived(arguments);
}

}  // namespace lumenfold
