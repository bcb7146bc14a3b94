#pragma once

#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/screen_factory.h"
#include "state/oauth/google_oauth.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

class AccountabilityService;
class AppRouter;
class AppState;
class CalendarRefreshService;
class CloudSession;
struct CloudClients;
class DeepLinkGate;
class FirstSyncGate;
class DeepLinkService;
class DragManager;
class InAppReminderHost;
class NotificationService;
class OrderlyQuit;
class SecretStore;
class SettingsController;
class SnackBarOverlay;
class ThemeCrossFade;
class ThemeScope;
class UpdateGate;
class UpdateService;
class WeatherService;
class WidgetBridgeService;

// The root of the view tree and the one place views are wired: it builds
// the model and the preferences, publishes them to every widget below it,
// carries the snack-bar overlay, follows the preferences for theme mode,
// accent and true black, and hosts the routed screen, made by the screen
// factory under it, whose text is a little smaller in the mobile layout.
// Closing it ends the program once the model's unsaved changes are written;
// coming back to the front rebases the event times when the time zone moved
// meanwhile.
class PlannerApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kThemeTransition{200};

  // The model starts empty; start-up loads it.
  explicit PlannerApp(QWidget* parent = nullptr);
  ~PlannerApp() override;

  AppState& appState() const { return *appState_; }
  SettingsController& settings() const { return *settings_; }
  OrderlyQuit& orderlyQuit() const { return *quit_; }
  SnackBarOverlay& snackBarOverlay() const { return *snackBars_; }
  AppRouter& router() const { return *router_; }
  DragManager& dragManager() const { return *dragManager_; }
  NotificationService& notifications() const { return *notifications_; }
  AccountabilityService& accountability() const { return *accountability_; }
  InAppReminderHost& reminderHost() const { return *reminderHost_; }
  UpdateService& updater() const { return *updater_; }
  UpdateGate& updateGate() const { return *updateGate_; }
  WeatherService& weather() const { return *weather_; }
  DeepLinkService& deepLinks() const { return *deepLinks_; }
  WidgetBridgeService& widgetBridge() const { return *widgetBridge_; }
  CalendarRefreshService& calendarRefresh() const { return *calendarRefresh_; }
  // The cloud side, when the settings name a backend; none keeps the
  // planner local.
  CloudSession* cloud() const { return cloud_; }
  // Brings up the clients of the backend the loaded settings name.
  QCoro::Task<> initCloud();
  // Builds the cloud services over those clients and starts them, before
  // the screens look for the sync status.
  void startCloudServices();
  // Accountability goes both ways between this device and the account.
  void wireAccountability();
  // Where errors of the services are kept.
  void setErrorReporter(std::function<void(const QString&, const QString&, const QString&)> report);

  // Around the routed screen: the first-sync banner above it and the
  // deep-link gate, which opens the dialogs of links held in the router.
  void buildGates();
  FirstSyncGate* firstSyncGate() const { return firstSyncGate_; }
  DeepLinkGate* deepLinkGate() const { return deepLinkGate_; }

  // The theme the preferences ask for.
  Theme targetTheme() const;
  // The theme in force, with the layout's text scale; a change takes hold
  // at once and fades in on screen.
  const Theme& theme() const;
  bool transitionRunning() const;

  // Makes a screen through the factory and shows it in place of the last.
  QWidget* showScreen(ScreenKind kind);
  // The routed screen, owned from now on; none leaves an empty box.
  void setScreen(QWidget* screen);
  QWidget* screen() const { return screen_; }
  // Lays out and paints the window now, its screen included, without
  // reading any input.
  void paintNow();
  // Puts the window where and as large as it was at the last close, from
  // the preferences; without a stored place it keeps its own.
  QCoro::Task<> restoreWindowGeometry();
  // The text scale of everything shown: 0.94 in the mobile layout, else 1.
  double screenTextScale() const;

  // Another start's arguments: the window comes to the front and passes
  // them on.
  void receiveArguments(const QStringList& arguments);

 signals:
  void argumentsReceived(const QStringList& arguments);
  // Every change of the application's state, for the sync engine; coming
  // back to the front has rebased the event times by then.
  void lifecycleChanged(Qt::ApplicationState state);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void installEditorHooks();
  // The application-wide keyboard and pointer layers, in the order they
  // see input.
  void installInputLayers();
  void onApplicationState(Qt::ApplicationState state);
  // Out of the task bar and in front, for a link or a reminder's click.
  void comeForward();
  void followSettings();
  // What painted views read.
  void publishTheme(const Theme& theme);
  void endFade();
  // The palette, font and style sheet of every standard widget; once per
  // change, since restyling the application costs many frames.
  void applyToApplication(const Theme& theme);
  Theme scaledForLayout(const Theme& theme) const;

  std::unique_ptr<AppState> appState_;
  std::unique_ptr<SettingsController> settings_;
  std::unique_ptr<NotificationService> notifications_;
  std::unique_ptr<WidgetBridgeService> widgetBridge_;
  // The refresh tokens of provider calendars.
  std::unique_ptr<SecretStore> secretStore_;
  CalendarRefreshService* calendarRefresh_;
  CloudSession* cloud_ = nullptr;
  std::unique_ptr<CloudClients> clients_;
  std::optional<OAuthClientConfig> googleConfig_;
  // Set when the cloud is our own server, which also polls calendars.
  QString calendarApiAddress_;
  std::function<void(const QString&, const QString&, const QString&)> reportError_;
  FirstSyncGate* firstSyncGate_ = nullptr;
  DeepLinkGate* deepLinkGate_ = nullptr;
  std::unique_ptr<AccountabilityService> accountability_;
  // Goes before the model it flushes.
  std::unique_ptr<OrderlyQuit> quit_;
  AppRouter* router_;
  DragManager* dragManager_;
  ThemeScope* themes_;
  UpdateService* updater_;
  UpdateGate* updateGate_;
  WeatherService* weather_;
  DeepLinkService* deepLinks_;
  QWidget* screenHost_;
  InAppReminderHost* reminderHost_;
  SnackBarOverlay* snackBars_;
  std::optional<Theme> applied_;
  struct ApplicationLook {
    QPalette palette;
    QFont font;
    QString styleSheet;
    QLocale locale;
  };
  std::optional<ApplicationLook> before_;
  QPointer<QWidget> screen_;
  // A child, so that a benchmark can step it frame by frame.
  QVariantAnimation* transition_;
  QPointer<ThemeCrossFade> fade_;
};

}  // namespace lumenfold
