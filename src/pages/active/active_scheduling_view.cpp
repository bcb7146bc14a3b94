#include "pages/active/active_scheduling_view.h"

namespace lumenfold {

ActiveSchedulingView::ActiveSchedulingView(bool planning, QWidget* parent)
    : QWidget(parent), planning_(planning) {}

void ActiveSchedulingView::setPlanning(bool planning) { planning_ = planning; }

}  // namespace lumenfold
