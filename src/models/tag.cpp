/*
 * Builds tags and carries them to and from JSON. fromJson fills an Args, the constructor moves it
 * into the fields, and toJson writes the tag's own keys before the sync keys.
 */
#include "models/tag.h"

#include "models/record_json.h"

namespace lumenfold {

TagKind tagKindFromName(const std::optional<QString>& name) {
  if (!name) return TagKind::Label;
  return enumByName(kTagKindNames, *name, TagKind::Label);
}

Tag::Tag(Args args)
    : id(std::move(args.id)),
      kind(args.kind),
      name(std::move(args.name)),
      colorValue(args.colorValue),
      originGoalId(std::move(args.originGoalId)),
      createdAt(args.createdAt.value_or(Clock::now())) {
  // The sync fields belong to the base class, which is already built with its defaults, so they
  // are set in the body.
  initSync(std::move(args.sync));
}

Json Tag::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["kind"] = enumName(kTagKindNames, kind);
  map["name"] = name.toStdString();
  map["colorValue"] = colorValue ? Json(*colorValue) : Json(nullptr);
  map["originGoalId"] = json::fromOptText(originGoalId);
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Tag> Tag::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.kind = tagKindFromName(json::optText(json, "kind"));
  a.name = json::text(json, "name");
  a.colorValue = json::optInteger(json, "colorValue");
  a.originGoalId = json::optText(json, "originGoalId");
  a.createdAt = json::optDate(json, "createdAt");
  // a.sync is not filled here, so the map goes along with the tag's own values.
  return record_json::build<Tag>(std::move(a), json);
}

}  // namespace lumenfold
