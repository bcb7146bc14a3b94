/*
 * Completes at once and answers null, the same answer as closing without a choice.
 */
#include "widgets/dialogs/goal_picker_dialog.h"

namespace lumenfold {

QCoro::Task<std::shared_ptr<Goal>> showGoalPickerDialog(QWidget*, AppState&, QString,
                                                        GoalEligible) {
  co_return std::shared_ptr<Goal>();
}

}  // namespace lumenfold
