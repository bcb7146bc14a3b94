#include "app/screen_factory.h"

#include "app/planner_app.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "widgets/schedule_view.h"

namespace lumenfold {

namespace {

// The seven days of the week that holds the logical today, from Monday.
QList<DateTime> thisWeek(int dayStartMinutes) {
  const DateTime today = logicalToday(dayStartMinutes);
  const DateTime monday = today.addDays(1 - today.weekday());
  QList<DateTime> days;
  for (int i = 0; i < 7; ++i) days.append(monday.addDays(i));
  return days;
}

QWidget* makeThisWeek(AppState& app, QWidget* host) {
  ScheduleViewConfig config;
  config.days = thisWeek(app.dayStartMinutes());
  config.dayStartMinutes = app.dayStartMinutes();
  config.onShowEvent = [](const std::shared_ptr<Event>&) {};
  return new ScheduleView(app, std::move(config), host);
}

}  // namespace

QWidget* makeScreen(ScreenKind kind, PlannerApp& root, QWidget* host) {
  switch (kind) {
    case ScreenKind::thisWeek:
      return makeThisWeek(root.appState(), host);
  }
  return nullptr;
}

}  // namespace lumenfold
