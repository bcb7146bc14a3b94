#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumenfold {

class PlannerApp;

// What a caller adds to the start-up; the program itself adds nothing.
struct StartupHooks {
  // Once the loaded week is first painted, before undo and the saves start.
  std::function<void(PlannerApp&)> painted;
  // Once the loaded planner is on screen and everything has started.
  std::function<void(PlannerApp&)> started;
};

// The whole program: one running copy per database (a later start hands its
// arguments over and ends with status 0), the root view with the planner
// loaded into it, and an end, by the window, the desktop session or a
// termination signal, that writes what is unsaved first. Answers the exit
// status.
int runLumenfold(int argc, char* argv[], const StartupHooks& hooks = {});

// Loads the planner into the root's model, reads the preferences, starts the
// daily rollover, shows and paints this week's schedule, then switches on
// undo and the safety-net save. A failed load instead keeps every write away from
// the file, shows the failure's message and ends the program once it is
// dismissed.
QCoro::Task<> startPlanner(PlannerApp& root, const StartupHooks& hooks = {});

}  // namespace lumenfold
