#include "pages/reflection/analytics_panel.h"

namespace lumenfold {

AnalyticsPanel::AnalyticsPanel(CalendarDay day, std::function<void(CalendarDay)> onDay,
                               QWidget* parent)
    : QWidget(parent), day_(day), onDay_(std::move(onDay)) {}

AnalyticsPanel::~AnalyticsPanel() = default;

void AnalyticsPanel::setDay(CalendarDay day) { day_ = day; }

}  // namespace lumenfold
