#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "models/model_object.h"
#include "models/record_kind.h"
#include "util/block_pool.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

struct SyncEntity;

// Told whenever a record's `unsaved` flag changes, so a store can hand the
// next save just the records it must write.
class UnsavedListener {
 public:
  virtual void unsavedChanged(SyncEntity& record, bool unsaved) = 0;

 protected:
  ~UnsavedListener() = default;
};

// The sync fields every synced record carries. `dirty`, `unsaved`,
// `editCount` and `cloudShareId` are local bookkeeping and never reach JSON.
//
// Records have identity, not value equality: stores hold them as
// shared_ptr and a record is the same record only as the same object.
struct SyncEntity : ModelObject {
  SyncEntity() = default;
  // A copy is a new object: it belongs to no store until one takes it.
  SyncEntity(const SyncEntity& o)
      : ModelObject(o),
        ownerId(o.ownerId),
        updatedAt(o.updatedAt),
        deleted(o.deleted),
        shareId(o.shareId),
        cloudShareId(o.cloudShareId),
        dirty(o.dirty),
        editCount(o.editCount),
        serverSeq(o.serverSeq),
        unsaved_(o.unsaved_) {}
  SyncEntity& operator=(const SyncEntity& o) {
    ownerId = o.ownerId;
    updatedAt = o.updatedAt;
    deleted = o.deleted;
    shareId = o.shareId;
    cloudShareId = o.cloudShareId;
    dirty = o.dirty;
    editCount = o.editCount;
    serverSeq = o.serverSeq;
    setUnsaved(o.unsaved_);
    return *this;
  }

  virtual RecordKind recordKind() const = 0;
  virtual const QString& recordId() const = 0;
  // The record's JSON form: its own keys, then the sync keys.
  virtual Json toJson() const = 0;

  QString ownerId = kDefaultProfileId;
  DateTime updatedAt = Clock::now();
  bool deleted = false;
  std::optional<QString> shareId;
  // Where the cloud copy lives once the record is in the cloud (serverSeq
  // set): this share's collections, or the personal ones when none. A push
  // that finds the record moved hands it over from there.
  std::optional<QString> cloudShareId;
  bool dirty = false;
  int editCount = 0;
  qint64 serverSeq = 0;

  // The record has changes not yet written to the local database. Set
  // through setUnsaved so the owning store keeps count of such records.
  bool unsaved() const { return unsaved_; }
  void setUnsaved(bool value) {
    unsaved_ = value;
    if (unsavedListener_) unsavedListener_->unsavedChanged(*this, value);
  }
  void setUnsavedListener(UnsavedListener* listener) { unsavedListener_ = listener; }

  // The sync values every record's `Args` carries as `.sync`; a missing
  // updatedAt keeps the construction moment.
  struct Init {
    QString ownerId = kDefaultProfileId;
    std::optional<DateTime> updatedAt;
    bool deleted = false;
    bool dirty = false;
    qint64 serverSeq = 0;
    std::optional<QString> shareId;
  };

  // The one place a record takes its sync values.
  void initSync(Init init);

  // ownerId, updatedAt (UTC), deleted, serverSeq, then shareId when set.
  Json syncFieldsToJson() const;
  // Appends syncFieldsToJson() to a record's own keys.
  void appendSyncFields(Json& map) const;

  static QString ownerIdFrom(const Json& json);
  static DateTime updatedAtFrom(const Json& json);
  static bool deletedFrom(const Json& json);
  static qint64 serverSeqFrom(const Json& json);
  static std::optional<QString> shareIdFrom(const Json& json);
  static std::optional<DateTime> dateFrom(const Json& value);

  // The sync values of a record's map, the share id included.
  static Init initFrom(const Json& json);

 private:
  bool unsaved_ = true;
  UnsavedListener* unsavedListener_ = nullptr;
};

// The one way a record is made, by JSON and row readers alike: its own
// values, then its sync values, both read before anything is built.
template <typename T>
std::shared_ptr<T> buildRecord(typename T::Args args, SyncEntity::Init sync) {
  args.sync = std::move(sync);
  return std::allocate_shared<T>(PooledAllocator<T>(), std::move(args));
}

}  // namespace lumenfold
