/*
 * Applies a chip dropped on a task or an event by looking its ids up in the store and handing the
 * result to a command or to the goal assignment. The target is resolved first, then the dragged
 * record, and either one missing ends the drop without a change.
 */
#include "widgets/tags/tag_drag_apply.h"

#include "state/app_state/app_state.h"
#include "widgets/kit/selection_actions.h"

namespace lumenfold {
namespace {

// The tag a mode or label chip sets, none for a goal or a tag that went.
std::shared_ptr<Tag> draggedTag(AppState& state, const TagChipDrag& drag) {
  if (drag.kind == TagDragKind::goal) return nullptr;
  return state.tagById(drag.tagId);
}

}  // namespace

void applyTagDragToTask(QWidget* context, AppState& state, const TagChipDrag& drag,
                        const QString& taskId) {
  const std::shared_ptr<Task> task = state.taskById(taskId);
  if (!task) return;
  if (drag.kind == TagDragKind::goal) {
    // An empty goal id must not be dereferenced, so it counts as a missing goal.
    const std::shared_ptr<Goal> goal = drag.goalId ? state.goalById(*drag.goalId) : nullptr;
    if (goal) assignTasksToGoal(context, state, dragSet(state, task), goal);
    return;
  }
  const std::shared_ptr<Tag> tag = draggedTag(state, drag);
  if (!tag) return;
  // Goals have returned above, so whatever is not a mode here is a label.
  runCommand(state, drag.kind == TagDragKind::mode ? cmd::setTasksMode : cmd::addTasksLabel,
             {.tasks = dragSet(state, task), .ref = tag->id});
}

void applyTagDragToEvent(AppState& state, const TagChipDrag& drag, const QString& eventId) {
  const std::shared_ptr<Event> event = state.eventById(eventId);
  if (!event) return;
  const std::shared_ptr<Tag> tag = draggedTag(state, drag);
  if (!tag) return;
  runCommand(state, drag.kind == TagDragKind::mode ? cmd::setEventsMode : cmd::addEventsLabel,
             {.events = eventDragSet(state, event), .ref = tag->id});
}

}  // namespace lumenfold
