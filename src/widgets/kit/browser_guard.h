#pragma once

#include <QObject>

class QWidget;

namespace lumenfold {

class ContextMenuState;

// Sees every press of the application, also those that an open menu of the
// kit takes, and keeps the secondary ones for the kit's replay. The root
// installs it as an application event filter; it never consumes an event.
class ContextMenuRedispatcher : public QObject {
  Q_OBJECT

 public:
  ContextMenuRedispatcher(ContextMenuState& state, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ContextMenuState& state_;
};

// The layer directly inside the redispatcher, around the whole application.
// On the desktop a secondary click already reaches the view under it, so it
// only passes events on.
class BrowserContextMenuGuard : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent*) override { return false; }
};

// Wraps a view that opens a card menu on a secondary click; on the desktop
// it passes every event on to its child.
class WebContextMenuScope : public QObject {
  Q_OBJECT

 public:
  explicit WebContextMenuScope(QWidget* child);

 protected:
  bool eventFilter(QObject*, QEvent*) override { return false; }
};

}  // namespace lumenfold
