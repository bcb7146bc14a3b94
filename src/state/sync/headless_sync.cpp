/*
 * Runs a sync without a window, and the background cycle built around it. syncOnce() sets up
 * clients, account and a short-lived sync service, runs a sync and disposes of the service.
 * headlessSyncOnce() wraps it so that no exception gets out, which lets runBackgroundCycle() go on
 * to sweep, save and renew reminders after a failed sync.
 */
#include "state/sync/headless_sync.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/notifications/accountability_sweep.h"
#include "state/notifications/notification_service.h"
#include "state/persistence_coordinator.h"
#include "state/shares/shares_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/sync_completion.h"
#include "state/widget_bridge/widget_bridge.h"
#include "util/error.h"

namespace lumenfold {

namespace {

bool eventsOrTasks(const FirestoreCollection& c) {
  return c.name == QStringLiteral("events") || c.name == QStringLiteral("tasks");
}

std::vector<FirestoreCollection> onlyEventsAndTasks(std::vector<FirestoreCollection> all) {
  std::erase_if(all, [](const FirestoreCollection& c) { return !eventsOrTasks(c); });
  return all;
}

// The first user change, or the limit; whichever comes first, once.
QCoro::Task<> firstUserChange(AuthService& auth, std::chrono::milliseconds limit) {
  // Both signals complete the same object, so the wait ends without telling which one came. The
  // caller therefore reads the uid again afterwards, and a time-out shows as a missing uid.
  auto done = std::make_shared<SyncCompletion>();
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, done.get(), &SyncCompletion::complete);
  QObject::connect(&auth, &AuthService::authChanges, done.get(), &SyncCompletion::complete);
  timer.start(limit);
  co_await waitFor(done);
}

QCoro::Task<> syncOnce(AppState& app, HeadlessSyncOptions& options) {
  // Holds clients created here for the whole coroutine, as auth and gateway use them through
  // references. Clients passed in the options stay with the caller.
  std::optional<CloudClients> made;
  CloudClients* clients = options.clients;
  if (!clients) {
    const CloudConfig config = co_await CloudConfig::read(app);
    made = co_await initCloud(config, options.secrets);
    if (!made) co_return;
    clients = &*made;
  }
  AuthService auth(*clients->auth);
  if (!auth.uid()) co_await firstUserChange(auth, kHeadlessUserWait);
  const std::optional<QString> uid = auth.uid();
  if (!uid || *uid != app.users().uid || !auth.emailVerified()) co_return;

  CostMeter meter;
  CloudFirestoreGateway gateway(meter, *clients->documents);
  const QString account = *uid;
  // With live off no watches are attached, and start() is not called, so no ticker runs. The fixed
  // account is still compared with the model's current profile by each cycle.
  FirestoreSyncService sync(
      onlyEventsAndTasks(firestoreCollectionsFor(app)),
      [account]() -> std::optional<QString> { return account; }, gateway, meter, app,
      /*live=*/false, options.timers);
  try {
    const std::vector<ShareHead> shares = co_await SharesService::cachedShares(app, account);
    sync.setShareCollections(headlessShareCollections(app, account, shares));
    co_await sync.loadPersistedTotals();
    co_await sync.syncNow();
  } catch (...) {
    sync.dispose();
    throw;
  }
  // A failed cycle leaves a retry timer armed; disposing stops it, so nothing more is started from
  // here.
  sync.dispose();
}

}  // namespace

std::vector<FirestoreCollection> headlessShareCollections(AppState& app, const QString& uid,
                                                          const std::vector<ShareHead>& shares) {
  std::vector<FirestoreCollection> out;
  for (const ShareHead& share : shares) {
    const std::optional<QString> role = share.roleOf(uid);
    // A role beginning with invited is passed over. Of the rest, owner and editor give writable
    // collections, and another role gives read-only ones.
    if (!role || role->startsWith(QStringLiteral("invited"))) continue;
    const bool writable = *role == QStringLiteral("owner") || *role == QStringLiteral("editor");
    for (FirestoreCollection& c : onlyEventsAndTasks(shareCollectionsFor(app, writable, share.kind, share.id))) {
      out.push_back(std::move(c));
    }
  }
  return out;
}

QCoro::Task<> headlessSyncOnce(AppState& app, HeadlessSyncOptions optionsArgument) {
  HeadlessSyncOptions options = std::move(optionsArgument);
  try {
    co_await syncOnce(app, options);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("headless sync failed: ") + errorMessage(e);
  } catch (...) {
    qDebug().noquote() << QStringLiteral("headless sync failed: ") + QStringLiteral("unknown error");
  }
}

QCoro::Task<> runBackgroundCycle(HeadlessSyncOptions optionsArgument, NotificationClient* client) {
  const HeadlessSyncOptions options = std::move(optionsArgument);
  AppState app;
  co_await app.load();
  co_await SettingsController::loadDayStartHour(app);
  co_await headlessSyncOnce(app, options);
  // The sweep comes after the sync so that it judges the model with remote changes merged in, not
  // a stale copy.
  if (co_await app.persistence().getAccountabilityEnabled()) {
    const std::optional<DateTime> enabledAt = co_await app.persistence().getAccountabilityEnabledAt();
    const QStringList deleted = sweepOverdueAccountability(app, enabledAt, Clock::now());
    // Pushes the deletions.
    if (!deleted.isEmpty()) co_await headlessSyncOnce(app, options);
  }
  co_await app.saveFull();
  NotificationService notifications(app, client);
  if (options.prepareReminders) options.prepareReminders(notifications);
  co_await notifications.init(/*headless=*/true);
  WidgetBridgeService bridge(app, nullptr, nullptr);
  co_await bridge.init(/*headless=*/true);
  // app is local to this coroutine, so the flush comes last, after the reminder and widget steps
  // that also work on it.
  co_await app.flush();
}

}  // namespace lumenfold
