#pragma once

#include <QColor>
#include <QIcon>
#include <functional>

class QPainter;

namespace lumenfold {

// An icon drawn as the glyphs are: `draw` strokes on a 24-unit grid with
// the glyph pen in `color`, at 1x and 2x.
QIcon strokedIcon(const std::function<void(QPainter&)>& draw, const QColor& color, int size);

}  // namespace lumenfold
