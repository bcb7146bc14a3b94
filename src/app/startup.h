#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <functional>
#include <optional>

namespace lumenfold {

class PlannerApp;
class SecretStore;

// The start-up's steps, in the order they run.
enum class StartupStep {
  toolkit,
  load,
  cloudClients,
  cloudServices,
  accountabilityBothWays,
  ghostOverridesBothWays,
  settings,
  lastCanvas,
  rollover,
  rolloverListeners,
  services,
  rootView,
  undoAndSafetyNet,
  unawaitedInits,
  deepLinks,
  urlScheme,
};

// What a caller adds to the start-up; the program itself adds nothing.
struct StartupHooks {
  // Once the loaded week is first painted, before undo and the saves start.
  std::function<void(PlannerApp&)> painted;
  // Once the loaded planner is on screen and everything has started.
  std::function<void(PlannerApp&)> started;
  // Each step as it is taken.
  std::function<void(StartupStep, PlannerApp&)> step;
  // The program's own arguments, links among them.
  QStringList arguments;
  // The services that reach the network and the desktop: the forecast,
  // calendar refreshes and the link scheme's registration.
  bool desktopServices = false;
  // Where --background-sync finds the account's session; the desktop's
  // keyring when none.
  SecretStore* secrets = nullptr;
  // A server named with --server: stored as the planner's sync server
  // before the cloud starts.
  std::optional<QString> server;
};

// Takes "--server <address>" (or "--server=<address>") out of the
// arguments. Answers the address, or the reason it cannot be used; none
// when the option is not there.
struct ServerOption {
  std::optional<QString> address;
  std::optional<QString> problem;
};
ServerOption takeServerOption(QStringList& arguments);

// The whole program: one running copy per database (a later start hands its
// arguments over and ends with status 0), the root view with the planner
// loaded into it, and an end, by the window, the desktop session or a
// termination signal, that writes what is unsaved first. With
// --background-sync it syncs once without a window instead. Answers the
// exit status.
int runLumenfold(int argc, char* argv[], const StartupHooks& hooks = {});

// Loads the planner into the root's model, brings the cloud up, reads the
// preferences, holds the daily rollover while an account's records may be
// on their way, shows and paints this week's schedule, then switches on
// undo and the safety-net save and starts what may run meanwhile. A failed
// load instead keeps every write away from the file, shows the failure's
// message and ends the program once it is dismissed.
QCoro::Task<> startPlanner(PlannerApp& root, const StartupHooks& hooks = {});

}  // namespace lumenfold
