#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "state/shares/share_head.h"
#include "state/sync/firestore_collection.h"
#include "state/sync/sync_timers.h"

namespace lumenfold {

class AppState;
class NotificationClient;
class NotificationService;
class SecretStore;
struct CloudClients;

// The events and tasks collections of the cached shares `uid` has joined:
// writable for an owner or editor, read-only otherwise; none for a share
// it is only invited to, or not a member of.
std::vector<FirestoreCollection> headlessShareCollections(AppState& app, const QString& uid,
                                                          const std::vector<ShareHead>& shares);

struct HeadlessSyncOptions {
  // The backend's clients; made from the settings when not given.
  CloudClients* clients = nullptr;
  SecretStore* secrets = nullptr;
  SyncTimerFactory timers = wallClockTimers();
  // Readies the cycle's reminder pass, for wake-ups of the service manager.
  std::function<void(NotificationService&)> prepareReminders;
};

// How long a headless sync waits for the signed-in user to be known.
inline constexpr std::chrono::milliseconds kHeadlessUserWait{5000};

// One sync of the events and tasks of a loaded model, and those of the
// shares cached for its account, for work done without a window: only for
// a verified account that is the model's current profile. Never fails; a
// failure is printed.
QCoro::Task<> headlessSyncOnce(AppState& app, HeadlessSyncOptions options = {});

// One background cycle over the planner's own database: load, sync, sweep
// overdue accountability events (syncing again when it deleted any), save,
// and reschedule the reminders.
QCoro::Task<> runBackgroundCycle(HeadlessSyncOptions options = {},
                                 NotificationClient* notifications = nullptr);

}  // namespace lumenfold
