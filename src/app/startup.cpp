#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/orderly_quit.h"
#include "app/planner_app.h"
#include "app/reminder_notify.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/keychain_secret_store.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/controllers/app_router.h"
#include "state/controllers/last_canvas_setting.h"
#include "state/controllers/settings_controller.h"
#include "state/database/app_database.h"
#include "state/database/database_error.h"
#include "state/diagnostics/error_reporting.h"
#include "state/links/deep_link_service.h"
#include "state/links/scheme_registration.h"
#include "state/notifications/accountability_service.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_wake.h"
#include "state/persistence_coordinator.h"
#include "state/push/push_service.h"
#include "state/sync/cloud_setting_keys.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/headless_sync.h"
#include "state/sync/rollover_hold.h"
#include "state/weather_service.h"
#include "state/widget_bridge/widget_bridge.h"
#include "util/error.h"
#include "util/heap_advice.h"
#include "widgets/kit/theme.h"
#include "widgets/notices/update_banner.h"

namespace lumenfold {

namespace {

QCoro::Task<std::optional<DatabaseError>> loadModel(AppState& app) {
  try {
    co_return co_await app.load();
  } catch (const std::exception& e) {
    // The load itself answers its failures; this is whatever came after.
    co_return DatabaseError(errorMessage(e));
  }
}

void showLoadFailure(PlannerApp& root, const QString& message) {
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Lumenfold"), message,
                              QMessageBox::Ok, &root);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, &root, [&root] { root.orderlyQuit().request(); });
  box->open();
}

// Before there is a window: the message alone, then the end.
int showStartFailure(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumenfold"), message, QMessageBox::Ok);
  QObject::connect(&box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(1); });
  box.open();
  return QApplication::exec();
}

}  // namespace

QCoro::Task<> startPlanner(PlannerApp& rootArgument, const StartupHooks& hooksArgument) {
  const QPointer<PlannerApp> root(&rootArgument);
  const StartupHooks hooks = hooksArgument;
  const auto step = [&hooks, &root](StartupStep s) {
    if (hooks.step && root) hooks.step(s, *root);
  };
  // The application object exists; everything below runs on its loop.
  step(StartupStep::toolkit);
  step(StartupStep::load);
  const std::optional<DatabaseError> failure = co_await loadModel(root->appState());
  if (!root) co_return;
  AppState& app = root->appState();
  if (failure) {
    // The stores hold less than the file; written back, they would replace it.
    app.holdWrites();
    showLoadFailure(*root, QStringLiteral("Failed to load saved data: ") + failure->message());
    co_return;
  }
  if (hooks.server) {
    co_await app.setSetting(settings::kCloudBackend.name(), QStringLiteral("network"));
    co_await app.setSetting(settings::kCloudAddress.name(), *hooks.server);
    if (!root) co_return;
  }
  // After the load: the backend is named in the planner's own settings.
  step(StartupStep::cloudClients);
  co_await root->initCloud();
  if (!root) co_return;
  step(StartupStep::cloudServices);
  root->startCloudServices();
  step(StartupStep::accountabilityBothWays);
  root->wireAccountability();
  // The session itself sends the ghost overrides made here.
  step(StartupStep::ghostOverridesBothWays);

  step(StartupStep::settings);
  co_await root->settings().load();
  if (!root) co_return;
  co_await root->restoreWindowGeometry();
  if (!root) co_return;
  step(StartupStep::lastCanvas);
  persistLastCanvas(root->router(), app);
  co_await seedLastCanvas(root->router(), app);
  if (!root) co_return;

  CloudSession* cloud = root->cloud();
  auto* hold = new RolloverHold(app, cloud ? &cloud->auth() : nullptr,
                                cloud ? &cloud->sync() : nullptr, root);
  step(StartupStep::rollover);
  hold->install();
  // After the preferences: the day starts at the user's hour.
  app.startDailyRollover();
  step(StartupStep::rolloverListeners);
  hold->listen();

  step(StartupStep::services);
  if (hooks.desktopServices) {
    root->weather().start();
    root->calendarRefresh().start();
  }
  [[maybe_unused]] QCoro::Task<> bridging = root->widgetBridge().init();

  step(StartupStep::rootView);
  root->buildGates();
  root->showScreen(ScreenKind::shell);
  // The shell is painted before undo copies every record, which takes a
  // moment on a large planner. No edit can come between: no input is read
  // until undo is on.
  root->paintNow();
  if (hooks.painted) hooks.painted(*root);
  step(StartupStep::undoAndSafetyNet);
  app.undo().enable();
  app.startSafetyNet();

  step(StartupStep::unawaitedInits);
  [[maybe_unused]] QCoro::Task<> notifying = root->notifications().init();
  [[maybe_unused]] QCoro::Task<> accounting = root->accountability().init();
  if (cloud) {
    [[maybe_unused]] QCoro::Task<> pushing = cloud->push().init();
  }
  step(StartupStep::deepLinks);
  root->deepLinks().start(hooks.arguments);
  step(StartupStep::urlScheme);
  if (hooks.desktopServices) {
    [[maybe_unused]] QCoro::Task<> registering = registerUrlScheme(
        QCoreApplication::applicationFilePath(),
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
  }
  if (hooks.started) hooks.started(*root);
}

namespace {

constexpr QSize kFirstWindowSize{1200, 800};

// Until a place is restored: the usual size, but within nine tenths of the
// screen's free area (the window manager's frame comes on top), centred.
void placeFirstWindow(QWidget& root) {
  const QScreen* screen = root.screen();
  if (!screen) {
    root.resize(kFirstWindowSize);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QSize size = kFirstWindowSize.boundedTo(area.size() * 0.9);
  root.setGeometry(QRect(QPoint(), size).translated(area.center() - QRect(QPoint(), size).center()));
}

}  // namespace

namespace {

const char* const kBackgroundSyncOption = "--background-sync";

QCoro::Task<> backgroundCycleThenQuit(SecretStore& secrets) {
  try {
    HeadlessSyncOptions options;
    options.secrets = &secrets;
    options.prepareReminders = wakeWithServiceManager;
    co_await runBackgroundCycle(options);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("background sync cycle failed: ") + errorMessage(e);
  }
  QCoreApplication::exit(0);
}

// Without a window, for a timer of the user's session: one sync of the
// planner's events and tasks, unless the window runs, which syncs itself
// and alone writes the database meanwhile.
int runBackgroundSync(int argc, char* argv[], SecretStore* given) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumenfold"));
  SingleInstance instance(AppDatabase::databasePath());
  if (!instance.claimQuietly()) {
    const QString why = instance.error().isEmpty()
                            ? QStringLiteral("Lumenfold is open and syncs by itself; the background sync is skipped.")
                            : instance.error();
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 0;
  }
  KeychainSecretStore keyring(QStringLiteral("Lumenfold"));
  SecretStore& secrets = given ? *given : keyring;
  QTimer::singleShot(0, &application, [&secrets] {
    [[maybe_unused]] QCoro::Task<> cycle = backgroundCycleThenQuit(secrets);
  });
  return QCoreApplication::exec();
}

}  // namespace

ServerOption takeServerOption(QStringList& arguments) {
  static const QString option = QStringLiteral("--server");
  ServerOption taken;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString value;
    if (arguments[i] == option) {
      if (i + 1 >= arguments.size()) {
        taken.problem = QStringLiteral("--server needs the sync server's address, such as https://sync.example.com.");
        arguments.remove(i);
        return taken;
      }
      value = arguments[i + 1];
      arguments.remove(i, 2);
    } else if (arguments[i].startsWith(option + QLatin1Char('='))) {
      value = arguments[i].mid(option.size() + 1);
      arguments.remove(i);
    } else {
      continue;
    }
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (const std::optional<QString> problem = NetworkCloud::addressProblem(url)) {
      taken.problem = *problem;
    } else {
      QUrl bare = url;
      if (bare.path() == QLatin1String("/")) bare.setPath(QString());
      taken.address = bare.toString(QUrl::StripTrailingSlash);
    }
    return taken;
  }
  return taken;
}

int runLumenfold(int argc, char* argv[], const StartupHooks& hooks) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kBackgroundSyncOption) == 0) return runBackgroundSync(argc, argv, hooks.secrets);
    if (std::strcmp(argv[i], kNotifyOption) == 0)
      return runNotify(argc, argv, i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString());
  }
  adviseLargeHeapPages();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  QStringList arguments = QCoreApplication::arguments().mid(1);
  const ServerOption server = takeServerOption(arguments);
  if (server.problem) {
    std::fprintf(stderr, "%s\n", server.problem->toLocal8Bit().constData());
    return 2;
  }
  SingleInstance instance(AppDatabase::databasePath());
  switch (instance.claim(arguments)) {
    case SingleInstance::Claim::HandedOver:
      if (server.address) {
        std::fprintf(stderr, "%s\n",
                     "Lumenfold is open: close it, then start it again with --server.");
        return 1;
      }
      return 0;
    case SingleInstance::Claim::Failed:
      return showStartFailure(instance.error());
    case SingleInstance::Claim::Held:
      break;
  }
  TerminationSignals terminations;
  // Read while the window is being made.
  PersistenceCoordinator::Opener opening = PersistenceCoordinator::openingAhead();

  loadInterFont();
  PlannerApp root;
  root.appState().persistence().setOpener(std::move(opening));
  OrderlyQuit& quit = root.orderlyQuit();
  QObject::connect(&instance, &SingleInstance::argumentsReceived, &root,
                   &PlannerApp::receiveArguments);
  QObject::connect(&terminations, &TerminationSignals::received, &quit, &OrderlyQuit::request);
  // The session may end the process as soon as the request is answered.
  QObject::connect(
      &application, &QGuiApplication::commitDataRequest, &quit, [&quit] { quit.flushNow(); },
      Qt::DirectConnection);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &quit, [&quit] {
    if (!quit.finished()) quit.flushNow();
  });

  // The silent update check reaches the network, so only the program asks.
  QObject::connect(&root.updateGate(), &UpdateGate::firstFrameShown, &root.updater(),
                   [updater = &root.updater()] { [[maybe_unused]] auto run = updater->check(true); });
  placeFirstWindow(root);
  root.show();
  StartupHooks programHooks = hooks;
  programHooks.arguments = arguments;
  programHooks.server = server.address;
  programHooks.desktopServices = true;
  // Started by a click on a reminder shown while the window was closed.
  if (const auto response = notificationResponseFrom(programHooks.arguments)) {
    if (auto* client = qobject_cast<TimedNotificationClient*>(root.notifications().client()))
      client->setLaunchResponse(*response);
    programHooks.arguments.clear();
  }
  // Reminders also come while the window is closed.
  wakeWithServiceManager(root.notifications());

  // Reports stay on this machine, beside the database.
  LocalErrorLog errors(LocalErrorLog::besideDatabase(AppDatabase::databasePath()));
  root.setErrorReporter([&errors](const QString& error, const QString& stack, const QString& key) {
    errors.report(error, stack, key);
  });
  ErrorReportingStart reporting(
      errors, ErrorReportingOptions::forThisBuild(QUrl::fromLocalFile(errors.path()).toString()),
      [&root, programHooks] { return startPlanner(root, programHooks); });
  QTimer::singleShot(0, &root, [&reporting] { reporting.start(); });
  return QApplication::exec();
}

}  // namespace lumenfold
