#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <exception>

#include "app/orderly_quit.h"
#include "app/planner_app.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/database/app_database.h"
#include "state/database/database_error.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/notifications/accountability_service.h"
#include "state/notifications/notification_service.h"
#include "state/links/deep_link_service.h"
#include "state/links/scheme_registration.h"
#include "state/persistence_coordinator.h"
#include "state/weather_service.h"
#include "state/widget_bridge/widget_bridge.h"
#include "util/error.h"
#include "util/heap_advice.h"
#include "widgets/theme.h"
#include "widgets/update_banner.h"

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
  const std::optional<DatabaseError> failure = co_await loadModel(root->appState());
  if (!root) co_return;
  AppState& app = root->appState();
  if (failure) {
    // The stores hold less than the file; written back, they would replace it.
    app.holdWrites();
    showLoadFailure(*root, QStringLiteral("Failed to load saved data: ") + failure->message());
    co_return;
  }
  // Reads its preferences in the background; until then nothing is scheduled.
  [[maybe_unused]] QCoro::Task<> notifying = root->notifications().init();
  co_await root->settings().load();
  if (!root) co_return;
  co_await root->restoreWindowGeometry();
  if (!root) co_return;
  // Nothing comes of it unless the settings name a cloud backend.
  co_await root->startCloud();
  if (!root) co_return;
  // After the preferences: the day starts at the user's hour.
  app.startDailyRollover();
  root->showScreen(ScreenKind::shell);
  [[maybe_unused]] QCoro::Task<> accounting = root->accountability().init();
  // The shell is painted before undo copies every record, which takes a
  // moment on a large planner. No edit can come between: no input is read
  // until undo is on.
  root->paintNow();
  if (hooks.painted) hooks.painted(*root);
  app.undo().enable();
  app.startSafetyNet();
  if (hooks.started) hooks.started(*root);
}

namespace {

constexpr QSize kFirstWindowSize{1200, 800};

// What only the program itself starts, once its planner is on screen: the
// services that reach the network and the desktop.
void startDesktopServices(PlannerApp& root, const QStringList& arguments) {
  root.weather().start();
  root.calendarRefresh().start();
  root.deepLinks().start(arguments);
  [[maybe_unused]] QCoro::Task<> bridging = root.widgetBridge().init();
  [[maybe_unused]] QCoro::Task<> registering = registerUrlScheme(
      QCoreApplication::applicationFilePath(),
      QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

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

int runLumenfold(int argc, char* argv[], const StartupHooks& hooks) {
  adviseLargeHeapPages();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  SingleInstance instance(AppDatabase::databasePath());
  switch (instance.claim(QCoreApplication::arguments().mid(1))) {
    case SingleInstance::Claim::HandedOver:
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
  programHooks.started = [hooks, arguments = QCoreApplication::arguments().mid(1)](PlannerApp& root) {
    startDesktopServices(root, arguments);
    if (hooks.started) hooks.started(root);
  };
  QTimer::singleShot(0, &root, [&root, programHooks] {
    [[maybe_unused]] auto run = startPlanner(root, programHooks);
  });
  return QApplication::exec();
}

}  // namespace lumenfold
