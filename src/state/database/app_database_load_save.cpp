// The data operations of AppDatabase: loading and saving records and
// profiles, clearing, and the settings table.

#include <QSet>
#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <mutex>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "state/base/setting_keys.h"
#include "state/database/app_database.h"
#include "util/heap_advice.h"
#include "util/json.h"

namespace lumenfold {

namespace {

// Spared rows are named by their id text: a rowid freed by deleting a row
// may be handed to a new one. Rows without a text id have only the rowid.
constexpr std::string_view kNotSpared =
    "(typeof(id) <> 'text' OR id NOT IN (SELECT value FROM json_each(?))) "
    "AND rowid NOT IN (SELECT value FROM json_each(?))";

// The statement texts of one table, made once from its fixed name.
struct TableStatements {
  std::string select;             // the rows one profile loads, with their rowid
  std::string selectSlice;        // ... whose rowid lies in [from, to)
  std::string lowestRowid;
  std::string highestRowid;
  std::string deleteRows;         // the same rows, for a full rewrite
  std::string deleteRowsKeeping;  // ... sparing the rows of kNotSpared
  std::string deleteOwnRows;      // the rows of one profile alone
  std::string deleteById;
  std::string deleteAll;
};

const TableStatements& statements(RecordKind table) {
  static const std::array<TableStatements, kStoredKindCount> all = [] {
    std::array<TableStatements, kStoredKindCount> out;
    for (RecordKind t : kStoredKinds) {
      const RecordKindInfo& info = kindInfo(t);
      const std::string name(info.table);
      const std::string condition =
          info.holdsSharedRows ? "(owner_id = ? OR share_id IS NOT NULL)" : "owner_id = ?";
      TableStatements& s = out[storeIndex(t)];
      s.select = "SELECT rowid, * FROM " + name + " WHERE " + condition;
      s.selectSlice = s.select + " AND rowid >= ? AND rowid < ?";
      s.lowestRowid = "SELECT min(rowid) FROM " + name;
      s.highestRowid = "SELECT max(rowid) FROM " + name;
      s.deleteRows = "DELETE FROM " + name + " WHERE " + condition;
      s.deleteRowsKeeping = s.deleteRows + " AND " + std::string(kNotSpared);
      s.deleteOwnRows = "DELETE FROM " + name + " WHERE owner_id = ?" +
                        (info.holdsSharedRows ? " AND share_id IS NULL" : "");
      s.deleteById = "DELETE FROM " + name + " WHERE id = ?";
      s.deleteAll = "DELETE FROM " + name;
    }
    return out;
  }();
  return all[storeIndex(table)];
}

// A weather row written before rows were keyed by owner carries the bare id.
constexpr std::string_view kDeleteBareWeatherRow =
    "DELETE FROM weather WHERE id = ? AND owner_id = ?";
constexpr std::string_view kDeleteWeatherRecord =
    "DELETE FROM weather WHERE owner_id = ? AND (id = ? OR id = ?)";

// Statements with their values, built on the calling thread and run on the
// worker, each distinct text prepared once.
class WriteBatch {
 public:
  void add(std::string_view sql, SqlRow row) { items_.push_back({sql, std::move(row)}); }
  void add(std::string_view sql, std::vector<SqlValue> params) {
    items_.push_back({sql, SqlRow(nullptr, std::move(params))});
  }
  void run(SqliteConnection& db) const {
    for (const Item& item : items_) {
      SqliteStatement& statement = db.cached(item.sql);
      statement.bindAll(item.row.values());
      while (statement.step()) {
      }
    }
  }
  std::size_t size() const { return items_.size(); }

 private:
  struct Item {
    std::string_view sql;
    SqlRow row;
  };
  std::vector<Item> items_;
};

// Each kind's row writer and reader, in store order.
constexpr auto kToRow =
    std::tuple(&detail::eventToRow, &detail::taskToRow, &detail::tagToRow, &detail::goalToRow,
               &detail::canvasToRow, &detail::calendarToRow, &detail::weatherToRow,
               &detail::chapterToRow, &detail::templateToRow);
constexpr auto kFromQuery = std::tuple(
    &detail::eventFromQuery, &detail::taskFromQuery, &detail::tagFromQuery, &detail::goalFromQuery,
    &detail::canvasFromQuery, &detail::calendarFromQuery, &detail::weatherFromQuery,
    &detail::chapterFromQuery, &detail::templateFromQuery);

// Applies `fn(table, records, toRow)` to each list in table order.
template <typename F>
void forEachList(const RecordLists& r, F&& fn) {
  forEachKind([&](auto kind) {
    fn(kind(), r.template of<kind>(), std::get<storeIndex(kind)>(kToRow));
  });
}

// The rows of `table` among `keep` whose stored id no written row takes
// over, as the two JSON lists of kNotSpared; none when nothing is spared.
std::optional<std::pair<QString, QString>> sparedRows(const QString& table,
                                                      const std::vector<SkippedRow>& keep,
                                                      const QSet<QString>& writtenIds) {
  Json ids = Json::array();
  Json rowIds = Json::array();
  for (const SkippedRow& row : keep) {
    if (row.table != table) continue;
    if (row.id.isText()) {
      if (!writtenIds.contains(row.id.text())) ids.push_back(row.id.text().toStdString());
    } else {
      rowIds.push_back(row.rowId);
    }
  }
  if (ids.empty() && rowIds.empty()) return std::nullopt;
  return std::pair{json::dump(ids), json::dump(rowIds)};
}

// A part of a table by rowid, [from, to).
struct RowidSlice {
  qint64 from;
  qint64 to;
};

template <typename T, typename Reader>
void readTable(SqliteConnection& db, RecordKind table, const QString& ownerId,
               std::optional<RowidSlice> slice, Reader reader, SharedTexts& shared,
               std::vector<std::shared_ptr<T>>& into, std::vector<SkippedRow>& skipped) {
  const TableStatements& texts = statements(table);
  SqliteStatement query = db.prepare(slice ? texts.selectSlice : texts.select);
  if (slice) {
    query.bindAll({ownerId, slice->from, slice->to});
  } else {
    query.bindAll({ownerId});
  }
  while (query.step()) {
    try {
      into.push_back(reader(query, &shared));
    } catch (const std::exception& e) {
      const SqlRow row = query.row();
      skipped.push_back(
          SkippedRow{tableName(table), row.values()[0].integer(), row["id"], errorMessage(e)});
    }
  }
}

// Whether `db`'s file can be opened a second time, for reading alongside it.
bool canOpenAgain(const SqliteConnection& db) {
  const QString path = db.path();
  return !path.isEmpty() && path != QLatin1String(":memory:") &&
         !path.startsWith(QLatin1String("file:"));
}

// Another connection to the file at `path`, for reading alongside the
// worker's own; none when it cannot be opened.
std::unique_ptr<SqliteConnection> otherReader(const QString& path) {
  try {
    auto reader = SqliteConnection::open(path, /*create*/ false);
    // It reads each page once: a cache would only take memory to fill.
    reader->exec("PRAGMA cache_size = 32");
    return reader;
  } catch (const DatabaseError&) {
    return nullptr;
  }
}

// Tasks and events, most of a planner, are read in slices of rowids, every
// slice on a connection and thread of its own, while `db` reads the rest;
// the slices join in rowid order, so the lists come out as one read would
// give them. No write can come between the reads: writes run on this
// worker, which is busy here.
constexpr int kTaskSlices = 4;
constexpr int kEventSlices = 3;
constexpr int kMostSlices = std::max(kTaskSlices, kEventSlices);

LoadedRecords loadAllOnWorker(SqliteConnection& db, const QString& ownerId) {
  adviseLargeThreadHeapPages();
  LoadedRecords out;
  // Slice 0 is `out`'s own lists; it also holds the kinds read whole.
  std::array<RecordLists, kMostSlices> rest;
  const auto lists = [&](int slice) -> RecordLists& {
    return slice == 0 ? out.records : rest[std::size_t(slice)];
  };
  std::array<std::array<std::vector<SkippedRow>, kStoredKindCount>, kMostSlices> skipped;
  const QString path = db.path();
  // A slice whose connection would not open is read here afterwards.
  std::vector<std::function<void()>> leftOver;
  std::mutex leftOverMutex;
  std::vector<std::future<void>> reads;
  std::array<bool, kStoredKindCount> split{};
  const auto startSplit = [&](auto kind, int slices) {
    constexpr std::size_t at = storeIndex(kind);
    const std::optional<SqlValue> low = db.queryValue(statements(kind()).lowestRowid);
    const std::optional<SqlValue> high = db.queryValue(statements(kind()).highestRowid);
    if (!low || low->isNull() || !high || high->isNull()) return;
    const qint64 first = low->integer();
    const qint64 span = high->integer() - first + 1;
    const auto cut = [&](int i) {
      if (i == 0) return std::numeric_limits<qint64>::min();
      if (i == slices) return std::numeric_limits<qint64>::max();
      return first + span * i / slices;
    };
    for (int i = 0; i < slices; ++i) {
      const RowidSlice slice{cut(i), cut(i + 1)};
      RecordLists* into = &lists(i);
      std::vector<SkippedRow>* skippedInto = &skipped[std::size_t(i)][at];
      const auto readOn = [=, &ownerId](SqliteConnection& connection) {
        SharedTexts shared;
        readTable(connection, kind(), ownerId, slice, std::get<at>(kFromQuery), shared,
                  into->template of<kind>(), *skippedInto);
      };
      reads.push_back(std::async(std::launch::async, [=, &path, &db, &leftOver, &leftOverMutex] {
        adviseLargeThreadHeapPages();
        // Opened here, so that the slices open their connections at once.
        if (const auto reader = otherReader(path)) {
          readOn(*reader);
          return;
        }
        const std::lock_guard lock(leftOverMutex);
        leftOver.push_back([=, &db] { readOn(db); });
      }));
    }
    split[at] = true;
  };
  if (canOpenAgain(db)) {
    startSplit(std::integral_constant<RecordKind, RecordKind::Task>(), kTaskSlices);
    startSplit(std::integral_constant<RecordKind, RecordKind::Event>(), kEventSlices);
  }
  {
    SharedTexts shared;
    forEachKind([&](auto kind) {
      constexpr std::size_t at = storeIndex(kind);
      if (split[at]) return;
      readTable(db, kind(), ownerId, std::nullopt, std::get<at>(kFromQuery), shared,
                out.records.of<kind>(), skipped[0][at]);
    });
  }
  // Every read ends before any is answered: they write into `out`.
  std::exception_ptr failure;
  for (std::future<void>& read : reads) {
    try {
      read.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  for (const auto& read : leftOver) read();
  forEachKind([&](auto kind) {
    constexpr std::size_t at = storeIndex(kind);
    auto& list = out.records.of<kind>();
    for (int i = 1; i < kMostSlices; ++i) {
      auto& more = rest[std::size_t(i)].template of<kind>();
      list.insert(list.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
    }
    for (int i = 0; i < kMostSlices; ++i) {
      const auto& rows = skipped[std::size_t(i)][at];
      out.skipped.insert(out.skipped.end(), rows.begin(), rows.end());
    }
  });
  return out;
}

QHash<QString, QString> allMetaOnWorker(SqliteConnection& db);

LoadedUsers loadUsersOnWorker(SqliteConnection& db) {
  LoadedUsers out;
  SqliteStatement query = db.prepare("SELECT rowid, * FROM users");
  while (query.step()) {
    try {
      out.users.push_back(detail::userFromQuery(query));
    } catch (const std::exception& e) {
      const SqlRow row = query.row();
      out.skipped.push_back(SkippedRow{QStringLiteral("users"), row.values()[0].integer(),
                                       row["id"], errorMessage(e)});
    }
  }
  return out;
}

// Runs the batch in one transaction.
void commitBatch(SqliteConnection& db, const WriteBatch& batch) {
  SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
  batch.run(db);
  transaction.commit();
}

}  // namespace

const std::string& AppDatabase::loadStatement(RecordKind table) { return statements(table).select; }

std::unique_ptr<AppDatabase::EarlyRead> AppDatabase::readEarly(SqliteConnection& db,
                                                               const ProfilePick& pick) {
  auto early = std::make_unique<EarlyRead>();
  try {
    early->users = loadUsersOnWorker(db);
    early->meta = allMetaOnWorker(db);
    const std::optional<QString> uid = pick(early->users->users, *early->meta);
    if (uid) {
      early->uid = *uid;
      early->records = loadAllOnWorker(db, *uid);
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  return early;
}

QCoro::Task<LoadedRecords> AppDatabase::loadAll(const QString& ownerArgument) {
  const QString ownerId = ownerArgument;
  auto job = [ownerId](SqliteConnection& db, EarlyRead* early) {
    if (early && early->records && early->uid == ownerId) {
      LoadedRecords read = std::move(*early->records);
      early->forget();
      return read;
    }
    if (early) early->forget();
    return loadAllOnWorker(db, ownerId);
  };
  co_return co_await runReading(std::move(job));
}

QCoro::Task<LoadedUsers> AppDatabase::loadUsers() {
  auto job = [](SqliteConnection& db, EarlyRead* early) {
    if (early && early->users) {
      LoadedUsers read = std::move(*early->users);
      early->users.reset();
      return read;
    }
    if (early) early->forget();
    return loadUsersOnWorker(db);
  };
  co_return co_await runReading(std::move(job));
}

QCoro::Task<> AppDatabase::saveChanges(const QString& ownerArgument, const RecordLists& records,
                                       const RemovedIds& removed) {
  // Rows are made here, before the first suspension: each record is written
  // as it is now, and the caller's lists need not outlive this call.
  const QString ownerId = ownerArgument;
  WriteBatch batch;
  forEachList(records, [&](RecordKind table, const auto& list, auto toRow) {
    const std::string& insert = detail::insertOrReplaceStatement(table);
    for (const auto& record : list) {
      if (table == RecordKind::Weather) {
        batch.add(kDeleteBareWeatherRow, std::vector<SqlValue>{record->id, record->ownerId});
      }
      batch.add(insert, toRow(*record));
    }
  });
  for (const auto& [table, ids] : removed) {
    for (const QString& id : ids) {
      if (table == RecordKind::Weather) {
        batch.add(kDeleteWeatherRecord,
                  std::vector<SqlValue>{ownerId, detail::weatherRowKey(ownerId, id), id});
      } else {
        batch.add(statements(table).deleteById, std::vector<SqlValue>{id});
      }
    }
  }
  auto job = [batch = std::move(batch)](SqliteConnection& db) { commitBatch(db, batch); };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::saveAll(const QString& ownerArgument, const RecordLists& records,
                                   const std::vector<SkippedRow>& keep) {
  const QString ownerId = ownerArgument;
  WriteBatch deletes;
  WriteBatch inserts;
  forEachList(records, [&](RecordKind table, const auto& list, auto toRow) {
    QSet<QString> writtenIds;
    const std::string& insert = detail::insertStatement(table);
    for (const auto& record : list) {
      SqlRow row = toRow(*record);
      if (!keep.empty()) {
        writtenIds.insert(row.values()[0].text());
        // The record also takes the place of its row from before weather
        // rows were keyed by owner.
        if (table == RecordKind::Weather) writtenIds.insert(record->id);
      }
      inserts.add(insert, std::move(row));
    }
    const TableStatements& s = statements(table);
    if (auto spared = sparedRows(tableName(table), keep, writtenIds)) {
      deletes.add(s.deleteRowsKeeping,
                  std::vector<SqlValue>{ownerId, spared->first, spared->second});
    } else {
      deletes.add(s.deleteRows, std::vector<SqlValue>{ownerId});
    }
  });
  auto job = [deletes = std::move(deletes), inserts = std::move(inserts)](SqliteConnection& db) {
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
    deletes.run(db);
    inserts.run(db);
    transaction.commit();
  };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::saveUsers(const std::vector<std::shared_ptr<AppUser>>& users,
                                     const std::vector<SkippedRow>& keep) {
  WriteBatch batch;
  QSet<QString> ids;
  for (const auto& user : users) ids.insert(user->id);
  if (auto spared = sparedRows(QStringLiteral("users"), keep, ids)) {
    static const std::string deleteKeeping = "DELETE FROM users WHERE " + std::string(kNotSpared);
    batch.add(deleteKeeping, std::vector<SqlValue>{spared->first, spared->second});
  } else {
    batch.add("DELETE FROM users", std::vector<SqlValue>{});
  }
  for (const auto& user : users) batch.add(detail::insertUserStatement(), detail::userToRow(*user));
  auto job = [batch = std::move(batch)](SqliteConnection& db) { commitBatch(db, batch); };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::deleteOwnRows(const QString& ownerArgument) {
  const QString ownerId = ownerArgument;
  WriteBatch batch;
  for (RecordKind table : kStoredKinds) {
    batch.add(statements(table).deleteOwnRows, std::vector<SqlValue>{ownerId});
  }
  auto job = [batch = std::move(batch)](SqliteConnection& db) { commitBatch(db, batch); };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::clearLocalCache() {
  auto job = [](SqliteConnection& db) {
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
    for (RecordKind table : kStoredKinds) db.exec(statements(table).deleteAll);
    db.exec("DELETE FROM habits");
    db.exec("DELETE FROM users");
    std::string keep;
    std::vector<SqlValue> kept;
    for (const char* key : settings::kConfigurationKeys) {
      keep += keep.empty() ? "?" : ", ?";
      kept.emplace_back(QString::fromLatin1(key));
    }
    db.execute("DELETE FROM sync_meta WHERE k NOT IN (" + keep + ")", kept);
    transaction.commit();
  };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::setMeta(const QString& keyArgument, const QString& valueArgument) {
  const QString key = keyArgument;
  const QString value = valueArgument;
  auto job = [key, value](SqliteConnection& db) {
    db.execute(
        "INSERT INTO sync_meta (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
        {key, value});
  };
  co_await run(std::move(job));
}

QCoro::Task<> AppDatabase::deleteMetaWithPrefixes(const QStringList& prefixesArgument) {
  const QStringList prefixes = prefixesArgument;
  auto job = [prefixes](SqliteConnection& db) {
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
    // substr, not LIKE: a key may hold "%" or "_".
    for (const QString& prefix : prefixes) {
      db.execute("DELETE FROM sync_meta WHERE substr(k, 1, length(?)) = ?", {prefix, prefix});
    }
    transaction.commit();
  };
  co_await run(std::move(job));
}

namespace {

// A stored setting as text; none for NULL.
std::optional<QString> metaText(const SqlValue& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isText()) return v.text();
  if (v.isInteger()) return QString::number(v.integer());
  if (v.isReal()) return QString::number(v.real());
  return QString::fromUtf8(v.blob());
}

QHash<QString, QString> allMetaOnWorker(SqliteConnection& db) {
  QHash<QString, QString> all;
  for (const SqlRow& row : db.query("SELECT k, v FROM sync_meta")) {
    const std::optional<QString> text = metaText(row["v"]);
    if (text && row["k"].isText()) all.insert(row["k"].text(), *text);
  }
  return all;
}

}  // namespace

QCoro::Task<std::optional<QString>> AppDatabase::getMeta(const QString& keyArgument) {
  const QString key = keyArgument;
  auto job = [key](SqliteConnection& db) -> std::optional<QString> {
    const std::optional<SqlValue> v = db.queryValue("SELECT v FROM sync_meta WHERE k = ?", {key});
    return v ? metaText(*v) : std::nullopt;
  };
  co_return co_await run(std::move(job));
}

QCoro::Task<std::optional<QHash<QString, QString>>> AppDatabase::getAllMeta() {
  auto job = [](SqliteConnection& db, EarlyRead* early) {
    if (early && early->meta) {
      std::optional<QHash<QString, QString>> read = std::move(early->meta);
      early->meta.reset();
      return read;
    }
    if (early) early->forget();
    return std::optional(allMetaOnWorker(db));
  };
  co_return co_await runReading(std::move(job));
}

}  // namespace lumenfold
