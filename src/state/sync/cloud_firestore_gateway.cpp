/*
 * Moves documents between the sync engine and the store, with serverUpdatedAt as the thread
 * through it all. push() stamps the field with the server's time, queryAfter() sorts and filters
 * by it, and toRemoteDoc() lifts it out of the data into the cursor. The coroutines may outlive
 * the session that started them, so they work on locals after an await and watch the meter through
 * a QPointer: once it is gone they throw "cancelled".
 */
#include "state/sync/cloud_firestore_gateway.h"

#include <QPointer>

#include "platform/cloud/cloud_error.h"
#include "state/sync/cost_meter.h"
#include "util/date_time.h"

namespace lumenfold {

namespace {

const QString kServerUpdatedAt = QStringLiteral("serverUpdatedAt");

Json timestampOf(const FsCursor& cursor) {
  return cloud_value::timestamp({cursor.seconds, int(cursor.nanoseconds)});
}

Json serverTimeOf(const DocumentSnapshot& doc) {
  const auto it = doc.data.find("serverUpdatedAt");
  // A document without the field yields a null value, so two such documents compare as equal in
  // the tie check of pull().
  return it == doc.data.end() ? Json() : *it;
}

}  // namespace

RemoteDoc CloudFirestoreGateway::toRemoteDoc(DocumentSnapshot doc) {
  RemoteDoc out;
  // Anything but an object becomes an empty one, so the key lookups and erasures below stay valid.
  out.data = doc.data.is_object() ? std::move(doc.data) : Json::object();
  if (const auto it = out.data.find("serverUpdatedAt"); it != out.data.end()) {
    // If the value cannot be read as a timestamp, the cursor keeps its default; the field is
    // dropped either way.
    if (const auto at = cloud_value::timestampOf(*it)) out.cursor = {at->seconds, at->nanoseconds};
    out.data.erase(it);
  }
  // Both bookkeeping fields stay out of the record's data; push() adds them afresh on the way out.
  out.data.erase("expireAt");
  return out;
}

DocumentQuery CloudFirestoreGateway::queryAfter(const QString& path,
                                                const std::optional<FsCursor>& cursor) const {
  DocumentQuery q;
  q.collection = path;
  q.orderBy = kServerUpdatedAt;
  // Strictly greater: a document with exactly the cursor's timestamp is not read again, which is
  // why pull() must return all that share its last timestamp. Without a cursor the query starts at
  // the oldest.
  if (cursor) q.greaterThan = timestampOf(*cursor);
  return q;
}

QCoro::Task<std::vector<RemoteDoc>> CloudFirestoreGateway::pull(const QString& pathArgument,
                                                                std::optional<FsCursor> cursor) {
  const QString path = pathArgument;
  DocumentQuery q = queryAfter(path, cursor);
  q.limit = kPageSize;
  // The session may end while a read is out; what it owned is not touched.
  const QPointer<CostMeter> meter(&meter_);
  DocumentStore& db = db_;
  std::vector<DocumentSnapshot> docs = co_await db.query(q);
  if (!meter) throw CloudError(QStringLiteral("cancelled"));
  // A query that finds nothing still counts as one read: 0 documents count 1, 500 count 500.
  meter->addReads(std::max<qint64>(1, qint64(docs.size())));
  // Only a full page can cut through a group of equal timestamps. If documents 498 to 503 share
  // one, the first page ends at 500; the loop fetches on, keeps 501 to 503 and stops at 504.
  if (int(docs.size()) == kPageSize) {
    // The documents that share the last one's timestamp come along.
    const Json tie = serverTimeOf(docs.back());
    bool more = true;
    while (more) {
      // The position names time and id together, so the next page starts inside the tied group and
      // not after it.
      q.startAfter = DocumentQuery::Position{serverTimeOf(docs.back()), docs.back().id};
      std::vector<DocumentSnapshot> page = co_await db.query(q);
      if (!meter) throw CloudError(QStringLiteral("cancelled"));
      meter->addReads(std::max<qint64>(1, qint64(page.size())));
      more = int(page.size()) == kPageSize;
      for (DocumentSnapshot& doc : page) {
        // The first document with another time ends the group. It and the rest of the page are
        // dropped, though counted as read; the next pull starts with them.
        if (serverTimeOf(doc) != tie) {
          more = false;
          break;
        }
        docs.push_back(std::move(doc));
      }
      if (page.empty()) more = false;
    }
  }
  std::vector<RemoteDoc> out;
  out.reserve(docs.size());
  for (DocumentSnapshot& doc : docs) out.push_back(toRemoteDoc(std::move(doc)));
  co_return out;
}

QCoro::Task<> CloudFirestoreGateway::push(const QString& pathArgument,
                                          const std::vector<Json>& payloadsArgument,
                                          const std::vector<std::optional<Leaving>>& leavingArgument) {
  const QString path = pathArgument;
  const std::vector<Json> payloads = payloadsArgument;
  const std::vector<std::optional<Leaving>> leaving = leavingArgument;
  if (payloads.empty()) co_return;
  // One expiry for the whole call: 7,776,000 seconds are 90 days from now.
  const Json expiry = cloud_value::timestamp(CloudTimestamp::fromDateTime(
      Clock::now().toUtc() + std::chrono::seconds(kTombstoneExpirySeconds)));
  const auto written = [&](const QString& collection, const Json& payload) {
    DocumentWrite w;
    w.collection = collection;
    w.id = json::text(payload, "id");
    w.data = payload;
    // The server fills in the time at commit, so cursor order does not hang on this device's
    // clock.
    w.data["serverUpdatedAt"] = cloud_value::serverTimestamp();
    if (json::boolean(payload, "deleted")) w.data["expireAt"] = expiry;
    return w;
  };
  qint64 writes = 0;
  qint64 deletes = 0;
  const QPointer<CostMeter> meter(&meter_);
  DocumentStore& db = db_;
  std::vector<DocumentWrite> batch;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    std::vector<DocumentWrite> group{written(path, payloads[i])};
    // The list may be shorter than the payloads, or hold empty entries; those payloads are written
    // alone.
    if (i < leaving.size() && leaving[i]) {
      if (leaving[i]->tombstone) {
        group.push_back(written(leaving[i]->path, *leaving[i]->tombstone));
      } else {
        DocumentWrite gone{leaving[i]->path, group.front().id};
        gone.remove = true;
        group.push_back(std::move(gone));
      }
    }
    // A group of one or two writes is never split. With 449 in the batch, a pair would make 451,
    // so the 449 are committed and the pair opens the next batch.
    if (batch.size() + group.size() > std::size_t(kBatchSize)) {
      co_await db.commit(batch);
      if (!meter) throw CloudError(QStringLiteral("cancelled"));
      batch.clear();
    }
    for (DocumentWrite& w : group) {
      (w.remove ? deletes : writes) += 1;
      batch.push_back(std::move(w));
    }
  }
  if (!batch.empty()) co_await db.commit(batch);
  if (!meter) throw CloudError(QStringLiteral("cancelled"));
  meter->addWrites(writes);
  for (qint64 i = 0; i < deletes; ++i) meter->addDeletes();
}

QCoro::Task<> CloudFirestoreGateway::remove(
    const std::vector<std::pair<QString, QString>>& pathsAndIdsArgument) {
  const std::vector<std::pair<QString, QString>> pathsAndIds = pathsAndIdsArgument;
  const QPointer<CostMeter> meter(&meter_);
  DocumentStore& db = db_;
  // 1000 documents go out as 450, 450 and 100; an empty list commits nothing.
  for (std::size_t start = 0; start < pathsAndIds.size(); start += kBatchSize) {
    const std::size_t end = std::min(pathsAndIds.size(), start + kBatchSize);
    std::vector<DocumentWrite> batch;
    for (std::size_t i = start; i < end; ++i) {
      DocumentWrite gone{pathsAndIds[i].first, pathsAndIds[i].second};
      gone.remove = true;
      batch.push_back(std::move(gone));
    }
    co_await db.commit(batch);
    if (!meter) throw CloudError(QStringLiteral("cancelled"));
    // Counted after each run, so runs already committed are on the meter even if a later one
    // fails.
    for (std::size_t i = start; i < end; ++i) meter->addDeletes();
  }
}

std::unique_ptr<ListenerRegistration> CloudFirestoreGateway::watch(
    const QString& path, const std::optional<FsCursor>& cursor, DocsHandler onDocs,
    DocumentStore::ErrorHandler onError) {
  DocumentQuery q = queryAfter(path, cursor);
  // Starting from the present keeps the collection's whole history out of the first snapshot.
  if (!cursor) q.greaterThan = cloud_value::timestamp(CloudTimestamp::fromDateTime(Clock::now()));
  // Shared because a std::function may be copied: all copies must see the same flag, and the
  // handler can change it without being mutable.
  auto first = std::make_shared<bool>(true);
  // A plain pointer, unlike in pull() and push(): the registration must be dropped before the
  // meter goes.
  CostMeter* meter = &meter_;
  return db_.listen(
      q,
      [first, meter, onDocs = std::move(onDocs)](const QuerySnapshot& snapshot) {
        const qint64 changes = qint64(snapshot.changes.size());
        // The opening snapshot counts as at least one read, later ones as their number of changes:
        // an empty first adds 1, an empty later one 0.
        meter->addReads(*first ? std::max<qint64>(1, changes) : changes);
        *first = false;
        if (snapshot.fromCache) return;
        std::vector<RemoteDoc> docs;
        for (const DocumentChange& change : snapshot.changes) {
          // Removed only says that a document left the query, and a pending write is not yet
          // confirmed by the server; neither is handed on.
          if (change.type == DocumentChangeType::Removed || change.document.hasPendingWrites)
            continue;
          docs.push_back(toRemoteDoc(change.document));
        }
        if (!docs.empty()) onDocs(std::move(docs));
      },
      std::move(onError));
}

}  // namespace lumenfold
