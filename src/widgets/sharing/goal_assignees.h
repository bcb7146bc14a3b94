#pragma once

#include <qcoro/qcorotask.h>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace lumenfold {

class AppState;
class Goal;
class SharesService;

// A member who can take some of the goals: those goals, and whether the
// member holds every one of them already.
struct AssigneeChoice {
  QString uid;
  std::vector<std::shared_ptr<Goal>> goals;
  bool ticked = false;
};

// The members of the goals' editable shares who have accepted, each once,
// in the order met (members by account id within a share); a link goal
// counts as its target.
std::vector<AssigneeChoice> assigneeChoices(AppState& state, const SharesService& shares,
                                            const std::vector<std::shared_ptr<Goal>>& goals);

// The members who can take the goals, ticked where they hold all of them;
// a pick assigns or unassigns that member. Completes once the menu shows,
// or at once when nobody can be offered.
QCoro::Task<> showAssignGoalMenu(QWidget* context, AppState& state, SharesService* shares,
                                 std::vector<std::shared_ptr<Goal>> goals, QPoint globalPos);

// The avatars of a goal's assignees who are still members: three and "+n".
class GoalAssigneeStack : public QWidget {
  Q_OBJECT

 public:
  GoalAssigneeStack(SharesService& shares, std::shared_ptr<Goal> goal, QWidget* parent = nullptr);

  // The assignees drawn, in stored order.
  QStringList shownUids() const { return shown_; }

 private:
  void rebuild();

  QPointer<SharesService> shares_;
  std::shared_ptr<Goal> goal_;
  QStringList shown_;
  bool built_ = false;
};

}  // namespace lumenfold
