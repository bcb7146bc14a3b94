#pragma once

#include <QString>

namespace lumenfold {

// A task being dragged. Like every payload it carries the id only; the
// target widens it to the selection and looks the record up at the drop.
struct TaskDrag {
  QString taskId;
};

// A subtask dragged out of its parent, to become a task where it lands.
struct SubtaskDrag {
  QString parentId;
  QString subtaskId;
};

}  // namespace lumenfold
