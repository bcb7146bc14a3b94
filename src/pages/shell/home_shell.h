#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "state/controllers/app_router.h"

class QAbstractButton;
class QHBoxLayout;

namespace lumenfold {

class ActiveSchedulingView;
class ShellRouterLink;

// The rail destination that a surface selects: active 0; plan, tasks and
// calendar 1; projects 2; reflect 3. An index past the destinations on the
// rail selects none.
int railIndex(AppSurface surface);

// The desktop screen: a navigation rail beside the page of the router's
// surface. While it is on screen its handlers are the router's way to the
// event editor and the prompts.
class HomeShell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRailWidth = 80;
  static constexpr int kLogoSize = 30;

  explicit HomeShell(QWidget* parent = nullptr);
  ~HomeShell() override;

  const std::vector<QAbstractButton*>& destinations() const { return destinations_; }
  // -1 while no destination is selected.
  int selectedIndex() const;
  ActiveSchedulingView* page() const { return page_; }
  // The projects or reflect page while one is shown, else null.
  QWidget* surfacePage() const { return surfacePage_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void followRoute();

  // Null while it is being made: making it, as a child, sends this shell an
  // event that must not reach it yet.
  ShellRouterLink* link_ = nullptr;
  std::vector<QAbstractButton*> destinations_;
  ActiveSchedulingView* page_;
  QHBoxLayout* pages_;
  QPointer<QWidget> surfacePage_;
};

}  // namespace lumenfold
