#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;

namespace lumenfold {

class AppRouter;
class AppState;
class Canvas;
class Goal;

inline constexpr double kMinCanvasZoom = 0.3;
inline constexpr double kMaxCanvasZoom = 2.5;
// Cards this far outside the area are still built, so a pan shows them at once.
inline constexpr double kCullMargin = 64;
// Where an arrow leaves or enters a card, from its left edge.
inline constexpr double kCardAnchorX = 114;

// A project with its sub-canvases.
struct CanvasNode {
  std::shared_ptr<Canvas> canvas;
  std::vector<CanvasNode> children;
};

// A curve being dragged out, in canvas units; `start` becomes the prerequisite.
struct CanvasSegment {
  QPointF start;
  QPointF end;
  bool operator==(const CanvasSegment&) const = default;
};

// The gestures, editors and commands of the canvas. The card and the scene
// raise these; until something fills them they do nothing.
struct CanvasActions {
  std::function<void(const QString& goalId)> moveStart;
  std::function<void(QPointF canvasDelta)> moveUpdate;
  std::function<void()> moveEnd;
  std::function<void()> moveCancel;
  std::function<void(const QString& goalId, bool fromTop, QPointF globalPos)> linkStart;
  std::function<void(QPointF globalPos)> linkUpdate;
  std::function<void()> linkEnd;
  std::function<void()> cancelLink;
  std::function<void(QPointF canvasPos)> edgeDragStart;
  std::function<void(QPointF canvasPos)> edgeDragUpdate;
  std::function<void()> edgeDragEnd;
  std::function<void()> edgeDragCancel;
  std::function<void(QPointF localPos)> canvasTap;
  std::function<void(QPointF canvasPos)> canvasDoubleTap;
  std::function<void(QPointF localPos)> pointerHover;
  // Answers whether the key was used.
  std::function<bool(QKeyEvent* event)> canvasKey;
  std::function<void(const QString& goalId)> openGoal;
  std::function<void(const QString& goalId)> openGoalPage;
  std::function<void(const QString& goalId, bool fresh)> setNaming;
  // The card's name editor: a name typed, the naming over, the naming
  // dropped (and, when asked, the next canvas tap swallowed).
  std::function<void(const QString& goalId, const QString& name)> commitName;
  std::function<void()> namingDone;
  std::function<void(bool suppressTap)> cancelNaming;
  std::function<void()> newCanvas;
};

// What the sidebar and the mobile canvas bar list, rebuilt with the page.
struct ProjectListData {
  std::vector<CanvasNode> personal;
  std::vector<CanvasNode> shared;
  std::vector<std::shared_ptr<Canvas>> templates;
  std::optional<QString> selectedId;
  std::function<void(const QString& canvasId)> onSelect;
  std::function<bool(const Canvas&)> isActive;
  std::function<void(const Canvas&)> onToggleActive;
  std::function<bool(const Canvas&)> isOwner;
  std::function<bool(const Canvas&)> canEdit;
};

// Everything the canvas keeps between frames: the open canvas, the camera,
// the live drags and the spotlight. Camera moves and drags repaint through
// the two ticks; only `rebuildRequested` makes the page build again.
class ProjectsPageState : public QObject {
  Q_OBJECT

 public:
  using GoalPtr = std::shared_ptr<Goal>;

  explicit ProjectsPageState(std::optional<QString> routedCanvasId, QObject* parent = nullptr);

  std::optional<QString> canvasId;
  std::optional<QString> framedCanvasId;
  std::optional<QString> openInviteId;
  bool sidebarCollapsed = false;
  QSet<QString> unlockedTemplates;
  QPointF pan{0, 0};
  double zoom = 1.0;
  std::optional<QPointF> middlePanLast;
  double panZoomStartZoom = 1.0;
  int cameraTick = 0;
  std::optional<QSizeF> viewportSize;
  // In the order the contacts went down.
  std::vector<std::pair<int, QPointF>> touchPoints;
  bool pinching = false;
  bool multiTouch = false;
  bool isMobile = false;
  std::optional<QString> movingGoalId;
  std::optional<QPointF> movingGoalPos;
  int dragTick = 0;
  std::optional<QPointF> marqueeStart;
  std::optional<QPointF> marqueeEnd;
  std::optional<QHash<QString, QPointF>> groupMoveStarts;
  QPointF groupMoveDelta{0, 0};
  std::optional<QString> linkFromId;
  bool linkFromTop = false;
  std::optional<QPointF> linkPoint;
  std::optional<QString> edgeDependentId;
  std::optional<QString> edgePrerequisiteId;
  std::optional<QPointF> edgePoint;
  std::optional<QString> hoverDependentId;
  std::optional<QString> hoverPrerequisiteId;
  std::optional<QString> namingGoalId;
  bool namingSubmitted = false;
  std::optional<std::pair<QString, QString>> namingRestoreEdge;
  bool namingFresh = true;
  bool suppressTap = false;
  std::optional<QPointF> doubleTapAt;
  std::optional<QString> focusGoalId;

  CanvasActions actions;

  // The open canvas for this build: a live pending canvas, else the one
  // open, else the router's last, the first project, the first canvas.
  static std::optional<QString> chooseOpenCanvas(AppState& state, AppRouter& router,
                                                 const std::optional<QString>& current);
  void chooseCanvas(AppState& state, AppRouter& router);

  std::vector<GoalPtr> goalsOn(AppState& state) const;
  QPointF posOf(const Goal& goal) const;
  QSet<QString> subtree(AppState& state, const QString& goalId) const;
  bool canEditSelected(AppState& state) const;
  ProjectListData listData(AppState& state);

  QPointF viewportCenter() const;
  QPointF localToCanvas(QPointF local) const { return (local - pan) / zoom; }
  QPointF canvasToLocal(QPointF canvas) const { return canvas * zoom + pan; }

  // The one way the camera zooms: the canvas point under `focal` moves to
  // `newFocal`; the zoom is clamped.
  void zoomAt(QPointF focal, QPointF newFocal, double requestedZoom);
  void panBy(QPointF delta);
  // "Reset view": the origin at the top left, unscaled.
  void resetView();
  // Frames the camera once per canvas, when the area first has a size.
  void frameCameraIfNeeded(AppState& state, QSizeF size);
  bool cardVisibleNow(const Goal& goal, double height) const;
  std::optional<CanvasSegment> previewSegment(AppState& state) const;
  std::optional<CanvasSegment> edgePreviewSegment(AppState& state) const;

  // Pointer input that moves the camera (touch positions are local).
  void touchDown(int id, QPointF local);
  void touchMove(int id, QPointF local);
  void touchUp(int id);
  void beginPinch();

  void setHoveredEdge(std::optional<QString> dependentId, std::optional<QString> prerequisiteId);
  void toggleFocus(const QString& goalId);
  void bumpCamera();
  void bumpDrag();
  void requestRebuild() { emit rebuildRequested(); }

 signals:
  void cameraTicked();
  void dragTicked();
  void rebuildRequested();
};

// The project tree without templates, each canvas once.
std::vector<CanvasNode> canvasNodes(AppState& state);

}  // namespace lumenfold
