// Event blocks, spill blocks, micro events and the now line.
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "models/calendar.h"
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "util/markdown/markdown_rules.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/event_tile.h"
#include "widgets/schedule/micro_visual.h"
#include "widgets/schedule/schedule_painters.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

constexpr double kMinTileHeight = ScheduleLayout::kMinTileHeight;
// Multiplied with the dragged-source opacity, so a past event being dragged fades twice.
constexpr double kPastOpacity = 0.51;
// Rows a column image is painted in at a time: a translucent fill of fewer
// spans stays on this thread instead of waking Qt's fill thread pool, whose
// hand-offs cost far more than the fill.
constexpr int kBand = 24;
// How far beside its box a tile may paint: its pen and antialiasing, and
// in a tile narrower than its rounded corners, the corner strips' curves.
constexpr double kTileReach = 2 * tokens::kRadiusTile + 3;

// Window minutes of an event's end; past 1440 when it runs into the next
// column.
int windowEnd(const ScheduleGeometry& g, const Event& e) {
  // A start at minute 1380 lasting 120 minutes gives 1500, that is 60 minutes into the next
  // column.
  return g.winMinutes(e.start) + e.durationMinutes;
}

// Up to `maxLines` lines wrapped to a width, the last one elided.
std::vector<QStaticText> wrappedLines(const QString& text, double width, const QFont& font,
                                      int maxLines) {
  // One line, or no width to wrap in, needs no layout: the text is elided as a whole.
  if (maxLines <= 1 || width <= 0) return {elidedStaticLine(text, width, font)};
  QString flat = text;
  // QTextLayout breaks at a line separator but not at a newline. The swap is one character for
  // one, so the line offsets below still index `flat`.
  flat.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  // Whole words: a word wider than the line is elided, not broken.
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<QStaticText> lines;
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = i == maxLines - 1;
    // The last permitted line takes all the remaining text, not just its own part, so that eliding
    // shows an ellipsis when something is left over.
    QString part =
        last ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength());
    // Each part is drawn as a single line, so a separator left inside it must become a space.
    part.replace(QChar::LineSeparator, u' ');
    lines.push_back(elidedStaticLine(part.trimmed(), width, font));
  }
  layout.endLayout();
  return lines;
}

// A colour of zero means the theme does not set that role.
QColor role(const Theme& t, Argb preferred, Argb fallback) {
  return t.color(preferred ? preferred : fallback);
}

constexpr double kMicroSelectionAlpha = 0.18;

}  // namespace

// Paints back to front: blocks, micro events, the registered layers, then the now line. Columns
// run from -ov to count + ov, so the ones beside the visible range are painted too.
void ScheduleView::paintColumns(QPainter& p, const QRect& exposed, DateTime now) {
  // The block painters read this member as their clip, so it has to be set before any of them
  // runs.
  exposed_ = exposed;
  const int n = geo_.columnCount();
  const int o = geo_.ov();
  const DateTime today = geo_.logical(now);
  auto columnVisible = [&](int j) {
    const double left = geo_.colLeftX(j);
    return left - 10 < exposed.right() && left + geo_.colWX(j) + 4 > exposed.left();
  };
  p.setRenderHint(QPainter::Antialiasing);
  // Both fonts must be set before the columns are handled: columnStamp hashes their keys and
  // tileContent lays text out with them.
  nameFont_ = theme().font(TextStyle{13, 16, 600, 0});
  timeFont_ = theme().font(TextStyle{11, 14, 400, 0});
  // Blocks and spill blocks, column by column.
  for (auto it = columnImages_.begin(); it != columnImages_.end();)
    it = it.key() >= -o && it.key() < n + o ? std::next(it) : columnImages_.erase(it);
  // Decided once for the whole view, because neighbouring images depend on each other where tiles
  // reach across. Without the cache, every column is painted directly.
  const bool cached = columnCacheUsable(p);
  for (int j = -o; j < n + o; ++j) {
    if (!columnPainted(j) || !columnVisible(j)) continue;
    if (!cached || !drawCachedColumn(p, j, exposed, now)) paintColumnBlocks(p, j, now);
  }
  // Micro events above every block.
  for (int j = -o; j < n + o; ++j) {
    // The minimum width applies to columns 0 to n - 1 only; those beside the range are held just
    // to visibility.
    if ((j >= 0 && j < n && geo_.colWX(j) < kMinColumnWidth) || !columnVisible(j)) continue;
    for (const auto& e : eventsOfColumn(j))
      if (e->durationMinutes == 0) paintMicroEvent(p, *e, j, now);
  }
  for (const LayerPainter& layer : layers_)
    if (layer) layer(p, exposed);
  for (int j = -o; j < n + o; ++j)
    if (sameDay(geo_.dateOfCol(j), today) && geo_.colWX(j) > 8)
      paintNowLine(p, geo_, theme(), j, now);
}

// Spill blocks go first so that the column's own events lie over them. Zero-length events are left
// out here, since paintColumns draws them above the blocks of all columns.
void ScheduleView::paintColumnBlocks(QPainter& p, int column, DateTime now) {
  // A spill belongs here only if the column to the left is the day before. Where the dates jump,
  // say from Friday to Monday, the overflow is not shown.
  if (sameDay(geo_.dateOfCol(column - 1).addDays(1), geo_.dateOfCol(column))) {
    for (const auto& e : eventsOfColumn(column - 1)) {
      const int end = windowEnd(geo_, *e);
      if (end > kMinutesPerDay) paintSpillBlock(p, *e, column, end - kMinutesPerDay);
    }
  }
  for (const auto& e : eventsOfColumn(column))
    if (e->durationMinutes > 0) paintEventBlock(p, *e, column, now);
}

// Right edge of a column's image in whole pixels. With a painted neighbour it rounds down, as that
// image starts at the floor of its own left edge; otherwise it rounds up to lose nothing. A right
// edge of 220.7 gives 220 or 221.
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
  // The cache needs a paint device to take the format from, one equal scale both ways without
  // rotation, and a whole ratio and offset. A ratio of 1.5 is refused, since logical pixel edges
  // would then fall between device pixels.
  const QTransform& device = p.deviceTransform();
  const double dpr = device.m11();
  auto whole = [](double v) { return v == std::round(v); };
  if (!p.paintEngine() || !p.paintEngine()->paintDevice() || device.type() > QTransform::TxScale ||
      device.m22() != dpr || dpr < 1 || !whole(dpr) || !whole(device.dx()) || !whole(device.dy()))
    return false;
  for (int j = -geo_.ov(); j < geo_.columnCount() + geo_.ov(); ++j) {
    if (!columnPainted(j)) continue;
    // A tile may reach as far as the next painted column's image, less one unit for its pen. If
    // that image ends at 300, a tile ending at 299.5 turns the cache off for all columns.
    const double limit = columnRightEdge(columnPainted(j + 1) ? j + 1 : j) - 1;
    // A column too thin to hold one whole pixel would give an empty image.
    if (static_cast<int>(std::floor(geo_.colLeftX(j))) >= columnRightEdge(j)) return false;
    for (const auto& e : eventsOfColumn(j)) {
      if (e->durationMinutes <= 0) continue;
      const auto [left, width] = slotRect(j, e->id);
      if (left + width > limit) return false;
    }
  }
  return true;
}

// Tiles of the column to the left that touch this column's image. The one unit of slack takes in
// the pen: for an image starting at 200, a tile ending at 199.5 counts. An unpainted left column
// gives none.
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

// Describes what a column's image shows, in two parts. A change in `frame` repaints the whole
// image; a change in one tile's hash repaints only that tile's bands. Whatever a block painter
// starts to depend on must be hashed here, or the old picture stays.
ScheduleView::ColumnStamp ScheduleView::columnStamp(int column, DateTime now) {
  const double left = geo_.colLeftX(column);
  ColumnStamp stamp;
  size_t& h = stamp.frame;
  h = qHashMulti(themeHash_, nameFont_.key(), timeFont_.key(), left, geo_.colWX(column),
                 geo_.hourH(), geo_.contentHeight(), config_.dayStartMinutes, geo_.columnCount(),
                 geo_.ov());
  // The day lines that may fall inside the column.
  for (int j = column - 1; j <= column + 1; ++j) h = qHashMulti(h, geo_.colLeftX(j));
  // Spill blocks are hashed into the frame rather than listed as tiles, so a changed spill
  // repaints the whole column. The condition matches the one in paintColumnBlocks.
  if (sameDay(geo_.dateOfCol(column - 1).addDays(1), geo_.dateOfCol(column))) {
    for (const auto& e : eventsOfColumn(column - 1)) {
      const int end = windowEnd(geo_, *e);
      if (end > kMinutesPerDay)
        h = qHashMulti(h, e->name, e->end().millisSinceEpoch(), end, spillFill(*e).rgba(),
                       e->id == draggedId_);
    }
  }
  auto addBlock = [&](const Event& e, int j) {
    const auto [x, w] = slotRect(j, e.id);
    const double fullH = std::max(kMinTileHeight, geo_.minutesToY(e.durationMinutes));
    // `now` enters only as two comparisons, so the hash changes when an event starts or ends and
    // not with each passing moment.
    size_t t = qHashMulti(j, e.id, e.start.millisSinceEpoch(), e.durationMinutes, e.isHard, x, w,
                          app_.isGhosted(e), e.start <= now, now < e.end());
    const TileContent& content = tileContent(e, j, fullH, now);
    // Selection, tag hover and dragging are passed to paintTile beside the look, so the look's
    // hash does not cover them.
    t = qHashMulti(t, content.look->hash, app_.selection().containsEvent(e.id), e.id == tagHoverId_,
                   e.id == draggedId_);
    // The entry also holds the painted extent, which tells drawCachedColumn what to clear later.
    // Tiles reaching in from the left get a '<' before their id, so they cannot replace an entry
    // of this column.
    const QRectF r = tileRect(e, j);
    // As far as paintEventBlock may draw: a short tile's title hangs below.
    stamp.tiles.insert(j == column ? e.id : u'<' + e.id,
                       {t, r.top() - 2, r.bottom() + 9, r.left() - kTileReach,
                        tilePaintedRight(*content.look, r) + kTileReach});
  };
  for (const auto& e : reachingIn(column)) addBlock(*e, column - 1);
  for (const auto& e : eventsOfColumn(column))
    if (e->durationMinutes > 0) addBlock(*e, column);
  return stamp;
}

// Repainting every column's blocks on each frame is costly (translucent
// fills go through Qt's fill thread pool), so a column is painted once,
// grid and all, into an opaque image and copied while nothing it shows
// changes; when only some tiles change, only the rows they covered or now
// cover are painted again. Only for whole device pixels, where the copy
// matches a direct paint exactly.
bool ScheduleView::drawCachedColumn(QPainter& p, int column, const QRect& exposed, DateTime now) {
  const double dpr = p.deviceTransform().m11();
  QPaintDevice* target = p.paintEngine()->paintDevice();
  // Whole-pixel edges, so that neighbouring images meet without a seam and can be copied without
  // resampling.
  const int x0 = static_cast<int>(std::floor(geo_.colLeftX(column)));
  const int x1 = columnRightEdge(column);
  const QRect area(x0, 0, x1 - x0, static_cast<int>(std::ceil(geo_.contentHeight())));
  const QRect shown = area & exposed;
  // Nothing to show still counts as done; false would make paintColumns paint the column directly.
  if (shown.isEmpty()) return true;
  // Using the target image's own format spares a conversion on every copy.
  const QImage::Format format = target->devType() == QInternal::Image
                                    ? static_cast<QImage*>(target)->format()
                                    : QImage::Format_ARGB32_Premultiplied;
  ColumnStamp stamp = columnStamp(column, now);
  // These matter to the image but not to its content: another ratio, format or size needs a new
  // one.
  stamp.frame = qHashMulti(stamp.frame, dpr, int(format), area.width(), area.height());
  // A column seen for the first time gets an empty entry here, and its null image makes it
  // `fresh`.
  ColumnImage& cached = columnImages_[column];
  // Whole bands down the column, as a full paint takes them, so both give
  // the same pixels; across it, only as far as a changed tile reaches.
  QRegion dirty;
  const bool fresh = cached.image.isNull() || cached.frame != stamp.frame;
  const auto addTile = [&](const TileStamp& tile) {
    // Rows are widened to whole bands: a tile from 50 to 80 dirties 48 to 96. The clamps keep the
    // part inside the image.
    const int from = std::max(0, static_cast<int>(std::floor(tile.top / kBand)) * kBand);
    const int to =
        std::min(area.height(), static_cast<int>(std::ceil(tile.bottom / kBand)) * kBand);
    const int left = std::max(x0, static_cast<int>(std::floor(tile.left)));
    const int right = std::min(x1, static_cast<int>(std::ceil(tile.right)));
    if (from < to && left < right) dirty += QRect(left, from, right - left, to - from);
  };
  if (fresh) {
    dirty = area;
  } else {
    // Old extents come from the cached stamp and new ones from the current stamp. A moved tile
    // needs both: the first pass clears where it was, the second draws where it is. Removed tiles
    // show up only in the first, added ones only in the second.
    for (auto it = cached.tiles.cbegin(); it != cached.tiles.cend(); ++it) {
      const auto next = stamp.tiles.constFind(it.key());
      if (next == stamp.tiles.cend() || next->hash != it->hash) addTile(*it);
    }
    for (auto it = stamp.tiles.cbegin(); it != stamp.tiles.cend(); ++it) {
      const auto before = cached.tiles.constFind(it.key());
      if (before == cached.tiles.cend() || before->hash != it->hash) addTile(*it);
    }
  }
  if (!dirty.isEmpty()) {
    if (fresh) {
      // The image is allocated in device pixels; with the ratio set, the painter still works in
      // logical units.
      cached.image = QImage(area.size() * dpr, format);
      cached.image.setDevicePixelRatio(dpr);
    }
    QPainter q(&cached.image);
    // Maps view coordinates into the image, so the painters below need no knowledge of it.
    q.translate(-x0, 0);
    const Theme& t = theme();
    // `exposed_` serves as the clip for each part below, letting the block painters skip tiles
    // outside it. The view's own value must be put back afterwards, as later columns and painting
    // rely on it.
    const QRect kept = exposed_;
    for (int y = 0; y < area.height(); y += kBand) {
      const QRegion band = dirty & QRect(x0, y, area.width(), std::min(kBand, area.height() - y));
      for (const QRect& part : band) {
        exposed_ = part;
        q.setClipRect(exposed_);
        // Fill and grid lines are painted without antialiasing, the tiles with it. The opaque fill
        // must come first, since it erases what the part held before.
        q.setRenderHint(QPainter::Antialiasing, false);
        q.fillRect(exposed_, t.color(t.colors.surface));
        // QRect::right() is the last pixel inside, so one is added to get the real edge.
        paintHourLines(q, geo_, t, area, area.left(), area.right() + 1);
        paintDayLines(q, geo_, t, area);
        q.setRenderHint(QPainter::Antialiasing);
        // Same order as painting directly, where the left column comes first: its tiles lie under
        // this column's spills and events.
        for (const auto& e : reachingIn(column)) paintEventBlock(q, *e, column - 1, now);
        paintColumnBlocks(q, column, now);
      }
    }
    exposed_ = kept;
    q.end();
  }
  // Stored only after the repaint, so the stamp always describes the pixels now in the image.
  cached.frame = stamp.frame;
  cached.tiles = std::move(stamp.tiles);
  // The source rectangle is in device pixels: at ratio 2, a part 10 across and 20 down from the
  // column's corner is read from 20, 40.
  p.drawImage(QRectF(shown), cached.image,
              QRectF((shown.topLeft() - area.topLeft()) * dpr, shown.size() * dpr));
  return true;
}

// Holds one laid-out look per event id and rebuilds it when the key differs. The result refers
// into the cache, so finish with it before asking for another tile.
const ScheduleView::TileContent& ScheduleView::tileContent(const Event& e, int column,
                                                           double height, DateTime now) {
  const double colW = geo_.colWX(column);
  const double slotW = slotRect(column, e.id).second;
  // Height enters only as the two thresholds that decide what is shown: 38 for the time line, 56
  // for notes and chips. Resizing a tile from 40 to 50 thus keeps its layout. The clock counts in
  // whole minutes.
  QString key =
      QString::number(dataGen_) + u'|' + QString::number(e.updatedAt.millisSinceEpoch() / 1000) +
      u'|' + QString::number(std::lround(colW)) + u'|' +
      QString::number(now.millisSinceEpoch() / 60000) + u'|' + (height >= 38 ? u'1' : u'0') +
      (height >= 56 ? u'1' : u'0') + u'|' + QString::number(themeHash_);
  // Text is laid out ahead of the paint, so the tile's own width counts too;
  // a previewed copy has its own start and length under the same id.
  key += u'|' + QString::number(std::lround(slotW));
  if (const auto& preview = app_.dragPreview().value();
      preview && (preview->starts.contains(e.id) || preview->durations.contains(e.id)))
    key += QStringLiteral("|p") + QString::number(e.start.millisSinceEpoch()) + u',' +
           QString::number(e.durationMinutes);
  auto it = tileCache_.find(e.id);
  if (it != tileCache_.end() && it->key == key) return *it;

  const Theme& t = theme();
  auto look = std::make_shared<TileLook>();
  TileLook& k = *look;
  k.traits = tileTraits(e, column);
  k.badge = tileBadge(k.traits);
  k.grip = tileHasGrip(k.traits);
  if (k.badge == TileBadge::provider) {
    const auto calendar = e.calendarId ? app_.calendarById(*e.calendarId) : nullptr;
    k.provider =
        calendar && !calendar->sourceKind.isEmpty() ? calendar->sourceKind : QStringLiteral("ics");
  }
  const QColor base = e.isHard ? role(t, t.colors.secondaryContainer, t.colors.secondary)
                               : role(t, t.colors.primaryContainer, t.colors.primary);
  k.fill = modeTint(app_, t, e.modeId, {.alpha = 0.5, .base = base}).value_or(base);
  // Picked against the full fill; a ghosted tile then replaces both colours, as its fill is nearly
  // transparent.
  k.text = readableOn(k.fill, t.color(t.colors.onSurface));
  if (k.traits.ghosted) {
    k.fill = withAlpha(k.fill, 0.05);
    k.text = withAlpha(role(t, t.colors.onSurfaceVariant, t.colors.onSurface), 0.8);
  }
  // The start is included and the end is not, so of two back-to-back events only one is running.
  const bool running = e.start <= now && now < e.end();
  k.borderWidth = running ? 2 : 1;
  k.border = running ? t.color(t.colors.primary)
                     : modeColor(app_, e.modeId)
                           .value_or(e.isHard ? t.color(t.colors.secondary)
                                              : withAlpha(neutralOutline(t), 0.7));
  k.padLeft = k.grip ? 18 : 6.5;
  // Room on the right for a badge, else for the shared icon, else a plain margin.
  k.padRight = k.badge != TileBadge::none ? 20 : e.shareId ? 18 : 6;
  const double textW = std::max(0.0, slotW - k.padLeft - k.padRight);
  const int nameLines = k.traits.compact || (k.traits.touch && colW < 150) ? 2 : 1;
  // Beside a badge the shared icon sits further in: the name stops before it
  // rather than running under it.
  const double nameW = k.badge != TileBadge::none && e.shareId ? std::max(0.0, textW - 18) : textW;
  k.name = wrappedLines(e.name, nameW, nameFont_, nameLines);
  const bool tiers = !k.traits.ghosted;
  // Ghosted tiles show their name only, whatever their height.
  if (tiers && height >= 38) {
    const DateTime end = e.end();
    QString line = fmtTimeRange(e.start, end);
    // Compares local calendar days, so an event from 23:00 lasting 120 minutes is marked.
    if (!sameDay(e.start.toLocal(), end.toLocal())) line += QStringLiteral(" (+1)");
    line += QStringLiteral(" · ") + QString::number(e.durationMinutes) + u'm';
    k.time = elidedStaticLine(line, textW, timeFont_);
  }
  if (tiers && height >= 56) {
    QString notes = app_.displayNotesFor(e).trimmed();
    if (!notes.isEmpty()) {
      if (settingsScope_ && settingsScope_->markdownNotesEnabled()) notes = markdownPreview(notes);
      k.notes = wrappedLines(notes, textW, timeFont_, 2);
    }
    if (!e.labelIds.isEmpty())
      k.chips = labelChips(app_, t, e.labelIds, {.fontSize = 10, .maxWidth = textW});
  }
  // The first task that exists and has a goal decides; tasks no longer in the store are passed
  // over.
  std::optional<QString> goal;
  for (const QString& id : e.taskIds) {
    const auto task = app_.taskStore().byId(id);
    if (task && task->goalId) {
      goal = task->goalId;
      break;
    }
  }
  if (hasVisiblePath(app_, e.pathIds, goal)) {
    k.stripe = pathStripe(app_, e.pathIds,
                          {.goalId = goal,
                           .radius = CornerRadii::left(tokens::kRadiusTile),
                           .width = k.grip ? kTileGripWidth : 3.5});
    // The unfold mark needs a grip and 30 units of height. Over a stripe its ink is chosen to read
    // on the first path colour; otherwise it follows the text.
    if (k.grip && height >= 30) {
      const auto first = firstPathColor(app_, e.pathIds, goal);
      k.unfoldInk =
          first ? withAlpha(readableOn(*first, QColor(Qt::white)), 0.85) : withAlpha(k.text, 0.5);
    }
  } else if (k.grip && height >= 30) {
    k.unfoldInk = withAlpha(k.text, 0.5);
  }

  // Built from the results, not from the cache key. The key changes every minute, but a rebuilt
  // look with the same content gets the same hash, and the column image is kept. A new visible
  // field in the look has to be added here.
  size_t h = qHashMulti(0, k.fill.rgba(), k.text.rgba(), k.border.rgba(), k.borderWidth,
                        int(k.badge), k.provider, k.grip, k.traits.ghosted, k.traits.hard,
                        k.traits.passedThrough, k.traits.touch, k.traits.compact, k.traits.shared,
                        k.padLeft, k.padRight, k.time.text());
  for (const QStaticText& line : k.name) h = qHashMulti(h, line.text());
  for (const QStaticText& line : k.notes) h = qHashMulti(h, line.text());
  for (const LabelChips::Chip& chip : k.chips.chips())
    h = qHashMulti(h, chip.text, chip.box.x(), chip.box.y());
  for (const QColor& c : k.stripe.colors()) h = qHashMulti(h, c.rgba());
  h = qHashMulti(h, k.stripe.width(), k.unfoldInk ? k.unfoldInk->rgba() : 0u);
  k.hash = h;
  k.nameLine = QFontMetricsF(nameFont_).height();
  k.smallLine = QFontMetricsF(timeFont_).height();
  // Wrapping may yield no lines at all, so the front is read only when there is one.
  const QStaticText name = k.name.empty() ? QStaticText() : k.name.front();
  return *tileCache_.insert(e.id, TileContent{key, name, k.time, std::move(look)});
}

// Draws one timed event, directly or into a column image. An empty `exposed_` means no clip, so
// nothing is skipped then.
void ScheduleView::paintEventBlock(QPainter& p, const Event& e, int column, DateTime now) {
  const QRectF r = tileRect(e, column);
  const QRect& clip = exposed_;
  // A short tile's title may hang a few pixels below it.
  if (r.width() <= 0 ||
      (!clip.isEmpty() && (r.top() - 1 > clip.bottom() || r.bottom() + 8 < clip.top() ||
                           r.left() - kTileReach > clip.right() + 1)))
    return;
  const double fullH = tileFullHeight(e);
  const TileContent& content = tileContent(e, column, fullH, now);
  // How far right a tile paints depends on its look, so this test has to wait until the content is
  // there.
  if (!clip.isEmpty() && tilePaintedRight(*content.look, r) + kTileReach < clip.left()) return;
  paintTile(p,
            {.rect = r,
             .fullHeight = fullH,
             .opacity = (e.end() <= now ? kPastOpacity : 1) *
                        (e.id == draggedId_ ? kDraggedSourceOpacity : 1),
             .hard = e.isHard,
             .selected = app_.selection().containsEvent(e.id),
             .tagHover = e.id == tagHoverId_},
            *content.look, nameFont_, timeFont_, theme());
}

// Used by both the painter and columnStamp, so a changed spill colour also renews the cached
// image.
QColor ScheduleView::spillFill(const Event& e) const {
  const Theme& t = theme();
  return modeTint(app_, t, e.modeId, {.alpha = 0.4})
      .value_or(withAlpha(role(t, t.colors.primaryContainer, t.colors.primary), 0.4));
}

// `overflow` is the number of minutes past the column boundary; the block starts at the top of the
// column and is never lower than a tile's minimum height.
void ScheduleView::paintSpillBlock(QPainter& p, const Event& e, int column, double overflow) {
  const Theme& t = theme();
  // Ten units are left free, three of them on the left: a column 100 wide gets a block from 3 to
  // 93.
  const double usable = std::max(0.0, geo_.colWX(column) - 10);
  const QRectF r(geo_.colLeftX(column) + 3, 0, usable,
                 std::max(kMinTileHeight, geo_.minutesToY(overflow)));
  if (!exposed_.isEmpty() && !r.adjusted(-1, -1, 1, 1).intersects(exposed_)) return;
  paintSpill(p, r, spillFill(e), spillLabel(e), timeFont_,
             e.id == draggedId_ ? kDraggedSourceOpacity : 1, t);
}

void ScheduleView::paintMicroEvent(QPainter& p, const Event& e, int column, DateTime now) {
  const QRectF box = microBox(e, column);
  // The pill is 17 high and needs that much room over the line. An event at y = 12 would push it
  // out of the top, so there it hangs below.
  const bool above = geo_.minutesToY(geo_.winMinutes(e.start)) >= 17;
  const Theme& t = theme();
  p.save();
  // Having no length, the event is past as soon as its moment is over; at exactly `now` it is
  // still at full strength.
  p.setOpacity((e.start < now ? kPastOpacity : 1) *
               (e.id == draggedId_ ? kDraggedSourceOpacity : 1));
  // The selection tint fills the whole box and goes down first, so that pill and line stay
  // readable on it.
  if (app_.selection().containsEvent(e.id)) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.color(t.colors.secondary), kMicroSelectionAlpha));
    p.drawRoundedRect(box, 4, 4);
  }
  // The lock stands for a hard event as well as for one whose share may not be edited.
  paintMicroVisual(p, {e.name, above, e.isHard || !app_.canEditShare(e.shareId)}, box, t);
  p.restore();
}

}  // namespace lumenfold
