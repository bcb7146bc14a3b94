/*
 * Passes requests to open an editor from any widget to whoever handles them. Each open function
 * looks up the EditorIntents in scope of its context widget and emits the matching signal, so the
 * caller needs no knowledge of the editor. Without a scope, or with nothing connected, the request
 * simply has no effect; offersEditor() tells beforehand whether that would be so.
 */
#include "widgets/kit/editor_intents.h"

#include <QMetaMethod>

namespace lumenfold {

// Counts a kind as answered once anything is connected to its signal. A new Kind needs its own
// case here, or it falls through to false.
bool EditorIntents::answers(Kind kind) const {
  const auto connected = [this](auto signal) {
    return isSignalConnected(QMetaMethod::fromSignal(signal));
  };
  switch (kind) {
    case Kind::taskEditor:
      return connected(&EditorIntents::taskEditorRequested);
    case Kind::eventTags:
      return connected(&EditorIntents::eventTagsRequested);
    case Kind::quickBacklogTask:
      return connected(&EditorIntents::quickBacklogTaskRequested);
    case Kind::newTask:
      return connected(&EditorIntents::newTaskRequested);
    case Kind::goalPage:
      return connected(&EditorIntents::goalPageRequested);
  }
  return false;
}

// A null widget or one outside a scope gives false.
bool offersEditor(const QWidget* from, EditorIntents::Kind kind) {
  const EditorIntents* intents = from ? EditorIntentsScope::maybeOf(from) : nullptr;
  return intents && intents->answers(kind);
}

void openTaskEditor(QWidget* context, const std::shared_ptr<Task>& task) {
  if (!context || !task) return;
  if (EditorIntents* intents = EditorIntentsScope::maybeOf(context))
    emit intents->taskEditorRequested(context, task);
}

void openEventTags(QWidget* context, const std::shared_ptr<Event>& event) {
  if (!context || !event) return;
  if (EditorIntents* intents = EditorIntentsScope::maybeOf(context))
    emit intents->eventTagsRequested(context, event);
}

void openQuickBacklogTaskDialog(QWidget* context) {
  if (!context) return;
  if (EditorIntents* intents = EditorIntentsScope::maybeOf(context))
    emit intents->quickBacklogTaskRequested(context);
}

void openNewTaskDialog(QWidget* context, const NewTaskPresets& presets) {
  if (!context) return;
  if (EditorIntents* intents = EditorIntentsScope::maybeOf(context))
    emit intents->newTaskRequested(context, presets);
}

// Only the context is checked; an empty goalId is passed on to the receivers as it is.
void openGoalPage(QWidget* context, const QString& goalId) {
  if (!context) return;
  if (EditorIntents* intents = EditorIntentsScope::maybeOf(context))
    emit intents->goalPageRequested(context, goalId);
}

}  // namespace lumenfold
