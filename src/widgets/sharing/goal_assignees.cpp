/*
 * Works out who can be assigned to shared goals, offers them in a menu and shows who has been
 * assigned. assigneeChoices groups goals by member, and showAssignGoalMenu turns those groups into
 * ticked rows that change the app state. shownAssignees filters a goal's stored assignees for both
 * displays: GoalAssigneeFaces, which caches faces for painting, and GoalAssigneeStack, a widget
 * that refills itself when the service reports a change.
 */
#include "widgets/sharing/goal_assignees.h"

#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "models/goal.h"
#include "state/app_state/app_state.h"
#include "state/shares/shares_service.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/modal.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
namespace {

constexpr int kStackAvatar = 8;
// Keep equal to GoalAssigneeFaces::kShown, or painted cards and this widget would show different
// numbers of faces.
constexpr int kStackShown = 3;

}  // namespace

std::vector<AssigneeChoice> assigneeChoices(AppState& state, const SharesService& shares,
                                            const std::vector<std::shared_ptr<Goal>>& goals) {
  std::vector<std::shared_ptr<Goal>> targets;
  QSet<QString> seen;
  for (const std::shared_ptr<Goal>& goal : goals) {
    std::shared_ptr<Goal> target = state.resolveGoalLink(goal);
    // Duplicates are found by the target's id, so a goal and a link to it count once. The id is
    // noted before the share is tested, which spares a rejected goal a second test.
    if (!target || seen.contains(target->id)) continue;
    seen.insert(target->id);
    if (!target->shareId || !state.canEditShare(target->shareId)) continue;
    targets.push_back(std::move(target));
  }
  std::vector<AssigneeChoice> choices;
  // Maps a member to an index in choices; pointers would break when the vector grows. If goal A
  // has members u1 and u2 and goal B has u2 and u3, the choices are u1 with A, u2 with A and B,
  // and u3 with B.
  QHash<QString, std::size_t> place;
  for (const std::shared_ptr<Goal>& target : targets) {
    const SharesService::SharePtr share = shares.shareById(*target->shareId);
    if (!share) continue;
    for (const QString& uid : share->memberUids()) {
      if (share->isInvited(uid)) continue;
      if (!place.contains(uid)) {
        place.insert(uid, choices.size());
        choices.push_back(AssigneeChoice{uid, {}, false});
      }
      choices[place.value(uid)].goals.push_back(target);
    }
  }
  for (AssigneeChoice& choice : choices) {
    // Judged over the goals this member can take, not over the whole input. The list is never
    // empty here, because a choice is created together with its first goal.
    choice.ticked = std::all_of(choice.goals.begin(), choice.goals.end(), [&](const auto& goal) {
      return goal->assigneeUids.contains(choice.uid);
    });
  }
  return choices;
}

QCoro::Task<> showAssignGoalMenu(QWidget* context, AppState& stateArgument, SharesService* sharesArgument,
                                 std::vector<std::shared_ptr<Goal>> goals, QPoint globalPos) {
  if (!context || !sharesArgument) co_return;
  const QPointer<QWidget> view(context);
  const QPointer<AppState> state(&stateArgument);
  const QPointer<SharesService> shares(sharesArgument);
  const std::vector<AssigneeChoice> choices = assigneeChoices(stateArgument, *sharesArgument, goals);
  if (choices.empty()) co_return;
  std::vector<QString> labels;
  for (const AssigneeChoice& choice : choices) {
    // Names are awaited one after another, so labels[i] belongs to choices[i]. The service may
    // vanish during a wait, hence the test before the next round uses it.
    QCoro::Task<MemberProfile> asking = shares->profileOf(choice.uid);
    const MemberProfile profile = co_await asking;
    if (!shares) co_return;
    labels.push_back(profile.label());
  }
  if (!stillOnScreen(view) || !state) co_return;
  ContextMenuSlots rows;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const AssigneeChoice& choice = choices[i];
    rows.push_back(ContextMenuEntry{
        labels[i],
        [state, uid = choice.uid, goals = choice.goals, ticked = choice.ticked] {
          // Applies the opposite of the tick shown when the menu opened. A member who holds one of
          // two goals is unticked, so a pick assigns both.
          if (state) state->setGoalsAssignee(goals, uid, !ticked);
        },
        QIcon(), true, choice.ticked});
  }
  [[maybe_unused]] QCoro::Task<> showing = showCardContextMenu(view, globalPos, std::move(rows));
}

QStringList shownAssignees(const SharesService& shares, const Goal& goal) {
  QStringList uids;
  if (!goal.shareId) return uids;
  const SharesService::SharePtr share = shares.shareById(*goal.shareId);
  for (const QString& uid : goal.assigneeUids) {
    if (!share || share->roleOf(uid)) uids.append(uid);
  }
  return uids;
}

// --- GoalAssigneeFaces

GoalAssigneeFaces::GoalAssigneeFaces(SharesService& shares, QObject* parent)
    : QObject(parent), shares_(&shares) {
  connect(&shares, &SharesService::changed, this, &GoalAssigneeFaces::changed);
}

// Answers at once with what is known; missing faces come later through fetch and changed. Five
// assignees give three faces and more = 2, while two give max(0, -1) = 0.
AvatarRun GoalAssigneeFaces::runFor(const Goal& goal) {
  AvatarRun run;
  if (!shares_) return run;
  const QStringList uids = shownAssignees(*shares_, goal);
  for (int i = 0; i < uids.size() && i < kShown; ++i) {
    // Asked for before faces_ is read, so a profile that arrives without suspending is used right
    // away. Until one arrives, the initial is taken from the account id.
    fetch(uids[i]);
    run.faces.push_back(faces_.value(uids[i], AvatarFace{avatarInitial(uids[i]), QImage()}));
  }
  run.more = std::max(0, int(uids.size()) - kShown);
  return run;
}

void GoalAssigneeFaces::fetch(const QString& uidArgument) {
  if (asked_.contains(uidArgument)) return;
  // Marked before the request starts, so repainting during the wait does not send a second one.
  asked_.insert(uidArgument);
  // The values are passed as parameters because a coroutine keeps those in its own frame. Captures
  // would live in the temporary lambda, which is gone after this statement while the coroutine may
  // still be waiting.
  [](QPointer<GoalAssigneeFaces> self, QPointer<SharesService> shares, QString uid) -> QCoro::Task<> {
    if (!shares) co_return;
    QCoro::Task<MemberProfile> asking = shares->profileOf(uid);
    const MemberProfile profile = co_await asking;
    if (!self) co_return;
    AvatarFace face{avatarInitial(profile.label()), QImage()};
    if (profile.photo) {
      if (std::optional<QImage> image = decodeProfilePhoto(*profile.photo)) face.photo = *image;
    }
    self->faces_.insert(uid, face);
    emit self->changed();
  }(this, shares_, uidArgument);
}

// --- GoalAssigneeStack

GoalAssigneeStack::GoalAssigneeStack(SharesService& shares, std::shared_ptr<Goal> goal, QWidget* parent)
    : QWidget(parent), shares_(&shares), goal_(std::move(goal)) {
  setObjectName(QStringLiteral("goalAssigneeStack"));
  setToolTip(QStringLiteral("Assigned goal"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  connect(&shares, &SharesService::changed, this, &GoalAssigneeStack::rebuild);
  rebuild();
}

void GoalAssigneeStack::rebuild() {
  if (!shares_ || !goal_) return;
  const QStringList uids = shownAssignees(*shares_, *goal_);
  // built_ matters for a goal without assignees: its empty list equals the initial shown_, and
  // without the flag the first call would return before hiding the widget.
  if (built_ && uids == shown_) return;
  built_ = true;
  shown_ = uids;
  auto* row = static_cast<QHBoxLayout*>(layout());
  clearLayout(row);
  setVisible(!uids.isEmpty());
  addAvatarRun(row, *shares_, uids, kStackShown, kStackAvatar);
}

SharesService* GoalAssigneeFaces::shares() const { return shares_; }

}  // namespace lumenfold
