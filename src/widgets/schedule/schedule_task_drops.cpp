// Tasks dragged onto the grid: scheduled at the drop time, or attached to
// the event they land on.
#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installTaskDrops() {}

}  // namespace lumenfold
