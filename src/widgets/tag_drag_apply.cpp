/*
 * Applies a dropped tag or goal chip to the task or event under it. The ids in the drag are
 * resolved first, and the drop does nothing when the target, tag or goal no longer exists. The
 * change then goes to the whole drag set of the target, not just to the target itself.
 */
#include "widgets/tag_drag_apply.h"

#include "state/app_state/app_state.h"
#include "widgets/selection_actions.h"

namespace lumenfold {
namespace {

// The verb and the tag operation of a mode or label chip, none for a goal
// or a tag that went.
struct TagChange {
  QString verb;
  // Shared ownership keeps the tag alive while it is applied to the set.
  std::shared_ptr<Tag> tag;
};

// Nothing comes back for a goal chip as well as for a deleted tag, so callers need a single test.
std::optional<TagChange> tagChangeOf(AppState& state, const TagChipDrag& drag) {
  if (drag.kind == TagDragKind::goal) return std::nullopt;
  std::shared_ptr<Tag> tag = state.tagById(drag.tagId);
  if (!tag) return std::nullopt;
  return TagChange{
      drag.kind == TagDragKind::mode ? QStringLiteral("Set mode") : QStringLiteral("Add label"),
      std::move(tag)};
}

// Takes the record as a ModelObjectPtr, so tasks and events share this one path.
void applyTag(AppState& state, TagDragKind kind, const ModelObjectPtr& record, const Tag& tag) {
  if (kind == TagDragKind::mode) {
    state.setMode(record, tag.id);
  } else {
    state.addLabel(record, tag.id);
  }
}

}  // namespace

void applyTagDragToTask(QWidget* context, AppState& state, const TagChipDrag& drag,
                        const QString& taskId) {
  const std::shared_ptr<Task> task = state.taskById(taskId);
  if (!task) return;
  // Goals are handled first because tagChangeOf has no change for them.
  if (drag.kind == TagDragKind::goal) {
    const std::shared_ptr<Goal> goal = drag.goalId ? state.goalById(*drag.goalId) : nullptr;
    if (goal) assignTasksToGoal(context, state, dragSet(state, task), goal);
    return;
  }
  const std::optional<TagChange> change = tagChangeOf(state, drag);
  if (!change) return;
  applyBulk(state, dragSet(state, task), change->verb, [&](const std::shared_ptr<Task>& each) {
    applyTag(state, drag.kind, each, *change->tag);
  });
}

// A goal chip has no effect on an event: tagChangeOf returns nothing for it and the drop ends
// there.
void applyTagDragToEvent(AppState& state, const TagChipDrag& drag, const QString& eventId) {
  const std::shared_ptr<Event> event = state.eventById(eventId);
  if (!event) return;
  const std::optional<TagChange> change = tagChangeOf(state, drag);
  if (!change) return;
  applyBulkEvents(
      state, eventDragSet(state, event), change->verb,
      [&](const std::shared_ptr<Event>& each) { applyTag(state, drag.kind, each, *change->tag); });
}

}  // namespace lumenfold
