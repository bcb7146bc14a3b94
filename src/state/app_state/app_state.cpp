/*
 * Spreads word of a change through the model and handles its shutdown. A change drops the derived
 * caches, then reaches the general listeners and the buses, with the order depending on the entry
 * point: routeNotify tells the listeners first, notifyAll and notifyUsers the buses first. The
 * kinds of the touched records decide which buses routeNotify fires.
 */
#include "state/app_state/app_state.h"

#include <QMetaMethod>

#include "models/app_user.h"
#include "state/persistence_coordinator.h"
#include "state/rollover_service.h"
#include "state/services/project/project_service.h"

namespace lumenfold {

namespace {

// One flag per change bus, in firing order.
enum Bus { Items, Projects, Tags, Users, Calendars, Weather, BusCount };

// Habits, and objects that are neither a synced record nor a user, belong to no bus; only the
// general listeners hear of them.
std::optional<Bus> busFor(const ModelObject* object) {
  if (const auto* record = dynamic_cast<const SyncEntity*>(object)) {
    switch (record->recordKind()) {
      case RecordKind::Task:
      case RecordKind::Event:
      case RecordKind::Chapter:
      case RecordKind::Template:
        return Items;
      case RecordKind::Goal:
      case RecordKind::Canvas:
        return Projects;
      case RecordKind::Tag:
        return Tags;
      case RecordKind::Calendar:
        return Calendars;
      case RecordKind::Weather:
        return Weather;
      case RecordKind::Habit:
        return std::nullopt;
    }
    return std::nullopt;
  }
  if (dynamic_cast<const AppUser*>(object)) return Users;
  return std::nullopt;
}

}  // namespace

AppState::AppState(QObject* parent) : QObject(parent) { core_.users.ensureDefault(); }

// The flag is cleared first so that a reloadProjectHeal still suspended sees it on resuming and
// stops.
AppState::~AppState() {
  *alive_ = false;
  dispose();
  releaseServices();
}

void AppState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (rollover_) rollover_->dispose();
  if (persistence_) persistence_->dispose();
  core_.tracker.cancelPendingSave();
}

void AppState::notifyListeners() {
  invalidateDerivedCaches();
  emit changed();
}

void AppState::routeNotify(const TouchList& records) {
  notifyListeners();
  if (records.empty()) {
    fireAllBuckets();
    return;
  }
  // Flags merge repeats: three tasks and one tag fire the items bus and the tags bus once each.
  bool raised[BusCount] = {};
  for (const ModelObjectPtr& record : records) {
    if (const auto bus = busFor(record.get())) raised[*bus] = true;
  }
  // Indexed by Bus, so the order here must match the enum.
  ChangeBus* const buses[BusCount] = {&itemsBus_, &projectsBus_,  &tagsBus_,
                                      &usersBus_, &calendarsBus_, &weatherBus_};
  for (int i = 0; i < BusCount; ++i) {
    if (raised[i]) buses[i]->notify();
  }
}

void AppState::fireAllBuckets() {
  itemsBus_.notify();
  projectsBus_.notify();
  tagsBus_.notify();
  usersBus_.notify();
  calendarsBus_.notify();
  weatherBus_.notify();
}

void AppState::notifyAll() {
  // The views rebuild as the buses fire, from what the caches answer.
  invalidateDerivedCaches();
  fireAllBuckets();
  // Drops the caches a second time, so whatever the views refilled while the buses fired is
  // computed afresh for the listeners.
  notifyListeners();
}

void AppState::notifyUsers() {
  usersBus_.notify();
  notifyListeners();
}

void AppState::invalidateDerivedCaches() {
  dropDayCaches();
  dropProjectCaches();
  dropTemplateCaches();
}

bool AppState::wantsGoalCompletionPrompt() const {
  return isSignalConnected(QMetaMethod::fromSignal(&AppState::goalCompletionPrompt));
}

bool AppState::wantsTaskDoneEarlyPrompt() const {
  return isSignalConnected(QMetaMethod::fromSignal(&AppState::taskDoneEarlyPrompt));
}

void AppState::healGoalGraph() {
  projects().reconcileGoalLinks();
  // Without a resolver nothing is known of the shares yet.
  if (hasShareEditResolver()) projects().adoptGoalTasksIntoShares();
}

QCoro::Task<> AppState::reloadProjectHeal() {
  // The local copy lives in the coroutine's frame, so it can be read after the wait even if the
  // model is gone; no member may be touched before that check.
  const auto alive = alive_;
  co_await projects().loadProjectStates();
  if (!*alive) co_return;
  projects().pruneOrphanPathTags();
  healGoalGraph();
}

}  // namespace lumenfold
