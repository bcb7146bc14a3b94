#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <optional>
#include <utility>

namespace lumenfold {

// Tells a tap from a drag: a left press, then a release near where it began.
class TapTracker {
 public:
  void press(const QMouseEvent* event) {
    at_ = event->button() == Qt::LeftButton ? std::optional(event->position().toPoint())
                                            : std::nullopt;
  }
  // Whether this release ends a tap.
  bool release(const QMouseEvent* event) {
    const std::optional<QPoint> at = std::exchange(at_, std::nullopt);
    return event->button() == Qt::LeftButton && at &&
           (event->position().toPoint() - *at).manhattanLength() <
               QApplication::startDragDistance();
  }

 private:
  std::optional<QPoint> at_;
};

}  // namespace lumenfold
