#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "pages/mobile/today_tab.h"
#include "state/controllers/app_router.h"

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace lumenfold {

class MobilePlanner;
class NavDestination;
class SettingsController;
class ShellRouterLink;
class ThemeScope;

// The tab a surface shows: active, calendar, plan, tasks, projects and
// reflect in that order; 0 for any other.
int mobileTabIndex(AppSurface surface);

// The screen of the mobile layout: a top bar, six tab pages kept alive and
// switched by a bottom bar, and on the Schedule tab the mode switcher.
// While it is on screen its handlers are the router's way to the event
// editor and the prompts.
class MobileShell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTopBarHeight = 48;
  static constexpr int kBottomBarHeight = 64;
  static constexpr int kTabCount = 6;

  explicit MobileShell(QWidget* parent = nullptr);
  ~MobileShell() override;

  int currentTab() const;
  QWidget* tabPage(int index) const;
  const std::vector<NavDestination*>& destinations() const { return destinations_; }
  TodayMode scheduleMode() const { return mode_; }
  bool boardMode() const;
  QWidget* modeSwitcher() const { return switcherRow_; }
  QToolButton* templatesButton() const { return templates_; }
  QToolButton* chainDragToggle() const { return chainToggle_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attachScopes(bool required);
  void followRoute();
  void setMode(TodayMode mode);
  void showChainDrag();
  void restyle();

  // Null while it is being made: making it, as a child, sends this shell an
  // event that must not reach it yet.
  ShellRouterLink* link_ = nullptr;
  TodayMode mode_ = TodayMode::day;
  QPointer<SettingsController> settings_;
  QPointer<ThemeScope> themes_;
  QWidget* topBar_;
  QLabel* name_;
  QToolButton* templates_;
  QToolButton* chainToggle_;
  QWidget* switcherRow_;
  QButtonGroup* modes_;
  QStackedWidget* tabs_;
  TodayTab* today_;
  MobilePlanner* planner_;
  QWidget* bottomBar_;
  std::vector<NavDestination*> destinations_;
};

}  // namespace lumenfold
