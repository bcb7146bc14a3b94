#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "state/database/app_database.h"
#include "side_by_side.h"
#include "state/database/row_mapping.h"

namespace lumenfold::bench {

// The yardstick: a connection opened the way the app opens its own, left
// to the bare C API.
inline std::unique_ptr<SqliteConnection> rawConnection() {
  return SqliteConnection::open(AppDatabase::databasePath(), /*create*/ false);
}

// Every row and column of the load's own SELECTs, read where the engine
// keeps them and nothing more.
inline std::size_t rawRead(sqlite3* db, const QString& ownerId) {
  const QByteArray owner = ownerId.toUtf8();
  std::size_t sum = 0;
  for (RecordKind table : kStoredKinds) {
    const std::string& sql = AppDatabase::loadStatement(table);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, owner.constData(), int(owner.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const int n = sqlite3_column_count(stmt);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER:
            sum += std::size_t(sqlite3_column_int64(stmt, i));
            break;
          case SQLITE_FLOAT:
            sum += std::size_t(sqlite3_column_double(stmt, i));
            break;
          case SQLITE_TEXT:
            sum += *sqlite3_column_text(stmt, i) + std::size_t(sqlite3_column_bytes(stmt, i));
            break;
          case SQLITE_BLOB:
            sum += std::size_t(sqlite3_column_bytes(stmt, i));
            break;
          default:
            break;
        }
      }
    }
    sqlite3_finalize(stmt);
  }
  return sum;
}

// Runs `measure`, which answers its own cost in milliseconds, and a raw read
// of the owner's rows in turns, and reports both against the bar.
template <typename F>
void againstRawRead(benchmark::State& state, const QString& ownerId, const char* costName,
                    double bar, F&& measure) {
  const auto raw = rawConnection();
  SideBySide turns;
  for (auto _ : state) {
    const double cost = measure();
    const double read =
        millisecondsOf([&] { benchmark::DoNotOptimize(rawRead(raw->handle(), ownerId)); });
    turns.add(cost, read);
  }
  turns.report(state, costName, "raw_ms", bar);
}

}  // namespace lumenfold::bench
