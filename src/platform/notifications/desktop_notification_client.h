#pragma once

#include <QDBusConnection>
#include <QHash>

#include "platform/notifications/notification_client.h"

namespace lumenfold {

// Shows due notifications through the desktop's notification service on
// the session bus and hands its clicks back as responses.
class DesktopNotificationClient : public TimedNotificationClient {
  Q_OBJECT

 public:
  // On the session bus.
  explicit DesktopNotificationClient(QString appName, QObject* parent = nullptr);
  DesktopNotificationClient(QString appName, QDBusConnection bus, QObject* parent = nullptr);

  QCoro::Task<bool> initialize(ResponseHandler onResponse) override;

 signals:
  // The desktop took a notification, or refused it.
  void delivered(bool shown);
  // A notification shown here went away.
  void closed();

 protected:
  void show(const ScheduledNotification& notification) override;

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onClosed(uint id, uint reason);

 private:
  QString appName_;
  QDBusConnection bus_;
  bool available_ = false;
  // The desktop's ids of the shown notifications and their payloads.
  QHash<uint, QString> payloads_;
};

}  // namespace lumenfold
