/*
 * Builds the tables of the local SQLite database, either in one go for an empty file or step by
 * step for an older one. createSchema and upgradeSchema call the same small creators and adders,
 * so one spelling serves both kinds of file. Adders come in two sorts: addPlain lets a column that
 * already exists abort the work, while addSafe goes through safeAddColumn and skips it. Order
 * matters throughout, since an adder needs its table and a data change needs its columns. A new
 * step that changes tables has to be called from both routines, or new and upgraded files drift
 * apart.
 */
#include "state/database/schema_ladder.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace lumenfold::detail {

namespace {

// Table and column names below are our own constants; no outside value is
// ever part of a statement text.
struct Column {
  // Both views must point at text that lives as long as the program, as the string literals below
  // do; a Column built from a temporary std::string would be left dangling.
  std::string_view name;
  std::string_view declaration;
};

using Columns = std::vector<Column>;

// Used by the creators alone, because SQLite's ALTER TABLE cannot add a primary key column.
const Column kId{"id", "TEXT PRIMARY KEY"};
// Rows that exist when step 15 adds this column read the declared default, so they belong to the
// owner 'default' from then on.
const Column kOwner{"owner_id", "TEXT NOT NULL DEFAULT 'default'"};
const Column kCreatedAt{"created_at", "INTEGER NOT NULL DEFAULT 0"};
const Column kPathIds{"path_ids", "TEXT NOT NULL DEFAULT '[]'"};
const Column kModeId{"mode_id", "TEXT"};
const Column kLabelIds{"label_ids", "TEXT NOT NULL DEFAULT '[]'"};
const Column kShareId{"share_id", "TEXT"};
// Every entry carries a default, as SQLite demands of a NOT NULL column added to an existing
// table. Rows already there come out with dirty 1 and server_seq 0, and with updated_at 0 unless a
// step stamps them.
const Columns kSyncColumns{
    {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
    {"deleted", "INTEGER NOT NULL DEFAULT 0"},
    {"dirty", "INTEGER NOT NULL DEFAULT 1"},
    {"server_seq", "INTEGER NOT NULL DEFAULT 0"},
};

Columns concat(std::initializer_list<Columns> parts) {
  Columns all;
  for (const Columns& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string definition(const Column& c) {
  return std::string(c.name) + " " + std::string(c.declaration);
}

// Joins the definitions with commas: createSyncMeta, for instance, yields CREATE TABLE IF NOT
// EXISTS sync_meta (k TEXT PRIMARY KEY, v TEXT). With the guard, a table that exists is kept as it
// is and gains no column it lacks; without the guard, the statement fails on such a table.
void createTable(SqliteConnection& db, std::string_view table, const Columns& columns,
                 bool ifNotExists = true) {
  std::string sql = ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
  sql += table;
  sql += " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += definition(columns[i]);
  }
  sql += ")";
  db.exec(sql);
}

// Older steps used bare ALTER TABLE statements, which fail on a column that
// exists; that failure aborts the upgrade.
void addPlain(SqliteConnection& db, std::string_view table, const Columns& columns) {
  for (const Column& c : columns) {
    // SQLite adds one column per ALTER TABLE, hence a statement for each. A NOT NULL column
    // without a default, such as those in kEventsV1, can only go into a creating statement.
    db.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + definition(c));
  }
}

void addSafe(SqliteConnection& db, std::string_view table, const Columns& columns) {
  for (const Column& c : columns) safeAddColumn(db, table, definition(c));
}

void addSafe(SqliteConnection& db, std::initializer_list<std::string_view> tables,
             const Columns& columns) {
  for (std::string_view t : tables) addSafe(db, t, columns);
}

// ---- the first two tables, as the oldest file and a new file hold them ----

const Columns kEventsV1{
    kId,
    {"name", "TEXT NOT NULL"},
    {"description", "TEXT NOT NULL"},
    {"start", "INTEGER NOT NULL"},
    {"duration", "INTEGER NOT NULL"},
    {"is_hard", "INTEGER NOT NULL"},
    {"task_ids", "TEXT NOT NULL"},
};
const Columns kEventsSeries{{"series_id", "TEXT"}, {"recurrence", "TEXT"}};
const Columns kEventsNotes{{"notes", "TEXT"}, {"pomodoro", "TEXT"}};
// Kept apart from kEventsNotes because an older file gets it in a step of its own, 7, while a new
// file gets both in the creating statement.
const Column kNotificationLead{"notification_lead", "INTEGER NOT NULL DEFAULT 0"};

const Column kAssignedDate{"assigned_date", "INTEGER"};
const Column kDueDate{"due_date", "INTEGER"};
// The default of 1 is meant for tasks. createTemplates spells out its own is_disposable with
// default 0, so using this constant there would flip the value of rows that leave it out.
const Column kIsDisposable{"is_disposable", "INTEGER NOT NULL DEFAULT 1"};
const Column kCarryForward{"carry_forward", "INTEGER NOT NULL DEFAULT 0"};
// createEventsAndTasks picks these two by index to place parent_id between them. A third entry
// would reach upgraded files through step 3 but not new ones, unless it is listed there as well.
const Columns kTaskSeries{{"series_id", "TEXT"}, {"recurrence", "TEXT"}};
const Columns kTaskHabitColumns{{"habit_id", "TEXT"}, {"cue_anchor_event_id", "TEXT"}};

// Already holds what steps 2 to 5, 7, 10 and 12 add to older events and tasks tables. Those steps
// use addPlain, which fails on an existing column, so createSchema must not repeat them. Columns
// of later steps are left out here and arrive through the safe adders.
void createEventsAndTasks(SqliteConnection& db) {
  createTable(db, "events",
              concat({kEventsV1, kEventsSeries, kEventsNotes, {kNotificationLead}, kSyncColumns}),
              false);
  createTable(db, "tasks",
              concat({{kId, {"name", "TEXT NOT NULL"}, {"description", "TEXT NOT NULL"},
                       kAssignedDate, kDueDate, {"estimated", "INTEGER NOT NULL"},
                       {"is_completed", "INTEGER NOT NULL"}, kIsDisposable, kCarryForward,
                       kCreatedAt, {"event_ids", "TEXT NOT NULL"},
                       {"dependency_ids", "TEXT NOT NULL"}, {"tag_ids", "TEXT NOT NULL"},
                       {"subtasks", "TEXT NOT NULL"}, kTaskSeries[0], {"parent_id", "TEXT"},
                       kTaskSeries[1]},
                      kTaskHabitColumns, kSyncColumns}),
              false);
}

// ---- table creators and column adders, in ladder order ----

void createSyncMeta(SqliteConnection& db) {
  createTable(db, "sync_meta", {{"k", "TEXT PRIMARY KEY"}, {"v", "TEXT"}});
}

// Must stay at the columns of step 8. The next three habit adders use addPlain, so moving one of
// their columns in here would make both a new file and an upgrade from below 8 fail with a
// duplicate column.
void createHabits(SqliteConnection& db) {
  createTable(db, "habits",
              {kId,
               {"name", "TEXT NOT NULL"},
               {"type", "TEXT NOT NULL"},
               {"series_id", "TEXT"},
               {"task_ids", "TEXT NOT NULL"},
               kCreatedAt});
}

void addCuedColumns(SqliteConnection& db) {
  addPlain(db, "habits",
           {{"estimated", "INTEGER NOT NULL DEFAULT 30"},
            {"cue_target_ids", "TEXT NOT NULL DEFAULT '[]'"},
            {"cue_placement", "TEXT"},
            {"cue_before", "INTEGER NOT NULL DEFAULT 0"},
            {"cue_after", "INTEGER NOT NULL DEFAULT 0"}});
}

void addHabitLifecycleColumns(SqliteConnection& db) {
  addPlain(db, "habits",
           {{"establish_days", "INTEGER NOT NULL DEFAULT 66"},
            {"disabled", "INTEGER NOT NULL DEFAULT 0"}});
}

void addLoggingColumns(SqliteConnection& db) {
  addPlain(db, "habits",
           {{"completion_target", "INTEGER NOT NULL DEFAULT 1"},
            {"partial_target", "INTEGER NOT NULL DEFAULT 1"}});
}

// No adder here gives users an owner or sync columns; these four columns are the whole table.
void createUsers(SqliteConnection& db) {
  createTable(db, "users",
              {kId, {"name", "TEXT NOT NULL"}, {"avatar_emoji", "TEXT"}, kCreatedAt});
}

void addOwnerColumns(SqliteConnection& db) {
  // All three tables must exist by now: a missing table is not a duplicate column, so
  // safeAddColumn would pass the error on and end the upgrade.
  addSafe(db, {"events", "tasks", "habits"}, {kOwner});
}

void createTags(SqliteConnection& db) {
  createTable(db, "tags",
              {kId,
               kOwner,
               {"kind", "TEXT NOT NULL"},
               {"name", "TEXT NOT NULL"},
               {"color_value", "INTEGER"},
               {"origin_goal_id", "TEXT"},
               kCreatedAt});
}

// Existing rows get '[]' for both lists, which reads as an empty JSON array, and NULL for mode_id,
// which has no default.
void addTagColumns(SqliteConnection& db) {
  addSafe(db, {"events", "tasks", "habits"}, {kPathIds, kModeId, kLabelIds});
}

void createProjects(SqliteConnection& db) {
  createTable(db, "canvases", {kId, kOwner, {"name", "TEXT NOT NULL"}, kCreatedAt});
  createTable(db, "goals",
              {kId,
               kOwner,
               {"canvas_id", "TEXT NOT NULL"},
               {"name", "TEXT NOT NULL"},
               {"status", "TEXT NOT NULL DEFAULT 'auto'"},
               {"accomplished", "INTEGER NOT NULL DEFAULT 0"},
               {"dependency_ids", "TEXT NOT NULL DEFAULT '[]'"},
               {"habit_id", "TEXT"},
               {"x", "REAL NOT NULL DEFAULT 0"},
               {"y", "REAL NOT NULL DEFAULT 0"},
               kDueDate,
               kPathIds,
               kModeId,
               kLabelIds,
               kCreatedAt});
}

void addGoalIdColumns(SqliteConnection& db) {
  addSafe(db, {"tasks", "habits"}, {{"goal_id", "TEXT"}});
}

// createProjects lists due_date too, so on a new file, or one coming from below 17, this meets the
// column and skips it. It has an effect only on a goals table that lacks the column.
void addGoalDueDate(SqliteConnection& db) { addSafe(db, "goals", {kDueDate}); }

// The creators of these four tables leave the sync columns out, so this has to run after them.
// Tables from step 23 on list the columns in their creating statement instead. Unlike step 5,
// nothing is stamped afterwards, so existing rows take updated_at 0 here.
void addSyncColumns(SqliteConnection& db) {
  addSafe(db, {"habits", "tags", "goals", "canvases"}, kSyncColumns);
}

void addTagOriginColumn(SqliteConnection& db) {
  addSafe(db, "tags", {{"origin_goal_id", "TEXT"}});
}

void addAccountabilityColumn(SqliteConnection& db) {
  addSafe(db, "events", {{"accountability_confirmed", "INTEGER NOT NULL DEFAULT 0"}});
}

void createCalendars(SqliteConnection& db) {
  createTable(db, "calendars",
              concat({{kId,
                       kOwner,
                       {"name", "TEXT NOT NULL"},
                       {"file_name", "TEXT NOT NULL DEFAULT ''"},
                       {"enabled", "INTEGER NOT NULL DEFAULT 1"},
                       {"items", "TEXT NOT NULL DEFAULT '[]'"},
                       kCreatedAt},
                      kSyncColumns}));
}

void addCalendarIdColumn(SqliteConnection& db) {
  addSafe(db, "events", {{"calendar_id", "TEXT"}});
}

// The id alone is the primary key, so two owners with the same place and day would collide on the
// bare record id. That is why weatherRowKey puts the owner into the key.
void createWeather(SqliteConnection& db) {
  createTable(db, "weather",
              concat({{kId,
                       kOwner,
                       {"lat", "REAL NOT NULL DEFAULT 0"},
                       {"lon", "REAL NOT NULL DEFAULT 0"},
                       {"day", "TEXT NOT NULL DEFAULT ''"},
                       {"temps_c", "TEXT NOT NULL DEFAULT '[]'"},
                       {"codes", "TEXT NOT NULL DEFAULT '[]'"},
                       {"place_name", "TEXT NOT NULL DEFAULT ''"},
                       kCreatedAt},
                      kSyncColumns}));
}

void addLocationColumns(SqliteConnection& db) {
  addSafe(db, {"events", "tasks"}, {{"location", "TEXT"}});
}

void addSubcanvasAndSubscriptionColumns(SqliteConnection& db) {
  addSafe(db, "canvases", {{"parent_goal_id", "TEXT"}});
  addSafe(db, "calendars", {{"source_url", "TEXT"}, {"last_fetched_at", "INTEGER"}});
}

void addToNextDayColumn(SqliteConnection& db) {
  addSafe(db, "tasks", {{"to_next_day", "INTEGER NOT NULL DEFAULT 0"}});
}

void addShareIdColumns(SqliteConnection& db) { addSafe(db, {"canvases", "goals"}, {kShareId}); }

void addTaskShareColumns(SqliteConnection& db) {
  addSafe(db, "tasks", {kShareId, {"claimed_by", "TEXT NOT NULL DEFAULT '[]'"}});
}

void addEventShareColumn(SqliteConnection& db) { addSafe(db, "events", {kShareId}); }

void addGoalCollabColumns(SqliteConnection& db) {
  addSafe(db, "goals",
          {{"description", "TEXT"},
           {"assignee_uids", "TEXT NOT NULL DEFAULT '[]'"},
           {"link_target_id", "TEXT"}});
  // Without a default, existing canvases hold NULL here, which stays distinct from a stored 0.
  addSafe(db, "canvases", {{"delegated_override", "INTEGER"}});
}

void createChapters(SqliteConnection& db) {
  createTable(db, "chapters",
              concat({{kId,
                       kOwner,
                       {"name", "TEXT NOT NULL DEFAULT ''"},
                       {"note", "TEXT NOT NULL DEFAULT ''"},
                       {"start_date", "TEXT NOT NULL DEFAULT ''"},
                       {"end_date", "TEXT NOT NULL DEFAULT ''"},
                       {"goal_ids", "TEXT NOT NULL DEFAULT '[]'"},
                       kPathIds,
                       kModeId,
                       kLabelIds,
                       kShareId,
                       kCreatedAt},
                      kSyncColumns}));
}

void addTaskChapterColumn(SqliteConnection& db) {
  addSafe(db, "tasks", {{"chapter_id", "TEXT"}});
}

const Column kCompanions{"companions", "TEXT NOT NULL DEFAULT '[]'"};
const Column kQuickAccess{"quick_access", "INTEGER NOT NULL DEFAULT 0"};

// A column added only here would never reach a file at version 32 or above, because step 32 does
// not run for it. Such a column needs an adder in a later step too, as kCompanions and
// kQuickAccess have in step 33.
void createTemplates(SqliteConnection& db) {
  createTable(db, "templates",
              concat({{kId,
                       kOwner,
                       {"kind", "TEXT NOT NULL DEFAULT 'task'"},
                       {"name", "TEXT NOT NULL DEFAULT ''"},
                       {"description", "TEXT NOT NULL DEFAULT ''"},
                       {"estimated", "INTEGER NOT NULL DEFAULT 30"},
                       kModeId,
                       kLabelIds,
                       kPathIds,
                       {"goal_id", "TEXT"},
                       {"location", "TEXT NOT NULL DEFAULT ''"},
                       {"to_next_day", "INTEGER NOT NULL DEFAULT 0"},
                       {"is_disposable", "INTEGER NOT NULL DEFAULT 0"},
                       {"to_backlog", "INTEGER NOT NULL DEFAULT 0"},
                       {"subtasks", "TEXT NOT NULL DEFAULT '[]'"},
                       kCompanions,
                       {"active", "INTEGER NOT NULL DEFAULT 1"},
                       {"show_stats", "INTEGER NOT NULL DEFAULT 1"},
                       kQuickAccess,
                       kShareId,
                       kCreatedAt},
                      kSyncColumns}));
}

void addTaskTemplateColumn(SqliteConnection& db) {
  addSafe(db, "tasks", {{"template_id", "TEXT"}});
}

void addTemplateBatchColumns(SqliteConnection& db) {
  addSafe(db, "templates", {kCompanions, kQuickAccess});
}

void addCanvasTemplateColumn(SqliteConnection& db) {
  addSafe(db, "canvases", {{"is_template", "INTEGER NOT NULL DEFAULT 0"}});
}

void addTaskArchivedColumn(SqliteConnection& db) {
  addSafe(db, "tasks", {{"archived", "INTEGER NOT NULL DEFAULT 0"}});
}

void addCalendarMembershipColumns(SqliteConnection& db) {
  addSafe(db, {"tasks", "chapters"}, {{"calendar_id", "TEXT"}});
}

void addLiveSyncColumns(SqliteConnection& db) {
  // Calendars that exist before step 38 all become 'ics' through the default, with no update
  // statement needed.
  addSafe(db, "calendars", {{"source_kind", "TEXT NOT NULL DEFAULT 'ics'"}});
  addSafe(db, "events", {{"source_url", "TEXT"}});
}

void addGhostColumns(SqliteConnection& db) {
  addSafe(db, "events", {{"ghosted", "INTEGER NOT NULL DEFAULT 0"}});
  addSafe(db, "calendars", {{"ghost_new_events", "INTEGER NOT NULL DEFAULT 0"}});
}

void addCanvasColorColumn(SqliteConnection& db) {
  addSafe(db, "canvases", {{"color_value", "INTEGER"}});
}

void addReminderAndDueTimeColumns(SqliteConnection& db) {
  // The lack of a default is useful: old events hold NULL, and decodeReminders falls back to the
  // legacy single lead when this value is not non-empty text.
  addSafe(db, "events", {{"reminders", "TEXT"}});
  addSafe(db, "tasks", {{"due_minutes", "INTEGER"}});
}

void addBatchColumns(SqliteConnection& db) {
  addSafe(db, "tasks",
          {{"batch_id", "TEXT"},
           {"batch_order", "INTEGER NOT NULL DEFAULT 0"},
           {"batch_gap_before", "INTEGER NOT NULL DEFAULT 0"}});
  addSafe(db, "events", {{"batch_id", "TEXT"}, {"batch_bound", "INTEGER NOT NULL DEFAULT 1"}});
}

void addQuickAccessStartsColumn(SqliteConnection& db) {
  addSafe(db, "templates", {{"quick_access_starts", "INTEGER NOT NULL DEFAULT 0"}});
}

void addChapterRecurrenceColumns(SqliteConnection& db) {
  addSafe(db, "chapters", {{"recurrence", "TEXT"}, {"series_id", "TEXT"}});
}

void addCalendarDefaultModeColumn(SqliteConnection& db) {
  addSafe(db, "calendars", {{"default_mode_id", "TEXT"}});
}

void addChapterImpliedGoalsColumn(SqliteConnection& db) {
  // Unlike goal_ids, this has no default, so existing chapters hold NULL rather than '[]'.
  addSafe(db, "chapters", {{"implied_goal_ids", "TEXT"}});
}

// Every existing row counts as changed at the moment of the upgrade.
void stampUpdatedNow(SqliteConnection& db, std::string_view table) {
  // Only the time can be bound as a parameter. SQLite takes no placeholder for a table name, so
  // the name is joined into the text and has to be one of our constants.
  db.execute("UPDATE " + std::string(table) + " SET updated_at = ?",
             {Clock::now().millisSinceEpoch()});
}

}  // namespace

// Tries the ALTER TABLE and judges by the error text rather than asking for the columns first.
// SQLite reports an existing column as "duplicate column name", which is matched in lower case;
// any other failure, such as a missing table, is thrown on. The existing column is not compared,
// so a different type or default goes unnoticed.
void safeAddColumn(SqliteConnection& db, std::string_view table, std::string_view definition) {
  try {
    db.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(definition));
  } catch (const DatabaseError& e) {
    if (!e.message().toLower().contains(QStringLiteral("duplicate column"))) throw;
  }
}

// Fails if events or tasks exist already, since those two are created without the guard. The
// result is always the full current schema, as newVersion is ignored.
void createSchema(SqliteConnection& db, int /*newVersion*/) {
  createEventsAndTasks(db);
  // Ladder order from step 6 on; the data changes of the ladder do not run
  // here, and adders meeting a column the creating statements hold skip it.
  createSyncMeta(db);
  // The three adders that follow need this table, and addPlain needs it without their columns.
  createHabits(db);
  addCuedColumns(db);
  addHabitLifecycleColumns(db);
  addLoggingColumns(db);
  createUsers(db);
  addOwnerColumns(db);
  createTags(db);
  addTagColumns(db);
  createProjects(db);
  addGoalIdColumns(db);
  addGoalDueDate(db);
  addSyncColumns(db);
  addTagOriginColumn(db);
  addAccountabilityColumn(db);
  createCalendars(db);
  addCalendarIdColumn(db);
  createWeather(db);
  addLocationColumns(db);
  addSubcanvasAndSubscriptionColumns(db);
  addToNextDayColumn(db);
  addShareIdColumns(db);
  addTaskShareColumns(db);
  addEventShareColumn(db);
  addGoalCollabColumns(db);
  createChapters(db);
  addTaskChapterColumn(db);
  createTemplates(db);
  addTaskTemplateColumn(db);
  // Skips both columns on a new file, because createTemplates has just made them. addGoalDueDate
  // and addTagOriginColumn above find their columns present in the same way.
  addTemplateBatchColumns(db);
  addCanvasTemplateColumn(db);
  addTaskArchivedColumn(db);
  addCalendarMembershipColumns(db);
  addLiveSyncColumns(db);
  addGhostColumns(db);
  addCanvasColorColumn(db);
  addReminderAndDueTimeColumns(db);
  addBatchColumns(db);
  addQuickAccessStartsColumn(db);
  addChapterRecurrenceColumns(db);
  addCalendarDefaultModeColumn(db);
  addChapterImpliedGoalsColumn(db);
}

void upgradeSchema(SqliteConnection& db, int oldVersion, int /*newVersion*/) {
  // True for each step above the file's version, so the separate ifs run on from the first missing
  // step to the end. A file at 43 skips step 43, as 43 < 43 is false, then runs 44 and 45; a file
  // at 45 runs nothing.
  const auto step = [oldVersion](int n) { return oldVersion < n; };

  if (step(2)) addPlain(db, "tasks", {kDueDate, kIsDisposable, kCreatedAt});
  if (step(3)) {
    addPlain(db, "events", kEventsSeries);
    addPlain(db, "tasks", kTaskSeries);
  }
  if (step(4)) addPlain(db, "events", kEventsNotes);
  if (step(5)) {
    addPlain(db, "events", kSyncColumns);
    // The column must have been added first. Without the stamp, rows that were there before would
    // keep updated_at 0.
    stampUpdatedNow(db, "events");
    addPlain(db, "tasks", kSyncColumns);
    stampUpdatedNow(db, "tasks");
  }
  if (step(6)) createSyncMeta(db);
  if (step(7)) addPlain(db, "events", {kNotificationLead});
  if (step(8)) createHabits(db);
  if (step(9)) addCuedColumns(db);
  if (step(10)) addPlain(db, "tasks", kTaskHabitColumns);
  if (step(11)) addHabitLifecycleColumns(db);
  if (step(12)) addPlain(db, "tasks", {kCarryForward});
  if (step(13)) addLoggingColumns(db);
  // Runs before steps 15 and 16, so tasks coming through here have not yet been given owner_id,
  // path_ids, mode_id or label_ids. The conversion must not rely on columns of later steps.
  if (step(14)) migrateSubtasksToTasks(db);
  if (step(15)) {
    createUsers(db);
    addOwnerColumns(db);
  }
  if (step(16)) {
    createTags(db);
    addTagColumns(db);
  }
  if (step(17)) {
    createProjects(db);
    addGoalIdColumns(db);
  }
  if (step(18)) addGoalDueDate(db);
  if (step(19)) addSyncColumns(db);
  if (step(20)) addTagOriginColumn(db);
  if (step(21)) {
    // The first events table has description, and step 4 adds notes, so either may be present. The
    // safe adder skips them where addPlain would abort, and the copy below can count on both.
    addSafe(db, "events", {{"description", "TEXT NOT NULL DEFAULT ''"}, {"notes", "TEXT"}});
    db.exec("UPDATE events SET notes = description");
  }
  if (step(22)) addAccountabilityColumn(db);
  if (step(23)) {
    createCalendars(db);
    addCalendarIdColumn(db);
  }
  if (step(24)) {
    createWeather(db);
    addLocationColumns(db);
  }
  if (step(25)) addSubcanvasAndSubscriptionColumns(db);
  if (step(26)) addToNextDayColumn(db);
  if (step(27)) addShareIdColumns(db);
  if (step(28)) addTaskShareColumns(db);
  if (step(29)) addEventShareColumn(db);
  if (step(30)) addGoalCollabColumns(db);
  if (step(31)) {
    createChapters(db);
    addTaskChapterColumn(db);
  }
  if (step(32)) {
    createTemplates(db);
    addTaskTemplateColumn(db);
  }
  if (step(33)) addTemplateBatchColumns(db);
  // Has to follow steps 32 and 33, which provide the templates table together with companions and
  // quick_access.
  if (step(34)) migrateHabitsToTemplates(db);
  if (step(35)) addCanvasTemplateColumn(db);
  if (step(36)) addTaskArchivedColumn(db);
  if (step(37)) addCalendarMembershipColumns(db);
  if (step(38)) addLiveSyncColumns(db);
  if (step(39)) addGhostColumns(db);
  if (step(40)) addCanvasColorColumn(db);
  if (step(41)) addReminderAndDueTimeColumns(db);
  if (step(42)) addBatchColumns(db);
  if (step(43)) addQuickAccessStartsColumn(db);
  if (step(44)) {
    addChapterRecurrenceColumns(db);
    addCalendarDefaultModeColumn(db);
  }
  // The last step. The next one takes 46 and goes below this line, and its table change also
  // belongs at the end of createSchema.
  if (step(45)) addChapterImpliedGoalsColumn(db);
}

}  // namespace lumenfold::detail
