#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <functional>

namespace lumenfold {

class AppState;

// Home-screen widgets exist on phones only. On the desktop the bridge is
// made and initialised like there and stays idle; the widget actions stay
// whole, since the same logic serves the phone builds.
class WidgetBridgeService {
 public:
  // Stores one value in the widget host's shared storage.
  using DataSaver = std::function<QCoro::Task<>(const QString& key, const QString& value)>;
  // Asks the platform to redraw every home-screen widget.
  using WidgetUpdater = std::function<QCoro::Task<>()>;

  WidgetBridgeService(AppState& state, DataSaver save, WidgetUpdater update);

  // Nothing to do on the desktop.
  QCoro::Task<> init(bool headless = false);

 private:
  AppState& state_;
  DataSaver save_;
  WidgetUpdater update_;
};

// The name under which a running program would take widget actions; the
// desktop program registers none.
inline constexpr const char* kWidgetActionPort = "lumenfold-widget-actions";

// True when a running program took the action through its port.
bool forwardWidgetAction(const QUrl& uri);
bool widgetMainAlive();

// Applies one lumenfoldwidget: action to a loaded model, without undo
// entries: completeTask, endEvent, extendEvent (by "min", 5..120, 15 by
// default, while the event stays within a day).
void applyWidgetAction(AppState& state, const QUrl& uri);

// The entry point of a widget action while the program may be closed: a
// running program takes it, else a planner of its own loads, applies it,
// saves and reschedules the reminders.
QCoro::Task<> widgetActionCallback(const QUrl& uri);

}  // namespace lumenfold
