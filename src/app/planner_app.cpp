#include "app/planner_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLocale>
#include <QDebug>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/orderly_quit.h"
#include "app/theme_transition.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "pages/projects/goal_page.h"
#include "pages/settings/account_section.h"
#include "platform/notifications/desktop_notification_client.h"
#include "platform/secrets/keychain_secret_store.h"
#include "state/app_state/app_state.h"
#include "state/build_info.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "state/links/deep_link_service.h"
#include "state/notifications/accountability_service.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_wake.h"
#include "state/shares/shares_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/inbox_service.h"
#include "state/sync/local_first_auth_listener.h"
#include "state/sync/profile_service.h"
#include "state/weather_service.h"
#include "state/widget_bridge/widget_bridge.h"
#include "util/error.h"
#include "widgets/dialogs/new_task_dialog.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/browser_guard.h"
#include "widgets/kit/calendar_refresh_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/deep_link_gate.h"
#include "widgets/kit/desktop_opener.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/file_save_io.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/notification_scope.h"
#include "widgets/kit/selection_shortcuts.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/undo_shortcuts.h"
#include "widgets/kit/update_scope.h"
#include "widgets/kit/weather_scope.h"
#include "widgets/markdown/linkable_text.h"
#include "widgets/notices/first_sync_banner.h"
#include "widgets/notices/in_app_reminder_host.h"
#include "widgets/notices/update_banner.h"
#include "widgets/published/published_receive_dialog.h"
#include "widgets/sharing/cloud_sharing.h"
#include "widgets/sharing/invite_receive_dialog.h"
#include "widgets/tags/tag_fields.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/task_edit_dialog.h"

namespace lumenfold {
namespace {

// Kept with the other preferences, as QWidget::saveGeometry writes it.
const QString kWindowGeometryKey = QStringLiteral("window_geometry");

Brightness brightnessOf(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::Light;
    case ThemeMode::dark:
      return Brightness::Dark;
    case ThemeMode::system:
      break;
  }
  return platformBrightness();
}

}  // namespace

// The editors and dialogs that views ask for, as far as they are built.
void PlannerApp::installEditorHooks() {
  auto* intents = new EditorIntents(this);
  EditorIntentsScope::provide(this, intents);
  connect(intents, &EditorIntents::eventTagsRequested, this,
          [](QWidget* context, const std::shared_ptr<Event>& event) {
            [[maybe_unused]] auto run = showRecordTagsDialog(context, event);
          });
  connect(intents, &EditorIntents::quickBacklogTaskRequested, this, [](QWidget* context) {
    [[maybe_unused]] auto run = showQuickBacklogTaskDialog(context);
  });
  connect(intents, &EditorIntents::newTaskRequested, this,
          [](QWidget* context, const NewTaskPresets& presets) {
            [[maybe_unused]] auto run = showNewTaskDialog(context, presets);
          });
  connect(intents, &EditorIntents::taskEditorRequested, this,
          [](QWidget* c, const std::shared_ptr<Task>& t) {
            [[maybe_unused]] auto run = showTaskEditDialog(c, t);
          });
  connect(intents, &EditorIntents::goalPageRequested, this, &showGoalPage);
}

namespace {

// The event editor and the new-event dialog for every view of the window.
class DialogEventEditors : public EventEditors {
 public:
  using EventEditors::EventEditors;
  void edit(QWidget* context, const std::shared_ptr<Event>& event) override {
    [[maybe_unused]] auto run = showEventEditDialog(context, event);
  }
  QCoro::Task<std::shared_ptr<Event>> create(QWidget* context, DateTime day) override {
    return showNewEventDialog(context, day);
  }
};

}  // namespace

namespace {

// The signed-in account's ID token for the server's calendar API; none
// when nobody is signed in.
QCoro::Task<std::optional<QString>> signedInIdToken(QPointer<CloudSession> cloud) {
  if (!cloud || !cloud->auth().client().currentUser()) co_return std::nullopt;
  co_return co_await cloud->auth().client().idToken(false);
}

}  // namespace

PlannerApp::PlannerApp(QWidget* parent)
    : QWidget(parent),
      appState_(std::make_unique<AppState>()),
      settings_(std::make_unique<SettingsController>(*appState_)),
      notifications_(std::make_unique<NotificationService>(
          *appState_, new DesktopNotificationClient(QStringLiteral("Lumenfold")))),
      // No home-screen widgets on the desktop: nothing is saved or redrawn.
      widgetBridge_(std::make_unique<WidgetBridgeService>(*appState_, nullptr, nullptr)),
      secretStore_(std::make_unique<KeychainSecretStore>(QStringLiteral("Lumenfold"))),
      quit_(std::make_unique<OrderlyQuit>(*appState_)) {
  setWindowTitle(QStringLiteral("Lumenfold"));
  // Asked once before our palette replaces the platform's.
  platformBrightness();
  // What this root changes for the whole process goes back as it was when
  // the root goes: anything made after it must not look or read as ours.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    before_ = ApplicationLook{app->palette(), app->font(), app->styleSheet(), QLocale()};
  }
  // The program speaks US English whatever the platform's language.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // This widget took the platform's locale when it was made; its children
  // inherit it.
  setLocale(QLocale());

  AppScope::provide(this, appState_.get());
  SettingsScope::provide(this, settings_.get());
  Scope<EventEditors>::provide(this, new DialogEventEditors(this));
  NotificationScope::provide(this, notifications_.get());
  router_ = new AppRouter(this);
  Scope<AppRouter>::provide(this, router_);
  deepLinks_ = new DeepLinkService(*router_, this);
  // Links a later start handed over; the window came forward first.
  connect(this, &PlannerApp::argumentsReceived, deepLinks_, &DeepLinkService::receiveArguments);
  // While a verified account's first sync is still out, the local copy may
  // be stale: the sweep waits.
  accountability_ = std::make_unique<AccountabilityService>(
      *appState_, *notifications_,
      [this] {
        return cloud_ && cloud_->auth().uid() && cloud_->auth().emailVerified() &&
               !cloud_->hasCompletedSync() && cloud_->syncStatus() != FirestoreSyncStatus::Offline;
      },
      router_);
  notifications_->openUrl = desktopLinkOpener();
  // A click on a reminder brings the planner up at the reminded day.
  notifications_->openEventDay = [this](DateTime day) {
    comeForward();
    router_->openScheduleDay(day);
  };
  // The model says when to ask; the shell on screen asks.
  connect(appState_.get(), &AppState::goalCompletionPrompt, router_,
          [router = router_](const std::shared_ptr<Goal>& goal) {
            router->showGoalCompletionPrompt(goal);
          });
  connect(appState_.get(), &AppState::taskDoneEarlyPrompt, router_,
          [router = router_](const std::shared_ptr<Task>& task) {
            router->showTaskDoneEarlyPrompt(task);
          });
  weather_ = new WeatherService(*appState_, *settings_, this);
  Scope<WeatherSource>::provide(this, weather_);
  WeatherScope::provide(this, weather_);
  calendarRefresh_ = new CalendarRefreshService(*appState_, *secretStore_, this);
  {
    // Calendar connections sign in through the default browser.
    OAuthEnvironment environment;
    environment.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    calendarRefresh_->setOAuthEnvironment(environment);
  }
  connect(this, &PlannerApp::lifecycleChanged, calendarRefresh_,
          &CalendarRefreshService::didChangeAppLifecycleState);
  CalendarRefreshScope::provide(this, calendarRefresh_);
  dragManager_ = new DragManager(this);
  Scope<DragManager>::provide(this, dragManager_);
  DesktopOpenerScope::provide(this, new DesktopOpener(this));
  FileDialogsScope::provide(this, new FileDialogs(this));
  Scope<BatchFolds>::provide(this, new BatchFolds(this));
  themes_ = new ThemeScope(scaledForLayout(targetTheme()), this);
  Scope<ThemeScope>::provide(this, themes_);
  // Painted views read the theme while they paint; the root's background is
  // one of them.
  connect(themes_, &ThemeScope::changed, this, qOverload<>(&QWidget::update));
  setAttribute(Qt::WA_OpaquePaintEvent);
  installEditorHooks();
  updater_ = new UpdateService(build::manifestAddress(), nullptr, this);
  UpdateScope::provide(this, updater_);
  // The installer takes over once the last edits are written, as at a close.
  updater_->setExit([this] { quit_->request(); });

  screenHost_ = new QWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The desktop shell's minimum width must not stop a window edge dragged
  // inwards before the narrow layout takes over below 600 px.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(screenHost_);
  auto* screenLayout = new QVBoxLayout(screenHost_);
  screenLayout->setContentsMargins(0, 0, 0, 0);
  updateGate_ = new UpdateGate(*updater_, this);
  // Above every screen; checklists open over the routed screen.
  reminderHost_ = new InAppReminderHost(
      *notifications_, [this]() -> QWidget* { return screen_; }, this);
  // Made after the screen host, so it stays above every screen.
  snackBars_ = new SnackBarOverlay(this);

  transition_ = new QVariantAnimation(this);
  transition_->setObjectName(QStringLiteral("themeTransition"));
  transition_->setEasingCurve(QEasingCurve::Linear);
  transition_->setStartValue(0.0);
  transition_->setEndValue(1.0);
  connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
    if (fade_) fade_->setOpacity(1 - t.toDouble());
  });
  connect(transition_, &QVariantAnimation::finished, this, &PlannerApp::endFade);

  applyToApplication(themes_->theme());
  connect(settings_.get(), &SettingsController::changed, this, &PlannerApp::followSettings);

  installInputLayers();

  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            &PlannerApp::onApplicationState);
  }
}

PlannerApp::~PlannerApp() {
  transition_->stop();
  // The widgets go first, while the objects they may still reach exist.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // Before the model it listens to.
  delete std::exchange(cloud_, nullptr);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app && before_) {
    app->setStyleSheet(before_->styleSheet);
    app->setPalette(before_->palette);
    app->setFont(before_->font);
    QLocale::setDefault(before_->locale);
  }
}

void PlannerApp::installInputLayers() {
  // The filter installed last sees events first: the redispatcher goes
  // around the guard. The undo layers hear keys and touches, which the
  // menu layers leave alone, so their place among them changes nothing.
  qApp->installEventFilter(new BrowserContextMenuGuard(this));
  auto* menus = new ContextMenuState(this);
  Scope<ContextMenuState>::provide(this, menus);
  qApp->installEventFilter(new ContextMenuRedispatcher(*menus, this));
  new UndoRedoShortcuts(*appState_, this);
  // The desktop build never runs on a tablet.
  new MultiFingerUndoTaps(*appState_, this, /*tablet=*/false);
  // Acts only on keys that reached the root unhandled, so its place among
  // the filters changes nothing either.
  new SelectionShortcuts(*appState_, this);
}

QCoro::Task<> PlannerApp::initCloud() {
  const QPointer<PlannerApp> self(this);
  std::optional<CloudClients> clients;
  CloudConfig config;
  try {
    config = co_await CloudConfig::read(*appState_);
    clients = co_await lumenfold::initCloud(config, secretStore_.get());
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("The cloud did not start: ") + errorMessage(e);
  }
  if (!self || !clients || cloud_) co_return;
  clients_ = std::make_unique<CloudClients>(std::move(*clients));
  if (config.google.configured()) googleConfig_ = config.google;
  if (config.backend == CloudConfig::Backend::Network) calendarApiAddress_ = config.address;
}

void PlannerApp::startCloudServices() {
  if (!clients_ || cloud_) return;
  cloud_ = new CloudSession(std::move(*clients_), *appState_, wallClockTimers(), this);
  clients_.reset();
  if (reportError_) cloud_->sync().setReporter(reportError_);
  Scope<SyncStatusSource>::provide(this, cloud_);
  Scope<CloudSessionScope>::provide(this, new CloudSessionScope(*cloud_, cloud_));
  connect(&cloud_->auth(), &AuthService::passwordChangedElsewhere, this,
          [] { SnackBarMessenger::instance().showSnackBar(passwordChangedElsewhereText()); });
  if (!calendarApiAddress_.isEmpty()) {
    // The server polls provider calendars connected on other devices.
    calendarRefresh_->setCalendarApi(
        provider::under(QUrl(calendarApiAddress_), QStringLiteral("/api/cal")),
        [cloud = QPointer<CloudSession>(cloud_)] { return signedInIdToken(cloud); });
  }
  if (googleConfig_) {
    cloud_->auth().setGoogleCredentialSource([google = *googleConfig_] {
      OAuthEnvironment environment;
      environment.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
      return googleDesktopCredential(google, environment);
    });
  }
  Scope<InboxService>::provide(this, &cloud_->inbox());
  installCloudSharing(this, cloud_, cloud_->shares(), cloud_->auth(),
                      [profiles = &cloud_->memberProfiles()](QString email) -> QCoro::Task<std::optional<QString>> {
                        co_return co_await profiles->lookupUidByEmail(email);
                      });
  connect(this, &PlannerApp::lifecycleChanged, cloud_, [sync = &cloud_->sync()](Qt::ApplicationState state) {
    switch (state) {
      case Qt::ApplicationActive:
        sync->onLifecycle(AppLifecycle::Resumed);
        break;
      case Qt::ApplicationInactive:
        sync->onLifecycle(AppLifecycle::Inactive);
        break;
      case Qt::ApplicationHidden:
        sync->onLifecycle(AppLifecycle::Hidden);
        break;
      case Qt::ApplicationSuspended:
        sync->onLifecycle(AppLifecycle::Paused);
        break;
    }
  });
  cloud_->start();
}

void PlannerApp::wireAccountability() {
  if (!cloud_) return;
  ProfileService* profile = &cloud_->profile();
  profile->onCloudAccountability = [notifications = notifications_.get()](
                                       bool on, std::optional<DateTime> at) {
    [[maybe_unused]] auto run = notifications->adoptAccountability(on, at);
  };
  notifications_->onAccountabilityChanged = [profile](bool on, std::optional<DateTime> at) {
    [[maybe_unused]] auto run = profile->setAccountability(on, at);
  };
}

void PlannerApp::setErrorReporter(
    std::function<void(const QString&, const QString&, const QString&)> report) {
  reportError_ = std::move(report);
  if (cloud_) cloud_->sync().setReporter(reportError_);
}

void PlannerApp::buildGates() {
  if (firstSyncGate_) return;
  // The update gate lies over the bottom edge from the start. No version
  // condition of our own: that link of the chain passes straight through.
  if (cloud_) new LocalFirstAuthListener(*appState_, cloud_->auth(), cloud_);
  firstSyncGate_ = new FirstSyncGate(*appState_, cloud_, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, firstSyncGate_);
  deepLinkGate_ = new DeepLinkGate(*router_, this);
  deepLinkGate_->setTemplateOpener([](QWidget* context, const QString& id) {
    [[maybe_unused]] auto run = showPublishedReceiveDialog(context, id);
  });
  deepLinkGate_->setInviteOpener([](QWidget* context, const QString& token) {
    [[maybe_unused]] auto run = showInviteReceiveDialog(context, token);
  });
}

void PlannerApp::onApplicationState(Qt::ApplicationState state) {
  // While away the zone may have changed, or summer time begun.
  if (state == Qt::ApplicationActive) appState_->rebaseTimezoneIfChanged();
  emit lifecycleChanged(state);
}

Theme PlannerApp::targetTheme() const {
  return plannerTheme(settings_->seed(), brightnessOf(settings_->themeMode()),
                      settings_->trueBlackEnabled());
}

const Theme& PlannerApp::theme() const { return themes_->theme(); }

bool PlannerApp::transitionRunning() const {
  return transition_->state() == QAbstractAnimation::Running;
}

void PlannerApp::followSettings() {
  const Theme target = targetTheme();
  const Theme shown = scaledForLayout(target);
  if (shown == theme()) return;
  const int duration = animation::scaledMs(kThemeTransition);
  // A hidden window has no look to fade from.
  const bool fades = duration > 0 && isVisible();
  // From whatever is on screen, also halfway through another transition.
  QPixmap before = fades ? grab() : QPixmap();
  endFade();
  applyToApplication(shown);
  publishTheme(target);
  if (!fades) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  fade_ = new ThemeCrossFade(std::move(before), grab(), this);
  transition_->setDuration(duration);
  transition_->start();
}

void PlannerApp::endFade() {
  transition_->stop();
  delete fade_;
}

void PlannerApp::publishTheme(const Theme& theme) { themes_->setTheme(scaledForLayout(theme)); }

void PlannerApp::applyToApplication(const Theme& theme) {
  if (applied_ == theme) return;
  applied_ = theme;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    applyTheme(*app, theme);
  }
}

double PlannerApp::screenTextScale() const {
  return LayoutScope::probe(this) ? MobileTextScaler().textScaleFactor() : 1.0;
}

Theme PlannerApp::scaledForLayout(const Theme& theme) const {
  return screenTextScale() == 1.0 ? theme.withTextScaler(TextScaler{})
                                  : theme.withTextScaler(MobileTextScaler(TextScaler{}).asScaler());
}

QWidget* PlannerApp::showScreen(ScreenKind kind) {
  setScreen(makeScreen(kind, *this, screenHost_));
  return screen_;
}

void PlannerApp::setScreen(QWidget* screen) {
  if (screen_ == screen) return;
  delete screen_;
  screen_ = screen;
  if (!screen) return;
  screenHost_->layout()->addWidget(screen);
  // Shown or not, the screen takes up what the root publishes now.
  screen->ensurePolished();
}

void PlannerApp::paintNow() {
  if (!isVisible()) return;
  // A screen added to a shown window would be shown, and laid out, only
  // once the event loop gets to it.
  if (screen_) screen_->show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  repaint();
}

void PlannerApp::comeForward() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void PlannerApp::receiveArguments(const QStringList& arguments) {
  // A reminder shown while the window was closed was answered; a click on
  // it brings the window forward by itself.
  if (const auto response = notificationResponseFrom(arguments)) {
    notifications_->handleAction(response->actionId, response->payload);
    return;
  }
  comeForward();
  emit argumentsReceived(arguments);
}

QCoro::Task<> PlannerApp::restoreWindowGeometry() {
  const QPointer<PlannerApp> self(this);
  const std::optional<QString> saved = co_await appState_->getSetting(kWindowGeometryKey);
  // Qt moves a place on a screen that has gone back onto one that is there.
  if (self && saved) restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void PlannerApp::closeEvent(QCloseEvent* event) {
  // The window stays until the model is written, then goes with the program.
  if (!quit_->finished()) {
    // Queued on the database ahead of the last save, which the quit waits for.
    if (!quit_->requested()) {
      [[maybe_unused]] auto storing =
          appState_->setSetting(kWindowGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    }
    event->ignore();
    quit_->request();
    return;
  }
  QWidget::closeEvent(event);
}

void PlannerApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The pictures of a fade no longer fit.
  endFade();
  // Crossing the layout threshold changes the text size at once.
  applyToApplication(scaledForLayout(*applied_));
  publishTheme(theme());
}

void PlannerApp::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), theme().color(theme().colors.surface));
}

}  // namespace lumenfold
