#include "pages/mobile/mobile_planner.h"

namespace lumenfold {

MobilePlanner::MobilePlanner(QWidget* parent) : QWidget(parent) {}

void MobilePlanner::setBacklogMode(bool board) {
  if (backlogMode_ == board) return;
  backlogMode_ = board;
  emit backlogModeChanged(board);
}

}  // namespace lumenfold
