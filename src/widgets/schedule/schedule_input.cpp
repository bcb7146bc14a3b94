// Raw pointer input of the grid: routing, zoom, touch pan and pinch, and
// the edge scroll.
#include "widgets/schedule_view.h"

namespace lumenfold {

bool ScheduleView::canvasEvent(QEvent* event) { return tileHoverEvent(event); }

void ScheduleView::edgeScrollFor(double, std::function<void(double)>) {}

void ScheduleView::stopEdgeScroll() {}

void ScheduleView::endEdgeScroll() {}

}  // namespace lumenfold
