#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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
  // The kind's name in sync acknowledgements; empty for the habit.
  const char* syncName;
};

inline constexpr std::size_t kStoredKindCount = 9;

// In store order; a kind's place is its enum value.
inline constexpr std::array<RecordKindInfo, kStoredKindCount + 1> kRecordKinds = {{
    {RecordKind::Event, "events", false, true, "event"},
    {RecordKind::Task, "tasks", false, true, "task"},
    {RecordKind::Tag, "tags", true, false, "tag"},
    {RecordKind::Goal, "goals", true, true, "goal"},
    {RecordKind::Canvas, "canvases", true, true, "canvas"},
    {RecordKind::Calendar, "calendars", false, false, "calendar"},
    {RecordKind::Weather, "weather", false, false, "weather"},
    {RecordKind::Chapter, "chapters", true, true, "chapter"},
    {RecordKind::Template, "templates", true, false, "template"},
    {RecordKind::Habit, "", false, false, ""},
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

// A stored kind as a type, so that a call can pick the store or list of
// that kind at compile time.
template <RecordKind K>
using KindTag = std::integral_constant<RecordKind, K>;

// Calls fn(KindTag<K>{}) for the nine stored kinds in store order.
template <typename F>
constexpr void forEachKind(F&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(KindTag<kStoredKinds[I]>{}), ...);
  }(std::make_index_sequence<kStoredKindCount>{});
}

// The member of `owner` that holds kind K, from a tuple of member pointers
// in store order.
template <RecordKind K, typename Owner, typename Members>
constexpr auto& memberOfKind(Owner& owner, const Members& members) {
  return owner.*std::get<storeIndex(K)>(members);
}

// The stored kind with this sync name.
constexpr std::optional<RecordKind> kindForSyncName(std::string_view name) {
  for (RecordKind kind : kStoredKinds) {
    if (name == kindInfo(kind).syncName) return kind;
  }
  return std::nullopt;
}

// The table name as text, made once per kind; empty for the habit.
const QString& tableName(RecordKind kind);

}  // namespace lumenfold
