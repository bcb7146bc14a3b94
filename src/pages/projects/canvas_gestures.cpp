/*
 * Turns pointer, link, marquee, naming and Escape input on the goal canvas into edits of the app
 * state, and holds the hit tests that tell which card or dependency curve lies at a point. The
 * handler fills the action slots of the page state with lambdas, and input arrives through those
 * slots. A gesture in progress lives in optional fields of the page state: start sets them, update
 * changes them and calls bumpDrag, and end applies the edit and clears them. The goals themselves
 * stay unchanged until a gesture ends, so cancelling only has to drop those fields.
 */
#include "pages/projects/canvas_gestures.h"

#include <QHash>
#include <QKeyEvent>
#include <QLineF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "models/canvas.h"
#include "models/goal.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/projects_page_state.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/snack_bar.h"

namespace lumenfold {

namespace {

using GoalPtr = std::shared_ptr<Goal>;

// Half the base card height: a new card is centred on the point.
constexpr double kNewGoalHalfHeight = 62;
constexpr double kEdgePixels = 14;
// Floor in canvas units, which takes over from kEdgePixels once the zoom passes about 1.17.
constexpr double kMinEdgeTolerance = 12;
constexpr double kSampleSpacing = 12;
constexpr int kMinSegments = 24;
constexpr int kMaxSegments = 96;
// A link let go closer than this to its handle was no drag to a new goal.
constexpr double kMinLinkReach = 30;
constexpr std::chrono::milliseconds kRefusalNotice{4000};

// Turns the wanted centre of a new card into the top-left corner that goals store: with p.y at 200
// the card's y is 138. Horizontally it uses the same offset at which curves attach.
QPointF newGoalCorner(QPointF p) { return p - QPointF(kCardAnchorX, kNewGoalHalfHeight); }

// The editing state machine behind the canvas actions; lives as long as the
// scene.
class CanvasGestures : public QObject {
 public:
  // The scene is the QObject parent and deletes this object with itself. app and state are held by
  // reference, so both must outlive it.
  CanvasGestures(AppState& app, ProjectsPageState& state, CanvasScene& scene)
      : QObject(&scene), app_(app), state_(state), scene_(&scene) {}

  void install();

 private:
  // The returned function dereferences its scene pointer unchecked, so it may only be called while
  // the scene exists. The hit tests below use it at once and do not keep it.
  CardHeightOf heights() const {
    return [scene = scene_](const GoalPtr& goal) { return scene->heightOf(goal->id); };
  }
  // The silent check, for hovering and for steps where a refusal needs no message; mayEdit is the
  // one that tells the user.
  bool canEdit() const { return state_.canEditSelected(app_); }
  // Whether an edit the user starts may go ahead; on a share they may only
  // view, the snack bar says why not.
  bool mayEdit() {
    if (canEdit()) return true;
    // With no canvas selected there is no share to name, so the edit is refused without a notice.
    const std::shared_ptr<Canvas> canvas =
        state_.canvasId ? app_.canvasById(*state_.canvasId) : nullptr;
    if (canvas && scene_) refuseViewOnly(scene_, app_, canvas->shareId);
    return false;
  }
  // Link gestures report global positions and need this; double taps and edge drags already arrive
  // in canvas coordinates.
  QPointF toCanvas(QPointF global) const {
    return state_.localToCanvas(scene_->mapFromGlobal(global));
  }
  void notice(const QString& text) {
    if (!scene_) return;
    if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(scene_))
      messenger->showSnackBar(text, kRefusalNotice);
  }
  // Qt sends key presses to the focused widget, so the scene needs focus for Escape to reach it
  // during a drag.
  void takeFocus() { scene_->setFocus(Qt::OtherFocusReason); }

  void onPointerHover(QPointF local);
  void onCanvasTap();
  void onCanvasDoubleTap(QPointF p);
  void setNaming(const QString& goalId, bool fresh,
                 std::optional<std::pair<QString, QString>> restoreEdge = std::nullopt);
  void commitName(const QString& goalId, const QString& name);
  void clearNaming();
  void cancelNaming(bool suppressTap);
  void dismissNaming();
  void moveStart(const QString& goalId);
  void moveUpdate(QPointF delta);
  void moveEnd();
  void moveCancel();
  void linkStart(const QString& goalId, bool fromTop, QPointF global);
  void linkUpdate(QPointF global);
  void linkEnd();
  void cancelLink();
  void edgeDragStart(QPointF p);
  void edgeDragUpdate(QPointF p);
  void edgeDragEnd();
  void edgeDragCancel();
  void openGoal(const QString& goalId);
  bool onCanvasKey(QKeyEvent* event);

  AppState& app_;
  ProjectsPageState& state_;
  QPointer<CanvasScene> scene_;
};

// The lambdas capture this, so the slots must not be called once the scene is gone. Installing a
// second handler on the same state replaces them all.
void CanvasGestures::install() {
  CanvasActions& a = state_.actions;
  a.moveStart = [this](const QString& id) { moveStart(id); };
  a.moveUpdate = [this](QPointF delta) { moveUpdate(delta); };
  a.moveEnd = [this] { moveEnd(); };
  a.moveCancel = [this] { moveCancel(); };
  a.linkStart = [this](const QString& id, bool top, QPointF global) { linkStart(id, top, global); };
  a.linkUpdate = [this](QPointF global) { linkUpdate(global); };
  a.linkEnd = [this] { linkEnd(); };
  a.cancelLink = [this] { cancelLink(); };
  a.edgeDragStart = [this](QPointF p) { edgeDragStart(p); };
  a.edgeDragUpdate = [this](QPointF p) { edgeDragUpdate(p); };
  a.edgeDragEnd = [this] { edgeDragEnd(); };
  a.edgeDragCancel = [this] { edgeDragCancel(); };
  a.canvasTap = [this](QPointF) { onCanvasTap(); };
  a.canvasDoubleTap = [this](QPointF p) {
    // The stored point is emptied again before the handler runs, so it is used for one double tap
    // only.
    state_.doubleTapAt = p;
    const QPointF at = *state_.doubleTapAt;
    state_.doubleTapAt.reset();
    onCanvasDoubleTap(at);
  };
  a.pointerHover = [this](QPointF local) { onPointerHover(local); };
  a.canvasKey = [this](QKeyEvent* event) { return onCanvasKey(event); };
  a.openGoal = [this](const QString& id) { openGoal(id); };
  // Naming started through this slot has no edge to restore; the default argument also clears one
  // left by an earlier naming.
  a.setNaming = [this](const QString& id, bool fresh) { setNaming(id, fresh); };
  a.commitName = [this](const QString& id, const QString& name) { commitName(id, name); };
  a.namingDone = [this] { clearNaming(); };
  a.cancelNaming = [this](bool suppress) { cancelNaming(suppress); };
}

// Takes a scene-local point. The pair passed on is dependent first, prerequisite second, as
// dependencyAt builds it.
void CanvasGestures::onPointerHover(QPointF local) {
  if (!canEdit()) return;
  const std::optional<GoalEdge> edge =
      dependencyAt(app_, state_, state_.localToCanvas(local), heights());
  if (edge) {
    state_.setHoveredEdge(edge->first, edge->second);
  } else {
    state_.setHoveredEdge(std::nullopt, std::nullopt);
  }
}

// One tap does one thing. With cards selected and a name field open, the first tap clears the
// selection and the second closes the naming. suppressTap swallows a single tap and resets itself.
void CanvasGestures::onCanvasTap() {
  if (state_.suppressTap) {
    state_.suppressTap = false;
  } else if (app_.selection().isNotEmpty()) {
    app_.selection().clear();
  } else if (state_.namingGoalId) {
    dismissNaming();
  }
}

// Follows the same order of dismissals as a single tap and creates something only when there was
// nothing to dismiss. The permission check comes after them, so a viewer can still clear a
// selection without being shown a refusal.
void CanvasGestures::onCanvasDoubleTap(QPointF p) {
  if (state_.suppressTap) {
    state_.suppressTap = false;
    return;
  }
  if (app_.selection().isNotEmpty()) {
    app_.selection().clear();
    return;
  }
  if (state_.namingGoalId) {
    dismissNaming();
    return;
  }
  if (!mayEdit()) return;
  const QPointF corner = newGoalCorner(p);
  const std::optional<GoalEdge> edge = dependencyAt(app_, state_, p, heights());
  // On empty canvas the new goal stands alone; on a curve it goes between the two goals that the
  // curve joins.
  if (!edge) {
    if (!state_.canvasId) return;
    if (const GoalPtr goal = app_.createGoal(*state_.canvasId, corner.x(), corner.y()))
      setNaming(goal->id, true);
    return;
  }
  const GoalPtr dependent = app_.goalById(edge->first);
  const GoalPtr prerequisite = app_.goalById(edge->second);
  if (!dependent || !prerequisite) return;
  // insertGoalBetween takes the prerequisite first, the reverse of the order in GoalEdge. The edge
  // is kept with the naming so that cancelling can pass both ids to cancelNewGoal.
  if (const GoalPtr goal = app_.insertGoalBetween(prerequisite, dependent, corner.x(), corner.y()))
    setNaming(goal->id, true, *edge);
}

// fresh marks a goal that was only just made: cancelling its naming runs cancelNewGoal, while
// cancelling the naming of an existing goal merely ends it. namingSubmitted is reset so that a
// name submitted for an earlier goal does not count for this one.
void CanvasGestures::setNaming(const QString& goalId, bool fresh,
                               std::optional<std::pair<QString, QString>> restoreEdge) {
  state_.namingGoalId = goalId;
  state_.namingSubmitted = false;
  state_.namingRestoreEdge = std::move(restoreEdge);
  state_.namingFresh = fresh;
  state_.requestRebuild();
}

// Renames the goal even if another is being named by now, but marks the naming as submitted only
// when the ids match. The naming itself stays open until clearNaming.
void CanvasGestures::commitName(const QString& goalId, const QString& name) {
  if (state_.namingGoalId == goalId) state_.namingSubmitted = true;
  if (const GoalPtr goal = app_.goalById(goalId)) app_.renameGoal(goal, name);
}

// Returns early when nothing is being named, which saves a rebuild. namingSubmitted may keep its
// value because setNaming resets it.
void CanvasGestures::clearNaming() {
  if (!state_.namingGoalId && !state_.namingRestoreEdge) return;
  state_.namingGoalId.reset();
  state_.namingRestoreEdge.reset();
  state_.namingFresh = true;
  state_.requestRebuild();
}

// suppressTap makes the next tap on the canvas do nothing. It is set only if a naming was in fact
// open, so a needless call cannot swallow a later tap.
void CanvasGestures::cancelNaming(bool suppressTap) {
  if (!state_.namingGoalId) return;
  const GoalPtr goal = app_.goalById(*state_.namingGoalId);
  if (goal && state_.namingFresh) {
    const std::optional<std::pair<QString, QString>> restore = state_.namingRestoreEdge;
    // The names carry the dependent's id, then the prerequisite's, or are empty if the goal was
    // not inserted into an edge.
    runCommand(app_, cmd::cancelNewGoal,
               {.goals = {goal},
                .names = restore ? QStringList{restore->first, restore->second} : QStringList()});
  }
  if (suppressTap) state_.suppressTap = true;
  clearNaming();
}

// A submitted name is kept; otherwise leaving the naming counts as cancelling it. The tap that led
// here is already spent, hence no suppression of the next one.
void CanvasGestures::dismissNaming() {
  if (state_.namingSubmitted) {
    clearNaming();
  } else {
    cancelNaming(false);
  }
}

// The multi-touch test comes first, so a second finger does not bring up the view-only notice.
void CanvasGestures::moveStart(const QString& goalId) {
  if (state_.multiTouch || !mayEdit()) return;
  const GoalPtr goal = app_.goalById(goalId);
  if (!goal) return;
  SelectionController& selection = app_.selection();
  // Grabbing one of several selected cards moves the group. Grabbing a card outside the selection,
  // or the only one in it, clears the selection and moves that card alone.
  if (selection.containsGoal(goalId) && selection.count() > 1) {
    // Only what this canvas shows: a selection can outlive the canvas it
    // was made on.
    QHash<QString, QPointF> starts;
    for (const GoalPtr& shown : state_.goalsOn(app_))
      if (selection.containsGoal(shown->id)) starts.insert(shown->id, QPointF(shown->x, shown->y));
    state_.groupMoveStarts = std::move(starts);
    state_.groupMoveDelta = QPointF(0, 0);
  } else {
    selection.clear();
  }
  // These are set for a group move too, but moveUpdate and moveEnd test groupMoveStarts first, so
  // the single position then stays at its start.
  state_.movingGoalId = goalId;
  state_.movingGoalPos = QPointF(goal->x, goal->y);
  state_.requestRebuild();
}

// Deltas are increments and add up: (5, 0) followed by (3, 2) gives (8, 2). A group shares one
// sum, which keeps its cards in the same arrangement.
void CanvasGestures::moveUpdate(QPointF delta) {
  if (state_.groupMoveStarts) {
    state_.groupMoveDelta += delta;
  } else if (state_.movingGoalId && state_.movingGoalPos) {
    *state_.movingGoalPos += delta;
  } else {
    return;
  }
  state_.bumpDrag();
}

void CanvasGestures::moveEnd() {
  if (state_.groupMoveStarts) {
    // Each corner is its start plus the shared delta, so (100, 40) moved by (8, 2) ends at (108,
    // 42). The whole group goes into a single command.
    QHash<QString, QPointF> corners = *state_.groupMoveStarts;
    for (QPointF& corner : corners) corner += state_.groupMoveDelta;
    runCommand(app_, cmd::moveGoals, {.positions = corners});
  } else if (state_.movingGoalId && state_.movingGoalPos) {
    const QPointF to = *state_.movingGoalPos;
    if (const GoalPtr goal = app_.goalById(*state_.movingGoalId))
      app_.moveGoal(goal, to.x(), to.y());
  }
  // The edit is applied by now, so this only clears the drag fields.
  moveCancel();
}

// No goal has to be moved back, since moveUpdate changes only the page state.
void CanvasGestures::moveCancel() {
  if (!state_.groupMoveStarts && !state_.movingGoalId && !state_.movingGoalPos) return;
  state_.groupMoveStarts.reset();
  state_.groupMoveDelta = QPointF(0, 0);
  state_.movingGoalId.reset();
  state_.movingGoalPos.reset();
  state_.requestRebuild();
}

void CanvasGestures::linkStart(const QString& goalId, bool fromTop, QPointF global) {
  if (state_.multiTouch || !mayEdit()) return;
  takeFocus();
  state_.linkFromId = goalId;
  state_.linkFromTop = fromTop;
  state_.linkPoint = toCanvas(global);
  state_.requestRebuild();
}

void CanvasGestures::linkUpdate(QPointF global) {
  if (!state_.linkFromId) return;
  state_.linkPoint = toCanvas(global);
  state_.bumpDrag();
}

// A drop on another card links the two, a drop on empty canvas creates a linked goal, and a drop
// on the source card itself does nothing.
void CanvasGestures::linkEnd() {
  if (!state_.linkFromId || !state_.linkPoint) {
    cancelLink();
    return;
  }
  const GoalPtr source = app_.goalById(*state_.linkFromId);
  const QPointF point = *state_.linkPoint;
  const bool fromTop = state_.linkFromTop;
  GoalPtr created;
  // Editing rights are checked again, as they may have changed since linkStart.
  if (source && canEdit()) {
    const GoalPtr target = goalAt(app_, state_, point, heights());
    if (target && target->id != source->id) {
      // The handle decides the argument order. In dependencyAt, curves attach to the top edge of a
      // prerequisite and the bottom edge of a dependent.
      const bool linked = fromTop ? app_.addGoalDependency(source, target)
                                  : app_.addGoalDependency(target, source);
      if (!linked) notice(QStringLiteral("Can't link those (it would loop)"));
    } else if (!target && state_.canvasId) {
      // The reach is measured from the handle's edge of the card: letting go 20 units away creates
      // nothing, 30 or more creates a goal.
      const QPointF anchor(source->x + kCardAnchorX,
                           fromTop ? source->y : source->y + goalCardHeightFor(app_, source));
      if (QLineF(anchor, point).length() >= kMinLinkReach) {
        const QPointF corner = newGoalCorner(point);
        created = std::dynamic_pointer_cast<Goal>(
            runCommand(app_, cmd::createLinkedGoal,
                       {.goals = {source}, .text = *state_.canvasId, .flag = fromTop, .point = corner})
                .made);
      }
    }
  }
  // The link is cleared before naming starts, so the two are never active together here.
  cancelLink();
  if (created) setNaming(created->id, true);
}

void CanvasGestures::cancelLink() {
  if (!state_.linkFromId && !state_.linkPoint) return;
  state_.linkFromId.reset();
  state_.linkPoint.reset();
  state_.requestRebuild();
}

void CanvasGestures::edgeDragStart(QPointF p) {
  if (state_.multiTouch) return;
  // A new press means that a tap waiting to be swallowed did not come, so the flag must not hit a
  // later one.
  state_.suppressTap = false;
  if (state_.middlePanLast) return;
  // Without edit rights no curve can be grabbed, and the drag becomes a marquee, which only
  // selects.
  const std::optional<GoalEdge> edge =
      canEdit() ? dependencyAt(app_, state_, p, heights()) : std::nullopt;
  if (edge) {
    takeFocus();
    state_.edgeDependentId = edge->first;
    state_.edgePrerequisiteId = edge->second;
    state_.edgePoint = p;
    state_.requestRebuild();
    return;
  }
  if (state_.isMobile) return;
  takeFocus();
  // The marquee starts as an empty box at the press point, and the old selection gives way to it.
  state_.marqueeStart = p;
  state_.marqueeEnd = p;
  app_.selection().clear();
  state_.requestRebuild();
}

void CanvasGestures::edgeDragUpdate(QPointF p) {
  if (state_.edgeDependentId) {
    state_.edgePoint = p;
  } else if (state_.marqueeStart) {
    state_.marqueeEnd = p;
    // Hits are worked out afresh at each step, so cards drop out again when the box shrinks. The
    // selection is replaced only when the result differs.
    const QStringList hits = marqueeHits(app_, state_, heights());
    SelectionController& selection = app_.selection();
    if (hits.isEmpty()) {
      if (selection.isNotEmpty()) selection.clear();
    } else if (selection.kind() != SelectionKind::Goal || selection.ids() != hits) {
      selection.replace(SelectionKind::Goal, hits);
    }
  } else {
    return;
  }
  state_.bumpDrag();
}

void CanvasGestures::edgeDragEnd() {
  // edgeDragUpdate has kept the selection current, so ending a marquee only removes the box.
  if (state_.marqueeStart || state_.marqueeEnd) {
    state_.marqueeStart.reset();
    state_.marqueeEnd.reset();
    state_.requestRebuild();
    return;
  }
  if (!state_.edgeDependentId || !state_.edgePrerequisiteId || !state_.edgePoint) {
    edgeDragCancel();
    return;
  }
  const GoalPtr dependent = app_.goalById(*state_.edgeDependentId);
  const GoalPtr prerequisite = app_.goalById(*state_.edgePrerequisiteId);
  const GoalPtr target = goalAt(app_, state_, *state_.edgePoint, heights());
  if (dependent && prerequisite) {
    // Dropped on empty canvas, the dependency is removed; on a third card, it is reconnected; on
    // either of its own ends, it stays as it was.
    if (!target) {
      app_.removeGoalDependency(dependent, prerequisite->id);
    } else if (target->id != dependent->id && target->id != prerequisite->id) {
      const CommandOutcome moved =
          runCommand(app_, cmd::reconnectGoals, {.goals = {dependent, prerequisite, target}});
      if (moved.notice) notice(*moved.notice);
    }
  }
  state_.edgeDependentId.reset();
  state_.edgePrerequisiteId.reset();
  state_.edgePoint.reset();
  state_.requestRebuild();
}

// Also clears the selection, so a cancelled marquee leaves nothing selected. Without a running
// drag it returns before touching it.
void CanvasGestures::edgeDragCancel() {
  const bool running = state_.edgeDependentId || state_.edgePrerequisiteId || state_.edgePoint ||
                       state_.marqueeStart || state_.marqueeEnd;
  if (!running) return;
  app_.selection().clear();
  state_.edgeDependentId.reset();
  state_.edgePrerequisiteId.reset();
  state_.edgePoint.reset();
  state_.marqueeStart.reset();
  state_.marqueeEnd.reset();
  state_.requestRebuild();
}

void CanvasGestures::openGoal(const QString& goalId) {
  state_.suppressTap = false;
  // The naming is settled before the lookup because it may run cancelNewGoal on this very goal;
  // the lookup then sees the result.
  if (state_.namingGoalId) dismissNaming();
  const GoalPtr goal = app_.goalById(goalId);
  if (!goal || !state_.actions.openGoalPage) return;
  // The page opens for the goal that the link resolves to, whose id may differ from the one
  // tapped.
  state_.actions.openGoalPage(app_.resolveGoalLink(goal)->id);
}

bool CanvasGestures::onCanvasKey(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return false;
  // The override claims Escape ahead of the window's shortcuts whenever the
  // press below would act on it.
  if (event->type() == QEvent::ShortcutOverride) {
    // Must list the same conditions as the press branches below; otherwise a window shortcut could
    // take an Escape that is meant for the canvas, or be blocked for nothing.
    return state_.linkFromId || state_.edgeDependentId || state_.namingGoalId ||
           state_.marqueeStart || app_.selection().isNotEmpty();
  }
  if (event->type() != QEvent::KeyPress) return false;
  // One press undoes one layer. With a name field open and cards selected, the first Escape
  // cancels the naming and the second clears the selection.
  if (state_.linkFromId) {
    cancelLink();
  } else if (state_.edgeDependentId) {
    edgeDragCancel();
  } else if (state_.namingGoalId) {
    cancelNaming(false);
  } else if (!state_.marqueeStart && !app_.selection().isNotEmpty()) {
    return false;
  } else {
    app_.selection().clear();
    state_.marqueeStart.reset();
    state_.marqueeEnd.reset();
    state_.requestRebuild();
  }
  return true;
}

}  // namespace

// Searches from the back, so where cards overlap the later one in goalsOn wins. Left and top edges
// count as inside, right and bottom do not; null means that no card was hit.
std::shared_ptr<Goal> goalAt(AppState& app, const ProjectsPageState& state, QPointF at,
                             const CardHeightOf& heightOf) {
  const std::vector<GoalPtr> goals = state.goalsOn(app);
  for (auto it = goals.rbegin(); it != goals.rend(); ++it) {
    const QPointF corner = state.posOf(**it);
    const double h = heightOf(*it);
    if (at.x() >= corner.x() && at.x() < corner.x() + kGoalCardWidth && at.y() >= corner.y() &&
        at.y() < corner.y() + h)
      return *it;
  }
  return nullptr;
}

QStringList marqueeHits(AppState& app, const ProjectsPageState& state,
                        const CardHeightOf& heightOf) {
  QStringList hits;
  if (!state.marqueeStart || !state.marqueeEnd) return hits;
  // Normalizing allows a drag in any direction: from (200, 200) to (50, 80) gives left 50 and
  // right 200. A card counts as soon as the box overlaps it and need not be enclosed.
  const QRectF box = QRectF(*state.marqueeStart, *state.marqueeEnd).normalized();
  for (const GoalPtr& goal : state.goalsOn(app)) {
    const double h = heightOf(goal);
    if (box.right() > goal->x && box.left() < goal->x + kGoalCardWidth && box.bottom() > goal->y &&
        box.top() < goal->y + h)
      hits << goal->id;
  }
  return hits;
}

// Widens the grab area when zoomed out: 28 canvas units at zoom 0.5, 14 at zoom 1, and at zoom 2
// the 7 is raised to 12. zoom must be above zero.
double edgeTolerance(double zoom) { return std::max(kEdgePixels / zoom, kMinEdgeTolerance); }

// Returns the dependency whose curve is nearest to the point within the tolerance, as dependent id
// and prerequisite id. Callers rely on that order.
std::optional<GoalEdge> dependencyAt(AppState& app, const ProjectsPageState& state, QPointF at,
                                     const CardHeightOf& heightOf) {
  const double tolerance = edgeTolerance(state.zoom);
  const std::vector<GoalPtr> goals = state.goalsOn(app);
  QHash<QString, const Goal*> onCanvas;
  onCanvas.reserve(qsizetype(goals.size()));
  // The raw pointers stay valid because the goals vector holds the shared ones until the function
  // returns.
  for (const GoalPtr& goal : goals) onCanvas.insert(goal->id, goal.get());
  std::optional<GoalEdge> best;
  double bestDistance = 0;
  for (const GoalPtr& dependent : goals) {
    if (dependent->dependencyIds.isEmpty()) continue;
    const QPointF p3 = state.posOf(*dependent) + QPointF(kCardAnchorX, heightOf(dependent));
    for (const QString& id : dependent->dependencyIds) {
      const Goal* prerequisite = onCanvas.value(id);
      // A prerequisite that is not on this canvas has no curve here to hit.
      if (!prerequisite) continue;
      const QPointF p0 = state.posOf(*prerequisite) + QPointF(kCardAnchorX, 0);
      const std::optional<double> d = curveDistance(at, p0, p3, tolerance);
      // The strict comparison keeps the first curve found when two are equally near.
      if (d && (!best || *d < bestDistance)) {
        best = GoalEdge(dependent->id, id);
        bestDistance = *d;
      }
    }
  }
  return best;
}

std::optional<double> curveDistance(QPointF point, QPointF p0, QPointF p3, double tolerance) {
  const double k = curveReach(p0, p3);
  const QPointF p1(p0.x(), p0.y() - k);
  const QPointF p2(p3.x(), p3.y() + k);
  // A Bézier curve stays within the hull of its control points, so a point outside their padded
  // box cannot be near enough and the sampling is skipped. p1 and p2 share their x with the ends,
  // so p0 and p3 suffice for the width.
  const double left = std::min(p0.x(), p3.x()) - tolerance;
  const double right = std::max(p0.x(), p3.x()) + tolerance;
  const double top = std::min({p0.y(), p1.y(), p2.y(), p3.y()}) - tolerance;
  const double bottom = std::max({p0.y(), p1.y(), p2.y(), p3.y()}) + tolerance;
  if (point.x() < left || point.x() > right || point.y() < top || point.y() > bottom)
    return std::nullopt;
  // One segment per 12 units of straight distance: 600 units give 50 segments, 100 units are
  // raised to 24 and 2000 are held at 96.
  const int n = std::clamp(int(std::ceil(QLineF(p0, p3).length() / kSampleSpacing)), kMinSegments,
                           kMaxSegments);
  std::optional<double> best;
  for (int i = 0; i <= n; ++i) {
    // Measures to sampled points rather than to the curve itself, so the result can be slightly
    // larger than the true distance.
    const double d = QLineF(point, cubic(p0, p1, p2, p3, double(i) / n)).length();
    if (d <= tolerance && (!best || d < *best)) best = d;
  }
  return best;
}

// Cubic Bézier point for t from 0 (p0) to 1 (p3). At t = 0.5 the weights are 1/8, 3/8, 3/8 and
// 1/8.
QPointF cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The bare new does not leak, since the constructor makes the scene the parent. Call it once per
// scene: an earlier handler would live on beside the new one until the scene is deleted.
void installCanvasGestures(AppState& app, ProjectsPageState& state, CanvasScene& scene) {
  (new CanvasGestures(app, state, scene))->install();
}

}  // namespace lumenfold
