/*
 * Holds the current account's profile and preferences in memory, in a local settings mirror and in
 * two cloud documents, one public and one private. A load applies the mirror first, then the cloud
 * documents with unsaved local changes laid over them, and finally watches the private document.
 * Setters change the field, emit changed and pass the changed keys to save, which collects them in
 * pendingPublic_ and pendingPrivate_ for drain to write until both are empty. A change of uid
 * clears all of this before the next account loads. Coroutines keep a copy of alive_ and test it
 * after a wait before they touch the service again.
 */
#include "state/sync/profile_service.h"

#include <QPointer>
#include <QScopeGuard>

#include <qcoro/qcorosignal.h>

#include "platform/cloud/auth_client.h"
#include "state/app_state/app_state.h"
#include "state/base/setting_keys.h"
#include "state/sync/cost_meter.h"
#include "state/sync/sync_limit.h"

namespace lumenfold {

namespace {

constexpr int kShortUid = 6;

QString usersPath() { return QStringLiteral("users"); }
QString privatePath(const QString& uid) { return QStringLiteral("users/%1/private").arg(uid); }
QString mirrorKey(const QString& uid) { return QStringLiteral("profile:") + uid; }

// A wrong type reads the same as a missing field, so callers that must tell them apart ask
// wrongType first.
std::optional<QString> text(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The entries of a list that are texts; empty for anything but a list.
QStringList texts(const Json& doc, const char* key) {
  QStringList out;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return out;
  for (const Json& v : *it)
    if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
  return out;
}

// Starts from an explicit array, so no values give [] and not null.
Json list(const QStringList& values) {
  Json out = Json::array();
  for (const QString& v : values) out.push_back(v.toStdString());
  return out;
}

// Missing and null fields pass: for a text field, 5 is wrong while null is not.
bool wrongType(const Json& doc, const char* key, bool (Json::*is)() const noexcept) {
  const auto it = doc.find(key);
  return it != doc.end() && !it->is_null() && !((*it).*is)();
}

// The label of last resort in labelFor: "abcdefghij" becomes "abcdef", and a uid of six characters
// or fewer stays whole.
QString shortUid(const QString& uid) { return uid.size() <= kShortUid ? uid : uid.left(kShortUid); }

// Works on the top level only, and a null counts as a value: {a:1, b:2} merged with {b:null} gives
// {a:1, b:null}. Lists are replaced whole, not joined.
void mergeInto(Json& target, const Json& fields) {
  for (auto it = fields.begin(); it != fields.end(); ++it) target[it.key()] = *it;
}

}  // namespace

// --- CloudProfileGateway

QCoro::Task<std::optional<CloudProfileGateway::Fields>> CloudProfileGateway::read(QString collection,
                                                                                  QString id) {
  const QPointer<CostMeter> meter(&meter_);
  const std::optional<DocumentSnapshot> doc = co_await documents_.getDocument(collection, id);
  // A document that does not exist still counts as one read; a request that throws is not counted.
  if (meter) meter->addReads(1);
  if (!doc) co_return std::nullopt;
  Json fields = doc->data;
  // merge adds this stamp to what it writes; it is no profile field, so readers never get it.
  fields.erase("updatedAt");
  co_return fields;
}

// The arguments are taken by value because save and savePrivate return this task at once, and
// their references may not outlive the wait.
QCoro::Task<> CloudProfileGateway::merge(QString collection, QString id, Fields fieldsArgument) {
  Json fields = fieldsArgument;
  fields["updatedAt"] = cloud_value::serverTimestamp();
  std::vector<DocumentWrite> writes;
  writes.push_back(DocumentWrite{collection, id, fields, true});
  const QPointer<CostMeter> meter(&meter_);
  co_await documents_.commit(writes);
  // Reached only when the commit succeeded, so failed writes are not counted.
  if (meter) meter->addWrites(1);
}

QCoro::Task<std::optional<CloudProfileGateway::Fields>> CloudProfileGateway::fetch(const QString& uid) {
  return read(usersPath(), uid);
}

QCoro::Task<std::optional<CloudProfileGateway::Fields>> CloudProfileGateway::fetchPrivate(
    const QString& uid) {
  return read(privatePath(uid), QStringLiteral("prefs"));
}

QCoro::Task<> CloudProfileGateway::save(const QString& uid, const Fields& fields) {
  return merge(usersPath(), uid, fields);
}

QCoro::Task<> CloudProfileGateway::savePrivate(const QString& uid, const Fields& fields) {
  return merge(privatePath(uid), QStringLiteral("prefs"), fields);
}

std::unique_ptr<ListenerRegistration> CloudProfileGateway::watchPrivate(const QString& uid,
                                                                        Watch onSnapshot) {
  // The listener covers the whole private collection, so the callback filters for "prefs". Changes
  // to other documents are neither counted nor passed on.
  DocumentQuery query;
  query.collection = privatePath(uid);
  CostMeter* meter = &meter_;
  return documents_.listen(
      query,
      [meter, onSnapshot](const QuerySnapshot& snapshot) {
        for (const DocumentChange& change : snapshot.changes) {
          if (change.document.id != QStringLiteral("prefs")) continue;
          meter->addReads(1);
          if (change.type == DocumentChangeType::Removed) {
            // An empty optional tells the receiver that the document was deleted.
            onSnapshot(std::nullopt);
            continue;
          }
          Json fields = change.document.data;
          fields.erase("updatedAt");
          onSnapshot(fields);
        }
      },
      [](const CloudError&) {});
}

QCoro::Task<std::optional<QString>> CloudProfileGateway::lookupUidByEmail(const QString& address) {
  return accounts_.lookupUidByEmail(address);
}

// --- ProfileService

ProfileService::ProfileService(AppState& app, CloudProfileGateway& gateway, Text authDisplayName,
                               Text authEmail, UsableUid usableUid, QObject* parent)
    : QObject(parent),
      app_(app),
      gateway_(gateway),
      authDisplayName_(std::move(authDisplayName)),
      authEmail_(std::move(authEmail)),
      usableUid_(std::move(usableUid)) {}

ProfileService::~ProfileService() { dispose(); }

QString ProfileService::currentUid() const { return app_.users().uid; }

// Unlike the two optional text callbacks, usableUid_ is called without a test, so it must be set
// at construction.
bool ProfileService::ownerAuthed(const QString& uid) const {
  const std::optional<QString> usable = usableUid_();
  return !uid.isEmpty() && usable && *usable == uid;
}

void ProfileService::start() {
  // Recorded before connecting, so that onStateChanged reacts only to a real change of account.
  lastUid_ = currentUid();
  connect(&app_, &AppState::changed, this, &ProfileService::onStateChanged);
  loadIfAuthed(lastUid_);
}

// For an account that became usable after start; loadedUid_ keeps this from loading the same one
// twice.
void ProfileService::resume() { loadIfAuthed(currentUid()); }

// The sign-in name fills in only while the account is not usable. Once it is, an empty
// displayName_ is the answer and means that the profile has no name.
std::optional<QString> ProfileService::shownName() const {
  if (displayName_ || ownerAuthed(currentUid())) return displayName_;
  const QString name = authDisplayName_ ? authDisplayName_().value_or(QString()).trimmed() : QString();
  return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

void ProfileService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  disconnect(&app_, nullptr, this, nullptr);
  privateWatch_.reset();
  // disposed_ is already set here, so the loops in settled and savesWritten end when woken instead
  // of waiting again. The list is emptied before the walk, so a waiter added meanwhile cannot
  // disturb it.
  for (const auto& waiter : std::exchange(settledWaiters_, {})) waiter->settle();
}

void ProfileService::onStateChanged() {
  const QString uid = currentUid();
  if (uid == lastUid_) return;
  lastUid_ = uid;
  resetLocal();
  loadIfAuthed(uid);
}

void ProfileService::loadIfAuthed(const QString& uid) {
  if (disposed_ || !ownerAuthed(uid) || uid == loadedUid_) return;
  // Set before the load begins, so repeated calls during its waits do not start another.
  loadedUid_ = uid;
  [[maybe_unused]] auto run = load(uid);
}

void ProfileService::resetLocal() {
  displayName_.reset();
  photo_.reset();
  photoBytes_.reset();
  friendUids_.clear();
  invitePolicy_ = QStringLiteral("everyone");
  emailInvites_ = true;
  accountability_ = false;
  accountabilityAt_.reset();
  // The callback is told of empty lists only if there were overrides to withdraw.
  if (!ghostOn_.isEmpty() || !ghostOff_.isEmpty()) {
    ghostOn_.clear();
    ghostOff_.clear();
    if (onCloudGhostOverrides) onCloudGhostOverrides({}, {});
  }
  privateWatch_.reset();
  error_.reset();
  loadedUid_.clear();
  // What another account left unsaved is not this account's to write.
  pendingPublic_ = Json::object();
  pendingPrivate_ = Json::object();
  emit changed();
}

// Decodes on first use and keeps the result. Text that is not valid base64 gives no value and is
// not remembered, so the next call tries again.
std::optional<QByteArray> ProfileService::photoBytes() {
  if (photoBytes_) return photoBytes_;
  if (!photo_ || photo_->isEmpty()) return std::nullopt;
  const auto decoded =
      QByteArray::fromBase64Encoding(photo_->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  photoBytes_ = *decoded;
  return photoBytes_;
}

// Checks before it changes anything: a displayName of the wrong type returns false and leaves the
// state alone. A photo of the wrong type merely counts as none.
bool ProfileService::applyPublic(const Json& doc) {
  if (!doc.is_object() || wrongType(doc, "displayName", &Json::is_string)) return false;
  const QString name = text(doc, "displayName").value_or(QString()).trimmed();
  displayName_ = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
  const std::optional<QString> photo = text(doc, "photo");
  // The decoded bytes survive a document that repeats the same photo.
  if (photo != photo_) photoBytes_.reset();
  photo_ = photo;
  emit changed();
  return true;
}

// Expects a complete document, not a set of changes: without friendUids the friend list becomes
// empty, and without invitePolicy the policy returns to "everyone". Accountability and the ghost
// lists, by contrast, keep their values when their keys are missing.
bool ProfileService::applyPrivate(const Json& doc) {
  if (!doc.is_object() || wrongType(doc, "friendUids", &Json::is_array) ||
      wrongType(doc, "accountabilityAt", &Json::is_string)) {
    return false;
  }
  friendUids_ = texts(doc, "friendUids");
  invitePolicy_ = text(doc, "invitePolicy") == QStringLiteral("friends") ? QStringLiteral("friends")
                                                                         : QStringLiteral("everyone");
  // Only an explicit false turns this off; a missing field, null or another type leaves it on.
  emailInvites_ = !(doc.contains("emailInvites") && doc["emailInvites"].is_boolean() &&
                    !doc["emailInvites"].get<bool>());
  if (doc.contains("accountability") && doc["accountability"].is_boolean()) {
    const bool on = doc["accountability"].get<bool>();
    const std::optional<DateTime> at =
        DateTime::parseIso8601(text(doc, "accountabilityAt").value_or(QString()));
    // A missing or unreadable time does not count as a change. If the flag and time match what is
    // already held, as after this device's own save, the callback stays silent.
    if (on != accountability_ || (at && at != accountabilityAt_)) {
      accountability_ = on;
      if (at) accountabilityAt_ = at->toUtc();
      if (onCloudAccountability) {
        onCloudAccountability(on, at ? std::optional<DateTime>(at->toLocal()) : std::nullopt);
      }
    }
  }
  // Either key brings in both lists: a document with ghostOn alone empties ghostOff.
  if (doc.contains("ghostOn") || doc.contains("ghostOff")) {
    const QStringList on = texts(doc, "ghostOn");
    const QStringList off = texts(doc, "ghostOff");
    if (on != ghostOn_ || off != ghostOff_) {
      ghostOn_ = on;
      ghostOff_ = off;
      if (onCloudGhostOverrides) onCloudGhostOverrides(on, off);
    }
  }
  emit changed();
  return true;
}

// Uses the key names of both cloud documents in one object, so load can hand the same object to
// applyPublic and applyPrivate.
Json ProfileService::mirror() const {
  Json m{{"displayName", displayName_ ? Json(displayName_->toStdString()) : Json()},
         {"photo", photo_ ? Json(photo_->toStdString()) : Json()},
         {"friendUids", list(friendUids_)},
         {"invitePolicy", invitePolicy_.toStdString()},
         {"emailInvites", emailInvites_},
         {"accountability", accountability_}};
  if (accountabilityAt_) m["accountabilityAt"] = accountabilityAt_->toUtc().toIso8601().toStdString();
  m["ghostOn"] = list(ghostOn_);
  m["ghostOff"] = list(ghostOff_);
  // Saves the cloud has not taken yet survive a restart with the mirror.
  if (!pendingPublic_.empty() || !pendingPrivate_.empty()) {
    m["unsaved"] = {{"public", pendingPublic_}, {"private", pendingPrivate_}};
  }
  return m;
}

QCoro::Task<> ProfileService::writeCache(QString uid) {
  co_await app_.setSetting(mirrorKey(uid), QString::fromStdString(mirror().dump()));
}

void ProfileService::watch(const QString& uid) {
  // Ends the previous registration before the new one is requested.
  privateWatch_.reset();
  const std::weak_ptr<bool> alive = alive_;
  privateWatch_ = gateway_.watchPrivate(uid, [this, alive, uid](const std::optional<Json>& fields) {
    // A deleted document leaves the last known preferences in place, and a snapshot for an account
    // no longer current is dropped.
    if (alive.expired() || !*alive.lock() || !fields || uid != currentUid()) return;
    Json doc = *fields;
    // What this device has yet to write stands over what the cloud says.
    mergeInto(doc, pendingPrivate_);
    // A document that was rejected must not reach the mirror either.
    if (!applyPrivate(doc)) return;
    [[maybe_unused]] auto run = writeCache(uid);
  });
}

QCoro::Task<> ProfileService::load(QString uid) {
  const auto alive = alive_;
  // alive comes first, because currentUid() uses the service itself.
  const auto stillCurrent = [&] { return *alive && uid == currentUid(); };
  loading_ = true;
  // Runs on every way out, the early returns included; otherwise settled() would keep waiting for
  // a load that has ended.
  const auto finished = qScopeGuard([this, alive] {
    if (!*alive) return;
    loading_ = false;
    for (const auto& waiter : std::exchange(settledWaiters_, {})) waiter->settle();
  });
  try {
    // The mirror comes first, so the profile can be shown before the cloud answers, or when it
    // does not.
    const std::optional<QString> kept = co_await app_.getSetting(mirrorKey(uid));
    if (!stillCurrent()) co_return;
    // With exceptions turned off, text that does not parse gives a value that is not an object,
    // and the mirror is skipped.
    const Json m = Json::parse(kept.value_or(QString()).toStdString(), nullptr, false);
    if (m.is_object() && !m.empty()) {
      applyPublic(m);
      applyPrivate(m);
      if (m.contains("unsaved") && m["unsaved"].is_object()) {
        const Json& unsaved = m["unsaved"];
        if (unsaved.contains("public") && unsaved["public"].is_object()) {
          // Changes left over from an earlier run return to the pending set; they are laid over
          // the cloud's answer below and sent at the end of the load.
          mergeInto(pendingPublic_, unsaved["public"]);
        }
        if (unsaved.contains("private") && unsaved["private"].is_object()) {
          mergeInto(pendingPrivate_, unsaved["private"]);
        }
      }
    }
  } catch (const std::exception&) {
  }
  if (!stillCurrent()) co_return;

  try {
    // Both documents are read before either is applied. If one read fails, the state from the
    // mirror stays, and the watch and the final drain still follow.
    std::optional<Json> pub = co_await gateway_.fetch(uid);
    if (!stillCurrent()) co_return;
    std::optional<Json> priv = co_await gateway_.fetchPrivate(uid);
    if (!stillCurrent()) co_return;
    // Determined before pending fields are merged in, so it tells what the cloud itself holds.
    const bool hadPrivateAccountability = priv && priv->contains("accountability");
    // Unsaved local changes are not reverted by what the cloud still holds.
    if (!pendingPublic_.empty()) {
      if (!pub) pub = Json::object();
      mergeInto(*pub, pendingPublic_);
    }
    if (!pendingPrivate_.empty()) {
      if (!priv) priv = Json::object();
      mergeInto(*priv, pendingPrivate_);
    }
    if (pub && !applyPublic(*pub)) throw CloudError(QStringLiteral("invalid-argument"));
    if (priv) {
      if (!applyPrivate(*priv)) throw CloudError(QStringLiteral("invalid-argument"));
    } else if (pub && (pub->contains("friendUids") || pub->contains("invitePolicy"))) {
      // With no private document, friends and policy are taken from the public one and queued for
      // the private one, which the next drain then writes.
      if (!applyPrivate(*pub)) throw CloudError(QStringLiteral("invalid-argument"));
      mergeInto(pendingPrivate_, Json{{"friendUids", list(friendUids_)},
                                      {"invitePolicy", invitePolicy_.toStdString()}});
    }
    // Addresses were once kept in the public document, readable by anyone.
    if (pub && pub->contains("email") && !(*pub)["email"].is_null()) {
      // Queued only for a value that is not null, so once the null is stored, later loads do not
      // write it again.
      mergeInto(pendingPublic_, Json{{"email", nullptr}});
    }
    // Comes after the queueing above, so the mirror's "unsaved" part includes those fields.
    if (pub || priv) co_await writeCache(uid);
    if (!stillCurrent()) co_return;
    if (!displayName_) {
      const QString name = authDisplayName_ ? authDisplayName_().value_or(QString()).trimmed() : QString();
      // A profile without a name takes the sign-in name, and saves it like one the user typed.
      if (!name.isEmpty()) co_await setDisplayName(name);
      if (!stillCurrent()) co_return;
    }
    if (!hadPrivateAccountability) {
      const std::optional<QString> enabled = co_await app_.getSetting(settings::kAccountability.name());
      if (!stillCurrent()) co_return;
      // The local setting is carried to the cloud only when the private document says nothing
      // about it; without a readable time, the current one is used.
      if (enabled == QStringLiteral("1")) {
        const std::optional<QString> at = co_await app_.getSetting(settings::kAccountabilityAt.name());
        if (!stillCurrent()) co_return;
        const std::optional<DateTime> since = DateTime::parseIso8601(at.value_or(QString()));
        // Queued behind any save that runs, never dropped.
        [[maybe_unused]] auto run = setAccountability(true, since.value_or(Clock::now()));
      }
    }
    error_.reset();
    emit changed();
  } catch (const std::exception&) {
  }
  if (!stillCurrent()) co_return;
  watch(uid);
  // A drain that is already running checks the pending sets after each round and takes these
  // along, so a second one must not start beside it.
  if (!saving_ && (!pendingPublic_.empty() || !pendingPrivate_.empty())) co_await drain(uid);
}

// Returns once the queue is written or has failed. A failure is not thrown to the caller but shows
// in error_, and the fields stay pending.
QCoro::Task<> ProfileService::save(Doc doc, Json fields) {
  const QString uid = currentUid();
  if (uid.isEmpty() || !ownerAuthed(uid)) co_return;
  mergeInto(doc == Doc::Public ? pendingPublic_ : pendingPrivate_, fields);
  // The running save writes these too, once it has written its own.
  if (saving_) {
    co_await savesWritten();
    co_return;
  }
  co_await drain(uid);
}

// Callers make sure that saving_ is false first, so that only one drain runs at a time.
QCoro::Task<> ProfileService::drain(QString uid) {
  const auto alive = alive_;
  saving_ = true;
  emit changed();
  bool failed = false;
  while (*alive && !failed && (!pendingPublic_.empty() || !pendingPrivate_.empty())) {
    // Taking the fields out leaves the sets free for changes made during the write: if "A" is
    // being written when the name becomes "B", the next round writes "B".
    const Json pub = std::exchange(pendingPublic_, Json::object());
    const Json priv = std::exchange(pendingPrivate_, Json::object());
    bool pubDone = pub.empty();
    try {
      co_await writeCache(uid);
      if (!*alive) co_return;
      if (!pub.empty()) co_await gateway_.save(uid, pub);
      // Marks the public half as done, so if only the private write fails, only that half is
      // queued again.
      pubDone = true;
      if (!*alive) co_return;
      if (!priv.empty()) co_await gateway_.savePrivate(uid, priv);
      if (!*alive) co_return;
      error_.reset();
    } catch (const std::exception&) {
      failed = true;
    }
    if (!*alive) co_return;
    if (failed) {
      // A failure ends the loop instead of retrying at once; the kept fields go out with the next
      // save or load.
      error_ = QString::fromUtf8(kSaveError);
      // Kept for the next load, under anything asked for since.
      Json keepPub = pubDone ? Json::object() : pub;
      // The newer change wins: a failed name "A" with "B" asked for meanwhile leaves "B" pending.
      mergeInto(keepPub, pendingPublic_);
      pendingPublic_ = keepPub;
      Json keepPriv = priv;
      mergeInto(keepPriv, pendingPrivate_);
      pendingPrivate_ = keepPriv;
      // The mirror remembers them across a restart.
      try {
        co_await writeCache(uid);
      } catch (const std::exception&) {
      }
      if (!*alive) co_return;
    }
  }
  // Cleared before the waiters wake, since they test it again and would otherwise go back to
  // waiting.
  saving_ = false;
  emit changed();
  for (const auto& waiter : std::exchange(settledWaiters_, {})) waiter->settle();
}

// Loops because one wake-up may not be enough: the end of a drain wakes it while the load may
// still run, or another save may have begun by then.
QCoro::Task<> ProfileService::settled() {
  while ((saving_ || loading_) && !disposed_) {
    auto race = std::make_shared<SyncRace>();
    settledWaiters_.push_back(race);
    co_await qCoro(race.get(), &SyncRace::done);
  }
}

// Not the load too: a save the load itself awaits would wait for itself.
QCoro::Task<> ProfileService::savesWritten() {
  while (saving_ && !disposed_) {
    auto race = std::make_shared<SyncRace>();
    settledWaiters_.push_back(race);
    co_await qCoro(race.get(), &SyncRace::done);
  }
}

// A blank name clears the field and is sent as null, because a key left out would not overwrite
// the stored name. The new value shows at once and stays even if the save fails.
QCoro::Task<> ProfileService::setDisplayName(QString name) {
  const QString trimmed = name.trimmed();
  const QString uid = currentUid();
  if (!ownerAuthed(uid)) co_return;
  displayName_ = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
  emit changed();
  const Json fields{{"displayName", trimmed.isEmpty() ? Json() : Json(trimmed.toStdString())}};
  co_await save(Doc::Public, fields);
}

QCoro::Task<> ProfileService::setAvatar(QByteArray bytes) {
  if (!ownerAuthed(currentUid())) co_return;
  photo_ = QString::fromLatin1(bytes.toBase64());
  // Keeps the original bytes, so photoBytes() need not decode what was just encoded.
  photoBytes_ = bytes;
  emit changed();
  const Json fields{{"photo", photo_->toStdString()}};
  co_await save(Doc::Public, fields);
}

QCoro::Task<> ProfileService::removeAvatar() {
  if (!ownerAuthed(currentUid())) co_return;
  photo_.reset();
  photoBytes_.reset();
  emit changed();
  // An explicit null stays in the pending set as a value, so a load before the write does not
  // bring the old photo back.
  const Json fields{{"photo", nullptr}};
  co_await save(Doc::Public, fields);
}

QCoro::Task<> ProfileService::addFriend(QString uidArgument) {
  const QString uid = uidArgument.trimmed();
  // Blank uids, the user's own and existing friends are ignored without an error.
  if (uid.isEmpty() || uid == currentUid() || friendUids_.contains(uid)) co_return;
  if (!ownerAuthed(currentUid())) co_return;
  friendUids_.append(uid);
  emit changed();
  // Sends the complete list, since a merge replaces it and does not append to it.
  const Json fields{{"friendUids", list(friendUids_)}};
  co_await save(Doc::Private, fields);
}

QCoro::Task<> ProfileService::removeFriend(QString uid) {
  if (!friendUids_.contains(uid) || !ownerAuthed(currentUid())) co_return;
  friendUids_.removeOne(uid);
  emit changed();
  const Json fields{{"friendUids", list(friendUids_)}};
  co_await save(Doc::Private, fields);
}

QCoro::Task<> ProfileService::setInvitePolicy(QString policy) {
  // Normalized before the comparison, so an unknown policy counts as "everyone" and causes no
  // write if that is already set.
  const QString value =
      policy == QStringLiteral("friends") ? QStringLiteral("friends") : QStringLiteral("everyone");
  if (value == invitePolicy_ || !ownerAuthed(currentUid())) co_return;
  invitePolicy_ = value;
  emit changed();
  const Json fields{{"invitePolicy", value.toStdString()}};
  co_await save(Doc::Private, fields);
}

QCoro::Task<> ProfileService::setEmailInvites(bool on) {
  if (on == emailInvites_ || !ownerAuthed(currentUid())) co_return;
  emailInvites_ = on;
  emit changed();
  const Json fields{{"emailInvites", on}};
  co_await save(Doc::Private, fields);
}

// Without a time, the one already held stays and is not sent. onCloudAccountability is not called,
// as this change comes from the device and not from the cloud.
QCoro::Task<> ProfileService::setAccountability(bool on, std::optional<DateTime> at) {
  if (!ownerAuthed(currentUid())) co_return;
  accountability_ = on;
  Json fields{{"accountability", on}};
  if (at) {
    accountabilityAt_ = at->toUtc();
    fields["accountabilityAt"] = accountabilityAt_->toIso8601().toStdString();
  }
  emit changed();
  co_await save(Doc::Private, fields);
}

// The lists are kept even without a usable account; only the save needs one. Since they are set
// here first, a snapshot repeating them does not trigger onCloudGhostOverrides.
QCoro::Task<> ProfileService::setGhostOverrides(QStringList on, QStringList off) {
  ghostOn_ = on;
  ghostOff_ = off;
  emit changed();
  const QString uid = currentUid();
  if (!ownerAuthed(uid)) co_return;
  const Json fields{{"ghostOn", list(on)}, {"ghostOff", list(off)}};
  co_await save(Doc::Private, fields);
}

// True means that the address belongs to an account, even if addFriend then changed nothing
// because that friend was already listed.
QCoro::Task<bool> ProfileService::addFriendByEmail(QString addressArgument) {
  const QString address = addressArgument.trimmed().toLower();
  if (address.isEmpty()) co_return false;
  // Trimmed and lowercased like the input, so a difference in case does not hide the user's own
  // address.
  const QString own = authEmail_ ? authEmail_().value_or(QString()).trimmed().toLower() : QString();
  if (address == own) {
    error_ = QStringLiteral("That's your own email address.");
    emit changed();
    co_return false;
  }
  const auto alive = alive_;
  std::optional<QString> uid;
  try {
    uid = co_await gateway_.lookupUidByEmail(address);
  } catch (const std::exception&) {
    // The service may have gone during the lookup, and error_ with it.
    if (!*alive) co_return false;
    error_ = QStringLiteral("Couldn't look up that email — check your connection.");
    emit changed();
    co_return false;
  }
  if (!*alive) co_return false;
  if (!uid) {
    error_ = QStringLiteral("No account uses that email address.");
    emit changed();
    co_return false;
  }
  co_await addFriend(*uid);
  co_return true;
}

QCoro::Task<QString> ProfileService::labelFor(QString uid) {
  // Labels are looked up once per uid and then reused, so a friend's later change of name does not
  // show here.
  if (const auto it = labels_.constFind(uid); it != labels_.constEnd()) co_return *it;
  const auto alive = alive_;
  // The server shows a friend's profile once the friend list holds them.
  co_await savesWritten();
  if (!*alive) co_return shortUid(uid);
  std::optional<Json> doc;
  try {
    doc = co_await gateway_.fetch(uid);
  } catch (const std::exception&) {
    // Not stored in labels_, so a later call asks the cloud again.
    co_return shortUid(uid);
  }
  QString label;
  // The email is used only when the name is missing or blank.
  for (const char* key : {"displayName", "email"}) {
    if (label.isEmpty() && doc) label = text(*doc, key).value_or(QString()).trimmed();
  }
  if (label.isEmpty()) label = shortUid(uid);
  // A missing document stores the short uid as well. Only the insertion needs the service; the
  // label itself is returned either way.
  if (*alive) labels_.insert(uid, label);
  co_return label;
}

}  // namespace lumenfold
