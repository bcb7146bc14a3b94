// Raw pointer input of the grid: routing, zoom, touch pan and pinch, and
// the edge scroll.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "widgets/drag_manager.h"
#include "widgets/schedule/create_gesture.h"
#include "widgets/schedule/edge_scroll.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

constexpr double kZoomStep = 1.1;
constexpr int kFrameMs = 16;
constexpr double kMinSpread = 40;
constexpr double kPinchThreshold = 16;

bool isHandle(const ScheduleView::TileHit& hit) {
  return hit.kind == ScheduleView::TileKind::tile && hit.part != ScheduleView::TilePart::body &&
         hit.part != ScheduleView::TilePart::badge;
}

}  // namespace

void ScheduleView::installGestures() {
  holdTimer_ = new QTimer(this);
  holdTimer_->setObjectName(QStringLiteral("holdTimer"));
  holdTimer_->setSingleShot(true);
  holdTimer_->setInterval(kDragHoldDelay);
  connect(holdTimer_, &QTimer::timeout, this, &ScheduleView::onHoldTimeout);
  tapTimer_ = new QTimer(this);
  tapTimer_->setObjectName(QStringLiteral("tapTimer"));
  tapTimer_->setSingleShot(true);
  connect(tapTimer_, &QTimer::timeout, this, [this] {
    if (auto tap = std::exchange(pendingTap_, {})) tap();
  });
  wheelTimer_ = new QTimer(this);
  wheelTimer_->setObjectName(QStringLiteral("wheelFrame"));
  wheelTimer_->setSingleShot(true);
  wheelTimer_->setInterval(kFrameMs);
  connect(wheelTimer_, &QTimer::timeout, this, [this] {
    const double factor = std::exchange(wheelFactor_, 1.0);
    applyWheelZoom(wheelPos_, factor);
  });
  // Stepped with the drag manager's clock, so tests need not wait.
  edgeScroll_ = new ScheduleEdgeScroll(
      scroll_,
      {.offset = [this] { return exactOffset(); },
       .jumpTo = [this](double offset) { jumpTo(offset); },
       .manager = [this] { return dragManager(); }},
      this);
  // Two fingers pan and pinch; the canvas hands one finger on as a mouse.
  canvas_->setAttribute(Qt::WA_AcceptTouchEvents, config_.touch);
  // The scroll area's own two-finger pan would scroll a second time.
  if (config_.touch) scroll_->viewport()->ungrabGesture(Qt::PanGesture);
  // Escape ends a handle drag.
  canvas_->setFocusPolicy(Qt::ClickFocus);
}

std::optional<ScheduleView::TileHit> ScheduleView::hitAt(QPointF content) const {
  return tileHitForTesting_ ? tileHitForTesting_(content) : tileAt(content);
}

bool ScheduleView::canvasEvent(QEvent* event) {
  if (overlayInput(event) || tileHoverEvent(event)) return true;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      return mouseInput(static_cast<QMouseEvent*>(event));
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      const auto hit = hitAt(QPointF(menu->pos()));
      if (!hit || !hit->event) return false;
      onEventSecondary(hit->event, menu->globalPos());
      return true;
    }
    case QEvent::Wheel:
      return wheelInput(static_cast<QWheelEvent*>(event));
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
      wheelZoom(gesture->globalPosition().toPoint(), 1 + gesture->value());
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return touchInput(static_cast<QTouchEvent*>(event));
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      // The override keeps Escape from the window's shortcuts while pressed.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !press_) return false;
      event->accept();
      if (event->type() == QEvent::KeyPress) cancelPress();
      return true;
    case QEvent::FocusOut:
      cancelPress();
      return false;
    default:
      return false;
  }
}

bool ScheduleView::mouseInput(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (event->button() != Qt::LeftButton) {
        // Any press on a tile tells a later drop where the event was held.
        if (const auto hit = hitAt(event->position()); hit && hit->event)
          recordGrab(*hit->event, global);
        return false;
      }
      pressAt(global, event->modifiers());
      return press_.has_value();
    case QEvent::MouseMove:
      if (!press_) return false;
      moveTo(global);
      return true;
    default:
      if (event->button() != Qt::LeftButton || !press_) return false;
      releaseAt(global);
      return true;
  }
}

// --- One pointer: taps, handle drags and hold drags on tiles; taps, drags
// and holds on empty grid (a press without a hit).

void ScheduleView::pressAt(QPoint global, Qt::KeyboardModifiers modifiers) {
  cancelPress();
  const auto hit = hitAt(QPointF(canvas_->mapFromGlobal(global)));
  if (!hit || !hit->event) {
    press_ = Press{std::nullopt, global, double(global.y()), modifiers};
    holdTimer_->start();
    return;
  }
  recordGrab(*hit->event, global);
  press_ = Press{hit, global, double(global.y()), modifiers};
  const bool passes = hit->kind != TileKind::micro && ghostPassThrough(*hit->event);
  const bool bodyMoves = hit->kind != TileKind::spill && hit->part == TilePart::body;
  if (passes || (bodyMoves && config_.touch && settings_.oneFingerScroll)) holdTimer_->start();
}

void ScheduleView::moveTo(QPoint global) {
  Press& p = *press_;
  if (p.dragging || p.held) {
    const double dy = global.y() - p.lastGlobalY;
    p.lastGlobalY = global.y();
    if (p.creating) {
      if (const auto at = contentLocal(global)) updateCreate(*at);
      return;
    }
    updateDrag(dy);
    autoScrollAfter(global);
    return;
  }
  const QPoint moved = global - p.globalStart;
  if (moved.manhattanLength() < QApplication::startDragDistance()) return;
  holdTimer_->stop();
  const bool vertical = std::abs(moved.y()) >= std::abs(moved.x());
  const bool passes = !p.hit || (p.hit->kind != TileKind::micro && ghostPassThrough(*p.hit->event));
  const bool bodyMoves = p.hit && p.hit->kind != TileKind::spill && p.hit->part == TilePart::body;
  const bool drags =
      passes ? !settings_.oneFingerScroll
             : isHandle(*p.hit) || (bodyMoves && config_.touch && !settings_.oneFingerScroll);
  if (!vertical || !drags) {
    // A scroll, or a drag the drag manager takes: no tap.
    press_.reset();
    return;
  }
  p.dragging = true;
  if (passes) {
    startCreateAt(p.globalStart, false);
    if (const auto at = contentLocal(global)) updateCreate(*at);
    return;
  }
  startDragFor(*p.hit);
  updateDrag(global.y() - std::exchange(p.lastGlobalY, global.y()));
  autoScrollAfter(global);
}

void ScheduleView::onHoldTimeout() {
  if (!press_ || press_->dragging) return;
  press_->held = true;
  if (!press_->hit ||
      (press_->hit->kind != TileKind::micro && ghostPassThrough(*press_->hit->event))) {
    startCreateAt(press_->globalStart, true);
    return;
  }
  selectionClick();
  startDragFor(*press_->hit);
}

void ScheduleView::startDragFor(const TileHit& hit) {
  switch (hit.part) {
    case TilePart::grip:
      startChain(hit.event);
      break;
    case TilePart::topEdge:
      startResizeTop(hit.event);
      break;
    case TilePart::bottomEdge:
      startResize(hit.event);
      break;
    case TilePart::chainCorner:
      startResizeChain(hit.event);
      break;
    default:
      startMove(hit.event);
  }
}

void ScheduleView::releaseAt(QPoint global) {
  holdTimer_->stop();
  const Press p = *std::exchange(press_, std::nullopt);
  if (p.creating) {
    onBgDragEnd();
    return;
  }
  if (!p.hit) {
    if (const auto at = contentLocal(global)) onBgTapUp(*at);
    return;
  }
  if (p.dragging || p.held) {
    endEdgeScroll();
    endDrag();
    return;
  }
  if (isHandle(*p.hit)) return;
  const auto event = p.hit->event;
  const auto lock = doubleTapLock(event);
  if (!lock) {
    onEventTap(event, p.modifiers);
    return;
  }
  // A touch view waits to see whether a second tap follows.
  if (tapTimer_->isActive() && lastTapId_ == event->id) {
    tapTimer_->stop();
    pendingTap_ = {};
    lock();
    return;
  }
  lastTapId_ = event->id;
  pendingTap_ = [this, event, modifiers = p.modifiers] { onEventTap(event, modifiers); };
  tapTimer_->start(QApplication::doubleClickInterval());
}

// A cancelled gesture keeps what it previewed, as a release would.
void ScheduleView::cancelPress() {
  holdTimer_->stop();
  if (!press_) return;
  const Press p = *std::exchange(press_, std::nullopt);
  if (p.creating) {
    cancelCreate();
  } else if (p.dragging || p.held) {
    endEdgeScroll();
    endDrag();
  }
}

void ScheduleView::autoScrollAfter(QPoint global) {
  if (const auto at = viewportLocal(global))
    edgeScrollFor(at->y(), [this](double distance) {
      dragDy_ += distance;
      applyDrag();
    });
}

// --- Touch: every finger is tracked; one alone acts as the mouse.

bool ScheduleView::touchInput(QTouchEvent* event) {
  if (!config_.touch) return false;
  const bool wasTwoFinger = twoFinger_ || pointers_.size() >= 2;
  if (event->type() == QEvent::TouchCancel) {
    pointers_.clear();
    twoFinger_ = multiTouchSeen_ = false;
    primaryTouch_.reset();
    cancelPress();
    return true;
  }
  std::optional<QEvent::Type> forward;
  QPoint forwardAt;
  for (const QEventPoint& point : event->points()) {
    const QPoint global = point.globalPosition().toPoint();
    switch (point.state()) {
      case QEventPoint::Pressed:
        pointerDown(point.id(), global);
        if (pointers_.size() == 1 && !twoFinger_ && !multiTouchSeen_) {
          primaryTouch_ = point.id();
          forward = QEvent::MouseButtonPress;
          forwardAt = global;
        }
        break;
      case QEventPoint::Updated:
        pointerMove(point.id(), global);
        if (primaryTouch_ == point.id() && !twoFinger_) {
          forward = QEvent::MouseMove;
          forwardAt = global;
        }
        break;
      case QEventPoint::Released:
        pointerUp(point.id());
        if (primaryTouch_ == point.id()) {
          primaryTouch_.reset();
          if (!wasTwoFinger) {
            forward = QEvent::MouseButtonRelease;
            forwardAt = global;
          }
        }
        break;
      default:
        break;
    }
  }
  if (twoFinger_) primaryTouch_.reset();
  if (forward) {
    const QPointF local = canvas_->mapFromGlobal(forwardAt);
    const bool up = *forward == QEvent::MouseButtonRelease;
    const bool changes = *forward != QEvent::MouseMove;
    QMouseEvent mouse(*forward, local, local, QPointF(forwardAt),
                      changes ? Qt::LeftButton : Qt::NoButton, up ? Qt::NoButton : Qt::LeftButton,
                      event->modifiers());
    // Sent, not handled here: the drag manager watches the mouse too. As the
    // mouse: one that named the touch screen would end its touch point.
    QCoreApplication::sendEvent(canvas_, &mouse);
  }
  event->accept();
  return true;
}

void ScheduleView::pointerDown(int id, QPoint global) {
  const auto at = viewportLocal(global);
  if (!at) return;
  const auto known = std::find_if(pointers_.begin(), pointers_.end(),
                                  [id](const auto& pointer) { return pointer.first == id; });
  if (known != pointers_.end())
    known->second = *at;
  else
    pointers_.append({id, *at});
  if (pointers_.size() == 2 && !twoFinger_) beginTwoFinger();
}

void ScheduleView::beginTwoFinger() {
  twoFinger_ = multiTouchSeen_ = true;
  pinchZooming_ = false;
  pinchStartSpread_ =
      pointers_.size() >= 2 ? std::abs(pointers_[0].second.y() - pointers_[1].second.y()) : 0;
  holdTimer_->stop();
  press_.reset();
  dropDrag();
  if (create_->active()) cancelCreate();
  endEdgeScroll();
}

void ScheduleView::pointerMove(int id, QPoint global) {
  const auto self = std::find_if(pointers_.begin(), pointers_.end(),
                                 [id](const auto& pointer) { return pointer.first == id; });
  const auto cur = viewportLocal(global);
  if (self == pointers_.end() || !cur) return;
  const QPointF prev = self->second;
  if (!twoFinger_ || pointers_.size() <= 1) {
    self->second = *cur;
    return;
  }
  const auto other = std::find_if(pointers_.begin(), pointers_.end(),
                                  [id](const auto& pointer) { return pointer.first != id; });
  const double otherY = other->second.y();
  const double prevSpread = std::max(std::abs(prev.y() - otherY), kMinSpread);
  const double curSpread = std::max(std::abs(cur->y() - otherY), kMinSpread);
  self->second = *cur;
  if (!pinchZooming_ && std::abs(curSpread - pinchStartSpread_) > kPinchThreshold)
    pinchZooming_ = true;
  const double z = geo_.zoom;
  const double next = pinchZooming_ ? std::clamp(z * curSpread / prevSpread,
                                                 ScheduleGeometry::kMinZoom,
                                                 ScheduleGeometry::kMaxZoom)
                                    : z;
  const double prevMid = (prev.y() + otherY) / 2;
  const double curMid = (cur->y() + otherY) / 2;
  setZoomKeeping(next, next / z * (exactOffset() + prevMid) - curMid);
}

void ScheduleView::pointerUp(int id) {
  pointers_.removeIf([id](const auto& pointer) { return pointer.first == id; });
  if (twoFinger_ && pointers_.size() < 2) twoFinger_ = false;
  if (pointers_.isEmpty()) multiTouchSeen_ = false;
}

bool ScheduleView::blockSingleFinger() const {
  return config_.touch && (twoFinger_ || multiTouchSeen_ || pointers_.size() >= 2);
}

// --- Zoom.

bool ScheduleView::wheelInput(QWheelEvent* event) {
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  wheelZoom(event->globalPosition().toPoint(),
            event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep);
  event->accept();
  return true;
}

void ScheduleView::wheelZoom(QPoint global, double factor) {
  wheelFactor_ *= factor;
  wheelPos_ = global;
  if (!wheelTimer_->isActive()) wheelTimer_->start();
}

void ScheduleView::applyWheelZoom(QPoint global, double factor) {
  const double z = geo_.zoom;
  const double next =
      std::clamp(factor * z, ScheduleGeometry::kMinZoom, ScheduleGeometry::kMaxZoom);
  if (next == z) return;
  const double y = viewportLocal(global).value_or(QPointF()).y();
  setZoomKeeping(next, next / z * (exactOffset() + y) - y);
}

// Jumps to `offset` at the new zoom, within the scroll range.
void ScheduleView::setZoomKeeping(double zoom, double offset) {
  const double viewportHeight = scroll_->viewport()->height();
  const double limit = std::max(config_.hourHeight * 24 * zoom - viewportHeight, 0.0);
  const double target = std::clamp(offset, 0.0, limit);
  if (zoom != geo_.zoom) {
    geo_.zoom = zoom;
    canvas_->setFixedHeight(static_cast<int>(std::ceil(geo_.contentHeight())));
    refresh();
    if (config_.onZoomChanged) config_.onZoomChanged(zoom);
  }
  pendingOffset_.reset();
  jumpTo(target);
}

double ScheduleView::exactOffset() const {
  const int value = scroll_->verticalScrollBar()->value();
  return std::lround(exactOffset_) == value ? exactOffset_ : value;
}

void ScheduleView::jumpTo(double offset) {
  exactOffset_ = offset;
  scroll_->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

// --- Edge scroll.

void ScheduleView::edgeScrollFor(double y, std::function<void(double)> carry) {
  edgeScroll_->scrollFor(y, std::move(carry));
}

bool ScheduleView::edgeScrolling() const { return edgeScroll_ && edgeScroll_->running(); }

void ScheduleView::edgeScrollTick() { edgeScroll_->step(); }

void ScheduleView::stopEdgeScroll() {
  if (edgeScroll_) edgeScroll_->stop();
}

void ScheduleView::endEdgeScroll() {
  if (edgeScroll_) edgeScroll_->end();
}

}  // namespace lumenfold
