/*
 * Moves a record's sync values between its fields and JSON. On reading, initFrom gathers them in
 * an Init, which initSync later puts into the record; on writing, appendSyncFields adds them to
 * the map the record has begun.
 */
#include "models/sync_entity.h"

namespace lumenfold {

void SyncEntity::initSync(Init init) {
  ownerId = std::move(init.ownerId);
  if (init.updatedAt) updatedAt = *init.updatedAt;
  deleted = init.deleted;
  dirty = init.dirty;
  serverSeq = init.serverSeq;
  shareId = std::move(init.shareId);
  // Copied from the member because init.shareId has just been moved from. A new record thus starts
  // with both places equal.
  cloudShareId = shareId;
}

Json SyncEntity::syncFieldsToJson() const {
  Json map = Json::object();
  appendSyncFields(map);
  return map;
}

void SyncEntity::appendSyncFields(Json& map) const {
  map["ownerId"] = ownerId.toStdString();
  map["updatedAt"] = updatedAt.toUtc().toIso8601().toStdString();
  map["deleted"] = deleted;
  map["serverSeq"] = serverSeq;
  if (shareId) map["shareId"] = shareId->toStdString();
}

QString SyncEntity::ownerIdFrom(const Json& json) {
  return json::text(json, "ownerId", kDefaultProfileId);
}

DateTime SyncEntity::updatedAtFrom(const Json& json) {
  const auto parsed = json::optDate(json, "updatedAt");
  // Stored in UTC, held in local time; a record without the key counts as updated now.
  return parsed ? parsed->toLocal() : Clock::now();
}

bool SyncEntity::deletedFrom(const Json& json) { return json::boolean(json, "deleted"); }

qint64 SyncEntity::serverSeqFrom(const Json& json) { return json::integer(json, "serverSeq"); }

std::optional<QString> SyncEntity::shareIdFrom(const Json& json) {
  return json::optText(json, "shareId");
}

std::optional<DateTime> SyncEntity::dateFrom(const Json& value) { return json::dateValue(value); }

SyncEntity::Init SyncEntity::initFrom(const Json& json) {
  // `dirty` is not named, so it keeps its default of false.
  return Init{.ownerId = ownerIdFrom(json),
              .updatedAt = updatedAtFrom(json),
              .deleted = deletedFrom(json),
              .serverSeq = serverSeqFrom(json),
              .shareId = shareIdFrom(json)};
}

}  // namespace lumenfold
