#pragma once

#include <array>
#include <cstddef>
#include <tuple>

#include "state/base/core_seams.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/calendar_store.h"
#include "state/stores/canvas_store.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/stores/template_store.h"
#include "state/stores/user_store.h"
#include "state/stores/weather_store.h"
#include "state/base/undo_service.h"

namespace lumenfold {

// The records' home: the mutation tracker, the nine stores, the undo service
// and the profiles, built in that order (the order of the members) and wired
// to one another here. Services and the persistence side are built on top.
class Core {
  CoreCallbacks callbacks_;

 public:
  static constexpr std::size_t kStoreCount = kStoredKindCount;

  explicit Core(CoreCallbacks callbacks = {});
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const CoreCallbacks& callbacks() const { return callbacks_; }

  // The store of kind K as its own type.
  template <RecordKind K>
  auto& storeOf() {
    return memberOfKind<K>(*this, storeMembers());
  }
  template <RecordKind K>
  const auto& storeOf() const {
    return memberOfKind<K>(*this, storeMembers());
  }
  // Calls fn(store) on the nine stores in store order, each as its own type.
  template <typename F>
  void forEachStore(F&& fn) {
    forEachKind([&](auto kind) { fn(storeOf<kind>()); });
  }
  template <typename F>
  void forEachStore(F&& fn) const {
    forEachKind([&](auto kind) { fn(storeOf<kind>()); });
  }
  // The nine stores in store order, each at its kind's place.
  const std::array<RecordStoreBase*, kStoreCount>& stores() const { return stores_; }
  RecordStoreBase& store(RecordKind kind) const { return *stores_[storeIndex(kind)]; }

  MutationTracker tracker;
  EventStore events;
  TaskStore tasks;
  TagStore tags;
  GoalStore goals;
  CanvasStore canvases;
  CalendarStore calendars;
  WeatherStore weather;
  ChapterStore chapters;
  TemplateStore templates;

 private:
  static constexpr auto storeMembers() {
    return std::tuple(&Core::events, &Core::tasks, &Core::tags, &Core::goals, &Core::canvases,
                      &Core::calendars, &Core::weather, &Core::chapters, &Core::templates);
  }
  std::array<RecordStoreBase*, kStoreCount> storeArray();

  std::array<RecordStoreBase*, kStoreCount> stores_;

 public:
  UndoService undo;
  UserStore users;
};

}  // namespace lumenfold
