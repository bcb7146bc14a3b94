#include "models/sync_entity.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "state/services/tag_inheritance_service.h"

namespace lumenfold {

std::shared_ptr<Tag> AppState::createTag(TagKind kind, const QString& name,
                                         std::optional<qint64> colorValue) {
  return undo_.transact(QStringLiteral("Create tag"),
                        [&] { return tags_.create(kind, name, users_.uid, colorValue); });
}

void AppState::setTagColor(const std::shared_ptr<Tag>& tag, qint64 colorValue) {
  undo_.transact(QStringLiteral("Recolor tag"), [&] { tags_.setColor(tag, colorValue); });
}

void AppState::renameTag(const std::shared_ptr<Tag>& tag, const QString& name) {
  undo_.transact(QStringLiteral("Rename tag"), [&] { tags_.rename(tag, name); });
}

void AppState::deleteTag(const std::shared_ptr<Tag>& tag) {
  undo_.transact(QStringLiteral("Delete tag"), [&] { tagInheritance().deleteTag(tag); });
}

bool AppState::canTagRecord(const ModelObjectPtr& record) const {
  const auto* entity = dynamic_cast<const SyncEntity*>(record.get());
  return !entity || canEditShare(entity->shareId);
}

void AppState::addLabel(const ModelObjectPtr& record, const QString& labelId) {
  if (!canTagRecord(record)) return;
  undo_.transact(QStringLiteral("Edit tags"), [&] { tagInheritance().addLabel(record, labelId); });
}

void AppState::removeLabel(const ModelObjectPtr& record, const QString& labelId) {
  if (!canTagRecord(record)) return;
  undo_.transact(QStringLiteral("Edit tags"),
                 [&] { tagInheritance().removeLabel(record, labelId); });
}

void AppState::setMode(const ModelObjectPtr& record, const QString& modeId) {
  if (!canTagRecord(record)) return;
  undo_.transact(QStringLiteral("Edit tags"), [&] { tagInheritance().setMode(record, modeId); });
}

void AppState::clearMode(const ModelObjectPtr& record) {
  if (!canTagRecord(record)) return;
  undo_.transact(QStringLiteral("Edit tags"), [&] { tagInheritance().clearMode(record); });
}

std::vector<std::shared_ptr<Tag>> AppState::tagsOfKind(TagKind kind) const {
  return tags_.ofKind(kind);
}

std::shared_ptr<Tag> AppState::tagById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  return tags_.byId(*id);
}

}  // namespace lumenfold
