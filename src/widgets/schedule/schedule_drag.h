#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "util/batch_chain_composites.h"
#include "util/chain_layout.h"
#include "util/date_time.h"
#include "widgets/schedule/schedule_view.h"

class QEvent;
class QMouseEvent;
class QTimer;
class QTouchEvent;
class QWheelEvent;

namespace lumenfold {

// The pointer inside the grid: presses, holds and taps on tiles and on
// empty grid, the in-grid move and resize of events with the preview they
// show, two-finger pan and pinch, and the wheel's zoom.
class ScheduleDrag : public QObject {
  Q_OBJECT

 public:
  using DragMode = ScheduleView::DragMode;
  using TileHit = ScheduleView::TileHit;
  using TileKind = ScheduleView::TileKind;
  using TilePart = ScheduleView::TilePart;

  explicit ScheduleDrag(ScheduleView& view);

  // The canvas's pointer, key and focus events. True when taken.
  bool input(QEvent* event);
  const std::optional<DragMode>& mode() const { return mode_; }
  // Whether a press in progress is drawing out a new event.
  bool creating() const { return press_ && press_->creating; }
  // A second finger is down, or was during this touch.
  bool blockSingleFinger() const;
  void setTileHitForTesting(std::function<std::optional<TileHit>(QPointF)> hit) {
    tileHitForTesting_ = std::move(hit);
  }

 private:
  struct ChainContext {
    QList<HardSpan> hardSpans;
    QList<ChainSlot> followers;
    QList<ChainSlot> dependents;
    QHash<QString, QStringList> prereqs;
    int headSpan = 0;
    QList<MemberOffset> headMembers;
    QHash<QString, QList<MemberOffset>> composites;
  };
  // A press on the canvas until its release: what it hit and whether it
  // became a drag.
  struct Press {
    std::optional<TileHit> hit;
    QPoint globalStart;
    double lastGlobalY = 0;
    Qt::KeyboardModifiers modifiers;
    bool dragging = false;
    bool creating = false;
    bool held = false;
  };

  std::optional<TileHit> hitAt(QPointF content) const;
  bool mouseInput(QMouseEvent* event);
  bool wheelInput(QWheelEvent* event);
  bool touchInput(QTouchEvent* event);
  void pressAt(QPoint global, Qt::KeyboardModifiers modifiers);
  void moveTo(QPoint global);
  void releaseAt(QPoint global);
  void cancelPress();
  void onHoldTimeout();
  void startDragFor(const TileHit& hit);
  // A press on empty grid turns into a create; a hold starts it with a click.
  void startCreateAt(QPoint global, bool byHold);
  void autoScrollAfter(QPoint global);
  void pointerDown(int id, QPoint global);
  void pointerMove(int id, QPoint global);
  void pointerUp(int id);
  void beginTwoFinger();
  void wheelZoom(QPoint global, double factor);
  void applyWheelZoom(QPoint global, double factor);

  std::shared_ptr<Event> liveEvent(const std::shared_ptr<Event>& event) const;
  bool refuseDrag(const Event& event);
  void beginSpan(DragMode mode, const Event& event);
  // A multi-move of `events`, grabbed at `event`.
  void beginMultiMove(const QList<std::shared_ptr<Event>>& events, const Event& event);
  void startMove(const std::shared_ptr<Event>& event);
  void startMultiMove(const std::shared_ptr<Event>& event);
  void startChain(const std::shared_ptr<Event>& event);
  void startResize(const std::shared_ptr<Event>& event);
  void startResizeTop(const std::shared_ptr<Event>& event);
  void startResizeChain(const std::shared_ptr<Event>& event);
  void updateDrag(double dy);
  void applyDrag();
  void endDrag();
  void dropDrag();
  void clearDrag();
  void onEventTap(const std::shared_ptr<Event>& event, Qt::KeyboardModifiers modifiers);
  std::function<void()> doubleTapLock(const std::shared_ptr<Event>& event);
  void onEventSecondary(const std::shared_ptr<Event>& event, QPoint global);
  void pruneSelection();
  QList<std::shared_ptr<Event>> chainWithoutGhosts(const std::shared_ptr<Event>& event);
  void snapshotChainContext();
  QStringList memberPrereqsOf(const Event& event, const QHash<QString, QString>& taskMembers);
  QList<ChainStart> expandChainComposites(const QList<ChainStart>& layout) const;

  ScheduleView& view_;
  AppState& app_;
  ScheduleGeometry& geo_;

  std::function<std::optional<TileHit>(QPointF)> tileHitForTesting_;
  std::optional<DragMode> mode_;
  QString dragId_;
  DateTime dragDay_;
  double dragDy_ = 0;
  int dragStartMin_ = 0;
  int dragDuration_ = 0;
  QList<std::shared_ptr<Event>> chain_;
  ChainContext chainContext_;
  QHash<QString, DateTime> multiStarts_;
  int multiMinShift_ = 0;
  int multiMaxShift_ = 0;
  std::optional<Press> press_;
  QTimer* holdTimer_ = nullptr;
  QTimer* tapTimer_ = nullptr;
  std::function<void()> pendingTap_;
  QString lastTapId_;
  // Touch: pointers in the order they went down, in viewport coordinates.
  QList<std::pair<int, QPointF>> pointers_;
  std::optional<int> primaryTouch_;
  bool twoFinger_ = false;
  bool multiTouchSeen_ = false;
  bool pinchZooming_ = false;
  double pinchStartSpread_ = 0;
  double wheelFactor_ = 1;
  QPoint wheelPos_;
  QTimer* wheelTimer_ = nullptr;
};

}  // namespace lumenfold
