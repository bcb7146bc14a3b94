/*
 * Finds the event editors published above a widget and opens an event in them; a null context or
 * event, or unavailable editors, makes nothing happen.
 */
#include "widgets/kit/event_editors.h"

#include "models/event.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

EventEditors* eventEditorsFor(const QWidget* context) {
  EventEditors* found = context ? Scope<EventEditors>::maybeOf(context) : nullptr;
  return found && found->available() ? found : nullptr;
}

void openEventEditor(QWidget* context, const std::shared_ptr<Event>& event) {
  if (EventEditors* editors = eventEditorsFor(context); editors && event)
    editors->edit(context, event);
}

}  // namespace lumenfold
