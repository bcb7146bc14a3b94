#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cloud/document_store.h"
#include "state/controllers/sync_status.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/firestore_collection.h"
#include "state/sync/fs_cursor.h"
#include "state/sync/sync_limit.h"
#include "state/sync/sync_timers.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;
class CloudFirestoreGateway;
class CostMeter;
class SyncCompletion;

// False for time-outs and for the transient codes the server gives when it
// is busy, away or wants a fresh sign-in.
bool shouldReportSyncError(const std::exception_ptr& error);

// The application's life-cycle states as the engine hears them.
enum class AppLifecycle { Detached, Resumed, Inactive, Hidden, Paused };

// Keeps the local stores and the account's cloud collections in step: one
// cycle at a time, started by local changes (after 500 ms), by snapshots
// from the watched collections (after 250 ms), by a 60 s ticker that polls
// every 180 s (600 s once nothing changed locally for 30 minutes), by
// retries after failures, and by `syncNow`. Nothing happens unless a
// verified account is signed in and is the current local profile.
class FirestoreSyncService : public QObject {
  Q_OBJECT

 public:
  using UsableUid = std::function<std::optional<QString>()>;
  // A set of cursor ids; none means every active collection.
  using Scope = std::optional<QSet<QString>>;
  // Hands an error, its stack trace when known, and the key it is
  // reported under to the error-reporting client.
  using Reporter = std::function<void(const QString& error, const QString& stack, const QString& key)>;

  struct ErrorEntry {
    QString cursorId;
    std::exception_ptr error;
  };
  struct Outcome {
    bool abandoned = false;
    QSet<QString> continueScope;
    std::vector<ErrorEntry> personalErrors;
    std::vector<ErrorEntry> shareErrors;
  };

  static constexpr std::chrono::milliseconds kTickerPeriod{60'000};
  static constexpr std::chrono::seconds kPollInterval{180};
  static constexpr std::chrono::seconds kIdlePollInterval{600};
  static constexpr std::chrono::seconds kIdleAfter{1800};
  static constexpr std::chrono::milliseconds kLocalDebounce{500};
  static constexpr std::chrono::milliseconds kRemoteDebounce{250};
  static constexpr std::chrono::milliseconds kRetryBase{15'000};
  static constexpr std::chrono::milliseconds kRetryMax{180'000};
  static constexpr std::chrono::milliseconds kPullLimit{45'000};
  static constexpr std::chrono::milliseconds kPushLimit{30'000};
  static constexpr int kPageSize = 500;
  static constexpr int kEchoesPerRecord = 4;
  static constexpr int kEchoRecords = 2000;
  static constexpr qint64 kSuspectSkewMs = 120'000;
  // Why a change to a share was taken back.
  static constexpr const char* kViewOnly = "View only — ask the owner for edit access.";

  FirestoreSyncService(std::vector<FirestoreCollection> personal, UsableUid usableUid,
                       CloudFirestoreGateway& gateway, CostMeter& meter, AppState& app,
                       bool live = true, SyncTimerFactory timers = wallClockTimers(),
                       QObject* parent = nullptr);
  ~FirestoreSyncService() override;

  void start();
  QCoro::Task<> resume();
  QCoro::Task<> syncNow();
  void setShareCollections(const std::vector<FirestoreCollection>& collections);
  QCoro::Task<> clearShareCursors(const QString& shareId);
  void onLifecycle(AppLifecycle state);
  QCoro::Task<> loadPersistedTotals();
  void dispose();
  void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

  FirestoreSyncStatus status() const { return status_; }
  const std::optional<DateTime>& lastSyncedAt() const { return lastSyncedAt_; }
  const std::optional<QString>& lastError() const { return lastError_; }
  // Set when a share refused this device's changes and they were taken back.
  const std::optional<QString>& refusal() const { return refusal_; }
  bool clockSuspect() const;
  // The local clock minus the server's, as estimated from echoes.
  std::optional<qint64> skewMs() const { return skewMs_; }
  // Pulled documents that no record reader could read, in this run.
  qint64 skippedDocuments() const { return skipped_; }
  bool running() const { return running_; }

 signals:
  void changed();

 private:
  struct PullOutcome;
  struct PushJob;
  struct PushOutcome;

  std::vector<FirestoreCollection> activeCollections() const;
  bool accountUsable(const QString& uid) const;
  QString currentOwner() const;

  // Scheduling (firestore_sync_service.cpp).
  QCoro::Task<> bootstrap();
  void onStateChanged();
  FirestoreCollection::Records dirtyOf(const FirestoreCollection& c) const;
  QSet<QString> dirtyScope() const;
  void startTicker();
  void onTick();
  QCoro::Task<> enqueue(const Scope& scope);
  QCoro::Task<> cycle(const Scope& scope);
  QCoro::Task<> runPending(const Scope& scope, const std::shared_ptr<SyncCompletion>& done);
  void scheduleRetry();
  void cancelRetry();
  void attachWatches();
  QCoro::Task<> attachWatchesAsync();
  void detachWatches();
  void onRemoteChange(const QString& cursorId, std::vector<RemoteDoc> docs);
  void setStatus(FirestoreSyncStatus status);
  void report(const std::exception_ptr& error, const QString& key, const QString& stack = {});

  // One cycle (firestore_sync_cycle.cpp).
  QCoro::Task<Outcome> runCycle(const QString& uid, const Scope& scope);
  QCoro::Task<PullOutcome> pullOne(const QString& uid, const FirestoreCollection& c, bool scoped);
  QCoro::Task<PushOutcome> pushOne(const QString& uid, const PushJob& job);
  QCoro::Task<> rollBack(QString uid, PushJob job);
  QCoro::Task<std::optional<FsCursor>> loadCursor(const QString& uid, const QString& cursorId);
  QCoro::Task<> saveCursor(const QString& uid, const QString& cursorId, FsCursor cursor);
  // Saves the merged records when there are any, then the new cursors.
  QCoro::Task<> storeCursors(QString uid, std::vector<std::pair<QString, FsCursor>> cursors, bool merged);
  QString cursorKey(const QString& uid, const QString& cursorId) const;
  bool stillOwner(const QString& uid) const;
  void rememberEcho(const QString& id, const QString& updatedAt);
  bool consumeEcho(const RemoteDoc& doc);
  void observeSkew(const QString& updatedAt, const FsCursor& cursor);
  enum class Placement;
  // What a pulled document does to the local record of its id, given the
  // ids of records whose share copy this cycle brought in.
  Placement placement(const FirestoreCollection& c, const SyncEntity& remote,
                      const QSet<QString>& sharedThisCycle) const;
  // Where a record pushed to `c` leaves its earlier cloud copy, when it
  // moved into, out of or between shares since it was last in the cloud.
  std::optional<CloudFirestoreGateway::Leaving> leavingOf(const QString& uid,
                                                          const FirestoreCollection& c,
                                                          const SyncEntity& record,
                                                          const Json& payload) const;
  // Removes personal copies of records that shares hold.
  QCoro::Task<> removeStrays(std::vector<std::pair<QString, QString>> strays);
  void saveTotals();

  std::vector<FirestoreCollection> personal_;
  UsableUid usableUid_;
  CloudFirestoreGateway& gateway_;
  CostMeter& meter_;
  AppState& app_;
  bool live_;
  SyncTimerFactory timers_;
  Reporter reporter_;

  FirestoreSyncStatus status_ = FirestoreSyncStatus::Idle;
  std::optional<DateTime> lastSyncedAt_;
  std::optional<QString> lastError_;
  std::optional<QString> refusal_;
  std::vector<FirestoreCollection> shareCollections_;
  QString lastOwner_;
  bool running_ = false;
  bool pending_ = false;
  Scope pendingScope_;
  std::shared_ptr<SyncCompletion> pendingDone_;
  // Completions of cycles queued to run next; a queued call dropped with
  // this service would otherwise leave their waiters waiting for good.
  std::vector<std::weak_ptr<SyncCompletion>> queuedDone_;
  int failures_ = 0;
  std::unique_ptr<SyncTimer> retryTimer_;
  bool paused_ = false;
  std::unique_ptr<SyncTimer> ticker_;
  std::unique_ptr<SyncTimer> debounce_;
  std::unique_ptr<SyncTimer> remoteDebounce_;
  qint64 lastEpoch_ = -1;
  std::optional<DateTime> lastLocalChangeAt_;
  std::optional<DateTime> lastCycleEndedAt_;
  std::vector<std::unique_ptr<ListenerRegistration>> watches_;
  int watchGeneration_ = 0;
  bool watchBroken_ = false;
  std::optional<QString> watchedUid_;
  QSet<QString> remoteScopes_;
  QHash<QString, std::vector<RemoteDoc>> snapshotDocs_;
  // Record id to the texts pushed for it, and ids in the order last pushed.
  struct Echo {
    QStringList texts;
    quint64 order = 0;
  };
  QHash<QString, Echo> echoes_;
  std::map<quint64, QString> echoOrder_;
  quint64 echoStamp_ = 0;
  QHash<QString, std::optional<FsCursor>> cursors_;
  std::optional<qint64> skewMs_;
  QSet<QString> reported_;
  qint64 skipped_ = 0;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
