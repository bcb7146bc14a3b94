// The grid's event drop target and its move ghost.
#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installDropTargets() {}

}  // namespace lumenfold
