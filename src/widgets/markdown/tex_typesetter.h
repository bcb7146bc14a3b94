#pragma once

#include <QFont>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <optional>

class QPainter;
class QColor;

namespace lumenfold {

// A typeset formula: its extent around the baseline (y grows downwards,
// the origin is the left end of the baseline) and what to draw.
struct TexBox {
  struct Glyph {
    QString text;
    QFont font;
    QPointF position;  // the glyph run's baseline origin
    qreal scaleY = 1;  // stretched delimiters
  };
  struct Stroke {
    QPolygonF points;
    qreal width = 1;
  };

  qreal width = 0;
  qreal height = 0;  // above the baseline
  qreal depth = 0;   // below the baseline
  QList<Glyph> glyphs;
  QList<QRectF> rules;
  QList<Stroke> strokes;
};

// The longest formula that is typeset, in UTF-16 code units. Layout and
// painting run on the UI thread and notes come from other members too, so
// what one formula may cost is bounded; a longer one shows as its source.
inline constexpr qsizetype kTexSourceLimit = 2000;

// Lays out TeX math in display or text (inline) style in `font`, following
// the layout rules of TeX's math typesetting. Nothing when the source does
// not parse or is longer than kTexSourceLimit.
std::optional<TexBox> typesetTex(QStringView source, const QFont& font, bool display);

void paintTexBox(QPainter& painter, const TexBox& box, QPointF origin, const QColor& color);

}  // namespace lumenfold
