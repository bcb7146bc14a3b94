/*
 * Paints the layers of the schedule grid: hour lines with their labels, day lines, the now line,
 * event tiles and the spills of events that run past their window. The functions keep no view
 * state and draw in the geometry's pixel coordinates from what they are handed. A tile's text
 * arrives already laid out in its TileLook, so painting it is mostly placing finished pieces,
 * later ones over earlier ones. Laid-out text and glyph pixmaps live in static hashes without
 * locks, so all painting must stay on one thread.
 */
#include "widgets/schedule/schedule_painters.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <algorithm>
#include <cmath>

#include "util/format.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/event_tile.h"
#include "widgets/schedule/schedule_geometry.h"

namespace lumenfold {

namespace {

// The shared-event icon's grey, the same in every theme.
constexpr QRgb kSharedIconGrey = 0xFF828282;
constexpr double kTagHoverAlpha = 0.08;
constexpr double kSelectionAlpha = 0.08;

// Hour labels are laid out once per text and font for the life of the
// process.
const QStaticText& hourLabelText(const QString& text, const QFont& font) {
  // The returned reference points into the hash and may not survive the next insertion, so a label
  // must be drawn before another is asked for.
  static QHash<QString, QStaticText> labels;
  const QString key = text + u'|' + font.key();
  auto it = labels.find(key);
  if (it == labels.end()) {
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.prepare(QTransform(), font);
    it = labels.insert(key, t);
  }
  return *it;
}

// A glyph drawn into a box, its pixmap kept per colour, size and density.
void drawGlyph(QPainter& p, Glyph glyph, const QColor& color, const QRectF& box) {
  static QHash<size_t, QPixmap> pixmaps;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const int size = static_cast<int>(std::lround(box.width()));
  const size_t key = qHashMulti(0, int(glyph), color.rgba(), size, dpr);
  auto it = pixmaps.constFind(key);
  if (it == pixmaps.cend()) {
    // Emptied as a whole past 512 entries, which bounds the memory; glyphs in use are simply
    // rendered again.
    if (pixmaps.size() > 512) pixmaps.clear();
    it = pixmaps.insert(key, glyphIcon(glyph, color, size).pixmap(QSize(size, size), dpr));
  }
  // The source is the whole pixmap in device pixels, scaled into the box. That covers both the
  // display's density and a box whose width was rounded for `size`.
  p.drawPixmap(box, *it, QRectF(it->rect()));
}

// A rectangle with its own radius per corner.
QPainterPath cornerPath(const QRectF& r, CornerRadii c) {
  // Runs clockwise from the top left. Each corner is a quadratic curve with the rectangle's corner
  // as control point; a radius of 0 shrinks the curve to a point and leaves a square corner.
  QPainterPath path;
  path.moveTo(r.left() + c.topLeft, r.top());
  path.lineTo(r.right() - c.topRight, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + c.topRight));
  path.lineTo(r.right(), r.bottom() - c.bottomRight);
  path.quadTo(r.bottomRight(), QPointF(r.right() - c.bottomRight, r.bottom()));
  path.lineTo(r.left() + c.bottomLeft, r.bottom());
  path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - c.bottomLeft));
  path.lineTo(r.left(), r.top() + c.topLeft);
  path.quadTo(r.topLeft(), QPointF(r.left() + c.topLeft, r.top()));
  path.closeSubpath();
  return path;
}

}  // namespace

// Lines are kept per rounded width, font and text, so a resize below a pixel can reuse a line. The
// result is returned by value, so it outlives a later clearing of the cache.
QStaticText elidedStaticLine(const QString& text, double width, const QFont& font) {
  static QHash<QString, QStaticText> lines;
  const QString key = QString::number(std::lround(width)) + u'|' + font.key() + u'|' + text;
  auto it = lines.constFind(key);
  if (it != lines.cend()) return *it;
  QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
  // Too narrow for a letter and the ellipsis: the start still shows, and
  // the tile cuts what does not fit.
  if (!text.isEmpty() && (shown.isEmpty() || shown == QStringLiteral("…")))
    shown = text.left(text.front().isHighSurrogate() ? 2 : 1) + QStringLiteral("…");
  QStaticText line(shown);
  line.setTextFormat(Qt::PlainText);
  line.prepare(QTransform(), font);
  if (lines.size() > 20000) lines.clear();
  return *lines.insert(key, line);
}

// The furthest right that any text or chip reaches, never less than the tile's own edge. A result
// beyond `r.right()` tells paintTile to clip.
double tilePaintedRight(const TileLook& k, const QRectF& r) {
  double right = r.right();
  const double left = r.left() + k.padLeft;
  for (const QStaticText& line : k.name) right = std::max(right, left + line.size().width());
  for (const QStaticText& line : k.notes) right = std::max(right, left + line.size().width());
  right = std::max(right, left + k.time.size().width());
  return std::max(right, left + k.chips.size().width());
}

QString hourGridLabel(int dayStartMinutes, int line) {
  return fmtHourLabel((dayStartMinutes / 60 + line) % 24);
}

void paintHourLines(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed,
                    double left, double right) {
  const double hh = geo.hourH();
  const QColor lineColor = withAlpha(t.color(t.colors.outlineVariant), 0.35);
  // Only the exposed rows are drawn, with 8 px to spare on both sides. At 80 px per hour, an
  // exposed range of 200 to 400 gives rows 2 to 6. The clamps keep the rows within 0 to 23.
  const int first = std::max(0, static_cast<int>(std::floor((exposed.top() - 8) / hh)));
  const int last = std::min(23, static_cast<int>(std::ceil((exposed.bottom() + 8) / hh)));
  for (int i = first; i <= last; ++i) p.fillRect(QRectF(left, i * hh, right - left, 1), lineColor);
}

void paintHourGrid(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed,
                   int width) {
  const double hh = geo.hourH();
  const QFont font = t.font(t.text.labelSmall);
  paintHourLines(p, geo, t, exposed, ScheduleGeometry::kGutter, width);
  p.setPen(t.color(t.colors.primary));
  // The visible rows' labels, from the second row on, each in a 15 px band
  // from 7 px above its line.
  const int first = std::max(1, static_cast<int>(std::floor((exposed.top() - 8) / hh)));
  const int last = std::min(23, static_cast<int>(std::ceil((exposed.bottom() + 8) / hh)));
  for (int i = first; i <= last; ++i) {
    const double y = i * hh;
    const QStaticText& label = hourLabelText(hourGridLabel(geo.dayStartMinutes, i), font);
    const QSizeF size = label.size();
    // Labels end at x = 42, which leaves 6 px of the 48 px gutter free. One that is 56 px wide is
    // scaled by 0.75 to fit, and the vertical centring uses the scaled height.
    const double scale = size.width() > 42 ? 42 / size.width() : 1;
    p.save();
    p.translate(42 - size.width() * scale, y - 7 + (15 - size.height() * scale) / 2);
    if (scale < 1) p.scale(scale, scale);
    p.setFont(font);
    p.drawStaticText(QPointF(0, 0), label);
    p.restore();
  }
}

void paintDayLines(QPainter& p, const ScheduleGeometry& geo, const Theme& t, const QRect& exposed) {
  const int n = geo.columnCount();
  const int o = geo.ov();
  const QColor lineColor = withAlpha(t.color(t.colors.outlineVariant), 0.35);
  // Each line is the left edge of column j, and the outermost left column gets none. With three
  // days and no overscan, lines stand at columns 1 and 2.
  for (int j = -o + 1; j < n + o; ++j)
    p.fillRect(QRectF(geo.colLeftX(j), exposed.top(), 1, exposed.height()), lineColor);
}

void paintNowLine(QPainter& p, const ScheduleGeometry& geo, const Theme& t, int column,
                  DateTime now) {
  const double y = geo.minutesToY(nowLineMinute(now, geo.dayStartMinutes));
  // Starts 4 px left of the column so that the 8 px dot is centred on the column's edge. The bar
  // begins where the dot ends and shares its vertical centre.
  const QRectF row(geo.colLeftX(column) - 4, y - 1, geo.colWX(column) + 4, 8);
  const QColor color = t.color(t.colors.error);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(row.left(), row.top(), 8, 8));
  p.fillRect(QRectF(row.left() + 8, row.center().y() - 1, row.width() - 8, 2), color);
  p.restore();
}

// Draws the body, then the text, the hover and selection frames, the icons and badges, and last
// the strips and stripe. It sets no antialiasing itself, so that hint is the caller's to set. The
// look's strip outlines are updated here although the look is const.
void paintTile(QPainter& p, const TilePaint& tile, const TileLook& k, const QFont& nameFont,
               const QFont& timeFont, const Theme& t) {
  const QRectF& r = tile.rect;
  p.save();
  // Per-shape opacity: a layer would cost a blend pass per tile.
  p.setOpacity(tile.opacity);
  p.setPen(QPen(k.border, k.borderWidth));
  p.setBrush(k.fill);
  // A pen is centred on its path, so moving in by half the border width keeps the whole border
  // inside the tile.
  const double inset = k.borderWidth / 2;
  p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), tokens::kRadiusTile,
                    tokens::kRadiusTile);
  // Tiles this narrow show only their body; the early return needs its own restore to balance the
  // save above.
  if (r.width() <= 12) {
    p.restore();
    return;
  }

  // The text column, clipped by the tile.
  const double left = r.left() + k.padLeft;
  const double nameLine = k.nameLine;
  const double smallLine = k.smallLine;
  // Must add up the same gaps as the drawing below, or clipping is decided wrongly. With name
  // lines of 16 and small lines of 14, two name lines, a time and one note need 3 + 32 + 14 + 2 +
  // 14 = 65 px.
  double contentH = 3 + nameLine * double(k.name.size());
  if (!k.time.text().isEmpty()) contentH += smallLine;
  if (!k.notes.empty()) contentH += 2 + smallLine * double(k.notes.size());
  if (!k.chips.isEmpty()) contentH += 2 + k.chips.size().height();
  const bool clipped = contentH > r.height() || tilePaintedRight(k, r) > r.right();
  // Clipping is set only when something overflows. This save is paired with the restore after the
  // chips, so the frames and badges are not clipped by it.
  if (clipped) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
  }
  // A tile too short for the padding keeps its one name line whole.
  const bool roomy = 3 + nameLine <= r.height();
  // An 18 px tile with a 16 px name line is not roomy, as 3 + 16 = 19, so the name is centred 1 px
  // below the top.
  double y = r.top() + (roomy ? 3 : std::max(0.0, (r.height() - nameLine) / 2));
  p.setPen(k.text);
  p.setFont(nameFont);
  for (const QStaticText& line : k.name) {
    p.drawStaticText(QPointF(left, y), line);
    y += nameLine;
  }
  p.setFont(timeFont);
  if (!k.time.text().isEmpty()) {
    p.setPen(withAlpha(k.text, 0.75));
    p.drawStaticText(QPointF(left, y), k.time);
    y += smallLine;
  }
  if (!k.notes.empty()) {
    y += 2;
    p.setPen(withAlpha(k.text, 0.7));
    for (const QStaticText& line : k.notes) {
      p.drawStaticText(QPointF(left, y), line);
      y += smallLine;
    }
  }
  if (!k.chips.isEmpty()) k.chips.paint(p, QPointF(left, y + 2));
  if (clipped) p.restore();

  // Inset by 1 px so that the outer edge of the 2 px pen meets the tile's edge. A tile can have
  // both frames, with the selection on top.
  const QRectF inner = r.adjusted(1, 1, -1, -1);
  if (tile.tagHover) {
    p.setPen(QPen(t.color(t.colors.primary), 2));
    p.setBrush(withAlpha(t.color(t.colors.primary), kTagHoverAlpha));
    p.drawRoundedRect(inner, tokens::kRadiusTile, tokens::kRadiusTile);
  }
  if (tile.selected) {
    p.setPen(QPen(t.color(t.colors.secondary), 2));
    p.setBrush(withAlpha(t.color(t.colors.secondary), kSelectionAlpha));
    p.drawRoundedRect(inner, tokens::kRadiusTile, tokens::kRadiusTile);
  }

  // Each part is optional, and one that is absent is skipped below. The tile's full height goes in
  // beside the rectangle, which may be cut at the window's end.
  const TileParts parts = tileParts(k.traits, r, tile.fullHeight);
  if (parts.sharedIcon)
    drawGlyph(p, Glyph::peopleFilled, QColor::fromRgba(kSharedIconGrey), *parts.sharedIcon);
  if (parts.badge) {
    // Lock glyphs sit 2 px inside the badge box, while the provider badge gets the whole box.
    const QRectF icon = parts.badge->adjusted(2, 2, -2, -2);
    switch (k.badge) {
      case TileBadge::viewOnlyLock:
        drawGlyph(p, Glyph::lockClosed, withAlpha(k.text, 0.95), icon);
        break;
      case TileBadge::lockToggle:
        drawGlyph(p, tile.hard ? Glyph::lockClosed : Glyph::lockOpen,
                  withAlpha(k.text, tile.hard ? 0.95 : 0.45), icon);
        break;
      case TileBadge::provider:
        ProviderBadge::paint(p, *parts.badge, k.provider, t, k.traits.ghosted);
        break;
      case TileBadge::none:
        break;
    }
  }
  p.setPen(Qt::NoPen);
  // Flattened once per tile size: curves cost more to fill than the strips.
  TileLook::Strips& strips = k.strips;
  // The outlines are stored relative to the tile's corner and renewed only when its size changes,
  // so a tile that merely moves reuses them.
  if (strips.size != r.size()) {
    const QPointF origin = r.topLeft();
    auto outline = [&](const std::optional<QRectF>& part, CornerRadii corners) {
      // An absent part becomes an empty polygon.
      return part ? cornerPath(part->translated(-origin), corners).toFillPolygon() : QPolygonF();
    };
    strips = {r.size(), outline(parts.grip, {tokens::kRadiusTile, 0, 0, 0}),
              outline(parts.bottomEdge, {0, 0, tokens::kRadiusTile, 0}),
              outline(parts.chainCorner, {0, 0, 0, tokens::kRadiusTile})};
  }
  // Shifts the painter to the tile's corner, where the stored outlines have their origin. The
  // shift is undone after the last polygon because the bar, stripe and glyph use canvas
  // coordinates.
  p.translate(r.topLeft());
  p.setBrush(withAlpha(k.text, 0.1));
  if (parts.grip) p.drawPolygon(strips.grip);
  if (parts.bottomEdge) p.drawPolygon(strips.bottom);
  p.setBrush(withAlpha(k.text, 0.22));
  if (parts.chainCorner) p.drawPolygon(strips.corner);
  p.translate(-r.topLeft());
  // The strip's bar would cross the name of a tile with no room below it.
  if (parts.bottomEdge && parts.bottomEdge->top() >= r.top() + 3 + nameLine) {
    const QRectF& strip = *parts.bottomEdge;
    p.setBrush(withAlpha(k.text, 0.45));
    p.drawRoundedRect(QRectF(strip.center().x() - 14, strip.center().y() - 1.5, 28, 3), 2, 2);
  }
  if (!k.stripe.isEmpty()) k.stripe.paint(p, r.topLeft(), r.height());
  if (parts.grip && k.unfoldInk) {
    // The 11 px glyph is centred on the grip by going back half its size, 5.5 px, each way.
    const QPointF c = parts.grip->center();
    drawGlyph(p, Glyph::unfoldMore, *k.unfoldInk, QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11));
  }
  p.restore();
}

// The top is left square and without a line, since the event carries on from the column before;
// only the lower corners are rounded.
void paintSpill(QPainter& p, const QRectF& r, const QColor& fill, const QString& label,
                const QFont& font, double opacity, const Theme& t) {
  const QColor edge = withAlpha(t.color(t.colors.primary), 0.4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity);
  p.fillPath(cornerPath(r, {0, 0, tokens::kRadiusTile, tokens::kRadiusTile}), fill);
  // Left, right and bottom edges; none at the top.
  QPainterPath outline;
  // The path is never closed, so stroking it draws no top edge.
  outline.moveTo(r.topLeft());
  outline.lineTo(r.left(), r.bottom() - tokens::kRadiusTile);
  outline.quadTo(r.bottomLeft(), QPointF(r.left() + tokens::kRadiusTile, r.bottom()));
  outline.lineTo(r.right() - tokens::kRadiusTile, r.bottom());
  outline.quadTo(r.bottomRight(), QPointF(r.right(), r.bottom() - tokens::kRadiusTile));
  outline.lineTo(r.topRight());
  p.strokePath(outline, QPen(edge, 1));
  p.setFont(font);
  p.setPen(withAlpha(t.color(t.colors.onSurface), 0.8));
  // The label is elided to this inset box, so it stays clear of the side edges by 6 px.
  const QRectF textBox = r.adjusted(6, 1, -6, -1);
  p.drawStaticText(textBox.topLeft(), elidedStaticLine(label, textBox.width(), font));
  p.restore();
}

}  // namespace lumenfold
