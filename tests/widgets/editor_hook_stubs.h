#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "models/task.h"
#include "util/dates.h"
#include "widgets/editor_hooks.h"
#include "widgets/event_editor_stubs.h"

namespace lumenfold::test {

// Takes the task editor, the new-task dialog and the event editor away
// while it lives, and puts back the hooks it found. Make it after the root:
// the root installs the real ones as it is built.
class EditorHooksCleared {
 public:
  EditorHooksCleared() {
    EditorHooks::taskEditor() = {};
    EditorHooks::newTaskDialog() = {};
  }
  ~EditorHooksCleared() {
    EditorHooks::taskEditor() = savedEditor_;
    EditorHooks::newTaskDialog() = savedNewTask_;
  }
  EditorHooksCleared(const EditorHooksCleared&) = delete;
  EditorHooksCleared& operator=(const EditorHooksCleared&) = delete;

 private:
  EditorHooks::TaskEditor savedEditor_ = EditorHooks::taskEditor();
  EditorHooks::NewTaskDialog savedNewTask_ = EditorHooks::newTaskDialog();
  std::unique_ptr<StubEventEditors> noEventEditor_ = StubEventEditors::overAllWindows(false);
};

// Stands in for the task editor and the new-task dialog while it lives,
// writing down what they were opened on.
class EditorHookStubs : EditorHooksCleared {
 public:
  EditorHookStubs() {
    EditorHooks::taskEditor() = [this](QWidget* context, const std::shared_ptr<Task>& task) {
      lastContext = context;
      edited << task->id;
    };
    EditorHooks::newTaskDialog() = [this](QWidget* context, const NewTaskPresets& presets) {
      lastContext = context;
      newTasks << describe(presets);
    };
  }

  // "day 2026-3-10 goal g chapter c", naming only what is preset;
  // "backlog" for none.
  static QString describe(const NewTaskPresets& presets) {
    QStringList parts;
    if (presets.assignedDate) parts << QStringLiteral("day ") + dayKey(*presets.assignedDate);
    if (presets.goalId) parts << QStringLiteral("goal ") + *presets.goalId;
    if (presets.chapterId) parts << QStringLiteral("chapter ") + *presets.chapterId;
    return parts.isEmpty() ? QStringLiteral("backlog") : parts.join(QLatin1Char(' '));
  }

  // The ids of the tasks the editor opened on, in order.
  QStringList edited;
  // The presets of each new-task dialog, described.
  QStringList newTasks;
  // What the last one was opened from.
  QPointer<QWidget> lastContext;
};

}  // namespace lumenfold::test
