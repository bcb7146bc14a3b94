/*
 * Records the global position of presses made while the right button is down and lets the events
 * continue to their targets.
 */
#include "widgets/kit/browser_guard.h"

#include <QMouseEvent>
#include <QWidget>

#include "widgets/kit/context_menus.h"

namespace lumenfold {

ContextMenuRedispatcher::ContextMenuRedispatcher(ContextMenuState& state, QObject* parent)
    : QObject(parent), state_(state) {}

bool ContextMenuRedispatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // Tests the buttons held, so a left press during a held right button is recorded too.
    if (press->buttons() & Qt::RightButton) {
      state_.recordSecondaryPress(press->globalPosition().toPoint());
    }
  }
  return QObject::eventFilter(watched, event);
}

WebContextMenuScope::WebContextMenuScope(QWidget* child) : QObject(child) {
  // The child is also the parent, so the filter lives as long as it.
  child->installEventFilter(this);
}

}  // namespace lumenfold
