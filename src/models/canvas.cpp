/*
 * Converts a canvas to and from JSON. Optional values are written only when set, so that an absent
 * key stands for none, and fromJson() gathers what it reads into an Args from which the record is
 * built.
 */
#include "models/canvas.h"

#include "models/record_json.h"

namespace lumenfold {

Canvas::Canvas(Args args)
    : id(std::move(args.id)),
      name(std::move(args.name)),
      parentGoalId(std::move(args.parentGoalId)),
      delegatedOverride(args.delegatedOverride),
      isTemplate(args.isTemplate),
      colorValue(args.colorValue),
      createdAt(args.createdAt.value_or(Clock::now())) {
  initSync(std::move(args.sync));
}

Json Canvas::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  if (parentGoalId) map["parentGoalId"] = parentGoalId->toStdString();
  // Written for false as well as true, since a pinned false differs from no pin.
  if (delegatedOverride) map["delegatedOverride"] = *delegatedOverride;
  if (isTemplate) map["isTemplate"] = true;
  if (colorValue) map["colorValue"] = *colorValue;
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Canvas> Canvas::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.name = json::text(json, "name");
  a.parentGoalId = json::optText(json, "parentGoalId");
  // The key is looked up first because boolean() alone answers true or false and would turn
  // "follow the automatic rule" into a pin.
  if (json::find(json, "delegatedOverride")) {
    a.delegatedOverride = json::boolean(json, "delegatedOverride");
  }
  a.isTemplate = json::boolean(json, "isTemplate");
  a.colorValue = json::optTruncatedInteger(json, "colorValue");
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<Canvas>(std::move(a), json);
}

}  // namespace lumenfold
