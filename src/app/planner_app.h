#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <memory>

#include "widgets/theme.h"

namespace lumenfold {

class AppState;
class OrderlyQuit;
class SettingsController;
class ThemeScope;

// The root of the view tree. It owns the long-lived objects and publishes
// them to every widget below it, follows the preferences for theme mode,
// accent and true black, and hosts the routed screen, whose text is a
// little smaller in the mobile layout. Closing it ends the program once the
// model's unsaved changes are written; coming back to the front rebases the
// event times when the time zone moved meanwhile.
class PlannerApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kThemeTransition{200};

  // What start-up makes and hands over, in the order they are published.
  struct Objects {
    std::unique_ptr<AppState> appState;
    std::unique_ptr<SettingsController> settings;
  };

  explicit PlannerApp(Objects objects, QWidget* parent = nullptr);
  ~PlannerApp() override;

  AppState& appState() const { return *appState_; }
  SettingsController& settings() const { return *settings_; }
  OrderlyQuit& orderlyQuit() const { return *quit_; }

  // The theme the preferences ask for.
  Theme targetTheme() const;
  // The theme on screen, with the layout's text scale; between two themes
  // while a transition runs.
  const Theme& theme() const;
  bool transitionRunning() const;

  // The routed screen, owned from now on; none leaves an empty box.
  void setScreen(QWidget* screen);
  QWidget* screen() const { return screen_; }
  // The text scale of everything shown: 0.94 in the mobile layout, else 1.
  double screenTextScale() const;

  // Another start's arguments: the window comes to the front and passes
  // them on.
  void receiveArguments(const QStringList& arguments);

 signals:
  void argumentsReceived(const QStringList& arguments);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void followSettings();
  void showTheme(const Theme& theme);
  Theme scaledForLayout(const Theme& theme) const;

  std::unique_ptr<AppState> appState_;
  std::unique_ptr<SettingsController> settings_;
  // Goes before the model it flushes.
  std::unique_ptr<OrderlyQuit> quit_;
  ThemeScope* themes_;
  QWidget* screenHost_;
  bool applied_ = false;
  QPointer<QWidget> screen_;
  QVariantAnimation transition_;
  Theme transitionFrom_;
  Theme transitionTo_;
};

}  // namespace lumenfold
