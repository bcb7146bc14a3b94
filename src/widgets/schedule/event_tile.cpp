// Event tiles: hit rectangles, cursors, tooltips, badges, the tag-chip
// target and the drag source.
#include "widgets/schedule_view.h"

namespace lumenfold {

void ScheduleView::installTileInput() {}

bool ScheduleView::tileHoverEvent(QEvent*) { return false; }

std::optional<ScheduleView::TileHit> ScheduleView::tileAt(QPointF) const { return std::nullopt; }

}  // namespace lumenfold
