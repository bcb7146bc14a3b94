#pragma once

#include <QApplication>
#include <QTest>
#include <optional>

#include "app/planner_app.h"
#include "widgets/kit/drag_manager.h"

namespace lumenfold::test {

// Mouse drags over the production root as a user makes them: a press on the
// source, a move past the start distance, then over the target. Qt keeps
// sending the moves and the release to the pressed widget.
class PointerDrags {
 public:
  explicit PointerDrags(PlannerApp& root) : root_(root) {}

  // Queued rebuilds run, dropped widgets go.
  void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root_.paintNow();
  }
  // Grabs the source at its centre unless told where.
  void over(QWidget* from, QWidget* to, QPoint toLocal, std::optional<QPoint> fromLocal = {}) {
    grabbed_ = from;
    const QPoint start = fromLocal.value_or(QPoint(from->width() / 2, from->height() / 2));
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
    moveTo(to, toLocal);
  }
  void moveTo(QWidget* to, QPoint toLocal) {
    pointer_ = grabbed_->mapFromGlobal(to->mapToGlobal(toLocal));
    QTest::mouseMove(grabbed_, pointer_);
  }
  void drop() {
    release();
    settle();
  }
  // Ends the drag without a drop, as Escape would.
  void cancel() {
    root_.dragManager().cancel();
    release();
  }
  // The target that takes the payload where the pointer is, if any.
  QWidget* takingWidget() const {
    DropTarget* target = root_.dragManager().acceptingTarget();
    return target ? target->widget() : nullptr;
  }

 private:
  void release() {
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, pointer_);
    grabbed_ = nullptr;
  }

  PlannerApp& root_;
  QWidget* grabbed_ = nullptr;
  QPoint pointer_;
};

}  // namespace lumenfold::test
