/*
 * Builds templates, with their subtasks and companions, and carries them to and from JSON. The two
 * small value types convert themselves, and Template::toJson nests their maps in arrays in list
 * order. Several keys are left out when they hold their default, so each fallback used on reading
 * has to match the value that was skipped on writing. fromJson fills an Args, and the constructor
 * moves it into the fields and hands the sync values to initSync.
 */
#include "models/template.h"

#include "models/record_json.h"

namespace lumenfold {

using record_json::requireMap;

Json TemplateSubtaskDef::toJson() const {
  Json map = Json::object();
  map["name"] = name.toStdString();
  if (!description.isEmpty()) map["description"] = description.toStdString();
  // Zero is left out and comes back through the fallback of 0 in fromJson; change both together.
  if (estimatedMinutes != 0) map["estimatedMinutes"] = estimatedMinutes;
  return map;
}

TemplateSubtaskDef TemplateSubtaskDef::fromJson(const Json& json) {
  requireMap(json, "a template subtask");
  // The values are matched to members by position. Swapping the two text members in the struct
  // would still compile but would swap name and description.
  return TemplateSubtaskDef{json::text(json, "name"), json::text(json, "description"),
                            json::intValue(json, "estimatedMinutes", 0)};
}

Json TemplateCompanion::toJson() const {
  Json map = Json::object();
  map["templateId"] = templateId.toStdString();
  if (before) map["before"] = true;
  if (gapMinutes != 0) map["gapMinutes"] = gapMinutes;
  return map;
}

TemplateCompanion TemplateCompanion::fromJson(const Json& json) {
  requireMap(json, "a template companion");
  // Also filled by position, in the order templateId, before, gapMinutes.
  return TemplateCompanion{json::text(json, "templateId"), json::boolean(json, "before"),
                           json::intValue(json, "gapMinutes", 0)};
}

Template::Template(Args args)
    : Taggable{std::move(args.pathIds), std::move(args.modeId), std::move(args.labelIds)},
      id(std::move(args.id)),
      kind(std::move(args.kind)),
      name(std::move(args.name)),
      description(std::move(args.description)),
      estimatedMinutes(args.estimatedMinutes),
      goalId(std::move(args.goalId)),
      location(std::move(args.location)),
      toNextDay(args.toNextDay),
      isDisposable(args.isDisposable),
      toBacklog(args.toBacklog),
      subtasks(std::move(args.subtasks)),
      companions(std::move(args.companions)),
      active(args.active),
      showStats(args.showStats),
      quickAccess(args.quickAccess),
      quickAccessStartsNow(args.quickAccessStartsNow),
      createdAt(args.createdAt.value_or(Clock::now())) {
  // Runs after the base class has set its defaults, replacing them with the given sync values.
  initSync(std::move(args.sync));
}

Json Template::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["kind"] = kind.toStdString();
  map["name"] = name.toStdString();
  if (!description.isEmpty()) map["description"] = description.toStdString();
  // Written even when 0, because a missing key reads back as 30 rather than 0.
  map["estimatedMinutes"] = estimatedMinutes;
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  map["pathIds"] = json::fromTextList(pathIds);
  if (goalId) map["goalId"] = goalId->toStdString();
  if (!location.isEmpty()) map["location"] = location.toStdString();
  map["toNextDay"] = toNextDay;
  map["isDisposable"] = isDisposable;
  map["toBacklog"] = toBacklog;
  // Subtasks are written even as an empty array, while companions appear only when there are some.
  Json subtaskList = Json::array();
  for (const TemplateSubtaskDef& s : subtasks) subtaskList.push_back(s.toJson());
  map["subtasks"] = std::move(subtaskList);
  if (!companions.isEmpty()) {
    Json companionList = Json::array();
    for (const TemplateCompanion& c : companions) companionList.push_back(c.toJson());
    map["companions"] = std::move(companionList);
  }
  // These two read as true when missing, so they are written in both states; leaving out a false
  // would switch it on at the next load.
  map["active"] = active;
  map["showStats"] = showStats;
  if (quickAccess) map["quickAccess"] = true;
  if (quickAccessStartsNow) map["quickAccessStartsNow"] = true;
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Template> Template::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  // A map without a kind is read as a "task" template.
  a.kind = json::text(json, "kind", QStringLiteral("task"));
  a.name = json::text(json, "name");
  a.description = json::text(json, "description");
  // The fallback here is 30 minutes, while a subtask without an estimate gets 0.
  a.estimatedMinutes = json::intValue(json, "estimatedMinutes", 30);
  a.modeId = json::optText(json, "modeId");
  a.labelIds = json::textList(json, "labelIds");
  a.pathIds = json::textList(json, "pathIds");
  a.goalId = json::optText(json, "goalId");
  a.location = json::text(json, "location");
  a.toNextDay = json::boolean(json, "toNextDay");
  a.isDisposable = json::boolean(json, "isDisposable");
  a.toBacklog = json::boolean(json, "toBacklog");
  a.subtasks = record_json::valueList<TemplateSubtaskDef>(json, "subtasks");
  a.companions = record_json::valueList<TemplateCompanion>(json, "companions");
  a.active = json::boolean(json, "active", true);
  a.showStats = json::boolean(json, "showStats", true);
  a.quickAccess = json::boolean(json, "quickAccess");
  a.quickAccessStartsNow = json::boolean(json, "quickAccessStartsNow");
  // Stays empty when the key is missing, and the constructor then takes the current time.
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<Template>(std::move(a), json);
}

}  // namespace lumenfold
