#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QScrollArea;

namespace lumenfold {

class DragManager;
class DragTimer;

// Scrolls the grid while a drag rests near its top or bottom edge: faster
// the deeper into the 56 px zone, 12 px a 16 ms step at the edge. A drag
// that starts inside a zone scrolls only once it has left that zone.
class ScheduleEdgeScroll : public QObject {
  Q_OBJECT

 public:
  static constexpr double kZone = 56;
  static constexpr double kMaxStep = 12;
  static constexpr int kStepMs = 16;

  // `offset` reads and `jumpTo` sets the scroll position with its fraction;
  // `manager` steps the timer in tests.
  struct Scroller {
    std::function<double()> offset;
    std::function<void(double)> jumpTo;
    std::function<DragManager*()> manager;
  };
  ScheduleEdgeScroll(QScrollArea* area, Scroller scroller, QObject* parent);

  // Starts, steers or stops the scroll for a drag at a viewport y; `carry`
  // hears each step's distance.
  void scrollFor(double viewportY, std::function<void(double)> carry = {});
  // Stops; the zone the drag started in stays latched.
  void stop();
  // Stops and forgets the latch: the drag is over.
  void end();
  void step();
  bool running() const;

 private:
  QScrollArea* area_;
  Scroller scroller_;
  DragTimer* timer_;
  double speed_ = 0;
  std::function<void(double)> carry_;
  std::optional<int> latch_;
};

}  // namespace lumenfold
