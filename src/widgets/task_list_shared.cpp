/*
 * Drops tag filters whose tag is gone and tests a task against what is left; an unset filter
 * passes any task, and two set filters must both hold.
 */
#include "widgets/task_list_shared.h"

#include "models/task.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

void TagFilterState::pruneTagFilters(const AppState& state) {
  if (modeFilterId && !state.tagById(modeFilterId)) modeFilterId.reset();
  if (labelFilterId && !state.tagById(labelFilterId)) labelFilterId.reset();
}

bool TagFilterState::passes(const Task& task) const {
  if (modeFilterId && task.modeId != modeFilterId) return false;
  return !labelFilterId || task.labelIds.contains(*labelFilterId);
}

}  // namespace lumenfold
