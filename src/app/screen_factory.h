#pragma once

class QWidget;

namespace lumenfold {

class PlannerApp;

// The screens the root shows.
enum class ScreenKind {
  // The shell of the window's layout on the router's surface.
  shell,
};

// Builds a screen inside `host`, a widget under `root`, so that from the
// start it reaches what the root publishes.
QWidget* makeScreen(ScreenKind kind, PlannerApp& root, QWidget* host);

}  // namespace lumenfold
