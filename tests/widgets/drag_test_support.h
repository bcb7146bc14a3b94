#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <memory>

#include "app/planner_root.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"

namespace lumenfold::test {

// A plain painted box that takes the mouse, as a card or a tile would.
class Pad : public QWidget {
 public:
  explicit Pad(QWidget* parent, QRect geometry, QColor fill = Qt::lightGray)
      : QWidget(parent), fill_(fill) {
    setGeometry(geometry);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

 private:
  QColor fill_;
};

// The program's root with a free-form screen, its drag timers stepped by
// hand. The mouse is driven as a user would: press on a widget, move and
// release (Qt keeps sending those to the pressed widget).
class DragHarness {
 public:
  explicit DragHarness(QSize size = {900, 600}) {
    animation::setDurationFactor(0);
    root_ = makePlannerRoot(size);
    root_->dragManager().setSteppedTime(true);
    screen_ = new QWidget;
    root_->setScreen(screen_);
  }
  ~DragHarness() {
    if (grabbed_) QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, QPoint(1, 1));
    root_.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  PlannerApp& root() { return *root_; }
  QWidget* screen() { return screen_; }
  DragManager& manager() { return root_->dragManager(); }

  void show() {
    root_->show();
    QApplication::processEvents();
  }

  // Where `local` of `over` is, in the pressed widget's coordinates.
  QPoint onGrabbed(QWidget* over, QPoint local) const {
    return grabbed_->mapFromGlobal(over->mapToGlobal(local));
  }
  void press(QWidget* widget, QPoint local) {
    grabbed_ = widget;
    last_ = local;
    QTest::mousePress(widget, Qt::LeftButton, {}, local);
  }
  void moveTo(QWidget* over, QPoint local) { QTest::mouseMove(grabbed_, onGrabbed(over, local)); }
  void moveBy(QPoint delta) {
    last_ = last_ + delta;
    QTest::mouseMove(grabbed_, last_);
  }
  void release(QWidget* over, QPoint local) {
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, onGrabbed(over, local));
    grabbed_ = nullptr;
  }
  // Presses the source at `local` and moves far enough to start a drag.
  void startDrag(QWidget* source, QPoint local) {
    press(source, local);
    moveBy({3 * QApplication::startDragDistance(), 0});
  }
  void advance(int ms) { manager().advance(std::chrono::milliseconds(ms)); }

  // The pointer since the last press, in the pressed widget's coordinates.
  QPoint last_;

 private:
  std::unique_ptr<PlannerApp> root_;
  QWidget* screen_;
  QWidget* grabbed_ = nullptr;
};

}  // namespace lumenfold::test
