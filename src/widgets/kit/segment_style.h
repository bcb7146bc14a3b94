#pragma once

#include <QList>

#include "widgets/kit/glyph_icons.h"

class QAbstractButton;

namespace lumenfold {

struct Theme;

// Styles a row of checkable buttons as one outlined pill `height` high:
// the checked segment filled, each glyph in the ink of its state. A
// segment without a glyph in the list shows no icon. `padding` lies left
// and right of each segment's content.
void styleSegments(const QList<QAbstractButton*>& buttons, const QList<Glyph>& glyphs,
                   const Theme& t, int height, int padding = 12);

}  // namespace lumenfold
