#include "models/habit.h"

namespace lumenfold {

HabitType habitTypeFromName(const Json& name) {
  return enumByName(kHabitTypeNames, name, HabitType::routine);
}

CuePlacement cuePlacementFromName(const Json& name) {
  return enumByName(kCuePlacementNames, name, CuePlacement::before);
}

Habit::Habit(QString id_, QString name_, HabitInit init)
    : id(std::move(id_)),
      name(std::move(name_)),
      type(init.type),
      seriesId(std::move(init.seriesId)),
      taskIds(std::move(init.taskIds)),
      estimatedMinutes(init.estimatedMinutes),
      establishDays(init.establishDays),
      disabled(init.disabled),
      completionTarget(init.completionTarget),
      partialTarget(init.partialTarget),
      cueTargetIds(std::move(init.cueTargetIds)),
      cuePlacement(init.cuePlacement),
      cueBeforeMinutes(init.cueBeforeMinutes),
      cueAfterMinutes(init.cueAfterMinutes),
      goalId(std::move(init.goalId)),
      createdAt(init.createdAt.value_or(Clock::now())) {
  pathIds = std::move(init.pathIds);
  modeId = std::move(init.modeId);
  labelIds = std::move(init.labelIds);
  initSync(init.ownerId, init.updatedAt, init.deleted, init.dirty, init.serverSeq);
}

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
