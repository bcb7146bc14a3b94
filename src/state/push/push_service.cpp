/*
 * Keeps an account's reminder queue in the cloud in step with the local events and tasks. A state
 * change starts a delay, after which the service either adopts a new account or syncs the queue.
 * Adoption finds out whether the account has a device to deliver to, and without one nothing is
 * synced. A sync builds the queue, diffs it against the mirror of the last write, sends the
 * difference through the gateway and then stores the new mirror in the settings. Because the
 * account can change or the service can end during a wait, the coroutines check again after
 * waiting before they go on.
 */
#include "state/push/push_service.h"

#include <QDebug>
#include <QPointer>

#include "platform/cloud/document_store.h"
#include "state/app_state/app_state.h"
#include "state/base/setting_keys.h"
#include "state/persistence_coordinator.h"
#include "state/sync/cost_meter.h"
#include "util/error.h"

namespace lumenfold {

namespace {

QString devicesPath(const QString& uid) { return QStringLiteral("users/%1/devices").arg(uid); }
QString queuePath(const QString& uid) { return QStringLiteral("users/%1/push_queue").arg(uid); }
// The account is part of the key, so each account's mirror survives a switch to another.
QString mirrorKey(const QString& uid) {
  return settings::kPushQueueMirrorPrefix.name() + uid;
}

// The entry's id is not among the fields; writeQueue uses it as the document's id.
Json queueDocument(const PushEntry& entry) {
  Json doc = Json::object();
  doc["at"] = cloud_value::timestamp(CloudTimestamp::fromDateTime(entry.at));
  doc["title"] = json::fromQString(entry.title);
  doc["body"] = json::fromQString(entry.body);
  doc["tag"] = json::fromQString(entry.tag);
  doc["kind"] = json::fromQString(entry.kind);
  return doc;
}

// A gateway call whose failure is printed and answered with nothing.
template <typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> call) {
  try {
    co_return co_await std::move(call);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("push gateway call failed: ") + errorMessage(e);
  }
  co_return std::nullopt;
}

// Gives a call without a result the value `guarded` needs for its optional: true means it
// finished, nothing means it threw.
QCoro::Task<bool> done(QCoro::Task<> call) {
  co_await std::move(call);
  co_return true;
}

}  // namespace

// --- CloudPushGateway

QCoro::Task<bool> CloudPushGateway::anyDevices(const QString& uid) {
  DocumentQuery query;
  query.collection = devicesPath(uid);
  // One document is enough to answer the question, and one read is counted even when none comes
  // back.
  query.limit = 1;
  // The session may end while the call is out; what it owned is not touched.
  const QPointer<CostMeter> meter(&meter_);
  const std::vector<DocumentSnapshot> docs = co_await documents_.query(query);
  if (meter) meter->addReads(1);
  co_return !docs.empty();
}

QCoro::Task<> CloudPushGateway::saveDevice(const QString& uid, const QString& deviceId,
                                           const Json& fieldsArgument) {
  Json fields = fieldsArgument;
  fields["updatedAt"] = cloud_value::serverTimestamp();
  std::vector<DocumentWrite> writes;
  writes.push_back(DocumentWrite{devicesPath(uid), deviceId, fields, true});
  const QPointer<CostMeter> meter(&meter_);
  co_await documents_.commit(writes);
  if (meter) meter->addWrites(1);
}

QCoro::Task<> CloudPushGateway::deleteDevice(const QString& uid, const QString& deviceId) {
  std::vector<DocumentWrite> writes(1);
  writes[0].collection = devicesPath(uid);
  writes[0].id = deviceId;
  writes[0].remove = true;
  const QPointer<CostMeter> meter(&meter_);
  co_await documents_.commit(writes);
  if (meter) meter->addWrites(1);
}

QCoro::Task<> CloudPushGateway::writeQueue(const QString& uidArgument, const QStringList& deletesArgument,
                                           const std::vector<PushEntry>& upsertsArgument) {
  // The parameters are references, which the caller's objects may not outlive once this coroutine
  // suspends, so it works from copies.
  const QString uid = uidArgument;
  const QStringList deletes = deletesArgument;
  const std::vector<PushEntry> upserts = upsertsArgument;
  std::vector<DocumentWrite> writes;
  for (const PushEntry& entry : upserts) {
    DocumentWrite& write = writes.emplace_back();
    write.collection = queuePath(uid);
    write.id = entry.id;
    write.data = queueDocument(entry);
  }
  for (const QString& id : deletes) {
    DocumentWrite& drop = writes.emplace_back();
    drop.collection = queuePath(uid);
    drop.id = id;
    drop.remove = true;
  }
  const QPointer<CostMeter> meter(&meter_);
  DocumentStore& documents = documents_;
  // Batches are committed one after another. When a later one throws, earlier ones may already be
  // written; the caller then leaves its mirror as it was, so the next sync sends the difference
  // again.
  for (std::size_t from = 0; from < writes.size(); from += kBatchLimit) {
    const std::size_t to = std::min(writes.size(), from + std::size_t(kBatchLimit));
    const std::vector<DocumentWrite> batch(writes.begin() + from, writes.begin() + to);
    co_await documents.commit(batch);
    // A vanished meter means the session has ended. Throwing stops the remaining batches and keeps
    // the caller from taking the queue as written.
    if (!meter) throw CloudError(QStringLiteral("cancelled"));
    meter->addWrites(qint64(batch.size()));
  }
}

// --- PushService

PushService::PushService(AppState& app, UsableUid usableUid, CloudPushGateway& gateway,
                         SyncTimerFactory timers, QObject* parent)
    : QObject(parent),
      app_(app),
      usableUid_(std::move(usableUid)),
      gateway_(gateway),
      // This build has no push token source.
      tokens_([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }) {
  // The callback runs a copy, since the called function may itself start the timer and so replace
  // `onTimer_` while it is still running.
  timer_ = timers(false, [this] {
    if (const std::function<void()> fire = onTimer_) fire();
  });
}

PushService::~PushService() { dispose(); }

QCoro::Task<> PushService::init() {
  const QPointer<PushService> self(this);
  const std::optional<QString> enabled = co_await app_.getSetting(settings::kPushEnabled.name());
  if (!self) co_return;
  pushEnabled_ = settings::kPushEnabled.read(enabled);
  // The setting is read before listening starts, so a state change cannot trigger an adoption with
  // the flag still unread. The check keeps a second init from connecting twice.
  if (!listening_) {
    listening_ = connect(&app_, &AppState::changed, this, &PushService::onStateChanged);
  }
  co_await adoptUid(usableUid_());
}

// Also runs from the destructor, so it can be called twice. Coroutines still waiting hold their
// own share of `alive_` and see the false after the object is gone.
void PushService::dispose() {
  disconnect(listening_);
  listening_ = {};
  if (timer_) timer_->stop();
  onTimer_ = nullptr;
  *alive_ = false;
}

// With no adopted account, the next state change under a usable one adopts it afresh. Clearing
// `mirrorUid_` also makes a sync that is still writing drop its result. The mirror stored in the
// settings stays.
void PushService::resetLocal() {
  adopted_.reset();
  hasDevice_ = false;
  mirror_.clear();
  mirrorUid_.reset();
}

// Must run while the account is still usable, as the uid is taken from there. A failed delete is
// printed and does not throw.
QCoro::Task<> PushService::unregisterForSignOut() {
  const std::optional<QString> uid = usableUid_();
  if (!uid || !pushEnabled_) co_return;
  const QString deviceId = co_await app_.getDeviceId();
  co_await guarded(done(gateway_.deleteDevice(*uid, deviceId)));
}

// Adoption and sync share one timer, so whichever is started last replaces the other.
void PushService::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  timer_->stop();
  onTimer_ = std::move(fire);
  timer_->start(delay);
}

void PushService::onStateChanged() {
  const std::optional<QString> uid = usableUid_();
  if (uid != adopted_) {
    // While the same account is waiting, further changes leave the timer running, so steady
    // editing cannot put off the adoption.
    if (uid == pending_ && timer_->isActive()) return;
    pending_ = uid;
    startTimer(kAdoptDelay, [this, uid] {
      pending_.reset();
      [[maybe_unused]] auto run = adoptUid(uid);
    });
    return;
  }
  if (uid && hasDevice_) {
    // Here each change restarts the delay, so a burst of edits ends in one sync.
    startTimer(kSyncDelay, [this] { [[maybe_unused]] auto run = syncQueue(); });
  }
}

QCoro::Task<> PushService::adoptUid(std::optional<QString> uid) {
  const std::shared_ptr<bool> alive = alive_;
  // Set before the first wait, it serves as the ticket of this run: a later adoption of another
  // account changes it, and the checks below then end this one.
  adopted_ = uid;
  if (!uid) co_return;
  if (pushEnabled_) co_await registerDevice();
  if (!*alive || adopted_ != uid) co_return;
  if (!hasDevice_) {
    // A device registered elsewhere is reason enough to keep the queue, even if this one did not
    // register. A failed query counts as no device.
    const std::optional<bool> any = co_await guarded(gateway_.anyDevices(*uid));
    if (!*alive || adopted_ != uid) co_return;
    hasDevice_ = any.value_or(false);
  }
  if (hasDevice_) co_await syncQueue();
}

QCoro::Task<bool> PushService::registerDevice() {
  const std::shared_ptr<bool> alive = alive_;
  const std::optional<QString> token = co_await tokens_();
  if (!*alive || !token) co_return false;
  // Read after the wait for the token, so the device is registered under the account in use by
  // then.
  const std::optional<QString> uid = usableUid_();
  if (!uid) co_return false;
  const QString deviceId = co_await app_.getDeviceId();
  const bool events = settings::kReminders.read(co_await app_.getSetting(settings::kReminders.name()));
  const bool tasks = settings::kTaskDue.read(co_await app_.getSetting(settings::kTaskDue.name()));
  if (!*alive) co_return false;
  Json fields = Json::object();
  fields["token"] = json::fromQString(*token);
  fields["platform"] = "web";
  fields["events"] = events;
  fields["tasks"] = tasks;
  const std::optional<bool> saved = co_await guarded(done(gateway_.saveDevice(*uid, deviceId, fields)));
  if (!*alive || !saved) co_return false;
  // Set only once the document is written, because it is what allows syncs.
  hasDevice_ = true;
  co_return true;
}

bool PushService::accountIsCurrent(const QString& uid) const {
  return usableUid_() == uid && app_.users().uid == uid;
}

QCoro::Task<> PushService::syncQueue() {
  // One at a time; a request that comes meanwhile runs once the running
  // one ends, so the last change is never left out of the queue.
  if (syncing_) {
    again_ = true;
    co_return;
  }
  const std::shared_ptr<bool> alive = alive_;
  syncing_ = true;
  do {
    // Cleared before the run, so a request arriving during it is seen afterwards. Three requests
    // during one run lead to a single further run.
    again_ = false;
    try {
      co_await syncOnce();
    } catch (const std::exception& e) {
      // Catching here lets the loop reach its end; otherwise `syncing_` would stay true and block
      // later syncs.
      qDebug().noquote() << QStringLiteral("push queue sync failed: ") + errorMessage(e);
    }
    if (!*alive) co_return;
  } while (again_);
  syncing_ = false;
}

QCoro::Task<> PushService::syncOnce() {
  const std::shared_ptr<bool> alive = alive_;
  const std::optional<QString> usable = usableUid_();
  // Another local profile's records never reach the account's queue.
  if (!usable || !hasDevice_ || !accountIsCurrent(*usable)) co_return;
  const QString uid = *usable;
  if (mirrorUid_ != uid) {
    co_await loadMirror(uid);
    if (!*alive || !accountIsCurrent(uid)) co_return;
  }
  const int reminderMinutes = co_await app_.persistence().getTaskReminderMinutes();
  if (!*alive || !accountIsCurrent(uid)) co_return;
  // Taken after the waits and used for both the build and the diff, so they agree on which
  // reminders have fired.
  const DateTime now = Clock::now();
  const DateTime horizon = now + std::chrono::seconds(qint64(kPushQueueDays) * 86400);
  const std::vector<PushEntry> queue =
      buildPushQueue(app_.eventsBetween(now, horizon), now, reminderMinutes, app_.taskStore().live().toVector());
  PushQueueDiff diff = diffPushQueue(queue, mirror_, now);
  // Leaving the mirror untouched loses nothing: rows inside the keep window remain in it and turn
  // into deletes at a later sync.
  if (diff.upserts.empty() && diff.deletes.isEmpty()) co_return;
  const std::optional<bool> written =
      co_await guarded(done(gateway_.writeQueue(uid, diff.deletes, diff.upserts)));
  // After a failed write the old mirror stays, so the next sync finds the same differences again.
  if (!*alive || !written || mirrorUid_ != uid) co_return;
  // The new mirror is the kept rows plus the whole queue, not just the upserts. If A fired five
  // minutes ago, B was removed and C is unchanged, it holds A and C.
  PushMirror next = std::move(diff.keep);
  for (const PushEntry& entry : queue) next.insert(entry.id, entry.signature());
  mirror_ = next;
  Json stored = Json::object();
  for (auto row = next.cbegin(); row != next.cend(); ++row) {
    stored[json::fromQString(row.key())] = json::fromQString(row.value());
  }
  co_await app_.setSetting(mirrorKey(uid), json::toQString(stored.dump()));
}

QCoro::Task<> PushService::loadMirror(const QString& uidArgument) {
  const QString uid = uidArgument;
  const std::optional<QString> text = co_await app_.getSetting(mirrorKey(uid));
  PushMirror mirror;
  if (text) {
    // Text that does not parse gives a value that is not an object, so the mirror stays empty and
    // the next diff treats every entry as new.
    const Json stored = Json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (stored.is_object()) {
      for (const auto& [id, signature] : stored.items()) {
        if (signature.is_string()) mirror.insert(json::toQString(id), json::toQString(signature.get<std::string>()));
      }
    }
  }
  // Both are set together after the wait, so `mirrorUid_` names the account the rows belong to. If
  // reading the setting throws, neither changes.
  mirror_ = mirror;
  mirrorUid_ = uid;
}

}  // namespace lumenfold
