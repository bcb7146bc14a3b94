/*
 * Keeps the signed-in account's list of shares and feeds it to the app, the settings cache and the
 * sync service. `start` follows account changes; for a usable account `load` shows the cached
 * list, refreshes it from the cloud and then watches it. Refreshed and watched lists both pass
 * through `enqueue`, which lets `applyList` take them one at a time. Coroutines copy `alive_`
 * before they suspend and check it before touching members again, because the service may be
 * disposed meanwhile. The role queries read the list in memory, and `guarded` wraps actions with
 * the busy and error state.
 */
#include "state/shares/shares_service.h"

#include <QDebug>

#include "state/app_state/app_state.h"
#include "state/services/event_service.h"
#include "state/sync/firestore_collection.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/sync_completion.h"

namespace lumenfold {
namespace {

QString cacheKey(const QString& uid) { return QStringLiteral("shares:") + uid; }

// An invited role, "viewer" and no role at all are read-only, so an editor invitation gives no
// write access until it is accepted.
bool writableRole(const std::optional<QString>& role) {
  return role == u"owner" || role == u"editor";
}

}  // namespace

SharesService::SharesService(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

SharesService::~SharesService() { dispose(); }

QString SharesService::myUid() const { return deps_.app.users().uid; }

bool SharesService::usable(const QString& uid) const {
  return !uid.isEmpty() && deps_.usableUid() == uid;
}

void SharesService::setError(const QString& text) {
  error_ = text;
  notify();
}

void SharesService::start() {
  // Set before the signal is connected, so the first `changed` for the same account is not taken
  // for a switch.
  followedUid_ = myUid();
  connect(&deps_.app, &AppState::changed, this, &SharesService::onAppChanged);
  // The resolver captures `this`, so `dispose` has to take it out of the app again.
  deps_.app.setShareEditResolver(
      [this](const QString& shareId) -> std::optional<bool> { return canEdit(shareId); });
  loadIfUsable(followedUid_);
}

// May be called repeatedly: once the account is loaded, `loadedUid_` makes it return without doing
// anything.
void SharesService::resume() { loadIfUsable(myUid()); }

// `changed` may fire for reasons other than the account, hence the comparison. The old account's
// state is cleared first, since `resetLocal` also clears the `loadedUid_` that would otherwise
// hold up a load.
void SharesService::onAppChanged() {
  if (myUid() == followedUid_) return;
  followedUid_ = myUid();
  resetLocal();
  loadIfUsable(followedUid_);
}

void SharesService::loadIfUsable(const QString& uid) {
  if (uid.isEmpty() || deps_.usableUid() != uid || loadedUid_ == uid) return;
  // Marked before the load starts, because a second call during the load's suspensions would
  // otherwise start another one.
  loadedUid_ = uid;
  [[maybe_unused]] auto run = load(uid);
}

QCoro::Task<> SharesService::load(QString uid) {
  const auto alive = alive_;
  std::vector<ShareHead> cached = co_await cachedShares(deps_.app, uid);
  // The account can change while the cache is read; the old account's shares must not be installed
  // for the new one.
  if (!*alive || uid != myUid()) co_return;
  if (!cached.empty()) {
    std::vector<SharePtr> list;
    for (ShareHead& head : cached) list.push_back(std::make_shared<ShareHead>(std::move(head)));
    replaceList(std::move(list));
    installCollections();
    notify();
  }
  // A failed refresh is reported by `refresh` itself and does not throw, so the watch below still
  // starts and can deliver the list later.
  co_await refresh();
  if (!*alive || loadedUid_ != uid) co_return;
  watch_ = deps_.shares.watchMyShares(
      uid,
      [this, alive, uid](std::vector<ShareHead> list) {
        if (!*alive) return;
        // A failed application of a watched list waits for the next one.
        [](QCoro::Task<> task) -> QCoro::Task<> {
          try {
            co_await std::move(task);
          } catch (const std::exception& e) {
            qWarning("shares: a watched list was not applied: %s", e.what());
          }
        }(enqueue(uid, std::move(list)));
      },
      [](const CloudError&) {});
}

// An account that is not usable is passed over without an error. A failure while the list is
// applied ends in the same message as a failed request.
QCoro::Task<> SharesService::refresh() {
  const QString uid = myUid();
  if (!usable(uid)) co_return;
  const auto alive = alive_;
  try {
    std::vector<ShareHead> list = co_await deps_.shares.listMyShares(uid);
    if (!*alive) co_return;
    co_await enqueue(uid, std::move(list));
  } catch (const std::exception&) {
    if (!*alive) co_return;
    setError(QString::fromUtf8(kRefreshFailed));
  }
}

// Each call leaves its own link in `applyLink_` and waits for the one it found there. With lists
// A, B and C queued in turn, B waits for A's link and C for B's, so an older list cannot overwrite
// a newer one.
QCoro::Task<> SharesService::enqueue(QString uid, std::vector<ShareHead> list) {
  // Applications run strictly in the order they were queued.
  const std::shared_ptr<SyncCompletion> previous = applyLink_;
  auto link = std::make_shared<SyncCompletion>();
  applyLink_ = link;
  const auto alive = alive_;
  // Completes the link on each way out, exceptions included; otherwise one failed list would block
  // those queued behind it. `applyLink_` is cleared only while it is still this link, as a later
  // call may have put its own there.
  struct Done {
    std::shared_ptr<SyncCompletion> link;
    SharesService* service;
    std::shared_ptr<bool> alive;
    ~Done() {
      link->complete();
      if (*alive && service->applyLink_ == link) service->applyLink_.reset();
    }
  } done{link, this, alive};
  if (previous) co_await waitFor(previous);
  if (!*alive) co_return;
  co_await applyList(uid, std::move(list));
}

// Merges the cloud's list with the shares in `fresh_`, which the cloud may not list yet. With a, b
// and c held, c fresh, and a and d incoming, the new list is a, d, c, and b is purged. A list
// queued for an earlier account is dropped by the first check.
QCoro::Task<> SharesService::applyList(QString uid, std::vector<ShareHead> heads) {
  if (uid != myUid()) co_return;
  const auto alive = alive_;
  QStringList vanished;
  QSet<QString> incoming;
  for (const ShareHead& h : heads) incoming.insert(h.id);
  // Once the cloud has listed a share it stops being fresh, so its absence from a later list
  // counts as a removal.
  fresh_.subtract(incoming);
  std::vector<SharePtr> list;
  for (ShareHead& h : heads) list.push_back(std::make_shared<ShareHead>(std::move(h)));
  for (const SharePtr& s : list_) {
    if (incoming.contains(s->id)) continue;
    if (fresh_.contains(s->id)) {
      list.push_back(s);
    } else {
      vanished.append(s->id);
    }
  }
  replaceList(std::move(list));
  // A fresh list answers only its own failure; an action's message stays.
  if (error_ && *error_ == QString::fromUtf8(kRefreshFailed)) error_.reset();
  co_await writeCache();
  if (!*alive) co_return;
  // The collections are rebuilt from the new list before the purges, so a vanished share is out of
  // the sync set by the time its records go.
  installCollections();
  for (const QString& id : vanished) {
    co_await purgeLocal(id);
    if (!*alive) co_return;
  }
  deps_.app.adoptGoalTasksIntoShares();
  notify();
  startSync();
}

// List and index hold the same objects, so a role changed through one is seen through the other.
// Replacing `list_` alone would leave the index with old entries.
void SharesService::replaceList(std::vector<SharePtr> list) {
  list_ = std::move(list);
  index_.clear();
  for (const SharePtr& s : list_) index_.insert(s->id, s);
}

// Changes only the list and index in memory; cache, collections and local records are left to the
// caller.
void SharesService::dropShare(const QString& shareId) {
  std::vector<SharePtr> list;
  for (const SharePtr& s : list_) {
    if (s->id != shareId) list.push_back(s);
  }
  replaceList(std::move(list));
}

// Account and text are fixed before the wait, so a switch meanwhile cannot put this list under
// another account's key.
QCoro::Task<> SharesService::writeCache() {
  const QString uid = myUid();
  Json all = Json::array();
  for (const SharePtr& s : list_) all.push_back(s->toJson());
  co_await deps_.app.setSetting(cacheKey(uid), QString::fromStdString(all.dump()));
}

// One unreadable entry discards the whole cached list, which then counts as no cache: `load` shows
// nothing early and goes on to the refresh.
QCoro::Task<std::vector<ShareHead>> SharesService::cachedShares(SettingsAccess& settings,
                                                                QString uid) {
  const std::optional<QString> text = co_await settings.getSetting(cacheKey(uid));
  std::vector<ShareHead> out;
  if (!text || text->isEmpty()) co_return out;
  try {
    const Json list = Json::parse(text->toStdString());
    if (!list.is_array()) co_return std::vector<ShareHead>();
    for (const Json& item : list) out.push_back(ShareHead::fromJson(item));
  } catch (const std::exception&) {
    co_return std::vector<ShareHead>();
  }
  co_return out;
}

// Hands over the complete set each time, so a share that left the list loses its collections by
// not being in it. Shares still at the invitation stage are not active and get none; a viewer's
// are built as not writable.
void SharesService::installCollections() {
  std::vector<FirestoreCollection> all;
  for (const SharePtr& s : activeShares()) {
    for (FirestoreCollection& c :
         shareCollectionsFor(deps_.app, writableRole(s->roleOf(myUid())), s->kind, s->id)) {
      all.push_back(std::move(c));
    }
  }
  deps_.sync.setShareCollections(all);
}

QCoro::Task<> SharesService::purgeLocal(QString shareId) {
  deps_.app.purgeShareRecords(shareId);
  co_await deps_.sync.clearShareCursors(shareId);
}

void SharesService::startSync() { [[maybe_unused]] auto run = deps_.sync.syncNow(); }

// The watch ends first so that it delivers nothing more for the old account. With the list already
// empty, `installCollections` passes an empty set and so clears the old one.
void SharesService::resetLocal() {
  watch_.reset();
  replaceList({});
  fresh_.clear();
  profiles_.clear();
  error_.reset();
  loadedUid_.reset();
  installCollections();
  notify();
}

// Runs once, whether called directly or by the destructor. The flag behind `alive_` is shared with
// suspended coroutines, which see it turn false and return without using the service.
void SharesService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  disconnect(&deps_.app, nullptr, this, nullptr);
  watch_.reset();
  if (deps_.app.hasShareEditResolver()) deps_.app.setShareEditResolver({});
}

std::optional<QString> SharesService::roleFor(const QString& shareId) const {
  const SharePtr s = shareById(shareId);
  return s ? s->roleOf(myUid()) : std::nullopt;
}

bool SharesService::canEdit(const QString& shareId) const { return writableRole(roleFor(shareId)); }

// A record without a share id belongs to no share and counts as the account's own; an unknown id
// does not.
bool SharesService::isOwner(const std::optional<QString>& shareId) const {
  if (!shareId) return true;
  const SharePtr s = shareById(*shareId);
  return s && s->ownerUid == myUid();
}

// The empty check matters when signed out: a share with an empty `ownerUid` would otherwise match
// the empty uid.
SharesService::SharePtr SharesService::ownedShare(const QString& shareId) const {
  const SharePtr s = shareById(shareId);
  if (!s || myUid().isEmpty() || s->ownerUid != myUid()) return nullptr;
  return s;
}

std::vector<SharesService::SharePtr> SharesService::activeShares() const {
  std::vector<SharePtr> out;
  for (const SharePtr& s : list_) {
    const std::optional<QString> role = s->roleOf(myUid());
    if (role && !ShareHead::isInvitedRole(role)) out.push_back(s);
  }
  return out;
}

// Under the "friends" policy invitations from others are hidden, not removed: they stay in `list_`
// and appear again when the policy or the friends change.
std::vector<SharesService::SharePtr> SharesService::pendingInvites() const {
  const bool friendsOnly = deps_.policy.invitePolicy() == u"friends";
  const QStringList friends = friendsOnly ? deps_.policy.friendUids() : QStringList();
  std::vector<SharePtr> out;
  for (const SharePtr& s : list_) {
    if (!ShareHead::isInvitedRole(s->roleOf(myUid()))) continue;
    if (friendsOnly && !friends.contains(s->ownerUid)) continue;
    out.push_back(s);
  }
  return out;
}

namespace {
std::vector<SharesService::SharePtr> ofKind(std::vector<SharesService::SharePtr> list,
                                            const std::function<bool(const QString&)>& keep) {
  std::erase_if(list, [&keep](const SharesService::SharePtr& s) { return !keep(s->kind); });
  return list;
}
}  // namespace

std::vector<SharesService::SharePtr> SharesService::pendingTaskInvites() const {
  return ofKind(pendingInvites(), [](const QString& k) { return k == u"task"; });
}
std::vector<SharesService::SharePtr> SharesService::pendingEventInvites() const {
  return ofKind(pendingInvites(), [](const QString& k) { return k == u"event"; });
}
std::vector<SharesService::SharePtr> SharesService::pendingChapterInvites() const {
  return ofKind(pendingInvites(), [](const QString& k) { return k == u"chapter"; });
}
// Takes what the three other lists leave, so an invitation of an unfamiliar kind is still shown
// somewhere.
std::vector<SharesService::SharePtr> SharesService::pendingProjectInvites() const {
  return ofKind(pendingInvites(),
                [](const QString& k) { return k != u"task" && k != u"event" && k != u"chapter"; });
}

// Covers the time between accepting another account's event and its record arriving through sync.
std::vector<SharesService::SharePtr> SharesService::materializingEventInvites() const {
  std::vector<SharePtr> out;
  for (const SharePtr& s : activeShares()) {
    if (s->kind == u"event" && s->ownerUid != myUid() && !deps_.app.eventService().shareEventArrived(s->id)) {
      out.push_back(s);
    }
  }
  return out;
}

// The answer is kept per uid until `resetLocal`, including the bare profile used after a failed
// fetch, so a member's profile is not fetched again for each display.
QCoro::Task<MemberProfile> SharesService::profileOf(QString uid) {
  if (profiles_.contains(uid)) co_return profiles_.value(uid);
  const auto alive = alive_;
  MemberProfile profile{uid, std::nullopt, std::nullopt, std::nullopt};
  try {
    const std::optional<Json> fields = co_await deps_.profiles.fetch(uid);
    if (fields && fields->is_object()) {
      const auto text = [&fields](const char* key) -> std::optional<QString> {
        const auto it = fields->find(key);
        if (it == fields->end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
      };
      profile.displayName = text("displayName");
      profile.email = text("email");
      if (const auto photo = text("photo"); photo && !photo->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            photo->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Joins the failure path below, so an undecodable photo leaves a profile with the uid
        // alone, without name or address.
        if (!decoded) throw std::runtime_error("photo");
        profile.photo = *decoded;
      }
    }
  } catch (const std::exception&) {
    profile = MemberProfile{uid, std::nullopt, std::nullopt, std::nullopt};
  }
  if (*alive) profiles_.insert(uid, profile);
  co_return profile;
}

// Runs an action with `busy_` set and reports its outcome. `result` stays empty only when the
// action threw: for `std::optional<QString>` a returned nullopt is still a success and does not
// trigger `revert` or the message. `action` is held by value, so what it captured lives as long as
// its coroutine.
template <typename T>
QCoro::Task<T> SharesService::guarded(std::function<QCoro::Task<T>()> action, QString errorText,
                                      T fallback, std::function<void()> revert) {
  const auto alive = alive_;
  busy_ = true;
  notify();
  std::optional<T> result;
  try {
    result = co_await action();
  } catch (const std::exception& e) {
    qWarning("shares: %s", e.what());
  }
  // After disposal the value is still handed back, but neither members nor `revert` are touched.
  if (!*alive) co_return result.value_or(fallback);
  if (result) {
    error_.reset();
    busy_ = false;
    notify();
    co_return *result;
  }
  // The local change is undone before listeners hear of the failure. If `revert` itself throws,
  // `busy_` is cleared first and the exception goes on to the caller.
  if (revert) {
    try {
      revert();
    } catch (...) {
      busy_ = false;
      notify();
      throw;
    }
  }
  error_ = errorText;
  busy_ = false;
  notify();
  co_return fallback;
}

// The template's body is in this source file, so other sources can link only to the result types
// instantiated here; a new one needs its own line.
template QCoro::Task<bool> SharesService::guarded<bool>(std::function<QCoro::Task<bool>()>, QString,
                                                        bool, std::function<void()>);
template QCoro::Task<std::optional<QString>> SharesService::guarded<std::optional<QString>>(
    std::function<QCoro::Task<std::optional<QString>>()>, QString, std::optional<QString>,
    std::function<void()>);
template QCoro::Task<SharesService::SharePtr> SharesService::guarded<SharesService::SharePtr>(
    std::function<QCoro::Task<SharePtr>()>, QString, SharePtr, std::function<void()>);

}  // namespace lumenfold
