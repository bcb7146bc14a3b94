/*
 * Extends the generic record store with creating, finding and editing tags, where edits are
 * reported to the mutation tracker.
 */
#pragma once

#include "models/tag.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class TagStore : public RecordStore<Tag> {
 public:
  explicit TagStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Tag) {}

  // The returned tag is already filed, unsaved and touched; the caller need not add it.
  std::shared_ptr<Tag> create(TagKind kind, const QString& name, const QString& ownerId,
                              std::optional<qint64> colorValue = std::nullopt,
                              std::optional<QString> originGoalId = std::nullopt);
  // Covers live tags only, so deleted ones are left out.
  std::vector<std::shared_ptr<Tag>> ofKind(TagKind kind) const;
  // Case-insensitive; names are not trimmed.
  std::shared_ptr<Tag> liveByName(TagKind kind, const QString& name) const;
  // Labels carry no colour.
  void setColor(const std::shared_ptr<Tag>& tag, qint64 colorValue);
  void rename(const std::shared_ptr<Tag>& tag, const QString& name);
};

}  // namespace lumenfold
