#pragma once

#include <QPointF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "pages/projects/canvas_arrows.h"

namespace lumenfold {

class AppState;
class CanvasScene;
class Goal;
class ProjectsPageState;

// A card's height on the canvas; the scene answers from its last build so
// that a hover does not measure every name again.
using CardHeightOf = std::function<double(const std::shared_ptr<Goal>&)>;

// Hit tests in canvas units, against the cards where they are drawn now.
// The card drawn last (on top) wins.
std::shared_ptr<Goal> goalAt(AppState& app, const ProjectsPageState& state, QPointF at,
                             const CardHeightOf& heightOf);
// Goals whose stored card overlaps the marquee with some area, in store order.
QStringList marqueeHits(AppState& app, const ProjectsPageState& state,
                        const CardHeightOf& heightOf);
// How close a pointer must come to an edge: 14 pixels, but never under 12
// canvas units.
double edgeTolerance(double zoom);
// The nearest edge within the tolerance; on a tie the first one found.
std::optional<GoalEdge> dependencyAt(AppState& app, const ProjectsPageState& state, QPointF at,
                                     const CardHeightOf& heightOf);
// The distance from `point` to the curve from the prerequisite's top `p0`
// to the dependent's bottom `p3`, none when it is beyond `tolerance`.
std::optional<double> curveDistance(QPointF point, QPointF p0, QPointF p3, double tolerance);
QPointF cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t);

// Fills the page's canvas actions with the editing gestures: taps, naming,
// moves, links, edge drags, the marquee and Escape.
void installCanvasGestures(AppState& app, ProjectsPageState& state, CanvasScene& scene);

}  // namespace lumenfold
