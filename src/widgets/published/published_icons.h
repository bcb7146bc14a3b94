#pragma once

#include <QColor>
#include <QIcon>

namespace lumenfold {

// The two marks of published links that the glyph set lacks, drawn on the
// same 24-unit grid and pen.
enum class PublishedMark { globe, checklist };

QIcon publishedIcon(PublishedMark mark, const QColor& color, int size = 18);

}  // namespace lumenfold
