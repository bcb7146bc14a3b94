/*
 * Runs the in-app lane on a repeating timer. Each sweep takes the time since the one before as its
 * window, lets computeInAppAlerts pick the reminders, queues them and signals a new tick. Taking
 * them is a separate call, so alerts of several sweeps can wait together until the queue is
 * drained.
 */
#include "state/notifications/notification_service.h"

#include <chrono>
#include <vector>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

void NotificationService::startInAppLane() {
  lastInAppSweep_ = Clock::now();
  // A child, so that tests can find and step it.
  inAppTimer_.setParent(this);
  inAppTimer_.setObjectName(QStringLiteral("inAppSweep"));
  inAppTimer_.setInterval(kInAppSweepMs);
  connect(&inAppTimer_, &QTimer::timeout, this, &NotificationService::inAppSweep,
          Qt::UniqueConnection);
  inAppTimer_.start();
}

void NotificationService::inAppSweep() {
  const DateTime now = Clock::now();
  const DateTime previous = lastInAppSweep_;
  lastInAppSweep_ = now;
  // After a long pause (the machine slept) reminders long past are dropped,
  // not shown late.
  const DateTime earliest = now - std::chrono::seconds(kInAppLookBackSeconds);
  // Sweeping every 15 s, the window normally opens where the last one ended; after an hour's pause
  // it opens 180 s ago.
  const DateTime windowStart = previous.isBefore(earliest) ? earliest : previous;
  const QList<std::shared_ptr<Event>> inRange = state_.eventsBetween(windowStart, now.addDays(14));
  const std::vector<std::shared_ptr<Event>> events(inRange.begin(), inRange.end());
  const std::vector<InAppAlert> alerts =
      computeInAppAlerts(events, windowStart, remindersEnabled_, taskReminderMinutes_,
                         taskRemindersEnabled_, state_.tasks().toVector(), now);
  if (alerts.empty()) return;
  for (const InAppAlert& alert : alerts) inAppQueue_.append(alert);
  ++inAppTick_;
  // Emitted after queueing, so a directly connected slot can already drain the new alerts.
  emit inAppTickChanged(inAppTick_);
}

QList<InAppAlert> NotificationService::drainInAppAlerts() {
  QList<InAppAlert> drained;
  drained.swap(inAppQueue_);
  return drained;
}

}  // namespace lumenfold
