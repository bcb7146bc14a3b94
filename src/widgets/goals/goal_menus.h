#pragma once

#include <qcoro/qcorotask.h>

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace lumenfold {

class AppState;
class Goal;

// The right-click menu of a goal card on a project canvas. It acts on the
// goal, or on the whole goal selection when the goal is part of it; content
// entries change the goals that links stand for. `canEdit` is the page's
// word on whether the selected goals may be edited there; `onRename` starts
// the canvas's inline renaming of a goal. Returns at once; the menu runs on
// its own.
void showGoalCardMenu(QWidget* context, AppState& state, const std::shared_ptr<Goal>& goal,
                      QPoint globalPosition, bool canEdit,
                      std::function<void(const QString& goalId)> onRename);

// The "Description" dialog of a goal, filled from the goal it stands for;
// saves the text as typed, and only on "Save".
QCoro::Task<> editGoalDescription(QWidget* context, AppState& state, std::shared_ptr<Goal> goal);

}  // namespace lumenfold
