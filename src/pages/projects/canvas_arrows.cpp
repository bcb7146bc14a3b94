/*
 * Paints the canvas's grid of dots and the arrows between goals. The grid is worked out in local
 * pixels from pan and zoom, while arrows are drawn in canvas units through a painter that already
 * carries the camera. paintArrows finds both ends of each dependency, drops curves out of view and
 * leaves the rest to paintCurve; both rely on curveReach, so the bounds tested match the curve
 * drawn.
 */
#include "pages/projects/canvas_arrows.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "models/goal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kGridSpacing = 48;
constexpr double kMinGridStep = 8;
constexpr double kDotScale = 1.1;
constexpr double kMinDot = 0.6;
constexpr double kMaxDot = 1.8;
constexpr double kMinReach = 40;
constexpr double kMaxReach = 240;
constexpr double kReachDivisor = 1.5;
constexpr double kHeadLength = 11;
constexpr double kHeadHalfWidth = 6.5;
constexpr double kHighlightWidth = 3.5;
constexpr double kPreviewAlpha = 0.65;
constexpr double kDefaultHeight = 124;

// std::fmod keeps the sign of v, so -10 by 48 gives -10, which becomes 38 here.
double positiveModulo(double v, double m) {
  const double r = std::fmod(v, m);
  return r < 0 ? r + m : r;
}

void paintHead(QPainter& p, QPointF tip, QPointF direction, const QColor& color) {
  const double length = std::hypot(direction.x(), direction.y());
  // With no direction to follow, the head points straight up.
  const QPointF u = length == 0 ? QPointF(0, -1) : direction / length;
  const QPointF base = tip - kHeadLength * u;
  const QPointF n = QPointF(-u.y(), u.x()) * kHeadHalfWidth;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(QPolygonF({tip, base + n, base - n}));
  p.setBrush(Qt::NoBrush);
}

}  // namespace

std::optional<GridLattice> gridLattice(QPointF pan, double zoom) {
  const double step = kGridSpacing * zoom;
  if (step < kMinGridStep) return std::nullopt;
  // The first dot lies up to one step before the corner, so no gap opens at the edges: at zoom 1 a
  // pan of -10 gives 38 - 48 = -10. Below a zoom of 1/6 the step is under 8 and there is no grid.
  return GridLattice{step, std::clamp(kDotScale * zoom, kMinDot, kMaxDot),
                     QPointF(positiveModulo(pan.x(), step) - step,
                             positiveModulo(pan.y(), step) - step)};
}

void paintGrid(QPainter& p, QPointF pan, double zoom, QSizeF area, const QColor& color) {
  const std::optional<GridLattice> grid = gridLattice(pan, zoom);
  if (!grid) return;
  // A round point as wide as the dot: far cheaper than an ellipse each.
  QPen pen(color, 2 * grid->radius);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  std::vector<QPointF> row;
  for (double y = grid->first.y(); y < area.height(); y += grid->step) {
    row.clear();
    for (double x = grid->first.x(); x < area.width(); x += grid->step) row.emplace_back(x, y);
    p.drawPoints(row.data(), int(row.size()));
  }
}

double curveReach(QPointF a, QPointF b) {
  // Ends 10 apart still get 40 / 1.5, about 27, and ends 600 apart get no more than 160.
  return std::clamp(std::abs(b.y() - a.y()), kMinReach, kMaxReach) / kReachDivisor;
}

void paintCurve(QPainter& p, QPointF a, QPointF b, const QColor& color, double width) {
  const double k = curveReach(a, b);
  QPainterPath path(a);
  path.cubicTo(QPointF(a.x(), a.y() - k), QPointF(b.x(), b.y() + k), b);
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // A cubic curve arrives along the line from its last control point, so that line gives the head
  // its direction.
  paintHead(p, b, b - QPointF(b.x(), b.y() + k), color);
}

void paintArrows(QPainter& p, const ArrowsInput& in) {
  QHash<QString, const Goal*> byId;
  byId.reserve(int(in.goals->size()));
  for (const std::shared_ptr<Goal>& goal : *in.goals) byId.insert(goal->id, goal.get());
  const QRectF visible = in.visibleCanvas;
  for (const std::shared_ptr<Goal>& dependent : *in.goals) {
    for (const QString& prerequisiteId : dependent->dependencyIds) {
      const GoalEdge edge(dependent->id, prerequisiteId);
      if (in.hidden == edge) continue;
      // A prerequisite that is not among the given goals has no place to start from, so its arrow
      // is left out.
      const Goal* prerequisite = byId.value(prerequisiteId);
      if (!prerequisite) continue;
      const QPointF a = in.posOf(*prerequisite) + QPointF(kCardAnchorX, 0);
      // A card with no recorded height counts as 124 high.
      const double h = in.heights->value(dependent->id, kDefaultHeight);
      const QPointF b = in.posOf(*dependent) + QPointF(kCardAnchorX, h);
      if (visible.isValid()) {
        // The curve stays within its ends and control points, the head
        // within its length of the tip.
        const double k = curveReach(a, b);
        const QRectF bounds = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y() - k, b.y())),
                                     QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y() + k)))
                                  .adjusted(-kHeadLength, -kHeadLength, kHeadLength, kHeadLength);
        if (!bounds.intersects(visible)) continue;
      }
      const bool hovered = in.hovered == edge;
      paintCurve(p, a, b, hovered ? in.highlightColor : in.edgeColor,
                 hovered ? kHighlightWidth : tokens::kStroke);
    }
  }
  if (in.preview)
    paintCurve(p, in.preview->start, in.preview->end, withAlpha(in.edgeColor, kPreviewAlpha),
               tokens::kStroke);
}

}  // namespace lumenfold
