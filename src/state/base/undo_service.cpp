/*
 * Keeps undo and redo histories of record changes by comparing each touched record's form before a
 * transaction with its form at the end. Inside a transaction, observe sets the record's shadow
 * copy aside as its before-image; outside one it just moves the shadow along. When the outermost
 * transaction ends, commit turns the records that really differ into one entry. Undo and redo
 * share apply, which writes one side of an entry back through the stores and moves the entry to
 * the other stack. Before-images come from the shadows, so commit and apply bring these up to
 * date, and a replaced store has them rebuilt.
 */
#include "state/base/undo_service.h"

#include "state/base/mutation_tracker.h"
#include "state/stores/record_store.h"

#include <algorithm>
#include <thread>

namespace lumenfold {

namespace {

std::optional<QString> shareIdOf(const Snapshot& snap) {
  if (!snap) return std::nullopt;
  const auto it = snap->find("shareId");
  if (it == snap->end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// Lives as long as the program, so valueOr can return a reference to it for a missing key.
const Json kNull;

const Json& valueOr(const Json& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? kNull : *it;
}

}  // namespace

UndoService::UndoService(CanEditShare canEditShare, MutationTracker& tracker,
                         std::vector<RecordStoreBase*> stores, QObject* parent)
    : QObject(parent),
      canEditShare_(std::move(canEditShare)),
      tracker_(tracker),
      stores_(std::move(stores)) {
  // Every store's table gets its shadow map here; observe and recordPut ignore a table that has
  // none.
  for (RecordStoreBase* store : stores_) shadows_.insert(store->table(), {});
}

RecordStoreBase* UndoService::storeFor(const QString& table) const {
  for (RecordStoreBase* store : stores_) {
    if (store->table() == table) return store;
  }
  return nullptr;
}

FrozenRecord UndoService::freeze(const QString& table, const SyncEntity& record) const {
  const RecordStoreBase* store = storeFor(table);
  return store ? store->frozenCopy(record) : nullptr;
}

Snapshot UndoService::snapshot(const SyncEntity& record) {
  return std::make_shared<const Json>(record.toJson());
}

bool UndoService::deepEquals(const Json& a, const Json& b) {
  if (a.is_object() || b.is_object()) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
    // The sizes are equal by now, so walking one side is enough: {"a":1} and {"b":1} fail when "a"
    // is looked up.
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !deepEquals(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array() || b.is_array()) {
    if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!deepEquals(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;  // numbers compare by value, so 1 equals 1.0
}

// A missing key counts as null: {"x":1,"note":null} equals {"x":1} in either order. Two absent
// snapshots are equal, one absent and one present are not.
bool UndoService::sameContent(const Snapshot& a, const Snapshot& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  static const std::string kIgnored[] = {"updatedAt", "serverSeq"};
  auto ignored = [](const std::string& key) { return key == kIgnored[0] || key == kIgnored[1]; };
  for (auto it = a->begin(); it != a->end(); ++it) {
    if (!ignored(it.key()) && !deepEquals(*it, valueOr(*b, it.key()))) return false;
  }
  // The first loop covered the keys of a; what is left are keys only b has, which matter unless
  // they are null.
  for (auto it = b->begin(); it != b->end(); ++it) {
    if (!ignored(it.key()) && !a->contains(it.key()) && !it->is_null()) return false;
  }
  return true;
}

void UndoService::begin(const QString& label) {
  // Stale shadows are rebuilt before the transaction's function runs; later, the copies could
  // already hold its changes and would be useless as before-images.
  if (depth_ == 0 && reseedScheduled_) reseed();
  // Nested transactions only raise the depth, so the outermost label names the entry. A null label
  // falls back to "Change" in commit.
  if (depth_++ == 0) pendingLabel_ = label.isNull() ? std::nullopt : std::optional(label);
}

void UndoService::end() {
  if (--depth_ == 0) commit();
}

void UndoService::observe(const SyncEntity& record, bool hardRemoved) {
  if (!enabled_ || applying_) return;
  if (reseedScheduled_) reseed();
  const QString& table = tableName(record.recordKind());
  if (table.isEmpty() || !shadows_.contains(table)) return;
  auto& shadow = shadows_[table];
  const QString& id = record.recordId();
  if (depth_ > 0 && suppressDepth_ == 0) {
    const Key key{table, id};
    auto it = pendingOps_.find(key);
    // Only the first touch takes the before-image; later touches of the same record in this
    // transaction leave it alone. The shadow itself stays unchanged until commit.
    if (it == pendingOps_.end()) {
      pendingOrder_.push_back(key);
      it = pendingOps_.insert(key, PendingOp{shadow.value(id), false});
    }
    if (hardRemoved) it->hardRemoved = true;
    return;
  }
  // Outside a transaction, or with recording suppressed, the change goes straight into the shadow
  // and so becomes part of the state later transactions are compared with.
  if (hardRemoved) {
    shadow.remove(id);
  } else {
    shadow.insert(id, freeze(table, record));
  }
}

// Moves the shadow to the record's present form without noting a pending change, even inside a
// transaction.
void UndoService::recordPut(const SyncEntity& record) {
  if (!enabled_ || applying_) return;
  if (reseedScheduled_) reseed();
  const QString& table = tableName(record.recordKind());
  if (table.isEmpty() || !shadows_.contains(table)) return;
  shadows_[table].insert(record.recordId(), freeze(table, record));
}

void UndoService::commit() {
  const QString label = pendingLabel_.value_or(QStringLiteral("Change"));
  pendingLabel_.reset();
  if (pendingOps_.isEmpty()) return;

  std::vector<UndoOp> ops;
  for (const Key& key : pendingOrder_) {
    const PendingOp& pending = pendingOps_[key];
    RecordStoreBase* store = storeFor(key.first);
    // The after-image is read from the store at commit, not at the touches, so several edits of
    // one record give a single op. A record created and hard-removed in the same transaction has
    // neither image and is skipped.
    const auto record = store ? store->anyEntityById(key.second) : nullptr;
    const Snapshot after = record ? snapshot(*record) : nullptr;
    const Snapshot before = pending.before ? snapshot(*pending.before) : nullptr;
    if (sameContent(before, after)) continue;
    // A record removed and then put back has an after-image, so it does not count as hard-removed.
    ops.push_back(UndoOp{key.first, key.second, before, after, pending.hardRemoved && !after,
                         shareIdOf(before), shareIdOf(after)});
    auto& shadow = shadows_[key.first];
    if (after) {
      shadow.insert(key.second, store->frozenCopy(*record));
    } else {
      shadow.remove(key.second);
    }
  }
  pendingOps_.clear();
  pendingOrder_.clear();
  if (ops.empty()) return;

  // Tokens start at 1 and travel with their entry between the stacks. A new entry empties the redo
  // stack, and the 101st entry pushes out the oldest.
  undoStack_.push_back(UndoEntry{++nextToken_, label, std::move(ops)});
  redoStack_.clear();
  while (undoStack_.size() > static_cast<std::size_t>(kMaxEntries)) undoStack_.pop_front();
  emit changed();
}

std::optional<QString> UndoService::undo() { return apply(undoStack_, redoStack_, true); }
std::optional<QString> UndoService::redo() { return apply(redoStack_, undoStack_, false); }

bool UndoService::undoIfTop(qint64 token) {
  // An empty undo stack has no token, which differs from any given one, so the answer is false.
  if (lastToken() != token) return false;
  return undo().has_value();
}

std::optional<QString> UndoService::apply(std::deque<UndoEntry>& from, std::deque<UndoEntry>& to,
                                          bool isUndo) {
  lastMessage_.reset();
  if (!enabled_ || from.empty()) return std::nullopt;
  const QString verb = isUndo ? QStringLiteral("undo") : QStringLiteral("redo");
  if (tracker_.batching() || depth_ > 0) {
    lastMessage_ = QStringLiteral("Can't %1 mid-gesture — try again").arg(verb);
    emit changed();
    return std::nullopt;
  }
  // Access is checked for all ops before the first is applied, so a refusal leaves the records
  // untouched. Both share ids count, as an op may have moved its record between shares. The
  // refused entry is dropped, which makes the one below it reachable.
  for (const UndoOp& op : from.back().ops) {
    if (!canEditShare_(op.beforeShareId) || !canEditShare_(op.afterShareId)) {
      const QString label = from.back().label;
      from.pop_back();
      lastMessage_ = QStringLiteral("Can't %1 \"%2\" — no edit access").arg(verb, label);
      emit changed();
      return std::nullopt;
    }
  }

  UndoEntry entry = std::move(from.back());
  from.pop_back();
  // While this is set, observe and recordPut return at once and transact runs its function
  // unrecorded, so applying an entry does not create another.
  applying_ = true;
  try {
    TouchList collected;
    auto applyOp = [&](const UndoOp& op) {
      RecordStoreBase* store = storeFor(op.table);
      if (!store) return;
      const Snapshot& target = isUndo ? op.before : op.after;
      const auto current = store->anyEntityById(op.id);
      // No target means the record did not exist on that side. Undoing a creation soft-deletes it;
      // hard removal happens only when redoing an op that hard-removed its record.
      if (!target) {
        if (!op.hardRemoved) {
          if (current && !current->deleted && store->softDeleteEntity(*current)) {
            collected.push_back(current);
          }
        } else if (current) {
          store->hardRemoveEntity(*current);
        }
        return;
      }
      auto restored = store->entityFromJson(*target);
      // The sequence number never goes backwards: restoring a form with 5 over a held record with
      // 9 keeps 9.
      if (current && current->serverSeq > restored->serverSeq) {
        restored->serverSeq = current->serverSeq;
      }
      // The cloud copy stays where it is; a restored share id is a move.
      if (current) restored->cloudShareId = current->cloudShareId;
      // The held record takes the restored values: an editor holding it
      // keeps editing what gets saved.
      collected.push_back(store->putEntity(std::move(restored)));
      store->removedIds.remove(op.id);
    };
    // Undo runs the ops backwards, so a record first touched after another is also reverted before
    // it.
    if (isUndo) {
      for (auto it = entry.ops.rbegin(); it != entry.ops.rend(); ++it) applyOp(*it);
    } else {
      for (const UndoOp& op : entry.ops) applyOp(op);
    }
    tracker_.touch(collected);
    // The shadows were not updated while applying, so they are taken anew here, after touch, to
    // include whatever it left in the records.
    for (const UndoOp& op : entry.ops) {
      RecordStoreBase* store = storeFor(op.table);
      auto& shadow = shadows_[op.table];
      const auto now = store ? store->anyEntityById(op.id) : nullptr;
      if (now) {
        shadow.insert(op.id, store->frozenCopy(*now));
      } else {
        shadow.remove(op.id);
      }
    }
  } catch (...) {
    // Left set, this flag would keep all later changes from being recorded.
    applying_ = false;
    throw;
  }
  applying_ = false;
  const QString label = entry.label;
  to.push_back(std::move(entry));
  emit changed();
  return label;
}

void UndoService::enable() {
  if (enabled_) return;
  enabled_ = true;
  reseed();
  emit changed();
}

void UndoService::clearHistory() {
  undoStack_.clear();
  redoStack_.clear();
  emit changed();
}

void UndoService::storeReplaced() {
  if (!enabled_) return;
  // Entries describe records of the replaced contents, so none of them is kept.
  clearHistory();
  // Several stores are usually replaced in a row: the copies are marked stale
  // and rebuilt once, before the next transaction or record can need them.
  reseedScheduled_ = true;
}

void UndoService::reseed() {
  reseedScheduled_ = false;
  struct Original {
    const RecordStoreBase* store;
    const SyncEntity* record;
  };
  std::vector<Original> originals;
  for (RecordStoreBase* store : stores_) {
    store->forEachEntity(
        [&](const std::shared_ptr<SyncEntity>& r) { originals.push_back({store, r.get()}); });
  }
  // A copy reaches every text of its record, each somewhere else in memory,
  // so a large planner is copied by several threads at once. Nothing else
  // runs meanwhile: this thread waits for them.
  std::vector<FrozenRecord> copies(originals.size());
  // Each index belongs to exactly one range, so the threads write to separate elements and need no
  // lock.
  const auto copyRange = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      copies[i] = originals[i].store->frozenCopy(*originals[i].record);
  };
  constexpr std::size_t kPerThread = 8000;
  // Below 16000 records this thread does all the copying. The core count can be reported as 0,
  // hence the lower bound of 1.
  const std::size_t threads = std::clamp<std::size_t>(
      originals.size() / kPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  {
    // Leaving this block joins the helpers, so the copies are complete before they are moved into
    // the shadows.
    std::vector<std::jthread> helpers;
    // Rounded up so that no record is left over: 25000 records on 3 threads give slices of 8334,
    // and the last one is cut off at 25000.
    const std::size_t slice = (originals.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(copyRange, t * slice, std::min(originals.size(), (t + 1) * slice));
    }
    copyRange(0, std::min(originals.size(), slice));
  }
  for (RecordStoreBase* store : stores_) {
    auto& shadow = shadows_[store->table()];
    shadow.clear();
    shadow.reserve(static_cast<qsizetype>(store->liveCount() + store->tombstoneCount()));
  }
  const RecordStoreBase* lastStore = nullptr;
  QHash<QString, FrozenRecord>* shadow = nullptr;
  for (std::size_t i = 0; i < originals.size(); ++i) {
    // The originals were gathered store by store, so the map is looked up once per run of records
    // instead of once per record.
    if (originals[i].store != lastStore) {
      lastStore = originals[i].store;
      shadow = &shadows_[lastStore->table()];
    }
    shadow->insert(originals[i].record->recordId(), std::move(copies[i]));
  }
}

std::optional<QString> UndoService::undoLabel() const {
  if (undoStack_.empty()) return std::nullopt;
  return undoStack_.back().label;
}

std::optional<QString> UndoService::redoLabel() const {
  if (redoStack_.empty()) return std::nullopt;
  return redoStack_.back().label;
}

std::optional<qint64> UndoService::lastToken() const {
  if (undoStack_.empty()) return std::nullopt;
  return undoStack_.back().token;
}

}  // namespace lumenfold
