/*
 * Keeps one replaceable callback per editor or dialog, so views can open them knowing only the
 * function types. Installers assign through the returned references; the open functions call what
 * is installed and do nothing while a hook is empty or the context is null.
 */
#include "widgets/editor_hooks.h"

namespace lumenfold {

EditorHooks::TaskEditor& EditorHooks::taskEditor() {
  // Created empty on the first call, so a hook can be assigned even during static initialization.
  static TaskEditor hook;
  return hook;
}

EditorHooks::EventTags& EditorHooks::eventTags() {
  static EventTags hook;
  return hook;
}

EditorHooks::QuickTaskDialog& EditorHooks::quickBacklogTaskDialog() {
  static QuickTaskDialog hook;
  return hook;
}

EditorHooks::NewTaskDialog& EditorHooks::newTaskDialog() {
  static NewTaskDialog hook;
  return hook;
}

EditorHooks::GoalPage& EditorHooks::goalPage() {
  static GoalPage hook;
  return hook;
}

void openTaskEditor(QWidget* context, const std::shared_ptr<Task>& task) {
  // A copy, so that the hook may be replaced while it runs.
  if (const EditorHooks::TaskEditor open = EditorHooks::taskEditor(); open && context && task)
    open(context, task);
}

void openNewTaskDialog(QWidget* context, const NewTaskPresets& presets) {
  if (const EditorHooks::NewTaskDialog open = EditorHooks::newTaskDialog(); open && context)
    open(context, presets);
}

void openGoalPage(QWidget* context, const QString& goalId) {
  if (const EditorHooks::GoalPage open = EditorHooks::goalPage(); open && context)
    open(context, goalId);
}

}  // namespace lumenfold
