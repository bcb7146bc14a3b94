#include <QDebug>
#include <algorithm>
#include <array>
#include <cmath>

#include "state/app_state/app_state.h"
#include "state/sync/cloud_setting_keys.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"

namespace lumenfold {

struct FirestoreSyncService::PullOutcome {
  FirestoreCollection c;
  std::exception_ptr error;
  std::vector<RemoteDoc> pulled;
};

struct FirestoreSyncService::PushJob {
  FirestoreCollection c;
  FirestoreCollection::Records dirty;
};

enum class FirestoreSyncService::Placement {
  Merge,
  Skip,
  // The share's copy replaces the device's personal one.
  Adopt,
  // A personal copy of a record the share holds: passed over and removed.
  Stray,
  // A newer personal copy of a record the device holds in a share: merged
  // only when the share no longer holds it live (it moved out).
  Ask,
};

struct FirestoreSyncService::PushOutcome {
  std::exception_ptr error;
  PushJob job;
  std::vector<Json> payloads;
};

namespace {

// Documents before this moment carry no usable server time.
constexpr qint64 kYear2000 = 946'684'800;

RecordKind kindOf(const FirestoreCollection& c) {
  return kindForSyncName(c.kind.toStdString()).value_or(RecordKind::Task);
}

bool refused(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudError& e) {
    return e.code() == u"permission-denied";
  } catch (...) {
    return false;
  }
}

QCoro::Task<bool> finished(QCoro::Task<>&& taskArgument) {
  QCoro::Task<> task = std::move(taskArgument);
  co_await task;
  co_return true;
}

RemoteDocuments documentsOf(std::array<std::vector<Json>, kStoredKindCount>& lists) {
  RemoteDocuments out;
  out.events = std::move(lists[storeIndex(RecordKind::Event)]);
  out.tasks = std::move(lists[storeIndex(RecordKind::Task)]);
  out.tags = std::move(lists[storeIndex(RecordKind::Tag)]);
  out.goals = std::move(lists[storeIndex(RecordKind::Goal)]);
  out.canvases = std::move(lists[storeIndex(RecordKind::Canvas)]);
  out.calendars = std::move(lists[storeIndex(RecordKind::Calendar)]);
  out.weather = std::move(lists[storeIndex(RecordKind::Weather)]);
  out.chapters = std::move(lists[storeIndex(RecordKind::Chapter)]);
  out.templates = std::move(lists[storeIndex(RecordKind::Template)]);
  return out;
}

// A clean local record that already reads as the document does (the
// device's own push read back after a restart, say): merging it would
// change nothing, yet would rewrite the record, notify every view and
// reconcile the whole store.
bool heldAsIs(const RecordStoreBase& store, const SyncEntity& remote) {
  const std::shared_ptr<SyncEntity> local = store.anyEntityById(remote.recordId());
  return local && !local->dirty && local->toJson() == remote.toJson();
}

FirestoreSyncService::Outcome abandonedOutcome() {
  FirestoreSyncService::Outcome out;
  out.abandoned = true;
  return out;
}

}  // namespace

QString FirestoreSyncService::cursorKey(const QString& uid, const QString& cursorId) const {
  return QString::fromLatin1(settings::kSyncCursorPrefix) + cursorId + u':' + uid;
}

bool FirestoreSyncService::stillOwner(const QString& uid) const {
  return !disposed_ && accountUsable(uid) && !app_.switchingUser();
}

QCoro::Task<std::optional<FsCursor>> FirestoreSyncService::loadCursor(
    const QString& uidArgument, const QString& cursorIdArgument) {
  const QString key = cursorKey(uidArgument, cursorIdArgument);
  if (const auto it = cursors_.constFind(key); it != cursors_.cend()) co_return *it;
  const auto alive = alive_;
  const std::optional<QString> stored = co_await app_.getSetting(key);
  if (!*alive) co_return std::nullopt;
  // An entry made meanwhile (a save or a clear) wins over the stored text.
  if (const auto it = cursors_.constFind(key); it != cursors_.cend()) co_return *it;
  const std::optional<FsCursor> cursor = FsCursor::decode(stored);
  cursors_.insert(key, cursor);
  co_return cursor;
}

QCoro::Task<> FirestoreSyncService::saveCursor(const QString& uidArgument,
                                               const QString& cursorIdArgument, FsCursor cursor) {
  const QString key = cursorKey(uidArgument, cursorIdArgument);
  const auto alive = alive_;
  co_await app_.setSetting(key, cursor.encode());
  if (!*alive) co_return;
  cursors_.insert(key, cursor);
}

void FirestoreSyncService::rememberEcho(const QString& id, const QString& updatedAt) {
  Echo echo = echoes_.take(id);
  if (echo.order != 0) echoOrder_.erase(echo.order);
  echo.texts.append(updatedAt);
  if (echo.texts.size() > kEchoesPerRecord) echo.texts.removeFirst();
  echo.order = ++echoStamp_;
  echoOrder_.emplace(echo.order, id);
  echoes_.insert(id, std::move(echo));
  while (echoes_.size() > kEchoRecords) {
    const auto oldest = echoOrder_.begin();
    echoes_.remove(oldest->second);
    echoOrder_.erase(oldest);
  }
}

bool FirestoreSyncService::consumeEcho(const RemoteDoc& doc) {
  const Json* id = json::find(doc.data, "id");
  if (!id || !id->is_string()) return false;
  const auto it = echoes_.find(json::toQString(id->get<std::string>()));
  if (it == echoes_.end()) return false;
  const Json* updatedAt = json::find(doc.data, "updatedAt");
  if (!updatedAt || !updatedAt->is_string()) return false;
  const QString text = json::toQString(updatedAt->get<std::string>());
  if (!it->texts.removeOne(text)) return false;
  if (it->texts.isEmpty()) {
    echoOrder_.erase(it->order);
    echoes_.erase(it);
  }
  observeSkew(text, doc.cursor);
  return true;
}

void FirestoreSyncService::observeSkew(const QString& updatedAt, const FsCursor& cursor) {
  if (cursor.seconds < kYear2000) return;
  const std::optional<DateTime> local = DateTime::parseIso8601(updatedAt);
  if (!local) return;
  const qint64 serverMs = cursor.seconds * 1000 + cursor.nanoseconds / 1'000'000;
  const qint64 sample = local->microsSinceEpoch() / 1000 - serverMs;
  const bool before = clockSuspect();
  skewMs_ = skewMs_ ? qint64(std::llround(0.7 * double(*skewMs_) + 0.3 * double(sample))) : sample;
  if (clockSuspect() != before) emit changed();
}

FirestoreSyncService::Placement FirestoreSyncService::placement(
    const FirestoreCollection& c, const SyncEntity& remote,
    const QSet<QString>& sharedThisCycle) const {
  const std::shared_ptr<SyncEntity> local =
      app_.core().store(kindOf(c)).anyEntityById(remote.recordId());
  if (!c.sharePath) {
    if (sharedThisCycle.contains(remote.recordId())) return Placement::Stray;
    if (!local || !local->shareId) return Placement::Merge;
    // The device holds the share's copy. A personal one no newer than it is
    // left over; a newer one may have taken the record out of the share.
    if (remote.deleted) return Placement::Skip;
    if (!local->deleted) {
      return remote.updatedAt <= local->updatedAt ? Placement::Stray : Placement::Ask;
    }
    return remote.updatedAt >= local->updatedAt ? Placement::Merge : Placement::Skip;
  }
  if (remote.shareId != c.shareId()) return Placement::Skip;
  if (!local || local->shareId == remote.shareId) return Placement::Merge;
  if (local->shareId) return Placement::Skip;
  // Held as personal: the share's live copy of the account's own record
  // wins; its tombstone is of a record that left the share, and the
  // personal copy stays. Another member's document never takes over a
  // personal record.
  return remote.deleted || remote.ownerId != local->ownerId ? Placement::Skip : Placement::Adopt;
}

std::optional<CloudFirestoreGateway::Leaving> FirestoreSyncService::leavingOf(
    const QString& uid, const FirestoreCollection& c, const SyncEntity& record,
    const Json& payload) const {
  if (record.serverSeq == 0 || record.cloudShareId == c.shareId()) return std::nullopt;
  if (!record.cloudShareId) {
    return CloudFirestoreGateway::Leaving{FirestoreCollection::personalPath(uid, c.name), {}};
  }
  // The share it leaves keeps a tombstone for its members, where this
  // account may still write there; otherwise the share is gone for it.
  for (const FirestoreCollection& from : shareCollections_) {
    if (from.name != c.name || from.shareId() != record.cloudShareId || !from.writable) continue;
    Json tombstone = payload;
    tombstone["deleted"] = true;
    tombstone["shareId"] = record.cloudShareId->toStdString();
    return CloudFirestoreGateway::Leaving{from.pathFor(uid), std::move(tombstone)};
  }
  return std::nullopt;
}

QCoro::Task<> FirestoreSyncService::removeStrays(
    std::vector<std::pair<QString, QString>> strays) {
  if (strays.empty()) co_return;
  // A stray left behind is met and removed again by the next device.
  try {
    co_await withinLimit(finished(gateway_.remove(strays)), kPushLimit, timers_,
                         QStringLiteral("removal of personal copies"));
  } catch (const std::exception& e) {
    qWarning("sync: personal copies of shared records stay for now: %s", e.what());
  }
}

void FirestoreSyncService::saveTotals() {
  [[maybe_unused]] auto run =
      app_.setSetting(settings::kCostTotals.name(), json::dump(meter_.totalsJson()));
}

QCoro::Task<FirestoreSyncService::PullOutcome> FirestoreSyncService::pullOne(
    const QString& uidArgument, const FirestoreCollection& collection, bool scoped) {
  const QString uid = uidArgument;
  PullOutcome out{collection, {}, {}};
  const QString cursorId = out.c.cursorId();
  const auto alive = alive_;
  try {
    const std::optional<FsCursor> cursor = co_await loadCursor(uid, cursorId);
    if (!*alive) co_return out;
    const std::vector<RemoteDoc> waiting = snapshotDocs_.take(cursorId);
    if (scoped && !waiting.empty()) {
      for (const RemoteDoc& doc : waiting) {
        if (!cursor || doc.cursor > *cursor) out.pulled.push_back(doc);
      }
    } else {
      out.pulled = co_await withinLimit(gateway_.pull(out.c.pathFor(uid), cursor), kPullLimit,
                                        timers_, QStringLiteral("pull of ") + cursorId);
    }
  } catch (...) {
    out.error = std::current_exception();
    out.pulled.clear();
  }
  co_return out;
}

QCoro::Task<FirestoreSyncService::PushOutcome> FirestoreSyncService::pushOne(
    const QString& uidArgument, const PushJob& jobArgument) {
  const QString uid = uidArgument;
  PushOutcome out{{}, jobArgument, {}};
  out.payloads.reserve(out.job.dirty.size());
  std::vector<std::optional<CloudFirestoreGateway::Leaving>> leaving;
  leaving.reserve(out.job.dirty.size());
  for (const auto& record : out.job.dirty) {
    Json payload = out.job.c.toJson(*record);
    payload["serverSeq"] = 1;
    leaving.push_back(leavingOf(uid, out.job.c, *record, payload));
    out.payloads.push_back(std::move(payload));
  }
  if (out.payloads.empty()) co_return out;
  try {
    co_await withinLimit(finished(gateway_.push(out.job.c.pathFor(uid), out.payloads, leaving)),
                         kPushLimit,
                         timers_, QStringLiteral("push of ") + out.job.c.cursorId());
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

QCoro::Task<FirestoreSyncService::Outcome> FirestoreSyncService::runCycle(
    const QString& uidArgument, const Scope& scopeArgument) {
  const QString uid = uidArgument;
  const Scope scope = scopeArgument;
  const auto alive = alive_;

  std::vector<FirestoreCollection> selected;
  for (FirestoreCollection& c : activeCollections()) {
    if (!scope || scope->contains(c.cursorId())) selected.push_back(std::move(c));
  }

  // Every pull at once, then their outcomes in order.
  std::vector<QCoro::Task<PullOutcome>> pulling;
  pulling.reserve(selected.size());
  for (const FirestoreCollection& c : selected) pulling.push_back(pullOne(uid, c, bool(scope)));
  std::vector<PullOutcome> pulls;
  for (auto& task : pulling) pulls.push_back(co_await task);
  if (!*alive || !stillOwner(uid)) co_return abandonedOutcome();

  Outcome outcome;
  QSet<QString> caughtUp;
  std::vector<std::pair<QString, FsCursor>> newCursors;
  std::array<std::vector<Json>, kStoredKindCount> merge;
  std::vector<std::shared_ptr<SyncEntity>> adopted;
  std::vector<std::pair<QString, QString>> strays;
  struct Asked {
    RecordKind kind;
    QString shareId;
    QString name;
    Json doc;
  };
  std::vector<Asked> asked;
  // Records whose share copy this cycle brings in, by kind: a personal copy
  // of one of them, met in the same cycle, is a stray.
  std::array<QSet<QString>, kStoredKindCount> sharedThisCycle;
  bool anyMerge = false;
  // The shares' pulls first, so the personal ones know what they hold.
  std::stable_partition(pulls.begin(), pulls.end(),
                        [](const PullOutcome& p) { return bool(p.c.sharePath); });
  for (PullOutcome& pull : pulls) {
    const QString cursorId = pull.c.cursorId();
    if (pull.error) {
      (pull.c.sharePath ? outcome.shareErrors : outcome.personalErrors)
          .push_back({cursorId, pull.error});
      continue;
    }
    if (int(pull.pulled.size()) < kPageSize) {
      caughtUp.insert(cursorId);
    } else {
      outcome.continueScope.insert(cursorId);
    }
    if (pull.pulled.empty()) continue;
    FsCursor newest = pull.pulled.front().cursor;
    for (const RemoteDoc& doc : pull.pulled) newest = std::max(newest, doc.cursor);
    newCursors.emplace_back(cursorId, newest);
    const RecordKind kind = kindOf(pull.c);
    std::vector<Json>& list = merge[storeIndex(kind)];
    QSet<QString>& shared = sharedThisCycle[storeIndex(kind)];
    const RecordStoreBase& store = app_.core().store(kind);
    for (RemoteDoc& doc : pull.pulled) {
      if (consumeEcho(doc)) continue;
      // An unreadable document is passed over aloud: the cursor moves past
      // it, and the local record it would have replaced stays.
      std::shared_ptr<SyncEntity> remote;
      try {
        remote = store.entityFromJson(doc.data);
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Skipped a document of %1 that could not be read (%2): %3")
                                    .arg(cursorId, json::text(doc.data, "id"), errorMessage(e));
        ++skipped_;
        continue;
      }
      if (!remote) continue;
      const Placement place = placement(pull.c, *remote, shared);
      if (place == Placement::Skip) {
        qWarning().noquote() << (pull.c.sharePath
                                     ? QStringLiteral("Skipped a document of %1 that is not of the share: %2")
                                     : QStringLiteral("Kept the share's copy over a document of %1: %2"))
                                    .arg(cursorId, remote->recordId());
        continue;
      }
      if (place == Placement::Stray) {
        strays.emplace_back(FirestoreCollection::personalPath(uid, pull.c.name), remote->recordId());
        continue;
      }
      if (pull.c.sharePath && !remote->deleted) shared.insert(remote->recordId());
      if (place == Placement::Ask) {
        const auto local = store.anyEntityById(remote->recordId());
        asked.push_back({kind, *local->shareId, pull.c.name, std::move(doc.data)});
        continue;
      }
      if (place == Placement::Adopt) {
        strays.emplace_back(FirestoreCollection::personalPath(uid, pull.c.name), remote->recordId());
        remote->dirty = false;
        adopted.push_back(std::move(remote));
        continue;
      }
      if (heldAsIs(store, *remote)) continue;
      list.push_back(std::move(doc.data));
      anyMerge = true;
    }
  }
  for (Asked& a : asked) {
    std::optional<DocumentSnapshot> held;
    bool read = true;
    try {
      held = co_await gateway_.store().getDocument(
          QStringLiteral("shares/") + a.shareId + u'/' + a.name, json::text(a.doc, "id"));
    } catch (const std::exception& e) {
      qWarning("sync: a personal copy of a shared record is passed over: %s", e.what());
      read = false;
    }
    if (!*alive || !stillOwner(uid)) co_return abandonedOutcome();
    if (!read) continue;
    meter_.addReads(1);
    if (held && !json::boolean(held->data, "deleted")) {
      strays.emplace_back(FirestoreCollection::personalPath(uid, a.name), json::text(a.doc, "id"));
      continue;
    }
    merge[storeIndex(a.kind)].push_back(std::move(a.doc));
    anyMerge = true;
  }
  if (anyMerge) app_.applySyncResponse({}, {}, documentsOf(merge));
  if (!adopted.empty()) {
    app_.core().undo.suppress([&] {
      for (auto& remote : adopted) app_.core().store(remote->recordKind()).putEntity(remote);
    });
    app_.core().tracker.touch();
    anyMerge = true;
  }

  // The cursors are stored while the pushes travel, and are in the file
  // before anything is acknowledged.
  QCoro::Task<> storing = storeCursors(uid, std::move(newCursors), anyMerge);
  if (!stillOwner(uid)) {
    co_await storing;
    co_return abandonedOutcome();
  }

  std::vector<PushJob> jobs;
  PushedEditCounts editCounts;
  for (const FirestoreCollection& c : selected) {
    if (!c.writable || !caughtUp.contains(c.cursorId())) continue;
    PushJob job{c, dirtyOf(c)};
    for (const auto& record : job.dirty) editCounts.insert(record->recordId(), record->editCount);
    jobs.push_back(std::move(job));
  }
  std::vector<QCoro::Task<PushOutcome>> pushing;
  pushing.reserve(jobs.size());
  for (const PushJob& job : jobs) pushing.push_back(pushOne(uid, job));
  QCoro::Task<> sweeping = removeStrays(std::move(strays));
  std::vector<PushOutcome> pushes;
  for (auto& task : pushing) pushes.push_back(co_await task);
  co_await sweeping;
  co_await storing;
  if (!*alive || !stillOwner(uid)) co_return abandonedOutcome();

  std::vector<Json> acknowledgements;
  for (const PushOutcome& push : pushes) {
    if (push.error) {
      (push.job.c.sharePath ? outcome.shareErrors : outcome.personalErrors)
          .push_back({push.job.c.cursorId(), push.error});
      if (push.job.c.sharePath && refused(push.error)) {
        co_await rollBack(uid, push.job);
        if (!*alive) co_return abandonedOutcome();
      }
      continue;
    }
    if (push.payloads.empty()) continue;
    for (const Json& payload : push.payloads) {
      const Json* updatedAt = json::find(payload, "updatedAt");
      if (updatedAt && updatedAt->is_string())
        rememberEcho(json::text(payload, "id"), json::toQString(updatedAt->get<std::string>()));
    }
    const std::string kind = push.job.c.kind.toStdString();
    for (const auto& record : push.job.dirty) {
      record->cloudShareId = push.job.c.shareId();
      acknowledgements.push_back(
          {{"id", record->recordId().toStdString()}, {"kind", kind}, {"serverSeq", 1}});
    }
  }
  if (!acknowledgements.empty()) {
    app_.applySyncResponse(acknowledgements, editCounts);
    co_await app_.flush();
    if (!*alive) co_return abandonedOutcome();
  }
  saveTotals();
  co_return outcome;
}

QCoro::Task<> FirestoreSyncService::storeCursors(
    QString uid, std::vector<std::pair<QString, FsCursor>> cursors, bool merged) {
  if (cursors.empty()) co_return;
  const auto alive = alive_;
  // The merged records reach the file before the cursors move past them;
  // a page of echoes and of documents held as they are needs no save.
  if (merged) {
    co_await app_.flush();
    if (!*alive) co_return;
  }
  std::vector<QCoro::Task<>> saving;
  for (const auto& [cursorId, cursor] : cursors) saving.push_back(saveCursor(uid, cursorId, cursor));
  for (auto& task : saving) co_await task;
}

// The share refused the changes (the user may only view it now): each
// record goes back to what the share holds, and one the share never had
// goes away, so the device shows what everyone else sees.
QCoro::Task<> FirestoreSyncService::rollBack(QString uid, PushJob job) {
  const auto alive = alive_;
  const QString path = job.c.pathFor(uid);
  RecordStoreBase& store = app_.core().store(kindOf(job.c));
  std::vector<std::pair<std::shared_ptr<SyncEntity>, std::optional<DocumentSnapshot>>> held;
  try {
    for (const auto& record : job.dirty) {
      held.emplace_back(record, co_await gateway_.store().getDocument(path, record->recordId()));
      if (!*alive) co_return;
    }
  } catch (const std::exception& e) {
    // Not even readable: the share is leaving this account and is purged.
    qWarning("sync: a refused share change stays until the share is gone: %s", e.what());
    co_return;
  }
  meter_.addReads(qint64(held.size()));
  app_.core().undo.suppress([&] {
    for (const auto& [record, doc] : held) {
      std::shared_ptr<SyncEntity> remote;
      if (doc) {
        try {
          remote = store.entityFromJson(doc->data);
        } catch (const std::exception&) {
        }
      }
      if (remote) {
        remote->dirty = false;
        remote->serverSeq = 1;
        store.putEntity(remote);
      } else {
        store.hardRemoveEntity(*record);
      }
    }
  });
  refusal_ = QString::fromUtf8(kViewOnly);
  app_.core().tracker.touch();
  co_await app_.flush();
}

}  // namespace lumenfold
