// Event drags inside a day's window: moves, chains and resizes, and what a
// tap, a double tap and a secondary click on an event do.
#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installGestures() {}

}  // namespace lumenfold
