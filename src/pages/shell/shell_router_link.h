#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "state/controllers/app_router.h"

class QEvent;
class QWidget;

namespace lumenfold {

// Ties a shell to the router above it: while the shell lives its handlers
// are the router's way to the event editor and the prompts, and it follows
// each route. Either shell, desktop or mobile, holds one.
class ShellRouterLink : public QObject {
  Q_OBJECT

 public:
  // `follow` runs on every route change and once on attaching.
  ShellRouterLink(QWidget* shell, std::function<void()> follow);
  ~ShellRouterLink() override;

  AppRouter* router() const { return router_; }
  // The shell passes its events on; the router is looked up when the shell
  // joins a tree.
  void shellEvent(QEvent* event);

 private:
  void attach(bool required);
  void showEventEditor(const AppRouter::EventPtr& event);

  QWidget* shell_;
  std::function<void()> follow_;
  QPointer<AppRouter> router_;
};

}  // namespace lumenfold
