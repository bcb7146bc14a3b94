#pragma once

#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Tag operations. Putting tags on a record of a share asks for edit rights,
// as the record's own operations do.
class AppStateTags : public virtual AppStateContext {
 public:
  std::shared_ptr<Tag> createTag(TagKind kind, const QString& name,
                                 std::optional<qint64> colorValue = std::nullopt);
  void setTagColor(const std::shared_ptr<Tag>& tag, qint64 colorValue);
  void renameTag(const std::shared_ptr<Tag>& tag, const QString& name);
  void deleteTag(const std::shared_ptr<Tag>& tag);
  void addLabel(const ModelObjectPtr& record, const QString& labelId);
  void removeLabel(const ModelObjectPtr& record, const QString& labelId);
  void setMode(const ModelObjectPtr& record, const QString& modeId);
  void clearMode(const ModelObjectPtr& record);
  std::vector<std::shared_ptr<Tag>> tagsOfKind(TagKind kind) const;
  std::shared_ptr<Tag> tagById(const std::optional<QString>& id) const;

 private:
  // Whether tags may be put on the record: a record of a share needs edit
  // rights, since the change reaches every member.
  bool canTagRecord(const ModelObjectPtr& record) const;
};

}  // namespace lumenfold
