/*
 * Sends due notifications to the desktop's notification service over D-Bus and turns its signals
 * back into responses. Initialization must find the service and subscribe to its signals first;
 * until then showing does nothing. The id in the service's reply files the payload in a hash,
 * where a later click looks it up and the closing signal removes it.
 */
#include "platform/notifications/desktop_notification_client.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace lumenfold {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action of a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
// Stays until the user deals with it, like a reminder should.
constexpr int kUrgencyNormal = 1;
constexpr int kServerDefaultTimeout = -1;

}  // namespace

DesktopNotificationClient::DesktopNotificationClient(QString appName, QObject* parent)
    : DesktopNotificationClient(std::move(appName), QDBusConnection::sessionBus(), parent) {}

DesktopNotificationClient::DesktopNotificationClient(QString appName, QDBusConnection bus,
                                                     QObject* parent)
    : TimedNotificationClient(parent), appName_(std::move(appName)), bus_(std::move(bus)) {}

QCoro::Task<bool> DesktopNotificationClient::initialize(ResponseHandler onResponse) {
  setResponseHandler(std::move(onResponse));
  // Checks run left to right, so the bus interface is dereferenced only when the bus is connected
  // and the interface exists.
  available_ = bus_.isConnected() && bus_.interface() &&
               bus_.interface()->isServiceRegistered(kService).value();
  if (!available_) co_return false;
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onClosed(uint, uint)));
  co_return true;
}

void DesktopNotificationClient::show(const ScheduledNotification& notification) {
  if (!available_) return;
  // The list alternates key and label: one button "done"/"Done" gives "default", "", "done",
  // "Done".
  QStringList actions{kDefaultAction, QString()};
  for (const NotificationButton& button : notification.buttons)
    actions << button.actionId << button.label;
  QVariantMap hints;
  // The service expects urgency as a D-Bus byte, hence uchar; a plain int would travel as another
  // type.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(kUrgencyNormal)));
  hints.insert(QStringLiteral("category"), notification.channelId);
  // Clamped while still 64-bit, so 3,000,000,000 ms becomes 2,147,483,647 instead of wrapping;
  // with no expiry, -1 leaves the timeout to the server.
  const int timeout = notification.expiresAfterMs
                          ? int(std::min<qint64>(*notification.expiresAfterMs, INT_MAX))
                          : kServerDefaultTimeout;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Argument order is fixed by the Notify signature; id 0 asks for a new notification rather than
  // replacing one.
  call << appName_ << uint(0) << QString() << notification.title << notification.body << actions
       << hints << timeout;
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // The payload is captured by value because the reply arrives after this call has returned.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, payload = notification.payload](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError())
              qDebug().noquote() << "notification failed:" << reply.error().message();
            else
              payloads_.insert(reply.value(), payload);
            done->deleteLater();
            emit delivered(!reply.isError());
          });
}

// The signal also reports other applications' notifications, so unknown ids are ignored. A click
// on the body responds with no action id.
void DesktopNotificationClient::onActionInvoked(uint id, const QString& actionKey) {
  const auto found = payloads_.constFind(id);
  if (found == payloads_.constEnd()) return;
  respond({actionKey == kDefaultAction ? std::nullopt : std::optional<QString>(actionKey),
           *found});
}

void DesktopNotificationClient::onClosed(uint id, uint) {
  if (payloads_.remove(id) > 0) emit closed();
}

}  // namespace lumenfold
