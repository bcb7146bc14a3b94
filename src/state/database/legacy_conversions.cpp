// The two data conversions of the upgrade ladder: JSON subtasks of task rows
// become task rows of their own, and legacy habits become task templates.
// The rows written look like rows the current program writes for a Task and a
// Template, cut down to the columns their table had at that step.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/habit.h"
#include "models/recurrence.h"
#include "state/database/schema_ladder.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold::detail {

namespace {

// An epoch-millisecond value this far from the epoch is not a date.
constexpr qint64 kMaxEpochMs = 100'000'000LL * 86'400'000LL;

// The JSON text of the rule that does not repeat, as a Task writes it.
QString noRecurrenceJson() { return json::dump(Recurrence().toJson()); }

// The message names only the column or element at fault. migrateSubtasksToTasks and
// migrateHabitsToTemplates catch it, put the row's label in front and fail again.
[[noreturn]] void fail(const QString& message) { throw DatabaseError(message); }

// ---- column readers: NULL gives the fallback, another type fails ----

QString columnText(const SqlRow& row, const char* column, const QString& fallback = {}) {
  // Only NULL selects the fallback. A stored empty text is returned as it is.
  const SqlValue& v = row[column];
  if (v.isNull()) return fallback;
  if (!v.isText())
    fail(QStringLiteral("%1 holds %2 where text is expected").arg(column, v.describe()));
  return v.text();
}

// Keeps NULL apart from empty text: NULL gives none, "" gives a present but empty text.
// subtaskDefinitions depends on this, since it takes a task for a top-level one when parent_id
// gives none.
std::optional<QString> columnOptText(const SqlRow& row, const char* column) {
  if (row[column].isNull()) return std::nullopt;
  return columnText(row, column);
}

qint64 columnInteger(const SqlRow& row, const char* column, qint64 fallback) {
  const SqlValue& v = row[column];
  if (v.isNull()) return fallback;
  // A number stored as text is refused rather than converted, so "30" in estimated stops the
  // conversion.
  if (!v.isInteger()) {
    fail(QStringLiteral("%1 holds %2 where a whole number is expected").arg(column, v.describe()));
  }
  return v.integer();
}

bool columnFlag(const SqlRow& row, const char* column, bool fallback) {
  const SqlValue& v = row[column];
  if (v.isNull()) return fallback;
  // Only 1 is true; 0, 2 and -1 are false, and a value that is not a whole number fails in
  // columnInteger. NULL is handled before this because the fallback can be true, as it is for
  // dirty.
  return columnInteger(row, column, 0) == 1;
}

// NULL or 0 give no instant; anything else must be a whole number of epoch
// milliseconds within range, read as a local date-time.
std::optional<DateTime> columnMs(const SqlRow& row, const char* column) {
  const qint64 ms = columnInteger(row, column, 0);
  if (ms == 0) return std::nullopt;
  // Both ends are allowed: the limit is 8,640,000,000,000,000 ms in either direction, and one
  // millisecond more fails.
  if (ms > kMaxEpochMs || ms < -kMaxEpochMs) {
    fail(QStringLiteral("%1 holds %2, which is not a date").arg(column).arg(ms));
  }
  return DateTime::fromMillisSinceEpoch(ms);
}

// A value that is not text, or is empty, gives an empty list; otherwise the
// text must be a JSON array of texts.
QStringList columnTextList(const SqlRow& row, const char* column) {
  const SqlValue& v = row[column];
  // Milder than columnText: a number or a blob counts as no list. Text that is present must be
  // well formed, so ["a","b"] gives two items while ["a",1] fails at the second.
  if (!v.isText() || v.text().isEmpty()) return {};
  const Json decoded = json::parse(v.text());
  if (!decoded.is_array()) fail(QStringLiteral("%1 is not a JSON list").arg(column));
  QStringList list;
  list.reserve(qsizetype(decoded.size()));
  for (const Json& item : decoded) {
    if (!item.is_string()) fail(QStringLiteral("%1 holds an item that is not text").arg(column));
    list.append(json::toQString(item.get<std::string>()));
  }
  return list;
}

// Whether a stored recurrence rule repeats. The rule is read in full so a
// malformed one fails like any other unreadable row.
bool recurrenceRepeats(const SqlRow& row) {
  const SqlValue& v = row["recurrence"];
  // A row without a stored rule does not repeat, so it cannot become the anchor whose children
  // subtaskDefinitions collects.
  if (!v.isText() || v.text().isEmpty()) return false;
  const Json rule = json::parse(v.text());
  if (!rule.is_object()) fail(QStringLiteral("recurrence is not a JSON object"));

  enum class Freq { None, Daily, Weekly, Monthly, Custom };
  // Each name stands at the position of its Freq value, so a new kind of rule needs an entry in
  // both lists at the same place.
  static constexpr std::array<std::string_view, 5> kFreqNames{"none", "daily", "weekly", "monthly",
                                                              "custom"};
  const Json* freqValue = json::find(rule, "freq");
  const Freq freq = freqValue ? enumByName(kFreqNames, *freqValue, Freq::None) : Freq::None;

  bool anyWeekday = false;
  if (const Json* weekdays = json::find(rule, "weekdays")) {
    if (!weekdays->is_array()) fail(QStringLiteral("recurrence weekdays is not a list"));
    for (const Json& d : *weekdays) {
      if (!d.is_number_integer()) fail(QStringLiteral("recurrence weekday is not a whole number"));
      // Which day it is does not matter, only that there is one. The loop still runs to the end,
      // so a later item of the wrong type fails too.
      anyWeekday = true;
    }
  }
  // Neither result is used, because an end date or a count does not change whether the rule
  // repeats.
  json::optDate(rule, "until");
  json::optInteger(rule, "count");

  switch (freq) {
    case Freq::Daily:
    case Freq::Weekly:
    case Freq::Monthly:
      return true;
    case Freq::Custom:
      // A custom rule repeats on its listed weekdays, so an empty or missing list gives false and
      // [1] gives true. The three kinds above repeat without any weekday.
      return anyWeekday;
    case Freq::None:
      break;
  }
  return false;
}

// Reads a series task row the way the task row reader would, failing on the
// same malformed values; answers its id, parent and whether it repeats.
struct SeriesTask {
  QString id;
  std::optional<QString> parentId;
  bool repeats = false;
};

SeriesTask readSeriesTask(const SqlRow& row) {
  if (!row["id"].isText()) fail(QStringLiteral("a task row has no text id"));
  SeriesTask t;
  t.id = row["id"].text();
  // The lists are decoded for their errors alone and the results dropped. A malformed tag_ids
  // therefore stops the conversion although no template needs the tags.
  for (const char* list :
       {"event_ids", "dependency_ids", "tag_ids", "path_ids", "label_ids", "claimed_by"}) {
    columnTextList(row, list);
  }
  t.parentId = columnOptText(row, "parent_id");
  t.repeats = recurrenceRepeats(row);
  return t;
}

// ---- legacy habits ----

template <typename E, std::size_t N>
E enumColumn(const SqlRow& row, const char* column, const std::array<std::string_view, N>& names,
             E fallback) {
  const SqlValue& v = row[column];
  // A cell that is not text takes the fallback instead of failing, so a habit without a readable
  // type is converted as a routine.
  if (!v.isText()) return fallback;
  return enumByName(names, v.text(), fallback);
}

std::shared_ptr<Habit> habitFromRow(const SqlRow& row) {
  if (!row["id"].isText()) fail(QStringLiteral("a habit row has no text id"));
  // One clock reading serves both dates, so a habit that lacks created_at and updated_at gets the
  // same instant in each.
  const DateTime now = Clock::now();
  Habit::Args a{
      .id = row["id"].text(),
      .name = columnText(row, "name"),
      .type = enumColumn(row, "type", kHabitTypeNames, HabitType::routine),
      .seriesId = columnOptText(row, "series_id"),
      .taskIds = columnTextList(row, "task_ids"),
      .estimatedMinutes = columnInteger(row, "estimated", 30),
      .establishDays = columnInteger(row, "establish_days", 66),
      .disabled = columnFlag(row, "disabled", false),
      .completionTarget = columnInteger(row, "completion_target", 1),
      .partialTarget = columnInteger(row, "partial_target", 1),
      .cueTargetIds = columnTextList(row, "cue_target_ids"),
      .cuePlacement = enumColumn(row, "cue_placement", kCuePlacementNames, CuePlacement::before),
      .cueBeforeMinutes = columnInteger(row, "cue_before", 0),
      .cueAfterMinutes = columnInteger(row, "cue_after", 0),
      .pathIds = columnTextList(row, "path_ids"),
      .modeId = columnOptText(row, "mode_id"),
      .labelIds = columnTextList(row, "label_ids"),
      .goalId = columnOptText(row, "goal_id"),
      .createdAt = columnMs(row, "created_at").value_or(now),
  };
  return buildRecord<Habit>(std::move(a),
                            {.ownerId = columnText(row, "owner_id", kDefaultProfileId),
                             .updatedAt = columnMs(row, "updated_at").value_or(now),
                             .deleted = columnFlag(row, "deleted", false),
                             .dirty = columnFlag(row, "dirty", true),
                             .serverSeq = columnInteger(row, "server_seq", 0)});
}

std::string textListJson(const QStringList& list) { return json::fromTextList(list).dump(); }

SqlValue jsonText(const std::string& s) { return SqlValue(QString::fromStdString(s)); }

// The subtask definitions of a habit's template: the children of the last
// top-level repeating task of its series.
Json subtaskDefinitions(SqliteConnection& db, const Habit& habit) {
  Json defs = Json::array();
  // A habit outside any series has no anchor task, and its template gets an empty array of
  // subtasks.
  if (!habit.seriesId) return defs;

  std::optional<QString> anchorId;
  for (const SqlRow& row : db.query("SELECT * FROM tasks WHERE series_id = ? "
                                    "AND (deleted = 0 OR deleted IS NULL)",
                                    {*habit.seriesId})) {
    const SeriesTask task = readSeriesTask(row);
    // Each match overwrites the one before, so the last one the query returns is the anchor. The
    // loop does not stop early, which means every live row of the series is checked by
    // readSeriesTask.
    if (!task.parentId && task.repeats) anchorId = task.id;
  }
  if (!anchorId) return defs;

  // Only live children that belong to no habit become definitions; a child with its own habit_id
  // is left out.
  for (const SqlRow& row : db.query("SELECT * FROM tasks WHERE parent_id = ? AND habit_id IS NULL "
                                    "AND (deleted = 0 OR deleted IS NULL)",
                                    {*anchorId})) {
    // Called for its checks; the name, description and estimate are read from the row itself
    // below.
    readSeriesTask(row);
    Json def = Json::object();
    def["name"] = columnText(row, "name").toStdString();
    const QString description = columnText(row, "description");
    // Keys with nothing to say are left out: a child named "Pack" with no description and an
    // estimate of 0 gives {"name":"Pack"}, and with 15 minutes it gives
    // {"name":"Pack","estimatedMinutes":15}.
    if (!description.isEmpty()) def["description"] = description.toStdString();
    const qint64 estimated = columnInteger(row, "estimated", 0);
    if (estimated != 0) def["estimatedMinutes"] = estimated;
    defs.push_back(std::move(def));
  }
  return defs;
}

void convertHabit(SqliteConnection& db, const SqlRow& row) {
  const auto habitRecord = habitFromRow(row);
  const Habit& habit = *habitRecord;
  const Json subtasks = subtaskDefinitions(db, habit);
  // Only a logging habit that is still enabled keeps a quick entry; the other types and disabled
  // habits get false.
  const bool quickAccess = habit.type == HabitType::logging && !habit.disabled;
  const qint64 now = Clock::now().millisSinceEpoch();

  // The 25 values bind by position, so a column added to the list needs a mark and a value at the
  // same place. A template that already has this id is replaced whole. The row is stamped with the
  // time of conversion and marked dirty with sequence 0, while created_at keeps the habit's own
  // date.
  db.execute(
      "INSERT OR REPLACE INTO templates (id, owner_id, kind, name, "
      "description, estimated, "
      "mode_id, label_ids, path_ids, goal_id, location, to_next_day, "
      "is_disposable, to_backlog, "
      "subtasks, companions, active, show_stats, quick_access, "
      "share_id, created_at, updated_at, "
      "deleted, dirty, server_seq) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?)",
      {habit.id,
       habit.ownerId,
       "task",
       habit.name,
       "",
       habit.estimatedMinutes,
       habit.modeId,
       jsonText(textListJson(habit.labelIds)),
       jsonText(textListJson(habit.pathIds)),
       habit.goalId,
       "",
       false,
       false,
       false,
       jsonText(subtasks.dump()),
       "[]",
       /*active*/ false,
       /*showStats*/ true,
       quickAccess,
       nullptr,
       habit.createdAt.millisSinceEpoch(),
       now,
       false,
       true,
       qint64(0)});

  // Links the top-level tasks of the series. Children are left alone, as the template carries its
  // own copy of them in subtasks.
  if (habit.seriesId) {
    db.execute(
        "UPDATE tasks SET template_id = ?, dirty = 1 WHERE series_id = "
        "? AND parent_id IS NULL",
        {habit.id, *habit.seriesId});
  }
  // Runs for habits without a series too, and catches tasks tied to the habit by id alone. A task
  // matched by both updates gets the same template_id twice.
  db.execute(
      "UPDATE tasks SET template_id = ?, dirty = 1 WHERE habit_id = ? "
      "AND parent_id IS NULL",
      {habit.id, habit.id});
}

// ---- subtasks ----

void convertSubtasks(SqliteConnection& db, const SqlRow& row) {
  if (!row["id"].isText()) fail(QStringLiteral("a task row has no text id"));
  const QString parentId = row["id"].text();
  const SqlValue& subtasks = row["subtasks"];
  // Tasks without a stored list are left untouched, including their subtasks column.
  if (!subtasks.isText() || subtasks.text().isEmpty()) return;

  const Json list = json::parse(subtasks.text());
  if (!list.is_array()) fail(QStringLiteral("subtasks is not a JSON list"));
  if (list.empty()) return;

  const DateTime now = Clock::now();
  // A non-zero whole number is the parent's creation time; anything else
  // leaves the subtask created now.
  const SqlValue& created = row["created_at"];
  DateTime createdAt = now;
  // The type is tested before columnMs is called because columnMs fails on text, and here a date
  // of the wrong type should just mean now. A whole number out of range still fails.
  if (created.isInteger() && created.integer() != 0) {
    createdAt = columnMs(row, "created_at").value_or(now);
  }
  // Subtasks of a deleted task stay deleted, or sync would bring them back.
  const bool deleted = columnFlag(row, "deleted", false);

  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& element = list[i];
    if (!element.is_object()) fail(QStringLiteral("subtask %1 is not an object").arg(i));
    // A subtask without an id gets one made from its parent and position: the third element of
    // task t1 becomes t1__sub2. The index counts all elements, so one that has its own id still
    // uses up a number.
    const QString id = json::optText(element, "id")
                           .value_or(parentId + QStringLiteral("__sub") + QString::number(i));
    const QString name = json::text(element, "name");
    const QString description = json::text(element, "description");
    const bool completed = json::boolean(element, "isCompleted");

    // A plain INSERT, unlike the one for templates, so it is not meant to replace a row. The 23
    // values bind by position, and parent_id is what ties the new row to its task. The row's own
    // subtasks are "[]", so it has nothing left to convert.
    db.execute(
        "INSERT INTO tasks (id, name, description, assigned_date, "
        "due_date, estimated, "
        "is_completed, is_disposable, carry_forward, created_at, "
        "event_ids, dependency_ids, "
        "tag_ids, subtasks, series_id, parent_id, recurrence, habit_id, "
        "cue_anchor_event_id, "
        "updated_at, deleted, dirty, server_seq) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?)",
        {id,
         name,
         description,
         nullptr,
         nullptr,
         qint64(0),
         completed,
         false,
         false,
         createdAt.millisSinceEpoch(),
         "[]",
         "[]",
         "[]",
         "[]",
         nullptr,
         parentId,
         noRecurrenceJson(),
         nullptr,
         nullptr,
         now.millisSinceEpoch(),
         deleted,
         true,
         qint64(0)});
  }
  // Emptied only after every element has its row. A later pass finds "[]" and returns early, so it
  // does not insert the same subtasks again.
  db.execute("UPDATE tasks SET subtasks = ? WHERE id = ?", {"[]", parentId});
}

// Used while an error is being reported, so it must cope with the row whose id is the problem:
// task t1 gives "task t1", and an id that is not text gives "a task".
QString rowLabel(const char* kind, const SqlRow& row) {
  const SqlValue& id = row["id"];
  return id.isText() ? QStringLiteral("%1 %2").arg(QLatin1String(kind), id.text())
                     : QStringLiteral("a %1").arg(QLatin1String(kind));
}

}  // namespace

void migrateSubtasksToTasks(SqliteConnection& db) {
  // Must come first: convertSubtasks writes parent_id, and its INSERT would fail on a table
  // without that column.
  safeAddColumn(db, "tasks", "parent_id TEXT");
  // Read every row first: the conversion inserts into the same table.
  const std::vector<SqlRow> rows = db.query("SELECT id, subtasks, created_at, deleted FROM tasks");
  for (const SqlRow& row : rows) {
    try {
      convertSubtasks(db, row);
    } catch (const std::exception& e) {
      // The first unreadable row ends the whole step, because the new error leaves the loop.
      fail(QStringLiteral("subtasks of %1: %2").arg(rowLabel("task", row), errorMessage(e)));
    }
  }
}

void migrateHabitsToTemplates(SqliteConnection& db) {
  const std::vector<SqlRow> rows = db.query("SELECT * FROM habits");
  for (const SqlRow& row : rows) {
    const SqlValue& deleted = row["deleted"];
    // Deleted habits get no template. A NULL in deleted counts as not deleted, so such a habit is
    // converted.
    if (deleted.isInteger() && deleted.integer() == 1) continue;
    try {
      convertHabit(db, row);
    } catch (const std::exception& e) {
      fail(QStringLiteral("%1: %2").arg(rowLabel("habit", row), errorMessage(e)));
    }
  }
  // Reached only when every habit was converted or passed over, since a failure leaves the
  // function before this. Habits passed over as deleted go as well.
  db.exec("DELETE FROM habits");
}

}  // namespace lumenfold::detail
