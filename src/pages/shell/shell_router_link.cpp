/*
 * Registers a shell's handlers with the router found above it and calls follow_ on each route
 * change. The shell forwards its events, and attach() acts on reparenting and polishing. Moving
 * under another router releases the old one first, and destruction releases the current one.
 */
#include "pages/shell/shell_router_link.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

ShellRouterLink::ShellRouterLink(QWidget* shell, std::function<void()> follow)
    : QObject(shell), shell_(shell), follow_(std::move(follow)) {}

ShellRouterLink::~ShellRouterLink() {
  if (router_) router_->releaseShell(shell_);
}

void ShellRouterLink::shellEvent(QEvent* event) {
  // A new parent may not be in the tree yet; by the first polish it must be.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
}

void ShellRouterLink::attach(bool required) {
  AppRouter* found = Scope<AppRouter>::lookUp(shell_, required);
  // Reparenting and polishing often find the same router; returning here avoids a second
  // registration and a doubled connection.
  if (found == router_) return;
  if (router_) {
    router_->releaseShell(shell_);
    disconnect(router_, nullptr, this, nullptr);
  }
  router_ = found;
  if (!found) return;
  QWidget* shell = shell_;
  found->registerShell(shell, {
                                  [this](const AppRouter::EventPtr& e) { showEventEditor(e); },
                                  [shell](const AppRouter::EventPtr& e) {
                                    [[maybe_unused]] auto run = showAccountabilityDialog(shell, e);
                                  },
                                  [shell](const AppRouter::GoalPtr& g) {
                                    [[maybe_unused]] auto run = showGoalCompletionDialog(shell, g);
                                  },
                                  [shell](const AppRouter::TaskPtr& t) {
                                    [[maybe_unused]] auto run = showTaskDoneEarlyDialog(shell, t);
                                  },
                              });
  connect(found, &AppRouter::changed, this, [this] { follow_(); });
  // The signal reports only later changes, so the route already in force is applied here.
  follow_();
}

void ShellRouterLink::showEventEditor(const AppRouter::EventPtr& event) {
  router_->go(AppRoute::of(AppSurface::Plan));
  // Over the plan once it has been drawn, if the shell is still there.
  QPointer<QWidget> shell(shell_);
  // A zero timer fires once control is back in the event loop. With this link as its context it is
  // dropped if the link dies first, and the event is captured by value to last until then.
  QTimer::singleShot(0, this, [shell, event] {
    if (shell && shell->isVisible()) openEventEditor(shell, event);
  });
}

}  // namespace lumenfold
