/*
 * Builds habits of the older schema and writes them as JSON, with type and cue placement stored by
 * name. The name lookups take the raw JSON value and fall back to a fixed choice, so an unknown
 * name does not stop the upgrade.
 */
#include "models/habit.h"

namespace lumenfold {

// Anything outside the table becomes routine, the same default that Args has.
HabitType habitTypeFromName(const Json& name) {
  return enumByName(kHabitTypeNames, name, HabitType::routine);
}

// Falls back to before, so a habit with an unknown placement is treated as cued ahead of its
// target.
CuePlacement cuePlacementFromName(const Json& name) {
  return enumByName(kCuePlacementNames, name, CuePlacement::before);
}

// Numbers are taken over unchecked, so zero or negative minutes and targets reach the fields as
// given.
Habit::Habit(Args a)
    : Taggable{std::move(a.pathIds), std::move(a.modeId), std::move(a.labelIds)},
      id(std::move(a.id)),
      name(std::move(a.name)),
      type(a.type),
      seriesId(std::move(a.seriesId)),
      taskIds(std::move(a.taskIds)),
      estimatedMinutes(a.estimatedMinutes),
      establishDays(a.establishDays),
      disabled(a.disabled),
      completionTarget(a.completionTarget),
      partialTarget(a.partialTarget),
      cueTargetIds(std::move(a.cueTargetIds)),
      cuePlacement(a.cuePlacement),
      cueBeforeMinutes(a.cueBeforeMinutes),
      cueAfterMinutes(a.cueAfterMinutes),
      goalId(std::move(a.goalId)),
      createdAt(a.createdAt.value_or(Clock::now())) {
  initSync(std::move(a.sync));
}

// Writes every field of its own, defaults included, so a reader need not know the defaults; the
// sync fields follow last.
Json Habit::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["type"] = std::string(enumName(kHabitTypeNames, type));
  map["seriesId"] = json::fromOptText(seriesId);
  map["taskIds"] = json::fromTextList(taskIds);
  map["estimatedMinutes"] = estimatedMinutes;
  map["establishDays"] = establishDays;
  map["disabled"] = disabled;
  map["completionTarget"] = completionTarget;
  map["partialTarget"] = partialTarget;
  map["cueTargetIds"] = json::fromTextList(cueTargetIds);
  map["cuePlacement"] = std::string(enumName(kCuePlacementNames, cuePlacement));
  map["cueBeforeMinutes"] = cueBeforeMinutes;
  map["cueAfterMinutes"] = cueAfterMinutes;
  map["pathIds"] = json::fromTextList(pathIds);
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  map["goalId"] = json::fromOptText(goalId);
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

}  // namespace lumenfold
