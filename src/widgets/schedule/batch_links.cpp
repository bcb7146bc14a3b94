// Between consecutive events of a batch: the bar and the button that binds
// or unbinds them.
#include <QEvent>

#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installOverlays() {}

bool ScheduleView::overlayInput(QEvent*) { return false; }

}  // namespace lumenfold
