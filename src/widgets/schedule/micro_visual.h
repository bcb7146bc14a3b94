#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace lumenfold {

struct Theme;

// The marker of a zero-length event: a label pill on a line at its moment.
// Micro events, the task hover preview and the move ghost draw it.
struct MicroVisual {
  QString label;
  // The pill sits above the line (the line at the box's bottom).
  bool above = true;
  // A lock instead of the flag.
  bool locked = false;
};

inline constexpr double kMicroVisualHeight = 20;

// Paints the marker into a box kMicroVisualHeight high: the line spans its
// width, the pill is as wide as its label needs.
void paintMicroVisual(QPainter& p, const MicroVisual& visual, const QRectF& box, const Theme& theme);
// Where the pill and the line of a marker in `box` lie: what takes the
// pointer.
QRectF microVisualPill(const MicroVisual& visual, const QRectF& box, const Theme& theme);
QRectF microVisualLine(const MicroVisual& visual, const QRectF& box);

}  // namespace lumenfold
