/*
 * Runs drag and drop from application-wide mouse events instead of QDrag. DragManager filters the
 * events on qApp: a press that finds a DragSource is kept in press_, movement or the hold timer
 * turns it into drag_, later moves are offered to the DropTargets under the pointer, and a release
 * drops. Targets register themselves with the manager their scope gives them. Handlers are foreign
 * code that may delete widgets or end the drag, so targets are held in QPointers and drag_ is
 * tested again after calling them. DragTimer follows the wall clock or time stepped by advance.
 */
#include "widgets/kit/drag_manager.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <utility>

#include "widgets/kit/scope.h"

namespace lumenfold {
namespace {

// Serves as a marker as well as a wrapper: startDrag recognises the type by a dynamic_cast and
// puts the pointer at its middle.
class CenteredFeedback : public QWidget {
 public:
  explicit CenteredFeedback(QWidget* child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
  }
};

}  // namespace

// Being a child of the widget is what makes a source findable, as onPress looks for it among the
// children. It also ends the source together with its widget.
DragSource::DragSource(QWidget* widget, std::function<DragPayload()> payload,
                       std::function<QWidget*()> feedback, DragSourceOptions options)
    : QObject(widget),
      widget_(widget),
      payload_(std::move(payload)),
      feedback_(std::move(feedback)),
      options_(options) {}

DropTarget::DropTarget(QWidget* widget, Handlers handlers)
    : QObject(widget), widget_(widget), handlers_(std::move(handlers)) {
  // offer calls willAccept without testing it, unlike leave, move and drop, which may be empty.
  Q_ASSERT(handlers_.willAccept);
  widget_->installEventFilter(this);
  // The widget may already stand in its window, with no event to come.
  QMetaObject::invokeMethod(this, &DropTarget::attach, Qt::QueuedConnection);
}

DropTarget::~DropTarget() {
  if (manager_) manager_->remove(this);
}

// These events are moments when a different scope may come into reach. attach returns early if the
// manager is unchanged, so repeats cost little. The events themselves are passed on.
bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    switch (event->type()) {
      case QEvent::ParentChange:
      case QEvent::Polish:
      case QEvent::Show:
        attach();
        break;
      default:
        break;
    }
  }
  return false;
}

// Moves the registration from the old manager to the new one. Outside any manager's scope the
// target ends up registered nowhere and receives no drags.
void DropTarget::attach() {
  DragManager* found = Scope<DragManager>::maybeOf(widget_);
  if (found == manager_) return;
  if (manager_) manager_->remove(this);
  manager_ = found;
  if (found) found->add(this);
}

DragTimer::DragTimer(QObject* parent) : QObject(parent) {
  wall_.setSingleShot(true);
  connect(&wall_, &QTimer::timeout, this, &DragTimer::fired);
}

DragTimer::~DragTimer() { stop(); }

// A new start replaces a pending one. In stepped time the timer only joins the manager's list and
// waits for advance; otherwise the QTimer runs. The clock is chosen here, so switching
// setSteppedTime later does not move a running timer.
void DragTimer::start(DragManager* manager, std::chrono::milliseconds delay) {
  stop();
  if (manager && manager->stepped_) {
    stepper_ = manager;
    due_ = manager->steppedNow_ + delay;
    manager->schedule(this);
  } else {
    wall_.start(delay);
  }
}

void DragTimer::stop() {
  wall_.stop();
  if (stepper_) stepper_->steppedTimers_.removeAll(this);
  stepper_ = nullptr;
}

bool DragTimer::isActive() const { return wall_.isActive() || stepper_; }

void DragTimer::fire() {
  // Cleared before the signal, so a handler sees an idle timer and can start it again.
  stepper_ = nullptr;
  emit fired();
}

DragManager::DragManager(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
  connect(&holdTimer_, &DragTimer::fired, this, [this] {
    // The source may be deleted while the button is held, which leaves nothing to drag.
    if (press_ && press_->source) startDrag(press_->source, press_->globalLast);
  });
}

DragManager::~DragManager() {
  // A running drag is ended first, so its feedback and dimming do not stay behind in the window.
  // The application may already be gone at shutdown.
  cancel();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// A widget has one entry, so a second target on it takes the place of the first.
void DragManager::add(DropTarget* target) { targets_.insert(target->widget(), target); }

void DragManager::remove(DropTarget* target) {
  // Another target may have taken over the widget's entry in the meantime, and that one has to
  // stay.
  if (targets_.value(target->widget()) == target) targets_.remove(target->widget());
  if (drag_) drag_->reached.removeAll(target);
}

void DragManager::schedule(DragTimer* timer) { steppedTimers_.append(timer); }

void DragManager::setSteppedTime(bool stepped) { stepped_ = stepped; }

// Fires what falls due in order of time, setting the clock to that moment first so a handler's new
// timers count from there. From 0, advance(500) with a timer due at 300 that restarts itself for
// 150 fires at 300 and 450, leaves it due at 600 and ends at 500. The search starts over after
// each firing because handlers change the list.
void DragManager::advance(std::chrono::milliseconds by) {
  const std::chrono::milliseconds until = steppedNow_ + by;
  for (;;) {
    steppedTimers_.removeAll(nullptr);
    auto next = std::min_element(steppedTimers_.begin(), steppedTimers_.end(),
                                 [](const auto& a, const auto& b) { return a->due_ < b->due_; });
    if (next == steppedTimers_.end() || (*next)->due_ > until) break;
    DragTimer* timer = *next;
    // Taken out before it fires, since its handler may start it again and append it anew.
    steppedTimers_.erase(next);
    steppedNow_ = timer->due_;
    timer->fire();
  }
  steppedNow_ = until;
}

// True swallows the event. During a drag the widgets get no presses, moves or releases; outside
// one the mouse passes through, except for the move that starts a drag.
bool DragManager::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (drag_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The override keeps Escape from any shortcut; the press ends the drag.
        event->accept();
        if (event->type() == QEvent::KeyPress) cancel();
        return true;
      }
      return false;
    default:
      return false;
  }
  // A window sees the mouse before its widgets; the widgets are what count.
  if (!watched->isWidgetType()) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint global = mouse->globalPosition().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (drag_) return true;
      if (mouse->button() != Qt::LeftButton) return false;
      // A press that a child ignored reaches its parents too; it is one press.
      if (press_ && press_->stamp == mouse->timestamp()) return false;
      return onPress(static_cast<QWidget*>(watched), global, mouse->timestamp());
    case QEvent::MouseMove:
      return onMove(global, mouse->buttons());
    default:
      return onRelease(global);
  }
}

// Climbs from the receiver to its window and stops at the nearest widget with a source. That
// source decides alone: if it refuses the press, an outer one is not tried. The answer is false
// even for an accepted press, so a plain click still reaches the widget.
bool DragManager::onPress(QWidget* receiver, const QPoint& global, quint64 stamp) {
  holdTimer_.stop();
  press_.reset();
  DragSource* source = nullptr;
  for (QWidget* w = receiver; w && !source; w = w->isWindow() ? nullptr : w->parentWidget()) {
    for (QObject* child : w->children()) {
      if ((source = qobject_cast<DragSource*>(child))) break;
    }
  }
  if (!source || source->options_.start == DragStart::never) return false;
  // Managers all filter the same application, so a press is left to the one whose scope holds the
  // source.
  if (Scope<DragManager>::maybeOf(source->widget()) != this) return false;
  if (source->options_.startsAt && !source->options_.startsAt(global)) return false;
  press_ = Press{source, global, global, stamp};
  if (source->options_.start == DragStart::onHold) holdTimer_.start(this, kDragHoldDelay);
  return false;
}

bool DragManager::onMove(const QPoint& global, Qt::MouseButtons buttons) {
  if (drag_) {
    offer(global);
    return true;
  }
  if (!press_) return false;
  // A move without the left button means the release went by unseen, so the press is stale.
  if (!(buttons & Qt::LeftButton) || !press_->source) {
    holdTimer_.stop();
    press_.reset();
    return false;
  }
  press_->globalLast = global;
  const QPoint delta = global - press_->globalStart;
  const int distance = QApplication::startDragDistance();
  const DragSourceOptions& options = press_->source->options_;
  if (options.start == DragStart::onHold) {
    // Moving away before the hold is over makes it no hold.
    if (delta.manhattanLength() >= distance) {
      holdTimer_.stop();
      press_.reset();
    }
    return false;
  }
  if (!options.axis) {
    if (delta.manhattanLength() < distance) return false;
  } else {
    const bool horizontal = *options.axis == DragAxis::horizontal;
    const int along = std::abs(horizontal ? delta.x() : delta.y());
    const int across = std::abs(horizontal ? delta.y() : delta.x());
    // With a start distance of 10: 12 along and 5 across starts the drag, 8 and 4 waits for more,
    // and 6 and 11 gives the press up.
    if (along < distance || along < across) {
      // Far enough the other way: that was a scroll, not this drag.
      if (across >= distance) press_.reset();
      return false;
    }
  }
  startDrag(press_->source, global);
  return true;
}

bool DragManager::onRelease(const QPoint& global) {
  holdTimer_.stop();
  press_.reset();
  if (!drag_) return false;
  finish(true, global);
  return true;
}

void DragManager::startDrag(DragSource* source, const QPoint& global) {
  holdTimer_.stop();
  press_.reset();
  QWidget* widget = source->widget();
  Drag d;
  d.window = widget->window();
  d.source = widget;
  d.payload = source->payload_ ? source->payload_() : DragPayload();
  if (QWidget* feedback = source->feedback_ ? source->feedback_() : nullptr) {
    // As a child of the window the feedback moves in its coordinates and goes with it if it
    // closes. Reparenting hides a widget, hence the show below.
    feedback->setParent(d.window);
    // Never what the pointer is over, so that hit testing looks past it.
    feedback->setAttribute(Qt::WA_TransparentForMouseEvents);
    feedback->adjustSize();
    // The size has to be settled before this: a feedback of 200 by 40 gets its hot spot at (100,
    // 20).
    if (dynamic_cast<CenteredFeedback*>(feedback))
      d.hotSpot = QPoint(feedback->width() / 2, feedback->height() / 2);
    feedback->move(d.window->mapFromGlobal(global) - d.hotSpot);
    feedback->show();
    feedback->raise();
    d.feedback = feedback;
  }
  // A widget's existing effect is left alone, since setting a new one would delete it. dimmed
  // tells finish that the effect is the drag's own to remove.
  if (source->options_.dimWhileDragging && !widget->graphicsEffect()) {
    auto* dim = new QGraphicsOpacityEffect(widget);
    dim->setOpacity(kDraggedSourceOpacity);
    widget->setGraphicsEffect(dim);
    d.dimmed = true;
  }
  drag_ = std::move(d);
  emit dragStarted();
  offer(global);
}

// Moves the feedback, then asks the targets under the point, innermost first, until one accepts.
// Targets reached before but not now get leave, and the accepting one gets move. A target is asked
// at most once per call.
void DragManager::offer(const QPoint& global) {
  QWidget* window = drag_->window;
  if (!window) {
    cancel();
    return;
  }
  const QPoint at = window->mapFromGlobal(global);
  if (drag_->feedback) drag_->feedback->move(at - drag_->hotSpot);

  QList<QPointer<DropTarget>> reached;
  reached.reserve(drag_->reached.size() + 2);
  DropTarget* accepting = nullptr;
  // Gathered before any is asked: an answer may change the widgets.
  TargetList candidates;
  auto askAll = [&] {
    for (const QPointer<DropTarget>& target : candidates) {
      if (accepting || !drag_) return;
      // An earlier answer may have deleted or unregistered this target, and the second pass meets
      // those the first one asked.
      if (!target || !targets_.contains(target->widget()) || reached.contains(target)) continue;
      reached.append(target);
      const QPoint local = target->widget()->mapFrom(window, at);
      if (target->handlers_.willAccept(drag_->payload, local)) accepting = target;
    }
  };
  if (window->rect().contains(at)) {
    QWidget* deepest = window->childAt(at);
    for (QWidget* w = deepest ? deepest : window; w;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
      if (DropTarget* target = targets_.value(w)) candidates.append(target);
    }
    askAll();
    if (!accepting && drag_) {
      // Declined all the way up: the targets painted beneath, topmost first.
      candidates.clear();
      if (!targets_.isEmpty()) collectAt(window, at, candidates);
      askAll();
    }
  }
  if (!drag_) return;
  // The new list is stored before any leave handler runs, so if one ends the drag, finish notifies
  // the targets reached now.
  const QList<QPointer<DropTarget>> before = std::exchange(drag_->reached, reached);
  drag_->accepting = accepting;
  for (const QPointer<DropTarget>& target : before) {
    if (target && !reached.contains(target) && target->handlers_.leave) target->handlers_.leave();
  }
  // A leave handler may have ended the drag or deleted the target. The stored pointer turns null
  // on deletion, so the comparison also shows that the plain one still holds.
  if (drag_ && accepting && drag_->accepting == accepting && accepting->handlers_.move)
    accepting->handlers_.move(drag_->payload, accepting->widget()->mapFrom(window, at));
}

void DragManager::collectAt(QWidget* widget, const QPoint& at, TargetList& found) const {
  // Walks only the widgets under the point: later children lie over earlier
  // ones, and every child over its parent.
  const QObjectList& children = widget->children();
  for (qsizetype i = children.size() - 1; i >= 0; --i) {
    if (!children[i]->isWidgetType()) continue;
    auto* child = static_cast<QWidget*>(children[i]);
    if (child->isWindow() || child->isHidden() ||
        child->testAttribute(Qt::WA_TransparentForMouseEvents) || !child->geometry().contains(at))
      continue;
    // Subtracting the position gives the child's own coordinates: (50, 30) over a child at (20,
    // 10) becomes (30, 20).
    collectAt(child, at - child->pos(), found);
  }
  // Added after the children, so a parent's target is asked after those lying on it.
  if (DropTarget* target = targets_.value(widget)) found.append(target);
}

void DragManager::cancel() {
  if (drag_) finish(false, QPoint());
}

void DragManager::finish(bool dropped, const QPoint& global) {
  // The release point decides, whatever the last move said.
  if (dropped) offer(global);
  // offer may have ended the drag itself, and the inner call has then done the work below.
  if (!drag_) return;
  // Emptied before any handler or dragEnded listener runs, so they find the drag over and a cancel
  // from there does nothing.
  Drag d = std::move(*drag_);
  drag_.reset();
  if (d.dimmed && d.source) d.source->setGraphicsEffect(nullptr);
  delete d.feedback.data();
  emit dragEnded();
  const QPointer<DropTarget> receiver = dropped ? d.accepting : QPointer<DropTarget>();
  if (receiver && receiver->handlers_.drop && d.window) {
    const QPoint local = receiver->widget()->mapFrom(d.window, d.window->mapFromGlobal(global));
    receiver->handlers_.drop(DropDetails{d.payload, local});
  }
  // The receiver had its drop and gets no leave. After a cancel there is no receiver, so the
  // reached targets are told to leave.
  for (const QPointer<DropTarget>& target : d.reached) {
    if (target && target != receiver && target->handlers_.leave) target->handlers_.leave();
  }
}

QWidget* centeredDragFeedback(QWidget* child) { return new CenteredFeedback(child); }

// Insets the card by room and returns it for the caller to draw on. The shadow is a stack of faint
// rounded rects, largest first, whose overlap darkens towards the card. With elevation 4 it is
// shifted down 2 and grown by up to 4, reaching 6 pixels below the card, so a smaller room lets it
// run past the box. The painter is left with no pen and the fill as its brush.
QRectF paintRaisedCard(QPainter& p, QRect box, int room, int elevation, double radius,
                       const QColor& fill, const QColor& shadow) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF card = QRectF(box).adjusted(room, room, -room, -room);
  const QPointF drop(0, elevation / 2.0);
  // Rounded rects that grow and fade.
  QColor shade = shadow;
  shade.setAlphaF(0.05);
  p.setBrush(shade);
  for (int i = elevation; i >= 1; --i)
    p.drawRoundedRect(card.translated(drop).adjusted(-i, -i + 1, i, i), radius + i, radius + i);
  p.setBrush(fill);
  p.drawRoundedRect(card, radius, radius);
  return card;
}

}  // namespace lumenfold
