#pragma once

#include <QPainter>
#include <QWidget>

#include "widgets/kit/drag_manager.h"

namespace lumenfold::test {

// A plain box that drags a fixed payload, for records whose own views are
// not on the screen (an event tile, a subtask row).
class PayloadPad : public QWidget {
 public:
  PayloadPad(QWidget* parent, DragPayload payload) : QWidget(parent) {
    setFixedSize(120, 40);
    new DragSource(
        this, [payload] { return payload; },
        [] {
          auto* chip = new QWidget;
          chip->setFixedSize(40, 20);
          return centeredDragFeedback(chip);
        });
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::lightGray); }
};

}  // namespace lumenfold::test
