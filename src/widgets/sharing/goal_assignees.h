#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "widgets/sharing/member_avatar.h"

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

// The assignees a goal shows, in stored order: those still members of its
// share in any role, all of them while the share is not known here, none
// for a personal goal.
QStringList shownAssignees(const SharesService& shares, const Goal& goal);

// The assignees' faces that goal cards paint, as the stack shows them:
// three faces and the count of the others. Profiles are fetched once per
// member; `changed` asks the cards to lay out again.
class GoalAssigneeFaces : public QObject {
  Q_OBJECT

 public:
  static constexpr int kShown = 3;

  explicit GoalAssigneeFaces(SharesService& shares, QObject* parent = nullptr);

  AvatarRun runFor(const Goal& goal);
  SharesService* shares() const;

 signals:
  void changed();

 private:
  void fetch(const QString& uid);

  QPointer<SharesService> shares_;
  QHash<QString, AvatarFace> faces_;
  QSet<QString> asked_;
};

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
