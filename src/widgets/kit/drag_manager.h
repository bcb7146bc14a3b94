#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>
#include <any>
#include <chrono>
#include <functional>
#include <optional>

class QPainter;

namespace lumenfold {

class DragManager;

// What a drag carries: a small struct of ids, of any type. Targets look the
// records up at the drop, so one deleted meanwhile drops nothing.
class DragPayload {
 public:
  DragPayload() = default;
  template <class T>
  static DragPayload of(T value) {
    DragPayload p;
    p.value_ = std::move(value);
    return p;
  }
  template <class T>
  const T* as() const {
    return std::any_cast<T>(&value_);
  }
  template <class T>
  bool is() const {
    return as<T>() != nullptr;
  }
  bool empty() const { return !value_.has_value(); }

 private:
  std::any value_;
};

// A drop: the payload and the pointer in the target's own coordinates.
struct DropDetails {
  DragPayload payload;
  QPoint position;
};

enum class DragAxis { horizontal, vertical };

// How a press on a source turns into a drag.
enum class DragStart {
  onMove,  // once the pointer has moved the start distance
  onHold,  // once the pointer has rested on it for kDragHoldDelay
  never,
};

inline constexpr std::chrono::milliseconds kDragHoldDelay{500};
inline constexpr double kDraggedSourceOpacity = 0.35;

struct DragSourceOptions {
  // Only a movement along it starts the drag; one along the other axis
  // gives the press up (it was a scroll). None: any direction.
  std::optional<DragAxis> axis;
  DragStart start = DragStart::onMove;
  // The source stays in place at kDraggedSourceOpacity while dragged.
  bool dimWhileDragging = true;
  // Whether a press at this global point may start a drag, for a painted
  // surface whose parts drag differently. None: anywhere.
  std::function<bool(QPoint)> startsAt;
};

// Makes a widget (and everything inside it) a drag source. The payload and
// the feedback are asked for when the drag starts; the feedback belongs to
// the drag from then on.
class DragSource : public QObject {
  Q_OBJECT

 public:
  DragSource(QWidget* widget, std::function<DragPayload()> payload,
             std::function<QWidget*()> feedback, DragSourceOptions options = {});

  QWidget* widget() const { return widget_; }
  const DragSourceOptions& options() const { return options_; }
  void setOptions(const DragSourceOptions& options) { options_ = options; }

 private:
  friend class DragManager;
  QWidget* widget_;
  std::function<DragPayload()> payload_;
  std::function<QWidget*()> feedback_;
  DragSourceOptions options_;
};

// A widget's part in drops. While a drag runs, the targets under the
// pointer are asked whether they take the payload there: the innermost
// first, then its registered ancestors, then the targets painted beneath,
// topmost first. They are asked again on every move, so a painted surface
// answers per position. The first that takes it gets `move` and, on
// release, `drop`. A target no longer reached (the pointer left it, or one
// above it took the payload) gets `leave`, as does every reached target
// when the drag ends without dropping on it; one that declines while still
// reached gets none, its own answer told it. `willAccept` is the only
// required handler.
class DropTarget : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<bool(const DragPayload&, QPoint)> willAccept;
    std::function<void(const DragPayload&, QPoint)> move;
    std::function<void()> leave;
    std::function<void(const DropDetails&)> drop;
  };

  DropTarget(QWidget* widget, Handlers handlers);
  ~DropTarget() override;

  QWidget* widget() const { return widget_; }
  // The manager it is registered with once its widget is in a window.
  DragManager* manager() const { return manager_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DragManager;
  void attach();

  QWidget* widget_;
  Handlers handlers_;
  QPointer<DragManager> manager_;
};

// A one-shot timer of the drag machinery (hold start, dwell arming). On
// the wall clock, unless the manager steps time by hand (tests).
class DragTimer : public QObject {
  Q_OBJECT

 public:
  explicit DragTimer(QObject* parent = nullptr);
  ~DragTimer() override;

  void start(DragManager* manager, std::chrono::milliseconds delay);
  void stop();
  bool isActive() const;

 signals:
  void fired();

 private:
  friend class DragManager;
  void fire();

  QTimer wall_;
  QPointer<DragManager> stepper_;
  std::chrono::milliseconds due_{0};
};

// Drag and drop inside the window, one per root. Sources and targets find
// it through the scope; the drag itself follows the mouse through an
// application event filter, so a drag started in a child keeps going
// wherever the pointer goes, and Escape cancels it.
class DragManager : public QObject {
  Q_OBJECT

 public:
  explicit DragManager(QObject* parent = nullptr);
  ~DragManager() override;

  bool dragging() const { return drag_.has_value(); }
  // The running drag's payload, source and feedback.
  const DragPayload* payload() const { return drag_ ? &drag_->payload : nullptr; }
  QWidget* source() const { return drag_ ? drag_->source.data() : nullptr; }
  QWidget* feedback() const { return drag_ ? drag_->feedback.data() : nullptr; }
  // The target that takes the payload where the pointer is, if any.
  DropTarget* acceptingTarget() const { return drag_ ? drag_->accepting.data() : nullptr; }

  // Ends the running drag without a drop.
  void cancel();

  // Tests step the drag timers by hand instead of the wall clock.
  void setSteppedTime(bool stepped);
  void advance(std::chrono::milliseconds by);

 signals:
  void dragStarted();
  void dragEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DropTarget;
  friend class DragTimer;

  struct Press {
    QPointer<DragSource> source;
    QPoint globalStart;
    QPoint globalLast;
    quint64 stamp = 0;
  };
  struct Drag {
    DragPayload payload;
    QPointer<QWidget> window;
    QPointer<QWidget> source;
    QPointer<QWidget> feedback;
    QPoint hotSpot;
    bool dimmed = false;
    QPointer<DropTarget> accepting;
    // Every target asked at the last position, innermost first.
    QList<QPointer<DropTarget>> reached;
  };

  using TargetList = QVarLengthArray<QPointer<DropTarget>, 8>;
  // The targets under a point of `widget`, topmost first.
  void collectAt(QWidget* widget, const QPoint& at, TargetList& found) const;
  void add(DropTarget* target);
  void remove(DropTarget* target);
  void schedule(DragTimer* timer);

  bool onPress(QWidget* receiver, const QPoint& global, quint64 stamp);
  bool onMove(const QPoint& global, Qt::MouseButtons buttons);
  bool onRelease(const QPoint& global);
  void startDrag(DragSource* source, const QPoint& global);
  // Offers the payload at the point and sends leave where it no longer
  // reaches.
  void offer(const QPoint& global);
  void finish(bool dropped, const QPoint& global);

  std::optional<Press> press_;
  std::optional<Drag> drag_;
  DragTimer holdTimer_;
  QHash<QWidget*, DropTarget*> targets_;
  bool stepped_ = false;
  std::chrono::milliseconds steppedNow_{0};
  QList<QPointer<DragTimer>> steppedTimers_;
};

// Wraps a drag feedback so that its centre, not its corner, follows the
// pointer.
QWidget* centeredDragFeedback(QWidget* child);

// Paints a drag feedback's raised card: rounded, inside `room` of shadow on
// every side, the shadow as deep as `elevation`. Answers the card's
// rectangle.
QRectF paintRaisedCard(QPainter& p, QRect box, int room, int elevation, double radius,
                       const QColor& fill, const QColor& shadow);

}  // namespace lumenfold
