#pragma once

#include "models/goal.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class GoalStore : public RecordStore<Goal> {
 public:
  explicit GoalStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Goal) {}

  std::shared_ptr<Goal> create(const QString& canvasId, const QString& ownerId,
                               const std::optional<QString>& shareId, double x, double y);
  void rename(const std::shared_ptr<Goal>& goal, const QString& name);
  // Touches the goal even when it stays where it is.
  void move(const std::shared_ptr<Goal>& goal, double x, double y);
};

}  // namespace lumenfold
