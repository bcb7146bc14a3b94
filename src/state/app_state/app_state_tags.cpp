/*
 * Carries out tag edits as named undo steps and answers tag look-ups. An edit that is given a
 * record first exchanges the caller's pointer for the live one through liveRecord, and stops
 * before any undo step when none comes back. Creating, recolouring and renaming go straight to the
 * tag store, while deletion and the label and mode changes run through the tag inheritance
 * service. Label and mode changes must also pass canTagRecord before the transaction opens.
 */
#include "models/sync_entity.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "state/services/tag_inheritance_service.h"

namespace lumenfold {

std::shared_ptr<Tag> AppStateTags::createTag(TagKind kind, const QString& name,
                                             std::optional<qint64> colorValue) {
  return core_.undo.transact(QStringLiteral("Create tag"), [&] {
    return core_.tags.create(kind, name, core_.users.uid, colorValue);
  });
}

void AppStateTags::setTagColor(const std::shared_ptr<Tag>& heldTag, qint64 colorValue) {
  const auto tag = liveRecord(heldTag);
  if (!tag) return;
  core_.undo.transact(QStringLiteral("Recolor tag"), [&] { core_.tags.setColor(tag, colorValue); });
}

void AppStateTags::renameTag(const std::shared_ptr<Tag>& heldTag, const QString& name) {
  const auto tag = liveRecord(heldTag);
  if (!tag) return;
  core_.undo.transact(QStringLiteral("Rename tag"), [&] { core_.tags.rename(tag, name); });
}

void AppStateTags::deleteTag(const std::shared_ptr<Tag>& heldTag) {
  const auto tag = liveRecord(heldTag);
  if (!tag) return;
  core_.undo.transact(QStringLiteral("Delete tag"), [&] { tagInheritance().deleteTag(tag); });
}

// A record that is not a SyncEntity passes, because the cast yields null and there is no share id
// to test. A null pointer would pass for the same reason, so the callers test liveRecord's result
// first and rely on the short-circuit to keep that order.
bool AppStateTags::canTagRecord(const ModelObjectPtr& record) const {
  const auto* entity = dynamic_cast<const SyncEntity*>(record.get());
  return !entity || canEditShare(entity->shareId);
}

void AppStateTags::addLabel(const ModelObjectPtr& heldRecord, const QString& labelId) {
  const auto record = liveRecord(heldRecord);
  if (!record || !canTagRecord(record)) return;
  core_.undo.transact(QStringLiteral("Edit tags"),
                      [&] { tagInheritance().addLabel(record, labelId); });
}

void AppStateTags::removeLabel(const ModelObjectPtr& heldRecord, const QString& labelId) {
  const auto record = liveRecord(heldRecord);
  if (!record || !canTagRecord(record)) return;
  core_.undo.transact(QStringLiteral("Edit tags"),
                      [&] { tagInheritance().removeLabel(record, labelId); });
}

void AppStateTags::setMode(const ModelObjectPtr& heldRecord, const QString& modeId) {
  const auto record = liveRecord(heldRecord);
  if (!record || !canTagRecord(record)) return;
  core_.undo.transact(QStringLiteral("Edit tags"),
                      [&] { tagInheritance().setMode(record, modeId); });
}

void AppStateTags::clearMode(const ModelObjectPtr& heldRecord) {
  const auto record = liveRecord(heldRecord);
  if (!record || !canTagRecord(record)) return;
  core_.undo.transact(QStringLiteral("Edit tags"), [&] { tagInheritance().clearMode(record); });
}

std::vector<std::shared_ptr<Tag>> AppStateTags::tagsOfKind(TagKind kind) const {
  return core_.tags.ofKind(kind);
}

// An unset id simply means no tag, so a caller can hand over an optional field without testing it
// first.
std::shared_ptr<Tag> AppStateTags::tagById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  return core_.tags.byId(*id);
}

}  // namespace lumenfold
