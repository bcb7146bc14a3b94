// The pointer on empty grid: taps make microevents, drags and holds draw
// out new events.
#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installCreate() {}

void ScheduleView::beginCreate(QPointF) {}
void ScheduleView::updateCreate(QPointF) {}
void ScheduleView::onBgDragEnd() {}
void ScheduleView::cancelCreate() {}

}  // namespace lumenfold
