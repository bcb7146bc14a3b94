#pragma once

#include <QString>

#include "widgets/tags/tag_drag.h"

class QWidget;

namespace lumenfold {

class AppState;

// A dropped chip on a task: its mode, label or goal goes to the task, or
// to the whole selection when the task is selected. The ids are looked up
// now; a task or tag gone meanwhile makes the drop do nothing.
void applyTagDragToTask(QWidget* context, AppState& state, const TagChipDrag& drag,
                        const QString& taskId);
// The same for an event; a goal chip changes nothing.
void applyTagDragToEvent(AppState& state, const TagChipDrag& drag, const QString& eventId);

}  // namespace lumenfold
