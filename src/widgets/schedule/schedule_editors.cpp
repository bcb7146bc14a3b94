/*
 * Connects a schedule view's requests to edit or create events with the event editors, and shows
 * the view what was created.
 */
#include <QPointer>

#include "models/event.h"
#include "widgets/kit/event_editors.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

QCoro::Task<> createFor(QPointer<ScheduleView> view, DateTime day) {
  EventEditors* editors = eventEditorsFor(view);
  if (!editors) co_return;
  const std::shared_ptr<Event> made = co_await editors->create(view, day);
  // The view can be destroyed during the await, hence the QPointer; a null result means there is
  // nothing to show.
  if (view && made) view->showMadeEvent(made);
}

}  // namespace

void connectEventEditors(ScheduleView* view) {
  QObject::connect(view, &ScheduleView::editEventRequested, view,
                   [view](const std::shared_ptr<Event>& event) { openEventEditor(view, event); });
  QObject::connect(view, &ScheduleView::newEventRequested, view, [view](DateTime day) {
    [[maybe_unused]] auto run = createFor(view, day);
  });
}

}  // namespace lumenfold
