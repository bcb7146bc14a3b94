#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "models/app_user.h"
#include "models/calendar.h"
#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/record_kind.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "models/weather_record.h"
#include "state/database/row_mapping.h"
#include "state/database/sqlite_connection.h"

namespace lumenfold {

// Records of the nine tables, one list per table.
struct RecordLists {
  std::vector<std::shared_ptr<Event>> events;
  std::vector<std::shared_ptr<Task>> tasks;
  std::vector<std::shared_ptr<Tag>> tags;
  std::vector<std::shared_ptr<Goal>> goals;
  std::vector<std::shared_ptr<Canvas>> canvases;
  std::vector<std::shared_ptr<Calendar>> calendars;
  std::vector<std::shared_ptr<WeatherRecord>> weather;
  std::vector<std::shared_ptr<Chapter>> chapters;
  std::vector<std::shared_ptr<Template>> templates;

  // The list of kind K.
  template <RecordKind K>
  auto& of() {
    return memberOfKind<K>(*this, members());
  }
  template <RecordKind K>
  const auto& of() const {
    return memberOfKind<K>(*this, members());
  }

  std::size_t size() const {
    std::size_t total = 0;
    forEachKind([&](auto kind) { total += of<kind>().size(); });
    return total;
  }

 private:
  static constexpr auto members() {
    return std::tuple(&RecordLists::events, &RecordLists::tasks, &RecordLists::tags,
                      &RecordLists::goals, &RecordLists::canvases, &RecordLists::calendars,
                      &RecordLists::weather, &RecordLists::chapters, &RecordLists::templates);
  }
};

// A stored row that could not be read back. It stays in the file: full
// rewrites keep it unless a record with its id replaces it.
struct SkippedRow {
  QString table;
  qint64 rowId = 0;  // the engine's rowid
  SqlValue id;       // the id column as stored
  QString reason;
};

struct LoadedRecords {
  RecordLists records;
  std::vector<SkippedRow> skipped;
};

struct LoadedUsers {
  std::vector<std::shared_ptr<AppUser>> users;
  std::vector<SkippedRow> skipped;
};

// Per table, in table order, the ids of records removed outright.
using RemovedIds = std::vector<std::pair<RecordKind, QStringList>>;

// The load, save and settings operations on the local database. Every
// operation runs its statements on the database worker, each write in one
// transaction, and completes on the calling thread; records are turned into
// rows on the calling thread before anything is handed over. A failure
// fails the returned task and leaves the file as it was.
//
// Coroutine arguments: the references must stay valid only until the first
// suspension; every implementation copies what it keeps before that.
class RecordDatabase {
 public:
  virtual ~RecordDatabase() = default;

  // The owner's rows, plus every shared row of events, tasks, goals,
  // canvases and chapters; rows that do not read are skipped and listed.
  virtual QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) = 0;
  virtual QCoro::Task<LoadedUsers> loadUsers() = 0;

  // Writes the records (a row with the same id is replaced whole), then
  // deletes the removed ids. `ownerId` is the profile whose records these are.
  virtual QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                                    const RemovedIds& removed) = 0;
  // Replaces the owner's rows and every shared row with exactly `records`;
  // of the rows in `keep`, those no record replaces stay.
  virtual QCoro::Task<> saveAll(const QString& ownerId, const RecordLists& records,
                                const std::vector<SkippedRow>& keep) = 0;
  // Rewrites the profiles; of the rows in `keep`, those no profile replaces stay.
  virtual QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                                  const std::vector<SkippedRow>& keep) = 0;
  // Deletes the rows that belong to one profile alone: shared rows, which
  // every profile loads, stay.
  virtual QCoro::Task<> deleteOwnRows(const QString& ownerId) = 0;
  // Deletes every row of every table, settings and profiles included.
  virtual QCoro::Task<> clearLocalCache() = 0;

  virtual QCoro::Task<> setMeta(const QString& key, const QString& value) = 0;
  // The stored text; none for a missing key or a NULL value.
  virtual QCoro::Task<std::optional<QString>> getMeta(const QString& key) = 0;
  // Deletes every setting whose key starts with one of the prefixes.
  virtual QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixes) = 0;
  // Every stored setting that has a text, read at once; none when this
  // database reads its settings only one by one.
  virtual QCoro::Task<std::optional<QHash<QString, QString>>> getAllMeta() {
    co_return std::nullopt;
  }
};

}  // namespace lumenfold
