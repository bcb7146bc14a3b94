/*
 * Builds goals and converts them to and from their JSON record. The reader collects the fields in
 * an Args, and record_json::build joins them with the sync state from the same map. Status is
 * stored by name through the table that also decodes it, so renaming an entry there changes what
 * stored goals mean.
 */
#include "models/goal.h"

#include "models/record_json.h"

namespace lumenfold {

// A missing name and an unknown one both end as Auto, so a status this code does not know cannot
// make a goal fail to load.
GoalStatus goalStatusFromName(const std::optional<QString>& name) {
  if (!name) return GoalStatus::Auto;
  return enumByName(kGoalStatusNames, *name, GoalStatus::Auto);
}

// The creation time falls back to the current moment, so a goal built twice from data without one
// gets two different times.
Goal::Goal(Args args)
    : Taggable{std::move(args.pathIds), std::move(args.modeId), std::move(args.labelIds)},
      id(std::move(args.id)),
      canvasId(std::move(args.canvasId)),
      name(std::move(args.name)),
      status(args.status),
      accomplished(args.accomplished),
      description(std::move(args.description)),
      assigneeUids(std::move(args.assigneeUids)),
      linkTargetId(std::move(args.linkTargetId)),
      dependencyIds(std::move(args.dependencyIds)),
      habitId(std::move(args.habitId)),
      x(args.x),
      y(args.y),
      dueDate(args.dueDate),
      createdAt(args.createdAt.value_or(Clock::now())) {
  initSync(std::move(args.sync));
}

Json Goal::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["canvasId"] = canvasId.toStdString();
  map["name"] = name.toStdString();
  map["status"] = enumName(kGoalStatusNames, status);
  map["accomplished"] = accomplished;
  // An empty description or assignee list and an unset link write no key; the reader turns the
  // missing keys back into the same empty values.
  if (!description.isEmpty()) map["description"] = description.toStdString();
  if (!assigneeUids.isEmpty()) map["assigneeUids"] = json::fromTextList(assigneeUids);
  if (linkTargetId) map["linkTargetId"] = linkTargetId->toStdString();
  map["dependencyIds"] = json::fromTextList(dependencyIds);
  map["habitId"] = json::fromOptText(habitId);
  map["x"] = x;
  map["y"] = y;
  map["dueDate"] = json::fromOptDate(dueDate);
  map["pathIds"] = json::fromTextList(pathIds);
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Goal> Goal::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.canvasId = json::text(json, "canvasId");
  a.name = json::text(json, "name");
  a.status = goalStatusFromName(json::optText(json, "status"));
  a.accomplished = json::boolean(json, "accomplished");
  a.description = json::text(json, "description");
  a.assigneeUids = json::textList(json, "assigneeUids");
  a.linkTargetId = json::optText(json, "linkTargetId");
  a.dependencyIds = json::textList(json, "dependencyIds");
  a.habitId = json::optText(json, "habitId");
  a.x = json::number(json, "x");
  a.y = json::number(json, "y");
  a.dueDate = json::optDate(json, "dueDate");
  a.pathIds = json::textList(json, "pathIds");
  a.modeId = json::optText(json, "modeId");
  a.labelIds = json::textList(json, "labelIds");
  // Stays unset when the record has no creation time, which leaves the choice of the current time
  // to the constructor.
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<Goal>(std::move(a), json);
}

}  // namespace lumenfold
