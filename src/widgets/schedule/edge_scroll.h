#pragma once

#include <QObject>
#include <functional>
#include <optional>

class QScrollArea;

namespace lumenfold {

class DragManager;
class DragTimer;

// Scrolls the grid while a drag rests near its top or bottom edge: faster
// the deeper into the thin band along the edge, up to one hour of the grid
// a second at the edge and beyond it, so a drop still lands where the
// pointer aims. A drag that starts inside a band scrolls only once it has
// left that band.
class ScheduleEdgeScroll : public QObject {
  Q_OBJECT

 public:
  static constexpr double kZone = 24;
  static constexpr int kStepMs = 16;

  // `offset` reads and `jumpTo` sets the scroll position with its fraction;
  // `hourHeight` is an hour's height on the grid now; `manager` steps the
  // timer in tests.
  struct Scroller {
    std::function<double()> offset;
    std::function<void(double)> jumpTo;
    std::function<double()> hourHeight;
    std::function<DragManager*()> manager;
  };
  // Pixels a step at full speed: one hour a second.
  static double maxStep(double hourHeight) { return hourHeight * kStepMs / 1000.0; }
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
  // The depth into the band, -1 (top edge) to 1 (bottom edge).
  double depth_ = 0;
  std::function<void(double)> carry_;
  std::optional<int> latch_;
};

}  // namespace lumenfold
