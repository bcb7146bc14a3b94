/*
 * Holds scheduled notifications in a map by id and serves them all from one single-shot timer.
 * Every change to the map is followed by setting the timer again from the earliest moment left, so
 * the two stay in step. When the timer fires, what is due leaves the map and goes to the
 * subclass's show, while answers travel back through respond to the one stored handler.
 */
#include "platform/notifications/notification_client.h"

#include <algorithm>

namespace lumenfold {

TimedNotificationClient::TimedNotificationClient(QObject* parent)
    : NotificationClient(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TimedNotificationClient::showDue);
}

QList<int> TimedNotificationClient::pendingIds() const {
  QList<int> ids;
  for (const auto& [id, notification] : pending_) ids.append(id);
  return ids;
}

void TimedNotificationClient::cancel(int id) {
  if (pending_.erase(id) > 0) rearm();
}

QCoro::Task<std::optional<QString>> TimedNotificationClient::schedule(
    ScheduledNotification notification) {
  // A moment equal to now is refused too, and a pending notification of the same id then stays as
  // it was.
  if (!notification.fireAt.isAfter(Clock::now()))
    co_return QStringLiteral("the notification's moment has passed");
  pending_[notification.id] = std::move(notification);
  rearm();
  co_return std::nullopt;
}

void TimedNotificationClient::showDue() {
  const DateTime now = Clock::now();
  std::vector<ScheduledNotification> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.fireAt.isAfter(now)) {
      ++it;
    } else {
      // Taken out of the map before anything is shown, so a show that schedules or cancels cannot
      // disturb this walk.
      due.push_back(std::move(it->second));
      it = pending_.erase(it);
    }
  }
  // The map runs by id, so what is due is sorted by moment; equal moments stay in id order.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return a.fireAt.isBefore(b.fireAt);
  });
  for (const ScheduledNotification& notification : due) show(notification);
  rearm();
}

void TimedNotificationClient::respond(const NotificationResponse& response) const {
  if (onResponse_) onResponse_(response);
}

void TimedNotificationClient::rearm() {
  timer_.stop();
  if (pending_.empty()) return;
  DateTime next = pending_.begin()->second.fireAt;
  for (const auto& [id, notification] : pending_)
    if (notification.fireAt.isBefore(next)) next = notification.fireAt;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  // A moment five minutes off gives 300000 ms, cut to 60000: the timer then fires with nothing due
  // and showDue merely sets it again. A moment already past gives 0.
  timer_.start(int(std::clamp<qint64>(wait.count(), 0, kMaxWaitMs)));
}

QCoro::Task<bool> InProcessNotificationClient::initialize(ResponseHandler onResponse) {
  setResponseHandler(std::move(onResponse));
  co_return true;
}

void InProcessNotificationClient::show(const ScheduledNotification& notification) {
  shown_.append(notification);
}

void InProcessNotificationClient::click(const ScheduledNotification& notification,
                                        std::optional<QString> actionId) const {
  respond({std::move(actionId), notification.payload});
}

}  // namespace lumenfold
