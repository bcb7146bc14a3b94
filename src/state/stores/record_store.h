#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "models/sync_entity.h"
#include "state/stores/record_list.h"
#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class UndoService;

// Ids in insertion order without repeats.
class OrderedIdSet {
 public:
  void insert(const QString& id) {
    if (!set_.contains(id)) {
      set_.insert(id);
      order_.append(id);
    }
  }
  bool remove(const QString& id) {
    if (!set_.remove(id)) return false;
    order_.removeOne(id);
    return true;
  }
  bool contains(const QString& id) const { return set_.contains(id); }
  const QStringList& ids() const { return order_; }
  qsizetype size() const { return order_.size(); }
  bool isEmpty() const { return order_.isEmpty(); }
  void clear() {
    set_.clear();
    order_.clear();
  }
  // Hands the ids over and empties the set.
  QStringList take() {
    set_.clear();
    return std::exchange(order_, {});
  }

 private:
  QSet<QString> set_;
  QStringList order_;
};

// What the undo service and the persistence side need of any store,
// whatever its record type.
class RecordStoreBase : public UnsavedListener {
 public:
  RecordStoreBase(MutationTracker& tracker, RecordKind kind) : tracker_(tracker), kind_(kind) {}
  virtual ~RecordStoreBase() = default;

  void unsavedChanged(SyncEntity& record, bool unsaved) override {
    if (unsaved) {
      unsavedRecords_.insert(&record);
    } else {
      unsavedRecords_.erase(&record);
    }
  }
  std::size_t unsavedCount() const { return unsavedRecords_.size(); }
  RecordStoreBase(const RecordStoreBase&) = delete;
  RecordStoreBase& operator=(const RecordStoreBase&) = delete;

  RecordKind kind() const { return kind_; }
  const QString& table() const { return tableName(kind_); }
  bool requiresAck() const { return kindInfo(kind_).requiresAck; }
  MutationTracker& tracker() const { return tracker_; }

  // The service told of every change; none while unset.
  void setUndoService(UndoService* undo) { undo_ = undo; }
  // Ids removed outright since the last save.
  OrderedIdSet removedIds;

  virtual std::shared_ptr<SyncEntity> anyEntityById(const QString& id) const = 0;
  // Whether this very object is the store's record for its id.
  virtual bool holds(const SyncEntity& record) const = 0;
  // Reads a record of this store's type; throws what the reader throws.
  virtual std::shared_ptr<SyncEntity> entityFromJson(const Json& json) const = 0;
  // Answers the store's own record for the id, as put does.
  virtual std::shared_ptr<SyncEntity> putEntity(std::shared_ptr<SyncEntity> record) = 0;
  virtual bool softDeleteEntity(SyncEntity& record) = 0;
  virtual bool hardRemoveEntity(SyncEntity& record) = 0;
  // Live records, then tombstones.
  virtual void forEachEntity(
      const std::function<void(const std::shared_ptr<SyncEntity>&)>& fn) const = 0;
  // A copy of a record of this store's type that nothing changes later.
  virtual std::shared_ptr<const SyncEntity> frozenCopy(const SyncEntity& record) const = 0;
  virtual std::size_t liveCount() const = 0;
  virtual std::size_t tombstoneCount() const = 0;
  virtual void clear() = 0;
  virtual int pruneTombstones(DateTime cutoff) = 0;
  virtual void stampOwner(const QString& ownerId) = 0;
  virtual void mergeRemote(const std::vector<Json>& documents) = 0;

 protected:
  // Records of this store whose `unsaved` flag is set, so a save costs what
  // changed rather than what is held.
  std::unordered_set<const SyncEntity*> unsavedRecords_;

  void adopt(SyncEntity& record, bool unsaved) {
    record.setUnsavedListener(this);
    record.setUnsaved(unsaved);
  }
  void release(SyncEntity& record) {
    record.setUnsavedListener(nullptr);
    unsavedRecords_.erase(&record);
  }

  void warnSkipped(const Json& document, const std::exception& e) const;
  void reportObserved(const SyncEntity& record);
  void reportPut(const SyncEntity& record);
  void reportHardRemoved(const SyncEntity& record);
  void reportReplaced();

 private:
  MutationTracker& tracker_;
  UndoService* undo_ = nullptr;
  RecordKind kind_;
};

// The single owner of every record of one kind: live records, tombstones,
// an index by id and the ids removed outright since the last save.
//
// A store never stamps or notifies; its callers touch the tracker.
template <typename T>
class RecordStore : public RecordStoreBase {
 public:
  using Ptr = std::shared_ptr<T>;

  RecordStore(MutationTracker& tracker, RecordKind kind) : RecordStoreBase(tracker, kind) {}
  ~RecordStore() override { releaseAll(); }

  const RecordList<T>& live() const { return live_; }
  const RecordList<T>& tombstones() const { return tombstones_; }

  // Appends a record whose id is new.
  void add(const Ptr& record) {
    live_.append(record);
    index_.insert(record->id, record);
    adopt(*record, true);
    reportObserved(*record);
  }

  Ptr byId(const QString& id) const {
    const Ptr* found = liveEntry(id);
    return found ? *found : Ptr();
  }
  Ptr anyById(const QString& id) const { return index_.value(id); }
  // The live record without taking a share of it, for long read-only walks
  // that would otherwise pay two atomic counts per lookup.
  const T* peek(const QString& id) const {
    const Ptr* found = liveEntry(id);
    return found ? found->get() : nullptr;
  }

  // Live records, then tombstones; copy with allRecords() before changing
  // the store while walking.
  template <typename F>
  void forEach(F&& fn) const {
    for (const Ptr& r : live_) fn(r);
    for (const Ptr& r : tombstones_) fn(r);
  }
  std::vector<Ptr> allRecords() const {
    std::vector<Ptr> out = live_.toVector();
    for (const Ptr& r : tombstones_) out.push_back(r);
    return out;
  }

  bool softDelete(T& record) {
    if (!live_.remove(&record)) return false;
    record.deleted = true;
    record.setUnsaved(true);
    tombstones_.append(index_.value(record.id));
    reportObserved(record);
    return true;
  }

  bool hardRemove(T& record) {
    if (!live_.remove(&record) && !tombstones_.remove(&record)) return false;
    const Ptr keep = index_.take(record.id);
    release(record);
    removedIds.insert(record.id);
    reportHardRemoved(record);
    return true;
  }

  // Inserts a record by id, or gives the record the store holds under that
  // id the values of `record`: the held object stays the one live object,
  // so whoever holds it keeps editing what gets saved. The store's record
  // goes to the list its `deleted` flag names, becomes the undo baseline
  // and is answered; callers go on with the answer, not with `record`.
  Ptr put(const Ptr& record) {
    Ptr held = index_.value(record->id);
    if (held) {
      // The caller may have flipped `deleted` on this very object.
      if (!live_.remove(held.get())) tombstones_.remove(held.get());
      if (held != record) *held = *record;
    } else {
      held = record;
      index_.insert(held->id, held);
    }
    (held->deleted ? tombstones_ : live_).append(held);
    adopt(*held, true);
    reportPut(*held);
    return held;
  }

  // Last writer wins by updatedAt; unreadable documents are skipped.
  void mergeRemote(const std::vector<Json>& documents) override {
    for (const Json& doc : documents) {
      Ptr remote;
      try {
        remote = T::fromJson(doc);
      } catch (const std::exception& e) {
        warnSkipped(doc, e);
        continue;
      }
      if (!remote) continue;
      const Ptr local = index_.value(remote->id);
      if (local && remote->updatedAt < local->updatedAt) {
        if (!local->dirty) {
          local->dirty = true;
          local->setUnsaved(true);
        }
        continue;
      }
      put(remote);
    }
  }

  int pruneTombstones(DateTime cutoff) override {
    int removed = 0;
    for (const Ptr& t : tombstones_.toVector()) {
      if (!t->dirty && (!requiresAck() || t->serverSeq != 0) && t->updatedAt < cutoff) {
        if (hardRemove(*t)) ++removed;
      }
    }
    return removed;
  }

  // Records the cloud still has to hear of.
  std::vector<Ptr> dirtyToPush() const {
    std::vector<Ptr> out;
    forEach([&](const Ptr& r) {
      if (r->dirty || (requiresAck() && r->serverSeq == 0)) out.push_back(r);
    });
    return out;
  }

  // Replaces every record by `records`. A record whose id the store held
  // keeps its object, which takes the loaded values. What the store held and
  // the loaded objects come back, released from it, so that the caller may
  // let go of them elsewhere; dropping the answer frees them here.
  std::shared_ptr<void> reload(std::vector<Ptr> records) {
    releaseAll();
    Prepared filed = file(std::move(records), index_);
    listenTo(filed);
    return takeFiled(std::move(filed));
  }

  // A store's lists and index built from loaded records, away from the
  // store: any thread may make it, and only an empty store can take it
  // whole (one that holds records merges the records instead).
  struct Prepared {
    RecordList<T> live;
    RecordList<T> tombstones;
    QHash<QString, Ptr> index;
    std::vector<Ptr> records;
  };

  // Reads nothing of the store but its index, whose records a loaded
  // record of the same id updates in place; the store must not change, nor
  // anyone read its records, until it takes the answer.
  Prepared prepare(std::vector<Ptr> records) const { return file(std::move(records), index_); }

  // As reload, for a prepared load.
  std::shared_ptr<void> takePrepared(Prepared prepared) {
    releaseAll();
    listenTo(prepared);
    return takeFiled(std::move(prepared));
  }

  void clear() override {
    releaseAll();
    live_.clear();
    tombstones_.clear();
    index_.clear();
    removedIds.clear();
    reportReplaced();
  }

  void stampOwner(const QString& ownerId) override {
    forEach([&](const Ptr& r) {
      if (!r->shareId) r->ownerId = ownerId;
    });
  }

  // Every record whose `unsaved` flag is set, live ones first.
  std::vector<Ptr> unsavedRecords() const {
    std::vector<Ptr> out;
    out.reserve(unsavedRecords_.size());
    for (const SyncEntity* r : unsavedRecords_) {
      const T* record = static_cast<const T*>(r);
      if (Ptr owned = index_.value(record->id); owned.get() == record) out.push_back(owned);
    }
    std::stable_partition(out.begin(), out.end(), [](const Ptr& r) { return !r->deleted; });
    return out;
  }

  static Ptr fromJson(const Json& json) { return T::fromJson(json); }

  // RecordStoreBase
  std::shared_ptr<SyncEntity> anyEntityById(const QString& id) const override {
    return anyById(id);
  }
  bool holds(const SyncEntity& record) const override {
    const auto it = index_.constFind(record.recordId());
    return it != index_.cend() && it->get() == &record;
  }
  std::shared_ptr<SyncEntity> entityFromJson(const Json& json) const override {
    return T::fromJson(json);
  }
  std::shared_ptr<SyncEntity> putEntity(std::shared_ptr<SyncEntity> record) override {
    return put(std::static_pointer_cast<T>(std::move(record)));
  }
  bool softDeleteEntity(SyncEntity& record) override { return softDelete(static_cast<T&>(record)); }
  bool hardRemoveEntity(SyncEntity& record) override { return hardRemove(static_cast<T&>(record)); }
  void forEachEntity(
      const std::function<void(const std::shared_ptr<SyncEntity>&)>& fn) const override {
    forEach([&](const Ptr& r) { fn(r); });
  }
  std::shared_ptr<const SyncEntity> frozenCopy(const SyncEntity& record) const override {
    return std::allocate_shared<T>(PooledAllocator<T>(), static_cast<const T&>(record));
  }
  std::size_t liveCount() const override { return live_.size(); }
  std::size_t tombstoneCount() const override { return tombstones_.size(); }

 private:
  // The index's entry for the live record with this id, or null.
  const Ptr* liveEntry(const QString& id) const {
    const auto it = index_.constFind(id);
    return it != index_.cend() && !(*it)->deleted ? &*it : nullptr;
  }

  // Files `records` into new lists and an index. A loaded record whose id
  // `held` has gives its values to the held object, which takes its place.
  Prepared file(std::vector<Ptr> records, const QHash<QString, Ptr>& held) const {
    Prepared p;
    const auto deleted =
        std::count_if(records.begin(), records.end(), [](const Ptr& r) { return r->deleted; });
    p.live.reserve(records.size() - std::size_t(deleted));
    p.tombstones.reserve(std::size_t(deleted));
    p.index.reserve(qsizetype(records.size()));
    for (const Ptr& loaded : records) {
      Ptr r = loaded;
      if (!held.isEmpty()) {
        if (const auto it = held.constFind(loaded->id); it != held.cend() && *it != loaded) {
          r = *it;
          // A loaded object no one else holds gives its values up, and takes
          // the held ones along to be freed with it.
          if (loaded.use_count() == 1) {
            *r = std::move(*loaded);
          } else {
            *r = *loaded;
          }
        }
      }
      (r->deleted ? p.tombstones : p.live).append(r);
      p.index.insert(r->id, r);
      // Saved as read; the store's list of unsaved records has none of
      // them, and until the store takes them no store hears of them.
      r->setUnsavedListener(nullptr);
      r->setUnsaved(false);
    }
    p.records = std::move(records);
    return p;
  }

  void listenTo(const Prepared& p) {
    for (const Ptr& r : p.live) r->setUnsavedListener(this);
    for (const Ptr& r : p.tombstones) r->setUnsavedListener(this);
  }

  // Puts filed lists in place of the store's; what it held comes back with
  // the loaded objects, released from it.
  std::shared_ptr<void> takeFiled(Prepared filed) {
    auto replaced = std::make_shared<Contents>(Contents{
        std::exchange(live_, std::move(filed.live)),
        std::exchange(tombstones_, std::move(filed.tombstones)),
        std::exchange(index_, std::move(filed.index)), std::move(filed.records)});
    removedIds.clear();
    reportReplaced();
    return replaced;
  }

  void releaseAll() {
    for (const Ptr& r : live_) r->setUnsavedListener(nullptr);
    for (const Ptr& r : tombstones_) r->setUnsavedListener(nullptr);
    unsavedRecords_.clear();
  }

  struct Contents {
    RecordList<T> live;
    RecordList<T> tombstones;
    QHash<QString, Ptr> index;
    std::vector<Ptr> loaded;
  };

  RecordList<T> live_;
  RecordList<T> tombstones_;
  QHash<QString, Ptr> index_;
};

}  // namespace lumenfold
