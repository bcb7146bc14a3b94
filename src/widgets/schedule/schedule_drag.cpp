// The pointer inside the grid: routing, taps and holds, the in-grid move,
// chain and resize of events, touch pan and pinch, and the wheel's zoom.
#include "widgets/schedule/schedule_drag.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/events/event_menus.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/schedule/create_gesture.h"

namespace lumenfold {

namespace {

// Each wheel event multiplies the zoom by this or divides by it, so one step in and one step out
// cancel, short of the zoom limits.
constexpr double kZoomStep = 1.1;
constexpr int kFrameMs = 16;
// Floor for the finger distance that pinch ratios are built from. Without it, fingers almost level
// with each other would give huge ratios, or a division by zero.
constexpr double kMinSpread = 40;
// How far the finger distance must change before a two-finger pan also starts to zoom.
constexpr double kPinchThreshold = 16;

// Micro and spill tiles have no handles; on a plain tile every part but the body and the badge is
// one.
bool isHandle(const ScheduleView::TileHit& hit) {
  return hit.kind == ScheduleView::TileKind::tile && hit.part != ScheduleView::TilePart::body &&
         hit.part != ScheduleView::TilePart::badge;
}

}  // namespace

// A tile may hold an outdated record, so drags start from the current one. If the id is gone, the
// tile's own copy serves.
std::shared_ptr<Event> ScheduleDrag::liveEvent(const std::shared_ptr<Event>& event) const {
  if (auto live = app_.eventById(event->id)) return live;
  return event;
}

// True means the drag must not start, and the user has already been shown why. Callers run it
// before beginSpan, so a refused drag leaves mode_ empty and later updateDrag and endDrag calls
// change no event.
bool ScheduleDrag::refuseDrag(const Event& event) {
  if (!app_.canEditShare(event.shareId)) {
    view_.viewOnlyHint();
    return true;
  }
  if (event.isHard) {
    view_.hardEventHint();
    return true;
  }
  return false;
}

// Records the values from which applyDrag recomputes each preview. Chain drags call it before
// snapshotChainContext, which reads dragDay_.
void ScheduleDrag::beginSpan(DragMode mode, const Event& event) {
  mode_ = mode;
  dragId_ = event.id;
  dragDay_ = geo_.logical(event.start);
  dragDy_ = 0;
  dragStartMin_ = geo_.winMinutes(event.start);
  dragDuration_ = event.durationMinutes;
}

// Ids of deleted events would inflate count() and make a single event look like a multiple
// selection.
void ScheduleDrag::pruneSelection() {
  app_.selection().prune([this](const QString& id) { return app_.eventById(id) != nullptr; });
}

// The order of the cases matters: a multiple selection containing the tile wins over chain mode,
// and chain mode wins over a bound run. An event without duration never starts a chain here and
// falls through to the run test.
void ScheduleDrag::startMove(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  pruneSelection();
  const SelectionController& selection = app_.selection();
  if (selection.count() > 1 && selection.containsEvent(tileEvent->id)) {
    startMultiMove(tileEvent);
    return;
  }
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  if (view_.settings_.chainDragMode && event->durationMinutes > 0) {
    startChain(event);
    return;
  }
  if (const auto run = view_.editableBoundRun(*event); run.size() >= 2) {
    beginMultiMove(run, *event);
    return;
  }
  beginSpan(DragMode::move, *event);
}

// Only the pressed event can refuse the drag with a hint. Other selected events that are hard or
// not editable stay behind silently.
void ScheduleDrag::startMultiMove(const std::shared_ptr<Event>& tileEvent) {
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  QList<std::shared_ptr<Event>> moving;
  for (const QString& id : app_.selection().ids()) {
    const auto e = app_.eventById(id);
    if (e && !e->isHard && app_.canEditShare(e->shareId)) moving.append(e);
  }
  if (moving.isEmpty()) return;
  beginMultiMove(moving, *event);
}

// The original start times are kept, and every preview shifts from them, so rounding cannot add up
// over a long drag. The envelope holds the smallest and largest shift for the group.
void ScheduleDrag::beginMultiMove(const QList<std::shared_ptr<Event>>& events, const Event& event) {
  multiStarts_.clear();
  for (const auto& e : events) multiStarts_.insert(e->id, e->start);
  std::tie(multiMinShift_, multiMaxShift_) = view_.multiEnvelope(events);
  beginSpan(DragMode::multiMove, event);
}

void ScheduleDrag::startChain(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  auto head = liveEvent(tileEvent);
  if (refuseDrag(*head)) return;
  // Gripping a later event of a bound run drags from the run's first event, so the run moves as a
  // whole. If that first event is not editable, the pressed one stays the head.
  if (head->batchId) {
    const auto run = boundRunContaining(app_.eventsInBatch(*head->batchId), head->id);
    if (run.size() >= 2 && app_.canEditShare(run.first()->shareId)) head = run.first();
  }
  beginSpan(DragMode::chain, *head);
  // The snapshot reads chain_ and dragDay_, so it has to come last.
  chain_ = chainWithoutGhosts(head);
  snapshotChainContext();
}

void ScheduleDrag::startResize(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resize, *event);
}

void ScheduleDrag::startResizeTop(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resizeTop, *event);
}

// Unlike startChain, this keeps the pressed event as head even inside a bound run, because it is
// the one whose length changes.
void ScheduleDrag::startResizeChain(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resizeChain, *event);
  chain_ = chainWithoutGhosts(event);
  snapshotChainContext();
}

// Sums up raw pixels rather than snapped minutes; otherwise moves smaller than a snap step would
// be lost.
void ScheduleDrag::updateDrag(double dy) {
  if (!mode_ || dragId_.isEmpty()) return;
  dragDy_ += dy;
  applyDrag();
}

// Rebuilds the whole preview from the start values and the total distance, never from the last
// preview. Running it again without new movement is therefore harmless, which auto-scroll relies
// on. No event is changed before endDrag.
void ScheduleDrag::applyDrag() {
  if (!mode_ || dragId_.isEmpty()) return;
  const int shift = view_.snapDelta(geo_.yToMinutes(dragDy_));
  const int s = dragStartMin_;
  const int d = dragDuration_;
  QHash<QString, int> startMinutes;
  QHash<QString, int> durations;
  // Lays out what follows the head for a trial position and splits merged slots back into single
  // events. The old end is passed along with the new one so that the layout knows both.
  const auto chainLayout = [&](int newHeadEnd, int newHeadStart, int oldHeadEnd) {
    const ChainContext& c = chainContext_;
    return expandChainComposites(
        layoutChainFollowers(chain_.first()->id, newHeadEnd, newHeadStart, oldHeadEnd, c.followers,
                             c.hardSpans, view_.settings_.chainMinGap, c.dependents, c.prereqs));
  };
  switch (*mode_) {
    case DragMode::move: {
      const int c = s + shift;
      // The magnet works on the snapped position, and the tick is told whether it moved that
      // position. The clamp comes afterwards, so a magnet cannot push the event past its bounds.
      const int m = view_.magnetSpanToNow(dragDay_, c, d);
      view_.tickNowMagnet(m != c);
      startMinutes.insert(dragId_, std::clamp(m, view_.minMoveStart(d), kMinutesPerDay - 5));
      break;
    }
    case DragMode::multiMove: {
      // One clamped shift serves all events, which keeps their spacing. With an envelope of -30 to
      // 60, a drag of 90 minutes moves each of them by 60.
      const int k = std::clamp(shift, multiMinShift_, multiMaxShift_);
      QHash<QString, DateTime> starts;
      for (auto it = multiStarts_.cbegin(); it != multiStarts_.cend(); ++it)
        starts.insert(it.key(), it.value() + std::chrono::minutes(k));
      // These starts are already dates, so this case skips the conversion from window minutes at
      // the end and has to set the dragging flag itself.
      view_.dragging_ = true;
      app_.dragPreview().set(DragPreview{starts, {}});
      return;
    }
    case DragMode::chain: {
      if (chain_.isEmpty()) return;
      // With the head at 600, a span of 60 and a shift of 30, the head goes to 630 and the layout
      // gets a new end of 690 and an old end of 660. The span covers the head's merged slot, not
      // just the head event.
      const int h = geo_.winMinutes(chain_.first()->start);
      const int n = std::clamp(h + shift, 0, kMinutesPerDay - 5);
      const int span = chainContext_.headSpan;
      startMinutes.insert(chain_.first()->id, n);
      for (const MemberOffset& member : chainContext_.headMembers)
        startMinutes.insert(member.id, n + member.offset);
      for (const ChainStart& entry : chainLayout(n + span, n, h + span))
        startMinutes.insert(entry.id, entry.start);
      break;
    }
    case DragMode::resize: {
      // An event starting in the window's last five minutes has no length
      // that keeps both bounds; such a drag shows and commits nothing.
      if (s > kMinutesPerDay - 5) return;
      // The end moves and the start stays. For an event from 600 to 660, a shift of -70 would put
      // the end at 590; the clamp leaves 5 minutes, ending at 605. At the other limit the event
      // stops at the window's end.
      const int e = s + d + shift;
      const int m = view_.magnetEdgeToNow(dragDay_, e);
      view_.tickNowMagnet(m != e);
      durations.insert(dragId_, std::clamp(m - s, 5, kMinutesPerDay - s));
      break;
    }
    case DragMode::resizeTop: {
      const int t = s + shift;
      const int m = view_.magnetEdgeToNow(dragDay_, t);
      view_.tickNowMagnet(m != t);
      // The end stays where it was: from 600 with 60 minutes, a shift of -15 gives start 585 and
      // duration 75. The inner max keeps the upper bound from falling below 0 when the event ends
      // within the first five minutes, since std::clamp needs ordered bounds.
      const int start = std::clamp(m, 0, std::max(0, s + d - 5));
      startMinutes.insert(dragId_, start);
      durations.insert(dragId_, s + d - start);
      break;
    }
    case DragMode::resizeChain: {
      if (chain_.isEmpty() || s > kMinutesPerDay - 5) return;
      // Only the pressed event changes length; what follows moves by the difference. Growing from
      // 60 to 75 minutes shifts the rest of its bound run by 15 and hands the layout an end 15
      // later. The head's start is not previewed, as it does not change.
      const int duration = std::clamp(d + shift, 5, kMinutesPerDay - s);
      const int end = s + chainContext_.headSpan;
      for (const MemberOffset& member : chainContext_.headMembers)
        startMinutes.insert(member.id, s + member.offset + duration - d);
      for (const ChainStart& entry : chainLayout(end + duration - d, s, end))
        startMinutes.insert(entry.id, entry.start);
      durations.insert(chain_.first()->id, duration);
      break;
    }
  }
  // Reached only by cases that produced a preview; the early returns above leave the flag and the
  // shown preview as they were.
  view_.dragging_ = true;
  DragPreview preview;
  for (auto it = startMinutes.cbegin(); it != startMinutes.cend(); ++it)
    preview.starts.insert(it.key(), geo_.dateAt(dragDay_, it.value()));
  preview.durations = durations;
  app_.dragPreview().set(std::move(preview));
}

// Commits exactly what the preview shows, as one command. A drag that never produced a preview
// runs no command, but its state is cleared all the same. The flag marks a resize from the top,
// where start and duration change together.
void ScheduleDrag::endDrag() {
  if (const auto& preview = app_.dragPreview().value(); preview && mode_) {
    runCommand(app_, cmd::dragEvents,
               {.flag = *mode_ == DragMode::resizeTop,
                .starts = preview->starts,
                .durations = preview->durations});
    app_.dragPreview().set(std::nullopt);
  }
  clearDrag();
}

// A second finger: the drag ends without touching any record.
void ScheduleDrag::dropDrag() {
  // Clearing the preview without running the command is what sets this apart from endDrag.
  if (!mode_) return;
  app_.dragPreview().set(std::nullopt);
  clearDrag();
}

// Whatever is not reset here is written again by beginSpan, beginMultiMove or snapshotChainContext
// before the next drag reads it. An empty mode_ is what makes updateDrag, applyDrag and dropDrag
// return at once.
void ScheduleDrag::clearDrag() {
  mode_.reset();
  dragId_.clear();
  chain_.clear();
  chainContext_.hardSpans.clear();
  multiStarts_.clear();
  dragDy_ = 0;
  view_.magnetOn_ = false;
  view_.dragging_ = false;
}

void ScheduleDrag::onEventTap(const std::shared_ptr<Event>& event,
                              Qt::KeyboardModifiers modifiers) {
  SelectionController& selection = app_.selection();
  // Control or Meta is tested before Shift, so holding both toggles the one event instead of
  // selecting a range.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
    selection.toggle(SelectionKind::Event, event->id);
    return;
  }
  if (modifiers & Qt::ShiftModifier) {
    // The range runs over the events of the tapped event's own day window, in the order that
    // eventsInWindow lists them.
    QStringList ids;
    for (const auto& e :
         app_.eventsInWindow(geo_.logical(event->start), view_.config_.dayStartMinutes))
      ids.append(e->id);
    selection.rangeTo(SelectionKind::Event, event->id, ids);
    return;
  }
  // A plain tap inside a multiple selection narrows it to this event; opening the editor takes
  // another tap.
  if (selection.count() > 1 && selection.containsEvent(event->id)) {
    selection.replace(SelectionKind::Event, {event->id});
    return;
  }
  emit view_.editEventRequested(event);
}

// An empty function means that no double tap is possible, and releaseAt then handles a tap without
// delay. The action keeps the id rather than the event, so it acts on the record current at that
// time.
std::function<void()> ScheduleDrag::doubleTapLock(const std::shared_ptr<Event>& event) {
  if (!view_.config_.touch || app_.eventIsSynced(*event) || !app_.canEditShare(event->shareId))
    return {};
  return [this, id = event->id] {
    view_.selectionClick();
    app_.toggleHard(id);
  };
}

// The menu covers the whole selection only if the pressed tile belongs to it. Otherwise it is for
// that tile's event alone, and the selection stays as it is.
void ScheduleDrag::onEventSecondary(const std::shared_ptr<Event>& event, QPoint global) {
  pruneSelection();
  const SelectionController& selection = app_.selection();
  if (selection.count() > 1 && selection.containsEvent(event->id)) {
    QList<std::shared_ptr<Event>> events;
    for (const QString& id : selection.ids())
      if (auto e = app_.eventById(id)) events.append(e);
    showEventMultiMenu(&view_, app_, events, global);
    return;
  }
  showEventBlockMenu(&view_, app_, liveEvent(event), global);
}

// The view's canvas and scroll area must exist by now, since the constructor configures both. The
// timers are children of this object, which is itself a child of the view.
ScheduleDrag::ScheduleDrag(ScheduleView& view)
    : QObject(&view), view_(view), app_(view.app_), geo_(view.geo_) {
  holdTimer_ = new QTimer(this);
  holdTimer_->setObjectName(QStringLiteral("holdTimer"));
  holdTimer_->setSingleShot(true);
  holdTimer_->setInterval(kDragHoldDelay);
  connect(holdTimer_, &QTimer::timeout, this, &ScheduleDrag::onHoldTimeout);
  tapTimer_ = new QTimer(this);
  tapTimer_->setObjectName(QStringLiteral("tapTimer"));
  tapTimer_->setSingleShot(true);
  connect(tapTimer_, &QTimer::timeout, this, [this] {
    // The pending tap is emptied before it runs, so it runs once and may itself queue another.
    if (auto tap = std::exchange(pendingTap_, {})) tap();
  });
  wheelTimer_ = new QTimer(this);
  wheelTimer_->setObjectName(QStringLiteral("wheelFrame"));
  wheelTimer_->setSingleShot(true);
  wheelTimer_->setInterval(kFrameMs);
  connect(wheelTimer_, &QTimer::timeout, this, [this] {
    // Takes the factor gathered during the frame and resets it to 1, so the next frame starts
    // afresh.
    const double factor = std::exchange(wheelFactor_, 1.0);
    applyWheelZoom(wheelPos_, factor);
  });
  // Two fingers pan and pinch; the canvas hands one finger on as a mouse.
  view_.canvas_->setAttribute(Qt::WA_AcceptTouchEvents, view_.config_.touch);
  // The scroll area's own two-finger pan would scroll a second time.
  if (view_.config_.touch) view_.scroll_->viewport()->ungrabGesture(Qt::PanGesture);
  // Escape ends a handle drag.
  view_.canvas_->setFocusPolicy(Qt::ClickFocus);
}

std::optional<ScheduleView::TileHit> ScheduleDrag::hitAt(QPointF content) const {
  return tileHitForTesting_ ? tileHitForTesting_(content) : view_.tileAt(content);
}

// Returns whether the event was used here. Mouse and touch meet in the same press handling, as
// touchInput turns a single finger into mouse events.
bool ScheduleDrag::input(QEvent* event) {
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
      // The gesture reports a change in scale, not a scale: 0.05 becomes the factor 1.05.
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
    // Losing the focus settles a running press, but the event is not claimed, so the canvas can
    // still react to it.
    case QEvent::FocusOut:
      cancelPress();
      return false;
    default:
      return false;
  }
}

bool ScheduleDrag::mouseInput(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (event->button() != Qt::LeftButton) {
        // Any press on a tile tells a later drop where the event was held.
        if (const auto hit = hitAt(event->position()); hit && hit->event)
          view_.recordGrab(*hit->event, global);
        return false;
      }
      pressAt(global, event->modifiers());
      return press_.has_value();
    case QEvent::MouseMove:
      if (!press_) return false;
      moveTo(global);
      return true;
    // Only releases get here, since input() passes on just four mouse event types.
    default:
      if (event->button() != Qt::LeftButton || !press_) return false;
      releaseAt(global);
      return true;
  }
}

// --- One pointer: taps, handle drags and hold drags on tiles; taps, drags
// and holds on empty grid (a press without a hit).

void ScheduleDrag::pressAt(QPoint global, Qt::KeyboardModifiers modifiers) {
  // A press whose release never arrived is settled first, so its drag cannot leak into the new
  // one.
  cancelPress();
  const auto hit = hitAt(QPointF(view_.canvas_->mapFromGlobal(global)));
  if (!hit || !hit->event) {
    press_ = Press{std::nullopt, global, double(global.y()), modifiers};
    holdTimer_->start();
    return;
  }
  view_.recordGrab(*hit->event, global);
  press_ = Press{hit, global, double(global.y()), modifiers};
  // Ghosts act as empty grid, except on micro tiles. A spill tile's body cannot be moved by this
  // path.
  const bool passes = hit->kind != TileKind::micro && view_.ghostPassThrough(*hit->event);
  const bool bodyMoves = hit->kind != TileKind::spill && hit->part == TilePart::body;
  // With one-finger scrolling on a touch view, a plain drag over a body scrolls, so moving the
  // event takes a hold. On other views a body never starts the timer, but a ghost does, as a hold
  // there draws a new event.
  if (passes || (bodyMoves && view_.config_.touch && view_.settings_.oneFingerScroll))
    holdTimer_->start();
}

void ScheduleDrag::moveTo(QPoint global) {
  // Needs a live press, which the caller checks. The reference points into press_, so the method
  // returns right after resetting it.
  Press& p = *press_;
  if (p.dragging || p.held) {
    const double dy = global.y() - p.lastGlobalY;
    p.lastGlobalY = global.y();
    // Creation follows the pointer's absolute place, while event drags add up differences; hence
    // the two paths.
    if (p.creating) {
      if (const auto at = view_.contentLocal(global)) view_.updateCreate(*at);
      return;
    }
    updateDrag(dy);
    autoScrollAfter(global);
    return;
  }
  const QPoint moved = global - p.globalStart;
  if (moved.manhattanLength() < QApplication::startDragDistance()) return;
  holdTimer_->stop();
  // A tie counts as vertical: a move by 10 across and 10 down can still start a drag.
  const bool vertical = std::abs(moved.y()) >= std::abs(moved.x());
  const bool passes =
      !p.hit || (p.hit->kind != TileKind::micro && view_.ghostPassThrough(*p.hit->event));
  const bool bodyMoves = p.hit && p.hit->kind != TileKind::spill && p.hit->part == TilePart::body;
  // A handle drags on any view. Empty grid and ghosts draw a new event unless one finger scrolls,
  // and a body moves only on a touch view where one finger does not scroll.
  const bool drags = passes ? !view_.settings_.oneFingerScroll
                            : isHandle(*p.hit) || (bodyMoves && view_.config_.touch &&
                                                   !view_.settings_.oneFingerScroll);
  if (!vertical || !drags) {
    // A scroll, or a drag the drag manager takes: no tap.
    press_.reset();
    return;
  }
  p.dragging = true;
  if (passes) {
    // The new event starts where the pointer went down, not where it passed the drag threshold;
    // the update then stretches it to the present position.
    startCreateAt(p.globalStart, false);
    if (const auto at = view_.contentLocal(global)) view_.updateCreate(*at);
    return;
  }
  startDragFor(*p.hit);
  // lastGlobalY still holds the press position, so the distance covered before the drag was
  // recognised counts too and the event does not lag behind the pointer.
  updateDrag(global.y() - std::exchange(p.lastGlobalY, global.y()));
  autoScrollAfter(global);
}

void ScheduleDrag::onHoldTimeout() {
  if (!press_ || press_->dragging) return;
  // Marking the press as held makes moveTo treat the smallest movement as part of the drag,
  // without a threshold, and makes releaseAt end the drag instead of tapping.
  press_->held = true;
  if (!press_->hit ||
      (press_->hit->kind != TileKind::micro && view_.ghostPassThrough(*press_->hit->event))) {
    startCreateAt(press_->globalStart, true);
    return;
  }
  view_.selectionClick();
  startDragFor(*press_->hit);
}

// Body and badge both fall to the default and move the event. Any of these starts may refuse; the
// press then goes on without a drag mode.
void ScheduleDrag::startDragFor(const TileHit& hit) {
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

void ScheduleDrag::releaseAt(QPoint global) {
  holdTimer_->stop();
  // The press is taken out before anything else runs. If a tap opens a dialog and the canvas loses
  // focus, cancelPress finds nothing left to end.
  const Press p = *std::exchange(press_, std::nullopt);
  // Tested before the hit, because a creation can begin both on empty grid and on a ghost tile.
  if (p.creating) {
    view_.onBgDragEnd();
    return;
  }
  if (!p.hit) {
    if (const auto at = view_.contentLocal(global)) view_.onBgTapUp(*at);
    return;
  }
  if (p.dragging || p.held) {
    view_.endEdgeScroll();
    endDrag();
    return;
  }
  // A handle pressed and released without a drag does nothing, so a missed grip does not open the
  // editor.
  if (isHandle(*p.hit)) return;
  const auto event = p.hit->event;
  const auto lock = doubleTapLock(event);
  if (!lock) {
    onEventTap(event, p.modifiers);
    return;
  }
  // A touch view waits to see whether a second tap follows.
  if (tapTimer_->isActive() && lastTapId_ == event->id) {
    // The second tap discards the waiting first one, so the event's lock is toggled and neither
    // selection nor editor reacts.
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
void ScheduleDrag::cancelPress() {
  // An unfinished creation is dropped, whereas a drag of existing events is committed through
  // endDrag.
  holdTimer_->stop();
  if (!press_) return;
  const Press p = *std::exchange(press_, std::nullopt);
  if (p.creating) {
    view_.cancelCreate();
  } else if (p.dragging || p.held) {
    view_.endEdgeScroll();
    endDrag();
  }
}

void ScheduleDrag::startCreateAt(QPoint global, bool byHold) {
  // Set before beginCreate, which may decline. The release then still counts as the end of a
  // creation and not as a tap.
  press_->creating = true;
  if (byHold) view_.selectionClick();
  if (const auto at = view_.contentLocal(global)) view_.beginCreate(*at, byHold);
}

void ScheduleDrag::autoScrollAfter(QPoint global) {
  // While the view scrolls, the pointer stands still and the content moves beneath it. Adding the
  // scrolled distance keeps the event under the pointer, and applyDrag refreshes the preview
  // without a mouse event.
  if (const auto at = view_.viewportLocal(global))
    view_.edgeScrollFor(at->y(), [this](double distance) {
      dragDy_ += distance;
      applyDrag();
    });
}

// --- Touch: every finger is tracked; one alone acts as the mouse.

bool ScheduleDrag::touchInput(QTouchEvent* event) {
  if (!view_.config_.touch) return false;
  // Taken before the points are handled, because lifting a finger clears twoFinger_ in this same
  // call. Otherwise the end of a pinch would be sent on as a mouse release.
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
        // Only a first finger on its own becomes the mouse. One landing while the fingers of an
        // earlier pinch are still down does not.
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
  // Once two fingers are down the primary is forgotten, so the finger left over after a pinch
  // moves nothing.
  if (twoFinger_) primaryTouch_.reset();
  if (forward) {
    const QPointF local = view_.canvas_->mapFromGlobal(forwardAt);
    const bool up = *forward == QEvent::MouseButtonRelease;
    const bool changes = *forward != QEvent::MouseMove;
    // Follows Qt's rule for mouse events: a move names no changed button but reports the left one
    // as held, and a release reports none held.
    QMouseEvent mouse(*forward, local, local, QPointF(forwardAt),
                      changes ? Qt::LeftButton : Qt::NoButton, up ? Qt::NoButton : Qt::LeftButton,
                      event->modifiers());
    // Sent, not handled here: the drag manager watches the mouse too. As the
    // mouse: one that named the touch screen would end its touch point.
    QCoreApplication::sendEvent(view_.canvas_, &mouse);
  }
  // Qt sends the later updates of a touch only to a widget that accepted its beginning.
  event->accept();
  return true;
}

void ScheduleDrag::pointerDown(int id, QPoint global) {
  // A finger outside the viewport is not tracked and so neither presses nor counts towards a
  // pinch.
  const auto at = view_.viewportLocal(global);
  if (!at) return;
  const auto known = std::find_if(pointers_.begin(), pointers_.end(),
                                  [id](const auto& pointer) { return pointer.first == id; });
  if (known != pointers_.end())
    known->second = *at;
  else
    pointers_.append({id, *at});
  // A third finger does not restart the gesture, so the pinch keeps its starting distance.
  if (pointers_.size() == 2 && !twoFinger_) beginTwoFinger();
}

void ScheduleDrag::beginTwoFinger() {
  twoFinger_ = multiTouchSeen_ = true;
  pinchZooming_ = false;
  // Only the vertical distance counts, as the zoom acts on the time axis.
  pinchStartSpread_ =
      pointers_.size() >= 2 ? std::abs(pointers_[0].second.y() - pointers_[1].second.y()) : 0;
  holdTimer_->stop();
  // The press is reset directly rather than through cancelPress, which would commit the drag that
  // dropDrag is about to discard.
  press_.reset();
  dropDrag();
  if (view_.create_->active()) view_.cancelCreate();
  view_.endEdgeScroll();
}

void ScheduleDrag::pointerMove(int id, QPoint global) {
  const auto self = std::find_if(pointers_.begin(), pointers_.end(),
                                 [id](const auto& pointer) { return pointer.first == id; });
  const auto cur = view_.viewportLocal(global);
  if (self == pointers_.end() || !cur) return;
  const QPointF prev = self->second;
  // Outside a two-finger gesture only the position is remembered, so that a pinch starting later
  // compares with a recent one.
  if (!twoFinger_ || pointers_.size() <= 1) {
    self->second = *cur;
    return;
  }
  const auto other = std::find_if(pointers_.begin(), pointers_.end(),
                                  [id](const auto& pointer) { return pointer.first != id; });
  const double otherY = other->second.y();
  // Both distances get the floor: going from 100 to 110 zooms by 1.1, while going from 10 to 30
  // counts as 40 both times and does not zoom.
  const double prevSpread = std::max(std::abs(prev.y() - otherY), kMinSpread);
  const double curSpread = std::max(std::abs(cur->y() - otherY), kMinSpread);
  self->second = *cur;
  // Once passed, the threshold stays passed until the next two-finger gesture, so the zoom does
  // not stall when the fingers return to their starting distance.
  if (!pinchZooming_ && std::abs(curSpread - pinchStartSpread_) > kPinchThreshold)
    pinchZooming_ = true;
  const double z = geo_.zoom;
  const double next = pinchZooming_
                          ? std::clamp(z * curSpread / prevSpread, ScheduleGeometry::kMinZoom,
                                       ScheduleGeometry::kMaxZoom)
                          : z;
  const double prevMid = (prev.y() + otherY) / 2;
  const double curMid = (cur->y() + otherY) / 2;
  // Keeps the content that was under the old midpoint under the new one. With offset 200, a
  // midpoint going from 100 to 110 and a ratio of 1.5, the new offset is 1.5 * 300 - 110 = 340. At
  // a ratio of 1 it is 190, a plain pan by 10.
  view_.setZoomKeeping(next, next / z * (view_.exactOffset() + prevMid) - curMid);
}

// The two flags end at different times: twoFinger_ as soon as fewer than two fingers remain,
// multiTouchSeen_ only when all are up. Between the two, blockSingleFinger still holds back the
// last finger.
void ScheduleDrag::pointerUp(int id) {
  pointers_.removeIf([id](const auto& pointer) { return pointer.first == id; });
  if (twoFinger_ && pointers_.size() < 2) twoFinger_ = false;
  if (pointers_.isEmpty()) multiTouchSeen_ = false;
}

// Every start of a drag or creation asks this first, so a finger belonging to a pinch cannot move
// or create an event.
bool ScheduleDrag::blockSingleFinger() const {
  return view_.config_.touch && (twoFinger_ || multiTouchSeen_ || pointers_.size() >= 2);
}

// --- Zoom.

bool ScheduleDrag::wheelInput(QWheelEvent* event) {
  // Without Control or Meta the wheel is not claimed and can scroll as usual.
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  wheelZoom(event->globalPosition().toPoint(),
            event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep);
  event->accept();
  return true;
}

// Factors multiply within a frame: three steps of 1.1 are applied once as 1.331, at the last
// pointer position. A running timer is not restarted, so a steady stream of events cannot postpone
// the zoom.
void ScheduleDrag::wheelZoom(QPoint global, double factor) {
  wheelFactor_ *= factor;
  wheelPos_ = global;
  if (!wheelTimer_->isActive()) wheelTimer_->start();
}

void ScheduleDrag::applyWheelZoom(QPoint global, double factor) {
  const double z = geo_.zoom;
  const double next =
      std::clamp(factor * z, ScheduleGeometry::kMinZoom, ScheduleGeometry::kMaxZoom);
  // At either zoom limit nothing changes, and the scroll offset must not move either.
  if (next == z) return;
  // A pointer outside the viewport has no local position; the zoom then keeps the top edge in
  // place.
  const double y = view_.viewportLocal(global).value_or(QPointF()).y();
  // The time under the pointer stays put: with offset 300, pointer at 100 and a ratio of 1.1, the
  // new offset is 1.1 * 400 - 100 = 340.
  view_.setZoomKeeping(next, next / z * (view_.exactOffset() + y) - y);
}

QList<std::shared_ptr<Event>> ScheduleDrag::chainWithoutGhosts(
    const std::shared_ptr<Event>& event) {
  QList<std::shared_ptr<Event>> chain;
  // Only the first entry is exempt from the ghost test, so the pressed event can lead its chain
  // even if it is a ghost itself.
  for (const auto& e : app_.chainFrom(event, view_.config_.dayStartMinutes))
    if (chain.isEmpty() || !view_.ghostPassThrough(*e)) chain.append(e);
  return chain;
}

// Lists the chain events that must come before the given event, found through the tasks of both.
// Only open prerequisites whose task sits on a chain member count, and each member is listed once.
QStringList ScheduleDrag::memberPrereqsOf(const Event& event,
                                          const QHash<QString, QString>& taskMembers) {
  QStringList out;
  for (const QString& taskId : event.taskIds) {
    const auto task = app_.taskById(taskId);
    if (!task) continue;
    for (const QString& dependency : task->dependencyIds) {
      const auto member = taskMembers.constFind(dependency);
      if (member == taskMembers.cend()) continue;
      const auto prereq = app_.taskById(dependency);
      if (!prereq || prereq->isCompleted || prereq->archived) continue;
      if (!out.contains(*member)) out.append(*member);
    }
  }
  return out;
}

// Gathers everything the chain layout needs, so that applyDrag can run on each pointer move
// without querying the events again. The data stays fixed for the whole drag, and calling this
// with an empty chain_ replaces any earlier context with an empty one.
void ScheduleDrag::snapshotChainContext() {
  ChainContext c;
  if (chain_.isEmpty()) {
    chainContext_ = c;
    return;
  }
  const auto& head = chain_.first();
  const int h = geo_.winMinutes(head->start);
  QSet<QString> memberIds;
  QHash<QString, QString> taskMembers;
  for (const auto& member : chain_) {
    memberIds.insert(member->id);
    for (const QString& taskId : member->taskIds) taskMembers.insert(taskId, member->id);
  }

  QList<ChainSlot> dependents;
  QList<std::pair<QString, QStringList>> recorded;
  QSet<QString> batchIds;
  const int dayStart = view_.config_.dayStartMinutes;
  // Steps through the calendar instead of adding 1440 minutes, since a local day can be shorter or
  // longer when clocks change.
  const DateTime nextDay = CalendarDay::of(dragDay_.toLocal()).addDays(1).toLocalMidnight();
  // Two days are read because followers pushed late can run past the end of the first and meet
  // events there.
  for (const auto& [day, offset] : {std::pair{dragDay_, 0}, std::pair{nextDay, kMinutesPerDay}}) {
    for (const auto& e : app_.eventsInWindow(day, dayStart)) {
      // Batches are noted before any event is skipped, so a run is recognised even if the event
      // that revealed its batch is left out below.
      if (e->batchId) batchIds.insert(*e->batchId);
      if (e->durationMinutes <= 0 || view_.ghostPassThrough(*e)) continue;
      const int m = geo_.winMinutes(e->start) + offset;
      if (e->isHard) {
        c.hardSpans.append({m, m + e->durationMinutes});
        continue;
      }
      if (m <= h || memberIds.contains(e->id)) continue;
      dependents.append({e->id, m, e->durationMinutes});
      if (QStringList prereqs = memberPrereqsOf(*e, taskMembers); !prereqs.isEmpty())
        recorded.append({e->id, prereqs});
    }
  }
  // Events were collected window by window; sorting puts them in order of start, and a stable sort
  // keeps equal starts in the order collected.
  std::stable_sort(c.hardSpans.begin(), c.hardSpans.end(),
                   [](const HardSpan& a, const HardSpan& b) { return a.start < b.start; });
  std::stable_sort(dependents.begin(), dependents.end(),
                   [](const ChainSlot& a, const ChainSlot& b) { return a.start < b.start; });

  QHash<QString, QString> runKeys;
  for (const QString& batchId : batchIds) runKeys.insert(boundRunKeys(app_.eventsInBatch(batchId)));
  // An event outside any run has no key, which is reported as nullopt rather than as an empty
  // string.
  const RunKeyLookup runKeyOf = [&runKeys](const QString& id) -> std::optional<QString> {
    const auto key = runKeys.constFind(id);
    return key == runKeys.cend() ? std::nullopt : std::optional(*key);
  };
  CoalescedSlots coalescedDependents = coalesceBoundRuns(dependents, runKeyOf);
  c.dependents = coalescedDependents.chainSlots;
  c.composites = coalescedDependents.members;

  // The head goes in first, so the slot taken from the front below is the head's own.
  QList<ChainSlot> members{{head->id, h, head->durationMinutes}};
  for (qsizetype i = 1; i < chain_.size(); ++i)
    members.append({chain_[i]->id, geo_.winMinutes(chain_[i]->start), chain_[i]->durationMinutes});
  CoalescedSlots coalescedChain = coalesceBoundRuns(members, runKeyOf);
  const ChainSlot headSlot = coalescedChain.chainSlots.takeFirst();
  c.headSpan = headSlot.duration;
  // The head is left out of its own member list because applyDrag places it separately and moves
  // these others by their offsets.
  for (const MemberOffset& member : coalescedChain.members.take(headSlot.id))
    if (member.id != head->id) c.headMembers.append(member);
  c.followers = coalescedChain.chainSlots;
  c.composites.insert(coalescedChain.members);

  // Example: if events A and B share slot A, and C waits for B, the recorded entry becomes C
  // waiting for A. If C were in slot A as well, the entry would vanish.
  QHash<QString, QString> compositeOf;
  for (auto it = c.composites.cbegin(); it != c.composites.cend(); ++it)
    for (const MemberOffset& member : it.value()) compositeOf.insert(member.id, it.key());
  // The head's run was taken out of composites, so its members are mapped to the head's id
  // separately.
  for (const MemberOffset& member : c.headMembers) compositeOf.insert(member.id, head->id);
  for (const auto& [id, prereqs] : recorded) {
    const QString key = compositeOf.value(id, id);
    QStringList& list = c.prereqs[key];
    for (const QString& p : prereqs) {
      const QString s = compositeOf.value(p, p);
      if (s != key && !list.contains(s)) list.append(s);
    }
  }
  chainContext_ = std::move(c);
}

// Must use the same context that the layout was computed from, since slot ids and offsets come
// from that snapshot. The order of the layout is kept, with the members of a merged slot next to
// each other.
QList<ChainStart> ScheduleDrag::expandChainComposites(const QList<ChainStart>& layout) const {
  QList<ChainStart> out;
  for (const ChainStart& entry : layout) {
    const auto composite = chainContext_.composites.constFind(entry.id);
    if (composite == chainContext_.composites.cend()) {
      out.append(entry);
      continue;
    }
    for (const MemberOffset& member : *composite)
      out.append({member.id, entry.start + member.offset});
  }
  return out;
}

}  // namespace lumenfold
