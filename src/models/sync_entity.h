#pragma once

#include <QString>

#include <optional>

#include "models/model_object.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// The kinds of synced record, in the order stores are listed everywhere.
enum class RecordKind { Event, Task, Tag, Goal, Canvas, Calendar, Weather, Chapter, Template, Habit };

// The sync fields every synced record carries. `dirty`, `unsaved` and
// `editCount` are local bookkeeping and never reach JSON.
//
// Records have identity, not value equality: stores hold them as
// shared_ptr and a record is the same record only as the same object.
struct SyncEntity : ModelObject {
  SyncEntity() = default;
  SyncEntity(const SyncEntity&) = default;
  SyncEntity& operator=(const SyncEntity&) = default;

  virtual RecordKind recordKind() const = 0;
  virtual const QString& recordId() const = 0;
  // The record's JSON form: its own keys, then the sync keys.
  virtual Json toJson() const = 0;

  QString ownerId = QStringLiteral("default");
  DateTime updatedAt = Clock::now();
  bool deleted = false;
  std::optional<QString> shareId;
  bool dirty = false;
  bool unsaved = true;
  int editCount = 0;
  qint64 serverSeq = 0;

  // The five sync values a record constructor takes; a missing updatedAt
  // keeps the construction moment.
  struct Init {
    QString ownerId = QStringLiteral("default");
    std::optional<DateTime> updatedAt;
    bool deleted = false;
    bool dirty = false;
    qint64 serverSeq = 0;
  };

  void initSync(const Init& init);
  void initSync(const QString& owner, std::optional<DateTime> updated, bool isDeleted,
                bool isDirty, qint64 seq) {
    initSync(Init{owner, updated, isDeleted, isDirty, seq});
  }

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

  // Everything a record reader passes to its constructor.
  static Init initFrom(const Json& json);
  // initSync from the map, then shareId, as every record reader does.
  void readSyncFields(const Json& json);
};

}  // namespace lumenfold
