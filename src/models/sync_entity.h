#pragma once

#include <QString>

#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// The sync fields every synced record carries. `dirty`, `unsaved` and
// `editCount` are local bookkeeping and never reach JSON.
struct SyncEntity {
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
