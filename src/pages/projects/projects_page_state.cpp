/*
 * Holds the state of the projects page and the rules over it: which canvas is open, where the
 * camera stands, what is dragged, pinched, hovered or focused, and what the project list shows. A
 * canvas point p is drawn at p * zoom + pan, and the camera code keeps to that mapping. Changes
 * are announced by a rebuild request for the page, or by the lighter camera and drag ticks.
 * Positions during a drag are kept here, apart from the goals, whose stored x and y are only read.
 */
#include "pages/projects/projects_page_state.h"

#include <QLineF>
#include <QRectF>
#include <algorithm>

#include "models/canvas.h"
#include "models/goal.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "widgets/goals/goal_card_metrics.h"

namespace lumenfold {

namespace {

// Fit the whole canvas with this much room around the cards.
constexpr double kFitMargin = 48;
// A goal changed this long after its creation counts as worked on.
constexpr qint64 kWorkedOnMicros = 120'000'000;
// Two contacts closer than this count as this far apart, so a small start
// does not make a wild zoom.
constexpr double kMinPinchDistance = 40;

// An id counts only while its canvas still exists, so an id left over from a deleted canvas is
// passed over.
bool isLive(AppState& state, const std::optional<QString>& canvasId) {
  return canvasId && state.canvasById(*canvasId);
}

template <class F>
void callIfSet(const F& f, auto&&... args) {
  if (f) f(std::forward<decltype(args)>(args)...);
}

}  // namespace

ProjectsPageState::ProjectsPageState(std::optional<QString> routedCanvasId, QObject* parent)
    : QObject(parent), canvasId(std::move(routedCanvasId)) {}

std::optional<QString> ProjectsPageState::chooseOpenCanvas(AppState& state, AppRouter& router,
                                                           const std::optional<QString>& current) {
  // The order is pending, current, last, first non-template, first of all, none. If the pending
  // canvas is gone, the current one stays: with "b" pending but deleted and "a" open, "a" is
  // returned.
  std::optional<QString> chosen = current;
  const std::optional<QString> pending = router.takePendingCanvas();
  if (isLive(state, pending)) chosen = pending;
  if (isLive(state, chosen)) return chosen;
  if (isLive(state, router.lastCanvasId())) return router.lastCanvasId();
  for (const std::shared_ptr<Canvas>& canvas : state.canvases())
    if (!state.isTemplateCanvas(canvas->id)) return canvas->id;
  if (!state.canvases().empty()) return state.canvases().first()->id;
  return std::nullopt;
}

void ProjectsPageState::chooseCanvas(AppState& state, AppRouter& router) {
  canvasId = chooseOpenCanvas(state, router, canvasId);
}

std::vector<ProjectsPageState::GoalPtr> ProjectsPageState::goalsOn(AppState& state) const {
  std::vector<GoalPtr> goals;
  if (!canvasId) return goals;
  for (const GoalPtr& goal : state.goals())
    if (goal->canvasId == *canvasId) goals.push_back(goal);
  return goals;
}

QPointF ProjectsPageState::posOf(const Goal& goal) const {
  // A group move wins over a single move, and the stored position is the fallback. A card that
  // started at (10, 20) under a group delta of (5, 0) is reported at (15, 20).
  if (groupMoveStarts) {
    const auto found = groupMoveStarts->constFind(goal.id);
    if (found != groupMoveStarts->constEnd()) return *found + groupMoveDelta;
  }
  if (movingGoalId == goal.id && movingGoalPos) return *movingGoalPos;
  return QPointF(goal.x, goal.y);
}

QSet<QString> ProjectsPageState::subtree(AppState& state, const QString& goalId) const {
  QSet<QString> ids = state.goalBranch(goalId);
  // The goal itself is added whether or not the branch holds it; in a set a second insert changes
  // nothing.
  ids.insert(goalId);
  return ids;
}

bool ProjectsPageState::canEditSelected(AppState& state) const {
  if (!canvasId) return true;
  // A template is locked until its id is in unlockedTemplates; once unlocked it still has to pass
  // the share check below.
  if (state.isTemplateCanvas(*canvasId) && !unlockedTemplates.contains(*canvasId)) return false;
  const std::shared_ptr<Canvas> canvas = state.canvasById(*canvasId);
  return !canvas || state.canEditShare(canvas->shareId);
}

ProjectListData ProjectsPageState::listData(AppState& state) {
  ProjectListData data;
  // The shareId of the root decides the list for its whole tree, so sub-canvases follow their root
  // whatever their own shareId is.
  for (CanvasNode& node : canvasNodes(state))
    (node.canvas->shareId ? data.shared : data.personal).push_back(std::move(node));
  data.templates = state.templateRoots();
  data.selectedId = canvasId;
  // This callback captures the state object and others the AppState by reference, so a copy of the
  // data must not be used after either is gone.
  data.onSelect = [this](const QString& id) {
    canvasId = id;
    // Choosing a canvas also closes an open invitation, whose panel would otherwise keep covering
    // the scene.
    openInviteId.reset();
    requestRebuild();
  };
  data.isActive = [&state](const Canvas& c) { return state.isProjectActive(c.id); };
  data.onToggleActive = [&state](const Canvas& c) {
    state.setProjectActive(c.id, !state.isProjectActive(c.id));
  };
  // Without a verified account nobody owns a shared canvas here.
  data.isOwner = [](const Canvas& c) { return !c.shareId; };
  data.canEdit = [&state](const Canvas& c) { return state.canEditShare(c.shareId); };
  return data;
}

QPointF ProjectsPageState::viewportCenter() const {
  if (!viewportSize) return QPointF(0, 0);
  return QPointF(viewportSize->width() / 2, viewportSize->height() / 2);
}

void ProjectsPageState::zoomAt(QPointF focal, QPointF newFocal, double requestedZoom) {
  const double clamped = std::clamp(requestedZoom, kMinCanvasZoom, kMaxCanvasZoom);
  // The canvas point under the old focal point must be worked out before zoom changes. From zoom 1
  // and pan (0, 0), zooming to 2 at (100, 100) gives pan (-100, -100), which leaves that point
  // where it was.
  const QPointF canvasPoint = (focal - pan) / zoom;
  zoom = clamped;
  pan = newFocal - canvasPoint * zoom;
  bumpCamera();
}

void ProjectsPageState::panBy(QPointF delta) {
  // The delta is in local pixels and is not divided by zoom, so the canvas follows the pointer at
  // any scale.
  pan += delta;
  bumpCamera();
}

void ProjectsPageState::resetView() {
  // framedCanvasId stays as it is, so a canvas that was already framed is not framed again over
  // this reset.
  zoom = 1;
  pan = QPointF(0, 0);
  requestRebuild();
}

void ProjectsPageState::frameCameraIfNeeded(AppState& state, QSizeF size) {
  // Each canvas is framed once when it becomes the open one, so later calls keep the user's own
  // pan and zoom.
  if (framedCanvasId == canvasId) return;
  // An empty size returns before the canvas is marked as framed, so a later call with a real size
  // still frames it.
  if (size.width() <= 0 || size.height() <= 0) return;
  framedCanvasId = canvasId;
  const std::vector<GoalPtr> goals = goalsOn(state);
  const QPointF c(size.width() / 2, size.height() / 2);
  if (goals.empty()) {
    zoom = 1;
    pan = c;
    return;
  }
  GoalPtr recent;
  for (const GoalPtr& goal : goals) {
    // A difference of exactly kWorkedOnMicros counts. Among goals with the same updatedAt the
    // first one found stays.
    if (goal->updatedAt.difference(goal->createdAt).count() < kWorkedOnMicros) continue;
    if (!recent || goal->updatedAt > recent->updatedAt) recent = goal;
  }
  if (recent) {
    zoom = 1;
    // At zoom 1 the pan is the view centre minus the card's middle: a card at y 200 with height 60
    // in a view 600 high gives 300 - 230 = 70.
    pan = c - QPointF(recent->x + kCardAnchorX, recent->y + goalCardHeightFor(state, recent) / 2);
    return;
  }
  // Uniting with a null QRectF yields the other rectangle, so the box starts at the first card and
  // does not take in the origin.
  QRectF box;
  for (const GoalPtr& goal : goals)
    box |= QRectF(goal->x, goal->y, kGoalCardWidth, goalCardHeightFor(state, goal));
  box.adjust(-kFitMargin, -kFitMargin, kFitMargin, kFitMargin);
  // The tighter side decides, and small canvases are not enlarged: a box of 2000 by 500 in a view
  // of 1000 by 800 gives min(0.5, 1.6, 1) = 0.5. The lower limit can leave cards outside the view.
  zoom = std::clamp(std::min({size.width() / box.width(), size.height() / box.height(), 1.0}),
                    kMinCanvasZoom, 1.0);
  pan = c - box.center() * zoom;
}

bool ProjectsPageState::cardVisibleNow(const Goal& goal, double height) const {
  // Cards being named or moved count as visible wherever they are, so culling cannot drop one in
  // the middle of the action.
  if (namingGoalId == goal.id || movingGoalId == goal.id) return true;
  if (groupMoveStarts && groupMoveStarts->contains(goal.id)) return true;
  // Without a usable viewport size nothing can be ruled out, so the card counts as visible.
  if (!viewportSize || viewportSize->width() <= 0 || viewportSize->height() <= 0) return true;
  // The card is scaled into local pixels while the cull margin is not, so the margin is equally
  // wide on screen at every zoom.
  const QRectF card(canvasToLocal(posOf(goal)), QSizeF(kGoalCardWidth * zoom, height * zoom));
  const QRectF area = QRectF(QPointF(0, 0), *viewportSize)
                          .adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
  // Touching edges share no area.
  return card.left() < area.right() && area.left() < card.right() && card.top() < area.bottom() &&
         area.top() < card.bottom();
}

std::optional<CanvasSegment> ProjectsPageState::previewSegment(AppState& state) const {
  if (!linkFromId || !linkPoint) return std::nullopt;
  const GoalPtr goal = state.goalById(*linkFromId);
  if (!goal) return std::nullopt;
  const QPointF p = posOf(*goal);
  // Either way the first point belongs to the top of a card and the second to the bottom of one;
  // the free end takes the place the goal does not fill.
  if (linkFromTop) return CanvasSegment{p + QPointF(kCardAnchorX, 0), *linkPoint};
  return CanvasSegment{*linkPoint,
                       p + QPointF(kCardAnchorX, goalCardHeightFor(state, goal))};
}

std::optional<CanvasSegment> ProjectsPageState::edgePreviewSegment(AppState& state) const {
  // A new link being drawn takes precedence, so at most one of the two previews exists at a time.
  if (previewSegment(state) || !edgePrerequisiteId || !edgePoint) return std::nullopt;
  const GoalPtr goal = state.goalById(*edgePrerequisiteId);
  if (!goal) return std::nullopt;
  return CanvasSegment{posOf(*goal) + QPointF(kCardAnchorX, 0), *edgePoint};
}

void ProjectsPageState::touchDown(int id, QPointF local) {
  const auto found = std::find_if(touchPoints.begin(), touchPoints.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  // A repeated press of a known id only moves its point, which keeps ids unique; touchMove()
  // relies on that to find a partner.
  if (found != touchPoints.end()) {
    found->second = local;
  } else {
    touchPoints.emplace_back(id, local);
  }
  // A third contact does not restart a running pinch.
  if (touchPoints.size() == 2 && !pinching) beginPinch();
}

void ProjectsPageState::touchMove(int id, QPointF local) {
  const auto found = std::find_if(touchPoints.begin(), touchPoints.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (found == touchPoints.end()) return;
  // A single contact is only recorded here, so that a pinch starting later measures from its
  // latest place.
  if (!pinching || touchPoints.size() < 2) {
    found->second = local;
    return;
  }
  // The partner is the first other contact in the list: of contacts 1, 2 and 3, moving 3 pairs it
  // with 1, and moving 1 pairs it with 2.
  const auto partner = std::find_if(touchPoints.begin(), touchPoints.end(),
                                    [id](const auto& entry) { return entry.first != id; });
  const QPointF other = partner->second;
  const QPointF old = found->second;
  // Both distances have the same floor: going from 20 to 60 apart zooms by 60 / 40 = 1.5, not by
  // 3.
  const double oldDistance = std::max(QLineF(old, other).length(), kMinPinchDistance);
  const double newDistance = std::max(QLineF(local, other).length(), kMinPinchDistance);
  // Stored before the zoom, whose signal may reach listeners, and so that the next move is
  // measured from this one.
  found->second = local;
  // The midpoint moves along with the contact, so two fingers pan and zoom in one step.
  zoomAt((old + other) / 2, (local + other) / 2, zoom * newDistance / oldDistance);
}

void ProjectsPageState::touchUp(int id) {
  std::erase_if(touchPoints, [id](const auto& entry) { return entry.first == id; });
  // multiTouch outlasts the pinch until the last contact lifts, so a finger left over from a pinch
  // can be told from a fresh single touch. suppressTap is not cleared here.
  if (pinching && touchPoints.size() < 2) pinching = false;
  if (touchPoints.empty()) multiTouch = false;
}

void ProjectsPageState::beginPinch() {
  // The flags are set before the callbacks, so the cancelled actions already see the pinch. The
  // callbacks end whatever the first finger had begun.
  pinching = true;
  multiTouch = true;
  suppressTap = true;
  callIfSet(actions.moveCancel);
  callIfSet(actions.edgeDragCancel);
  callIfSet(actions.cancelLink);
}

void ProjectsPageState::setHoveredEdge(std::optional<QString> dependentId,
                                       std::optional<QString> prerequisiteId) {
  // Pointer moves along the same edge stop here and cause no tick.
  if (hoverDependentId == dependentId && hoverPrerequisiteId == prerequisiteId) return;
  hoverDependentId = std::move(dependentId);
  hoverPrerequisiteId = std::move(prerequisiteId);
  bumpDrag();
}

void ProjectsPageState::toggleFocus(const QString& goalId) {
  if (focusGoalId == goalId) {
    focusGoalId.reset();
  } else {
    focusGoalId = goalId;
  }
  requestRebuild();
}

void ProjectsPageState::bumpCamera() {
  // The counter goes up before the signal, so a listener already reads the new value.
  ++cameraTick;
  emit cameraTicked();
}

void ProjectsPageState::bumpDrag() {
  ++dragTick;
  emit dragTicked();
}

std::vector<CanvasNode> canvasNodes(AppState& state) {
  using CanvasPtr = std::shared_ptr<Canvas>;
  std::vector<CanvasPtr> roots;
  QHash<QString, std::vector<CanvasPtr>> children;
  for (const CanvasPtr& canvas : state.canvases()) {
    if (state.isTemplateCanvas(canvas->id)) continue;
    // A canvas with no parent goal, or whose parent goal no longer exists, becomes a root and
    // stays reachable in the list.
    const std::shared_ptr<Goal> parent =
        canvas->parentGoalId ? state.goalById(*canvas->parentGoalId) : nullptr;
    if (parent) {
      // Filed under the canvas that holds the parent goal: if goal g lies on canvas A and B names
      // g as its parent, B becomes a child of A.
      children[parent->canvasId].push_back(canvas);
    } else {
      roots.push_back(canvas);
    }
  }
  QSet<QString> visited;
  std::function<std::optional<CanvasNode>(const CanvasPtr&)> build =
      [&](const CanvasPtr& canvas) -> std::optional<CanvasNode> {
    // Each id is placed at most once, which also keeps the recursion from running on without end.
    if (visited.contains(canvas->id)) return std::nullopt;
    visited.insert(canvas->id);
    CanvasNode node{canvas, {}};
    // For a canvas without children value() gives an empty list. Children keep the order of
    // state.canvases(), as the roots do.
    for (const CanvasPtr& child : children.value(canvas->id))
      if (std::optional<CanvasNode> sub = build(child)) node.children.push_back(std::move(*sub));
    return node;
  };
  std::vector<CanvasNode> nodes;
  for (const CanvasPtr& root : roots)
    if (std::optional<CanvasNode> node = build(root)) nodes.push_back(std::move(*node));
  return nodes;
}

}  // namespace lumenfold
