/*
 * Runs a private dbus-daemon as a child process and puts a fake notification service on it.
 * start() must succeed first, because connect() uses the address it reads; serve() must come
 * before the emit methods, because they send over the connection it names. Notifications sent by
 * the client collect in FakeNotifications::notified.
 */
#include "support/private_session_bus.h"

#include <QDBusMessage>
#include <QStandardPaths>
#include <QTest>

namespace lumenfold::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kStartLimitMs = 5000;

}  // namespace

uint FakeNotifications::Notify(const QString& appName, uint, const QString&, const QString& summary,
                               const QString& body, const QStringList& actions, const QVariantMap&,
                               int timeout) {
  notified.append({appName, summary, body, actions, timeout});
  // The size after the append is the id, so ids start at 1 and id n is notified[n - 1].
  return uint(notified.size());
}

PrivateSessionBus::~PrivateSessionBus() {
  for (const QString& name : connected_) QDBusConnection::disconnectFromBus(name);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    daemon_.waitForFinished();
  }
}

bool PrivateSessionBus::start(QString* why) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) {
    *why = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
    return false;
  }
  // The address goes to standard output, where it can be read, and --nofork keeps the daemon a
  // child that the destructor can stop.
  daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                          QStringLiteral("--nofork")});
  if (!daemon_.waitForStarted() ||
      !QTest::qWaitFor([&] { return daemon_.canReadLine(); }, kStartLimitMs)) {
    *why = QStringLiteral("dbus-daemon did not start");
    return false;
  }
  address_ = QString::fromUtf8(daemon_.readLine().trimmed());
  return true;
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
  // Remembered for the destructor. Each name should be new, as Qt hands back the existing
  // connection for a known one.
  connected_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

bool PrivateSessionBus::serve(FakeNotifications& service, const QString& connectionName) {
  serving_ = connectionName;
  QDBusConnection bus = connect(connectionName);
  // The object is registered before the name, so whoever sees the service appear can already call
  // it.
  return bus.registerObject(kPath, &service, QDBusConnection::ExportAllSlots) &&
         bus.registerService(kService);
}

void PrivateSessionBus::emitAction(uint id, const QString& key) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
  signal << id << key;
  QDBusConnection(serving_).send(signal);
}

void PrivateSessionBus::emitClosed(uint id) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
  // The cast keeps the second argument unsigned on the wire; a plain 2 would be sent as a signed
  // integer.
  signal << id << uint(2);
  QDBusConnection(serving_).send(signal);
}

}  // namespace lumenfold::test
