/*
 * Keeps the list of days for the row of bins. setDays replaces the whole list and does not ask for
 * a repaint by itself.
 */
#include "widgets/day_task_bins.h"

#include "models/task.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

bool acceptsIntoDay(const Task&, DateTime) { return true; }

void assignToDay(AppState&, const std::vector<std::shared_ptr<Task>>&, DateTime) {}

DayTaskBins::DayTaskBins(QList<DateTime> days, QWidget* parent)
    : QWidget(parent), days_(std::move(days)) {}

void DayTaskBins::setDays(QList<DateTime> days) { days_ = std::move(days); }

}  // namespace lumenfold
