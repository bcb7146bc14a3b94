/*
 * Builds the descriptors that tell sync where a record kind lives and which of its records wait to
 * be pushed. Personal and share descriptors read the same stores and differ by a filter on
 * shareId, so a record is pushed under its current home. The closures hold AppState by reference,
 * so it must outlive them.
 */
#include "state/sync/firestore_collection.h"

#include "state/app_state/app_state.h"

namespace lumenfold {

QString FirestoreCollection::cursorId() const {
  if (!sharePath) return name;
  // "shares/ab" with "tasks" gives "shares:ab:tasks", distinct from the personal "tasks", so the
  // two keep separate cursors.
  return QString(*sharePath).replace(u'/', u':') + u':' + name;
}

QString FirestoreCollection::pathFor(const QString& uid) const {
  if (!sharePath) return personalPath(uid, name);
  return *sharePath + u'/' + name;
}

QString FirestoreCollection::personalPath(const QString& uid, const QString& name) {
  return QStringLiteral("users/") + uid + u'/' + name;
}

std::optional<QString> FirestoreCollection::shareId() const {
  if (!sharePath) return std::nullopt;
  // Takes all that follows the first slash: "shares/ab" gives "ab".
  return sharePath->section(u'/', 1);
}

namespace {

template <RecordKind K>
FirestoreCollection descriptorOf(AppState& app, std::function<bool(const SyncEntity&)> keep) {
  FirestoreCollection c;
  c.name = tableName(K);
  c.kind = QString::fromLatin1(kindInfo(K).syncName);
  // Queries the store at call time, so records that turn dirty after the descriptor was built are
  // still found.
  c.dirtySource = [&app, keep = std::move(keep)] {
    FirestoreCollection::Records out;
    for (auto& r : app.core().storeOf<K>().dirtyToPush()) {
      if (keep(*r)) out.push_back(std::move(r));
    }
    return out;
  };
  c.toJson = [](const SyncEntity& r) { return r.toJson(); };
  return c;
}

template <RecordKind K>
FirestoreCollection personal(AppState& app) {
  return descriptorOf<K>(app, [](const SyncEntity& r) { return !r.shareId; });
}

template <RecordKind K>
FirestoreCollection ofShare(AppState& app, bool writable, const QString& shareId) {
  FirestoreCollection c =
      descriptorOf<K>(app, [shareId](const SyncEntity& r) { return r.shareId == shareId; });
  c.sharePath = QStringLiteral("shares/") + shareId;
  c.writable = writable;
  return c;
}

}  // namespace

std::vector<FirestoreCollection> firestoreCollectionsFor(AppState& app) {
  std::vector<FirestoreCollection> out;
  // The kind arrives as a constant carried in its type, which lets it serve as a template
  // argument.
  forEachKind([&](auto kind) { out.push_back(personal<kind>(app)); });
  return out;
}

std::vector<FirestoreCollection> shareCollectionsFor(AppState& app, bool writable,
                                                     const QString& kind, const QString& shareId) {
  if (kind == u"task") return {ofShare<RecordKind::Task>(app, writable, shareId)};
  if (kind == u"chapter") return {ofShare<RecordKind::Chapter>(app, writable, shareId)};
  if (kind == u"event") return {ofShare<RecordKind::Event>(app, writable, shareId)};
  // Any kind not matched above, an unknown one included, gets the project's three collections.
  return {ofShare<RecordKind::Canvas>(app, writable, shareId),
          ofShare<RecordKind::Goal>(app, writable, shareId),
          ofShare<RecordKind::Task>(app, writable, shareId)};
}

}  // namespace lumenfold
