#include "state/notifications/notification_service.h"

namespace lumenfold {

void NotificationService::startInAppLane() {}

void NotificationService::inAppSweep() {}

QList<InAppAlert> NotificationService::drainInAppAlerts() {
  QList<InAppAlert> drained;
  drained.swap(inAppQueue_);
  return drained;
}

}  // namespace lumenfold
