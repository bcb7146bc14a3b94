#include "pages/mobile/today_tab.h"

namespace lumenfold {

TodayTab::TodayTab(QWidget* parent) : QWidget(parent) {}

void TodayTab::setMode(TodayMode mode) { mode_ = mode; }

}  // namespace lumenfold
