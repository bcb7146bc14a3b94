// The program with the same start-up, for the start-up benchmark: it prints
// "painted" once the loaded shell has been painted, then runs on until it is
// told to end.

#include <cstdio>

#include "app/planner_app.h"
#include "app/startup.h"

using namespace lumenfold;

int main(int argc, char* argv[]) {
  StartupHooks hooks;
  hooks.painted = [](PlannerApp&) {
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
  };
  return runLumenfold(argc, argv, hooks);
}
