#include "widgets/editor_hooks.h"

namespace lumenfold {

EditorHooks::TaskEditor& EditorHooks::taskEditor() {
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

}  // namespace lumenfold
