#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumenfold::test {

// The desktop's notification service as far as the reminders use it.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notified {
    QString appName, title, body;
    QStringList actions;
    int timeout;
  };
  QList<Notified> notified;

 public slots:
  uint Notify(const QString& appName, uint, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int timeout);
};

// A session bus of the test's own, so no real desktop sees the tests.
class PrivateSessionBus {
 public:
  PrivateSessionBus() = default;
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // False, with the reason in `why`, when no bus could be started.
  bool start(QString* why);
  const QString& address() const { return address_; }
  // A connection of its own under `name`.
  QDBusConnection connect(const QString& name);
  // Puts `service` on the bus as the desktop's notification service.
  bool serve(FakeNotifications& service, const QString& connectionName);
  // A click on notification `id`: "default" for the notification itself,
  // else the button's key.
  void emitAction(uint id, const QString& key);
  // The notification `id` went away.
  void emitClosed(uint id);

 private:
  QProcess daemon_;
  QString address_;
  QStringList connected_;
  QString serving_;
};

}  // namespace lumenfold::test
