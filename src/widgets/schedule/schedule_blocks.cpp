// Event blocks, spill blocks, micro events and the now line.
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/schedule/micro_visual.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule_view.h"
#include "widgets/theme.h"

namespace lumenfold {

namespace {

constexpr double kTileRadius = 6;
constexpr double kMinTileHeight = 18;
constexpr double kPastOpacity = 0.51;
// Rows a column image is painted in at a time: a translucent fill of fewer
// spans stays on this thread instead of waking Qt's fill thread pool, whose
// hand-offs cost far more than the fill.
constexpr int kBand = 24;

// Window minutes of an event's end; past 1440 when it runs into the next
// column.
int windowEnd(const ScheduleGeometry& g, const Event& e) {
  return g.winMinutes(e.start) + e.durationMinutes;
}

// One line elided to a width, laid out once per text, width and font for
// the life of the process: a data change rebuilds tiles, not their text.
QStaticText elidedLine(const QString& text, double width, const QFont& font) {
  static QHash<QString, QStaticText> lines;
  const QString key = QString::number(std::lround(width)) + u'|' + font.key() + u'|' + text;
  auto it = lines.constFind(key);
  if (it != lines.cend()) return *it;
  QStaticText line(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
  line.setTextFormat(Qt::PlainText);
  line.prepare(QTransform(), font);
  if (lines.size() > 20000) lines.clear();
  return *lines.insert(key, line);
}

}  // namespace

void ScheduleView::paintColumns(QPainter& p, const QRect& exposed, DateTime now) {
  exposed_ = exposed;
  const int n = geo_.columnCount();
  const int o = geo_.ov();
  const DateTime today = geo_.logical(now);
  auto columnVisible = [&](int j) {
    const double left = geo_.colLeftX(j);
    return left - 10 < exposed.right() && left + geo_.colWX(j) + 4 > exposed.left();
  };
  p.setRenderHint(QPainter::Antialiasing);
  nameFont_ = theme().font(TextStyle{13, 16, 600, 0});
  timeFont_ = theme().font(TextStyle{11, 14, 400, 0});
  // Blocks and spill blocks, column by column.
  for (auto it = columnImages_.begin(); it != columnImages_.end();)
    it = it.key() >= -o && it.key() < n + o ? std::next(it) : columnImages_.erase(it);
  const bool cached = columnCacheUsable(p);
  for (int j = -o; j < n + o; ++j) {
    if (!columnPainted(j) || !columnVisible(j)) continue;
    if (!cached || !drawCachedColumn(p, j, exposed, now)) paintColumnBlocks(p, j, now);
  }
  // Micro events above every block.
  for (int j = -o; j < n + o; ++j) {
    if ((j >= 0 && j < n && geo_.colWX(j) < kMinColumnWidth) || !columnVisible(j)) continue;
    for (const auto& e : eventsOfColumn(j))
      if (e->durationMinutes == 0) paintMicroEvent(p, *e, j, now);
  }
  for (const LayerPainter& layer : layers_)
    if (layer) layer(p, exposed);
  for (int j = -o; j < n + o; ++j)
    if (sameDay(geo_.dateOfCol(j), today) && geo_.colWX(j) > 8) paintNowLine(p, j, now);
}

void ScheduleView::paintColumnBlocks(QPainter& p, int column, DateTime now) {
  if (sameDay(geo_.dateOfCol(column - 1).addDays(1), geo_.dateOfCol(column))) {
    for (const auto& e : eventsOfColumn(column - 1)) {
      const int end = windowEnd(geo_, *e);
      if (end > kMinutesPerDay) paintSpillBlock(p, *e, column, end - kMinutesPerDay);
    }
  }
  for (const auto& e : eventsOfColumn(column))
    if (e->durationMinutes > 0) paintEventBlock(p, *e, column, now);
}

bool ScheduleView::columnPainted(int column) const {
  const int n = geo_.columnCount();
  const int o = geo_.ov();
  return column >= -o && column < n + o &&
         !(column >= 0 && column < n && geo_.colWX(column) < kMinColumnWidth);
}

int ScheduleView::columnRightEdge(int column) const {
  double right = geo_.colLeftX(column) + geo_.colWX(column);
  if (columnPainted(column + 1)) return static_cast<int>(std::floor(right));
  // The last column's image takes in whatever its tiles reach past it.
  if (column + 1 >= geo_.columnCount() + geo_.ov()) {
    for (const auto& e : eventsOfColumn(column)) {
      if (e->durationMinutes <= 0) continue;
      const auto [left, width] = slotRect(column, e->id);
      right = std::max(right, left + width + 1);
    }
  }
  return static_cast<int>(std::ceil(right));
}

// A tile held to its minimum width may reach into the next column; that
// column's image repaints the part, but it cannot reach two columns on.
bool ScheduleView::columnCacheUsable(QPainter& p) const {
  const QTransform& device = p.deviceTransform();
  const double dpr = device.m11();
  auto whole = [](double v) { return v == std::round(v); };
  if (!p.paintEngine() || !p.paintEngine()->paintDevice() || device.type() > QTransform::TxScale ||
      device.m22() != dpr || dpr < 1 || !whole(dpr) || !whole(device.dx()) || !whole(device.dy()))
    return false;
  for (int j = -geo_.ov(); j < geo_.columnCount() + geo_.ov(); ++j) {
    if (!columnPainted(j)) continue;
    const double limit = columnRightEdge(columnPainted(j + 1) ? j + 1 : j) - 1;
    if (static_cast<int>(std::floor(geo_.colLeftX(j))) >= columnRightEdge(j)) return false;
    for (const auto& e : eventsOfColumn(j)) {
      if (e->durationMinutes <= 0) continue;
      const auto [left, width] = slotRect(j, e->id);
      if (left + width > limit) return false;
    }
  }
  return true;
}

QList<std::shared_ptr<Event>> ScheduleView::reachingIn(int column) const {
  QList<std::shared_ptr<Event>> reaching;
  if (!columnPainted(column - 1)) return reaching;
  const double x0 = std::floor(geo_.colLeftX(column));
  for (const auto& e : eventsOfColumn(column - 1)) {
    if (e->durationMinutes <= 0) continue;
    const auto [left, width] = slotRect(column - 1, e->id);
    if (left + width > x0 - 1) reaching.append(e);
  }
  return reaching;
}

size_t ScheduleView::columnSignature(int column, DateTime now) {
  const double left = geo_.colLeftX(column);
  size_t h = qHashMulti(themeHash_, nameFont_.key(), timeFont_.key(), left, geo_.colWX(column),
                        geo_.hourH(), geo_.contentHeight(), config_.dayStartMinutes,
                        geo_.columnCount(), geo_.ov());
  // The day lines that may fall inside the column.
  for (int j = column - 1; j <= column + 1; ++j) h = qHashMulti(h, geo_.colLeftX(j));
  if (sameDay(geo_.dateOfCol(column - 1).addDays(1), geo_.dateOfCol(column))) {
    for (const auto& e : eventsOfColumn(column - 1)) {
      const int end = windowEnd(geo_, *e);
      if (end > kMinutesPerDay) h = qHashMulti(h, e->name, e->end().millisSinceEpoch(), end);
    }
  }
  auto addBlock = [&](const Event& e, int j) {
    const auto [x, w] = slotRect(j, e.id);
    const double fullH = std::max(kMinTileHeight, geo_.minutesToY(e.durationMinutes));
    h = qHashMulti(h, j, e.id, e.start.millisSinceEpoch(), e.durationMinutes, e.isHard, x, w,
                   app_.isGhosted(e), e.start <= now, now < e.end());
    if (w > 12) {
      const TileContent& content = tileContent(e, j, fullH, now);
      h = qHashMulti(h, content.name.text(), content.time.text());
    }
  };
  for (const auto& e : reachingIn(column)) addBlock(*e, column - 1);
  for (const auto& e : eventsOfColumn(column))
    if (e->durationMinutes > 0) addBlock(*e, column);
  return h;
}

// Repainting every column's blocks on each frame is costly (translucent
// fills go through Qt's fill thread pool), so a column is painted once,
// grid and all, into an opaque image and copied while nothing it shows
// changes. Only for whole device pixels, where the copy matches a direct
// paint exactly.
bool ScheduleView::drawCachedColumn(QPainter& p, int column, const QRect& exposed, DateTime now) {
  const double dpr = p.deviceTransform().m11();
  QPaintDevice* target = p.paintEngine()->paintDevice();
  const int x0 = static_cast<int>(std::floor(geo_.colLeftX(column)));
  const int x1 = columnRightEdge(column);
  const QRect area(x0, 0, x1 - x0, static_cast<int>(std::ceil(geo_.contentHeight())));
  const QRect shown = area & exposed;
  if (shown.isEmpty()) return true;
  const QImage::Format format = target->devType() == QInternal::Image
                                    ? static_cast<QImage*>(target)->format()
                                    : QImage::Format_ARGB32_Premultiplied;
  const size_t signature = qHashMulti(columnSignature(column, now), dpr, int(format));
  ColumnImage& cached = columnImages_[column];
  if (cached.signature != signature || cached.image.isNull()) {
    QImage image(area.size() * dpr, format);
    image.setDevicePixelRatio(dpr);
    QPainter q(&image);
    q.translate(-x0, 0);
    const Theme& t = theme();
    q.fillRect(area, t.color(t.colors.surface));
    paintHourLines(q, area, area.left(), area.right() + 1);
    paintDayLines(q, area);
    q.setRenderHint(QPainter::Antialiasing);
    const QRect kept = exposed_;
    for (int y = 0; y < area.height(); y += kBand) {
      exposed_ = QRect(x0, y, area.width(), kBand);
      q.setClipRect(exposed_);
      for (const auto& e : reachingIn(column)) paintEventBlock(q, *e, column - 1, now);
      paintColumnBlocks(q, column, now);
    }
    exposed_ = kept;
    q.end();
    cached = {signature, std::move(image)};
  }
  p.drawImage(QRectF(shown), cached.image,
              QRectF((shown.topLeft() - area.topLeft()) * dpr, shown.size() * dpr));
  return true;
}

const ScheduleView::TileContent& ScheduleView::tileContent(const Event& e, int column,
                                                           double height, DateTime now) {
  const double colW = geo_.colWX(column);
  const QString key =
      QString::number(dataGen_) + u'|' + QString::number(e.updatedAt.millisSinceEpoch() / 1000) +
      u'|' + QString::number(std::lround(colW)) + u'|' +
      QString::number(now.millisSinceEpoch() / 60000) + u'|' + (height >= 38 ? u'1' : u'0') +
      (height >= 56 ? u'1' : u'0') + u'|' + QString::number(themeHash_);
  auto it = tileCache_.find(e.id);
  if (it != tileCache_.end() && it->key == key) return *it;
  const double textW = std::max(0.0, slotRect(column, e.id).second - 6.5 - 6);
  const QStaticText name = elidedLine(e.name, textW, nameFont_);
  QStaticText time;
  if (height >= 38) {
    const DateTime end = e.end();
    QString line = fmtTimeRange(e.start, end);
    if (!sameDay(e.start.toLocal(), end.toLocal())) line += QStringLiteral(" (+1)");
    line += QStringLiteral(" · ") + QString::number(e.durationMinutes) + u'm';
    time = elidedLine(line, textW, timeFont_);
  }
  return *tileCache_.insert(e.id, TileContent{key, name, time});
}

void ScheduleView::paintEventBlock(QPainter& p, const Event& e, int column, DateTime now) {
  const int startMin = geo_.winMinutes(e.start);
  const double top = geo_.minutesToY(startMin);
  const double fullH = std::max(kMinTileHeight, geo_.minutesToY(e.durationMinutes));
  const double h =
      std::max(kMinTileHeight, geo_.minutesToY(std::min(e.durationMinutes, kMinutesPerDay - startMin)));
  const QRect& clip = exposed_;
  const auto [left, width] = slotRect(column, e.id);
  // A short tile's title may hang a few pixels below it.
  if (width <= 0 || (!clip.isEmpty() && (top - 1 > clip.bottom() || top + h + 8 < clip.top())))
    return;

  const Theme& t = theme();
  const bool ghosted = app_.isGhosted(e);
  const bool running = e.start <= now && now < e.end();
  const bool past = e.end() <= now;
  QColor fill = t.color(e.isHard ? t.colors.secondaryContainer : t.colors.primaryContainer);
  QColor text = t.color(e.isHard ? t.colors.onSecondaryContainer : t.colors.onPrimaryContainer);
  if (ghosted) {
    fill = withAlpha(fill, 0.05);
    text = withAlpha(t.color(t.colors.onSurfaceVariant), 0.8);
  }
  QPen border(running    ? t.color(t.colors.primary)
              : e.isHard ? t.color(t.colors.secondary)
                         : withAlpha(t.color(t.colors.outline), 0.7),
              running ? 2 : 1);
  if (past) {
    // Faded by colour rather than layer opacity, which costs a blend pass
    // per tile.
    fill = withAlpha(fill, kPastOpacity);
    text = withAlpha(text, kPastOpacity);
    QColor b = border.color();
    border.setColor(withAlpha(b, kPastOpacity));
  }
  const QRectF r(left, top, width, h);
  p.setPen(border);
  p.setBrush(fill);
  const double inset = border.widthF() / 2;
  p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), kTileRadius, kTileRadius);
  if (width <= 12) return;
  const TileContent& content = tileContent(e, column, fullH, now);
  p.setPen(text);
  p.setFont(nameFont_);
  p.drawStaticText(QPointF(left + 6.5, top + 3), content.name);
  if (!content.time.text().isEmpty() && h >= 38) {
    p.setPen(withAlpha(text, 0.75));
    p.setFont(timeFont_);
    p.drawStaticText(QPointF(left + 6.5, top + 3 + content.name.size().height()), content.time);
  }
}

void ScheduleView::paintSpillBlock(QPainter& p, const Event& e, int column, double overflow) {
  const Theme& t = theme();
  const double usable = std::max(0.0, geo_.colWX(column) - 10);
  const QRectF r(geo_.colLeftX(column) + 3, 0, usable,
                 std::max(kMinTileHeight, geo_.minutesToY(overflow)));
  if (!exposed_.isEmpty() && !r.adjusted(-1, -1, 1, 1).intersects(exposed_)) return;
  const QColor edge = withAlpha(t.color(t.colors.primary), 0.4);
  QPainterPath body;
  body.moveTo(r.topLeft());
  body.lineTo(r.topRight());
  body.lineTo(r.right(), r.bottom() - kTileRadius);
  body.quadTo(r.bottomRight(), QPointF(r.right() - kTileRadius, r.bottom()));
  body.lineTo(r.left() + kTileRadius, r.bottom());
  body.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - kTileRadius));
  body.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(body, withAlpha(t.color(t.colors.primaryContainer), 0.4));
  // Left, right and bottom edges; none at the top.
  QPainterPath outline;
  outline.moveTo(r.topLeft());
  outline.lineTo(r.left(), r.bottom() - kTileRadius);
  outline.quadTo(r.bottomLeft(), QPointF(r.left() + kTileRadius, r.bottom()));
  outline.lineTo(r.right() - kTileRadius, r.bottom());
  outline.quadTo(r.bottomRight(), QPointF(r.right(), r.bottom() - kTileRadius));
  outline.lineTo(r.topRight());
  p.strokePath(outline, QPen(edge, 1));
  const QFont font = t.font(TextStyle{11, 14, 400, 0});
  p.setFont(font);
  p.setPen(withAlpha(t.color(t.colors.onSurface), 0.8));
  const QRectF textBox = r.adjusted(6, 1, -6, -1);
  const QString label = QStringLiteral("⤷ ") + e.name + QStringLiteral(" → ") + fmtTime(e.end());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignTop,
             QFontMetricsF(font).elidedText(label, Qt::ElideRight, textBox.width()));
  p.restore();
}

void paintMicroVisual(QPainter& p, const MicroVisual& visual, const QRectF& box,
                      const Theme& t) {
  const double left = box.left();
  const double width = box.width();
  const double top = box.top();
  const double lineTop = visual.above ? top + 17 : top;
  const double pillTop = visual.above ? top : top + 3;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(t.colors.tertiary));
  p.drawRoundedRect(QRectF(left, lineTop, width, 3), 2, 2);

  const QFont font = t.font(TextStyle{10.5, 13, 400, 0});
  const QFontMetricsF fm(font);
  const double maxText = std::max(0.0, width - 12 - 13);
  const QString label = fm.elidedText(visual.label, Qt::ElideRight, maxText);
  const QRectF pill(left, pillTop, 6 + 10 + 3 + fm.horizontalAdvance(label) + 6, 17);
  p.setBrush(t.color(t.colors.tertiaryContainer));
  p.drawRoundedRect(pill, 4, 4);
  const QColor on = t.color(t.colors.onTertiaryContainer);
  // A small flag, or a lock for an event that cannot be moved.
  const QRectF icon(pill.left() + 6, pill.top() + 3.5, 10, 10);
  if (visual.locked) {
    p.setBrush(on);
    p.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 4.5, 8, 5.5), 1, 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on, 1.3));
    p.drawArc(QRectF(icon.left() + 2.5, icon.top() + 0.5, 5, 7), 0, 180 * 16);
  } else {
    p.setPen(QPen(on, 1.3));
    p.drawLine(QPointF(icon.left() + 2, icon.top()), QPointF(icon.left() + 2, icon.bottom()));
    p.setPen(Qt::NoPen);
    p.setBrush(on);
    p.drawPolygon(QPolygonF{QPointF(icon.left() + 2.5, icon.top()),
                            QPointF(icon.right(), icon.top() + 2.5),
                            QPointF(icon.left() + 2.5, icon.top() + 5.5)});
  }
  p.setPen(on);
  p.setFont(font);
  p.drawText(QRectF(icon.right() + 3, pill.top(), fm.horizontalAdvance(label) + 1, 17),
             Qt::AlignLeft | Qt::AlignVCenter, label);
  p.restore();
}

void ScheduleView::paintMicroEvent(QPainter& p, const Event& e, int column, DateTime now) {
  const double y = geo_.minutesToY(geo_.winMinutes(e.start));
  const bool above = y >= 17;
  const QRectF box(geo_.colLeftX(column) - 10, above ? y - 17 : y - 1.5, geo_.colWX(column) + 3,
                   kMicroVisualHeight);
  p.save();
  if (e.start < now) p.setOpacity(kPastOpacity);
  paintMicroVisual(p, {e.name, above, e.isHard || !app_.canEditShare(e.shareId)}, box, theme());
  p.restore();
}

void ScheduleView::paintNowLine(QPainter& p, int column, DateTime now) {
  const DateTime local = now.toLocal();
  const double minute = geo_.winMinutes(local) + local.second() / 60.0;
  const double y = geo_.minutesToY(minute);
  const QRectF row(geo_.colLeftX(column) - 4, y - 1, geo_.colWX(column) + 4, 8);
  const QColor color = theme().color(theme().colors.error);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(row.left(), row.top(), 8, 8));
  p.fillRect(QRectF(row.left() + 8, row.center().y() - 1, row.width() - 8, 2), color);
  p.restore();
}

}  // namespace lumenfold
