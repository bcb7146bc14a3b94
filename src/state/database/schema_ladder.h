#pragma once

// The schema routines of AppDatabase. Every one of them runs on the database
// worker, inside the transaction that opening the file holds.

#include <string_view>

#include "state/database/sqlite_connection.h"

namespace lumenfold::detail {

// The create routine for an empty file (user version 0).
void createSchema(SqliteConnection& db, int newVersion);
// The upgrade routine for a file at user version 1 to 44; runs every step
// above `oldVersion` in ascending order.
void upgradeSchema(SqliteConnection& db, int oldVersion, int newVersion);
// Adds one column ("name declaration") to `table`; a column that is there
// already is left as it is.
void safeAddColumn(SqliteConnection& db, std::string_view table, std::string_view definition);

// The two data conversions of the ladder (steps 14 and 34).
void migrateSubtasksToTasks(SqliteConnection& db);
void migrateHabitsToTemplates(SqliteConnection& db);

}  // namespace lumenfold::detail
