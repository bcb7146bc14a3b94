#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "state/push/push_queue.h"
#include "state/sync/sync_timers.h"
#include "util/json.h"

namespace lumenfold {

class AppState;
class CostMeter;
class DocumentStore;

// The account's push devices and reminder queue in the document store:
// users/<uid>/devices and users/<uid>/push_queue.
class CloudPushGateway {
 public:
  static constexpr int kBatchLimit = 400;

  CloudPushGateway(CostMeter& meter, DocumentStore& documents)
      : meter_(meter), documents_(documents) {}
  virtual ~CloudPushGateway() = default;

  virtual QCoro::Task<bool> anyDevices(const QString& uid);
  virtual QCoro::Task<> saveDevice(const QString& uid, const QString& deviceId, const Json& fields);
  virtual QCoro::Task<> deleteDevice(const QString& uid, const QString& deviceId);
  // The writes first, then the deletions, committed in batches of at most
  // 400 one after the other; each batch is counted once it is in.
  virtual QCoro::Task<> writeQueue(const QString& uid, const QStringList& deletes,
                                   const std::vector<PushEntry>& upserts);

 private:
  CostMeter& meter_;
  DocumentStore& documents_;
};

// Keeps the account's queue of the next two weeks' reminders, so that the
// account's push devices hear of them while no planner is open. Works only
// for a verified account that is also the current local profile, and only
// once the account has a device; writes only what changed since it last
// wrote, as remembered in a per-account mirror setting.
class PushService : public QObject {
  Q_OBJECT

 public:
  using UsableUid = std::function<std::optional<QString>()>;
  using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  static constexpr std::chrono::milliseconds kAdoptDelay{2000};
  static constexpr std::chrono::milliseconds kSyncDelay{15000};

  PushService(AppState& app, UsableUid usableUid, CloudPushGateway& gateway,
              SyncTimerFactory timers = wallClockTimers(), QObject* parent = nullptr);
  ~PushService() override;

  void setTokenSource(TokenSource source) { tokens_ = std::move(source); }

  QCoro::Task<> init();
  QCoro::Task<> unregisterForSignOut();
  std::optional<QString> refreshDevicePrefs() const { return usableUid_(); }
  void resetLocal();
  void dispose();

  const std::optional<QString>& adoptedUid() const { return adopted_; }
  bool hasDevice() const { return hasDevice_; }
  bool syncing() const { return syncing_; }

  // Runs one queue sync now; one asked for while another runs follows it.
  QCoro::Task<> syncQueue();

 private:
  QCoro::Task<> adoptUid(std::optional<QString> uid);
  QCoro::Task<bool> registerDevice();
  void onStateChanged();
  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire);
  QCoro::Task<> syncOnce();
  QCoro::Task<> loadMirror(const QString& uid);
  // The current local profile is the verified account.
  bool accountIsCurrent(const QString& uid) const;

  AppState& app_;
  UsableUid usableUid_;
  CloudPushGateway& gateway_;
  TokenSource tokens_;
  std::unique_ptr<SyncTimer> timer_;
  std::function<void()> onTimer_;
  QMetaObject::Connection listening_;
  bool pushEnabled_ = false;
  bool hasDevice_ = false;
  std::optional<QString> adopted_;
  std::optional<QString> pending_;
  bool syncing_ = false;
  bool again_ = false;
  PushMirror mirror_;
  std::optional<QString> mirrorUid_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
