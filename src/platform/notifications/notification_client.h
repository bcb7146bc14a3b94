#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

struct NotificationButton {
  QString actionId;
  QString label;
  bool operator==(const NotificationButton&) const = default;
};

// One notification to show at a moment.
struct ScheduledNotification {
  int id = 0;
  QString title;
  QString body;
  // Handed back with every response to it.
  QString payload;
  QString channelId;
  QList<NotificationButton> buttons;
  DateTime fireAt;
  // How long it stays up once shown, where the desktop allows it.
  std::optional<qint64> expiresAfterMs;
};

// A click on a notification (no action id) or on one of its buttons.
struct NotificationResponse {
  std::optional<QString> actionId;
  std::optional<QString> payload;
  bool operator==(const NotificationResponse&) const = default;
};

// The desktop's notifications as the reminders use them: shown at a moment,
// listed while pending, cancelled by id, and answered through one handler.
class NotificationClient : public QObject {
  Q_OBJECT

 public:
  using ResponseHandler = std::function<void(const NotificationResponse&)>;

  using QObject::QObject;

  // False when the desktop offers no notifications; scheduling then shows
  // nothing.
  virtual QCoro::Task<bool> initialize(ResponseHandler onResponse) = 0;
  // The response that started the application, when a notification did.
  virtual std::optional<NotificationResponse> launchResponse() const = 0;
  virtual QList<int> pendingIds() const = 0;
  // An id that is not pending is ignored.
  virtual void cancel(int id) = 0;
  // Replaces a pending one of the same id; refused, with the reason, for a
  // moment that has passed when its turn comes.
  virtual QCoro::Task<std::optional<QString>> schedule(ScheduledNotification notification) = 0;
};

// Keeps scheduled notifications until their moment and shows them then.
// The moment is read from the clock rather than counted down, so a machine
// that slept shows what fell due while it slept at once.
class TimedNotificationClient : public NotificationClient {
  Q_OBJECT

 public:
  // The longest wait between two looks at the clock.
  static constexpr int kMaxWaitMs = 60'000;

  explicit TimedNotificationClient(QObject* parent = nullptr);

  std::optional<NotificationResponse> launchResponse() const override { return launch_; }
  // The response the program was started with, handed over by the copy
  // that showed the notification.
  void setLaunchResponse(std::optional<NotificationResponse> response) {
    launch_ = std::move(response);
  }
  QList<int> pendingIds() const override;
  void cancel(int id) override;
  QCoro::Task<std::optional<QString>> schedule(ScheduledNotification notification) override;

  // Shows what is due by now; the timer calls it, and tests.
  void showDue();
  // Shows `notification` at once, whatever its moment.
  void showNow(const ScheduledNotification& notification) { show(notification); }

 protected:
  virtual void show(const ScheduledNotification& notification) = 0;
  void respond(const NotificationResponse& response) const;
  void setResponseHandler(ResponseHandler handler) { onResponse_ = std::move(handler); }

 private:
  void rearm();

  std::map<int, ScheduledNotification> pending_;
  QTimer timer_;
  ResponseHandler onResponse_;
  std::optional<NotificationResponse> launch_;
};

// Shows nothing outside the process: what was shown is listed, and a test
// answers it as a user would.
class InProcessNotificationClient : public TimedNotificationClient {
  Q_OBJECT

 public:
  using TimedNotificationClient::TimedNotificationClient;

  QCoro::Task<bool> initialize(ResponseHandler onResponse) override;
  const QList<ScheduledNotification>& shown() const { return shown_; }
  // A click on the notification, or on the button with `actionId`.
  void click(const ScheduledNotification& notification,
             std::optional<QString> actionId = std::nullopt) const;

 protected:
  void show(const ScheduledNotification& notification) override;

 private:
  QList<ScheduledNotification> shown_;
};

}  // namespace lumenfold
