#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace lumenfold {

// The kinds of synced record: the nine stored ones in store order, then the
// legacy habit, which lives only while the database is upgraded.
enum class RecordKind {
  Event,
  Task,
  Tag,
  Goal,
  Canvas,
  Calendar,
  Weather,
  Chapter,
  Template,
  Habit
};

// What the stores, the undo service, the row layouts and the persistence
// side know about one kind.
struct RecordKindInfo {
  RecordKind kind;
  // The database table, also the undo service's name for the kind; empty for
  // the habit, which has no store.
  const char* table;
  // Tombstones stay until the cloud has acknowledged them (a server sequence).
  bool requiresAck;
  // Rows may belong to a share that every local profile loads.
  bool holdsSharedRows;
};

inline constexpr std::size_t kStoredKindCount = 9;

// In store order; a kind's place is its enum value.
inline constexpr std::array<RecordKindInfo, kStoredKindCount + 1> kRecordKinds = {{
    {RecordKind::Event, "events", false, true},
    {RecordKind::Task, "tasks", false, true},
    {RecordKind::Tag, "tags", true, false},
    {RecordKind::Goal, "goals", true, true},
    {RecordKind::Canvas, "canvases", true, true},
    {RecordKind::Calendar, "calendars", false, false},
    {RecordKind::Weather, "weather", false, false},
    {RecordKind::Chapter, "chapters", true, true},
    {RecordKind::Template, "templates", true, false},
    {RecordKind::Habit, "", false, false},
}};

constexpr std::size_t storeIndex(RecordKind kind) { return static_cast<std::size_t>(kind); }

constexpr const RecordKindInfo& kindInfo(RecordKind kind) { return kRecordKinds[storeIndex(kind)]; }

// The nine kinds that have a store and a table, in store order.
inline constexpr std::array<RecordKind, kStoredKindCount> kStoredKinds = [] {
  std::array<RecordKind, kStoredKindCount> out{};
  for (std::size_t i = 0; i < kStoredKindCount; ++i) out[i] = kRecordKinds[i].kind;
  return out;
}();

static_assert([] {
  for (std::size_t i = 0; i < kRecordKinds.size(); ++i) {
    if (storeIndex(kRecordKinds[i].kind) != i) return false;
  }
  return true;
}());

// The table name as text, made once per kind; empty for the habit.
const QString& tableName(RecordKind kind);

}  // namespace lumenfold
