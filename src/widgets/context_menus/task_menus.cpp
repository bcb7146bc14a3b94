/*
 * Defines the task card menu call, which returns without showing anything.
 */
#include "widgets/context_menus/task_menus.h"

namespace lumenfold {

void showTaskCardMenu(QWidget*, AppState&, const std::shared_ptr<Task>&, QPoint) {}

}  // namespace lumenfold
