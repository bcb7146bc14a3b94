#pragma once

#include <QString>
#include <memory>

namespace lumenfold {

class AppState;
class Goal;

// Every card of a goal is this wide on its canvas; the canvas, its arrows,
// its hit tests and the goal picker all place cards by these metrics.
inline constexpr double kGoalCardWidth = 228;

// The height of the goal's card: taller with a sub-canvas, and a line
// taller for each line its name needs past two. A link takes its target's.
double goalCardHeightFor(AppState& state, const std::shared_ptr<Goal>& goal);

// How many lines past two the name takes on a card, 0 to 2.
int goalNameExtraLines(const QString& name);

}  // namespace lumenfold
