#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace lumenfold {

class AppState;
class Goal;

// Whether a goal may be chosen; goals it refuses are shown dimmed.
using GoalEligible = std::function<bool(const Goal&)>;

// Lets the user choose one goal of a project: the project tree beside a
// miniature of the chosen project's canvas. Answers the goal placed on the
// canvas (a link stays a link), or null when closed without a choice.
QCoro::Task<std::shared_ptr<Goal>> showGoalPickerDialog(QWidget* context, AppState& state,
                                                        QString title,
                                                        GoalEligible eligible = {});

}  // namespace lumenfold
