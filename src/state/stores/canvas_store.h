#pragma once

#include "models/canvas.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class CanvasStore : public RecordStore<Canvas> {
 public:
  explicit CanvasStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Canvas) {}

  // A blank name becomes "Project N", N one more than the live canvases.
  std::shared_ptr<Canvas> create(const QString& name, bool isTemplate, const QString& ownerId,
                                 const std::optional<QString>& parentGoalId,
                                 const std::optional<QString>& shareId);
  void rename(const std::shared_ptr<Canvas>& canvas, const QString& name);
};

}  // namespace lumenfold
