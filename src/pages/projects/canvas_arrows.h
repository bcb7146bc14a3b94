#pragma once

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pages/projects/projects_page_state.h"

class QPainter;

namespace lumenfold {

class Goal;

// The lattice of dots that moves and scales with the camera, in local pixels.
struct GridLattice {
  double step = 0;
  double radius = 0;
  QPointF first;  // the first dot, at or beyond the top-left corner
};
// None when the dots would crowd closer than 8 pixels.
std::optional<GridLattice> gridLattice(QPointF pan, double zoom);
void paintGrid(QPainter& p, QPointF pan, double zoom, QSizeF area, const QColor& color);

// How far the curve's control points stand off its ends.
double curveReach(QPointF a, QPointF b);
// From the prerequisite's top `a` up and round into the dependent's bottom `b`.
void paintCurve(QPainter& p, QPointF a, QPointF b, const QColor& color, double width);

using GoalEdge = std::pair<QString, QString>;  // dependent id, prerequisite id

struct ArrowsInput {
  const std::vector<std::shared_ptr<Goal>>* goals = nullptr;
  std::function<QPointF(const Goal&)> posOf;
  const QHash<QString, double>* heights = nullptr;
  std::optional<CanvasSegment> preview;
  QColor edgeColor;
  QColor highlightColor;
  std::optional<GoalEdge> hovered;
  std::optional<GoalEdge> hidden;
  // Curves wholly outside are skipped.
  QRectF visibleCanvas;
};
// In canvas units: the painter already carries the camera.
void paintArrows(QPainter& p, const ArrowsInput& in);

}  // namespace lumenfold
