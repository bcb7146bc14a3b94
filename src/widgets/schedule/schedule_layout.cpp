/*
 * Turns the visible days and their events into tile rectangles. A build sets the column widths,
 * fetches the events of the visible and overscan days, and gives each column's events overlap
 * slots; the rectangle methods then combine those slots with the geometry, so build must run
 * first. Two caches keep repeated builds cheap: one holds the event lists, keyed by generation
 * counters and days, the other the slots per day, keyed by a signature of their inputs. Columns
 * are numbered from the first visible day, so overscan columns before it are negative.
 */
#include "widgets/schedule/schedule_layout.h"

#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"

namespace lumenfold {

void ScheduleLayout::build(double width, const Inputs& inputs, const DayQuery& query) {
  geo.layoutColumns(width);
  const int n = geo.columnCount();
  const int o = geo.ov();

  const QList<DateTime> extended = geo.extendedDays();
  QStringList keys;
  keys.reserve(extended.size());
  for (const DateTime& d : extended) keys.append(dayKey(d));
  // The window start is part of the key because it decides which day an event falls in.
  const QString key = keys.join(u',') + u'|' + QString::number(geo.dayStartMinutes);
  if (eventsCache_.gen != inputs.dataGen || eventsCache_.previewGen != inputs.previewGen ||
      eventsCache_.key != key)
    eventsCache_ = {inputs.dataGen, inputs.previewGen, key, query(extended)};
  extendedEvents_ = eventsCache_.lists;
  // The extended list starts o + 1 days before the first visible one. With o = 2, column 0 is at
  // index 3, column -2 at index 1, and index 0 holds the day before that.
  extendedBase_ = o + 1;
  colEvents_ = extendedEvents_.mid(extendedBase_, n);

  slotMisses_.clear();
  // The event lists above are already renewed; only the slots stay, so tiles don't change places
  // during a drag. A changed column count still forces new slots.
  if (inputs.frozen && slots_.size() == n) return;
  // Pixel distances become minutes here, so both limits change with zoom: at 120 px per hour, 26
  // px are 13 minutes and 18 px are 9.
  const int minOverlap = std::clamp(static_cast<int>(std::lround(geo.yToMinutes(kNestDistance))),
                                    1, kMinutesPerDay);
  const double minBlock = std::round(geo.yToMinutes(kMinTileHeight));
  QSet<QString> used;
  slots_.clear();
  for (int j = 0; j < n; ++j)
    slots_.append(slotsFor(j, colEvents_[j], minOverlap, minBlock, inputs.batchLinks, used));
  offscreenSlots_.clear();
  for (int j = -o; j < n + o; ++j)
    if (j < 0 || j >= n)
      offscreenSlots_.insert(
          j, slotsFor(j, eventsOfColumn(j), minOverlap, minBlock, inputs.batchLinks, used));
  // Forgets days this build did not use, so the cache does not grow while the user moves through
  // dates.
  for (auto it = slotCache_.begin(); it != slotCache_.end();)
    it = used.contains(it.key()) ? std::next(it) : slotCache_.erase(it);
}

// Out of range gives a static empty list, so the returned reference is valid in either case.
const QList<ScheduleLayout::EventPtr>& ScheduleLayout::eventsOfColumn(int column) const {
  static const QList<EventPtr> none;
  const int i = column + extendedBase_;
  return i >= 0 && i < extendedEvents_.size() ? extendedEvents_[i] : none;
}

bool ScheduleLayout::columnPainted(int column) const {
  const int n = geo.columnCount();
  const int o = geo.ov();
  return column >= -o && column < n + o &&
         !(column >= 0 && column < n && geo.colWX(column) < kMinColumnWidth);
}

OverlapSlots ScheduleLayout::slotsFor(int column, const QList<EventPtr>& events, int minOverlap,
                                      double minBlock, bool batchLinks,
                                      QSet<QString>& usedKeys) {
  if (geo.colWX(column) < kMinColumnWidth) return {};
  const QString key = dayKey(geo.dateOfCol(column));
  // Marked on hits too, or build would evict the entry just used.
  usedKeys.insert(key);
  // Holds the inputs the placement depends on. The width is rounded, so changes below a pixel may
  // reuse the old slots.
  QString signature = QString::number(minOverlap) + u'|' + QString::number(minBlock) + u'|' +
                      QString::number(geo.dayStartMinutes) + u'|' + (batchLinks ? u'1' : u'0') +
                      u'|' + QString::number(std::lround(geo.colWX(column)));
  for (const auto& e : events) {
    signature += u';' + e->id + u',' + QString::number(e->start.millisSinceEpoch()) + u',' +
                 QString::number(e->durationMinutes) + u',' + e->batchId.value_or(QString()) +
                 u',' + QString::number(e->updatedAt.millisSinceEpoch());
  }
  const auto hit = slotCache_.constFind(key);
  if (hit != slotCache_.cend() && hit->signature == signature) return hit->placement;
  OverlapSlots computed = layoutColumnSlots(events, column, minOverlap, minBlock, batchLinks);
  slotMisses_.append(key);
  slotCache_.insert(key, {signature, computed});
  return computed;
}

// Each span is at least as long as its tile is drawn, so a short tile that
// reaches into the next event is placed beside it rather than under it.
OverlapSlots ScheduleLayout::layoutColumnSlots(const QList<EventPtr>& events, int column,
                                               int threshold, double minSpan,
                                               bool batchLinks) const {
  QList<EventSpan> spans;
  spans.reserve(events.size());
  const int minLength = static_cast<int>(std::ceil(minSpan));
  for (const auto& e : events) {
    // Events without a duration get no slot; slotRect gives them the full usable width.
    if (e->durationMinutes < 1) continue;
    const int start = geo.winMinutes(e->start);
    // With a minimum of 9, a 5-minute event at 600 takes 600 to 609.
    spans.append({start, start + std::max(e->durationMinutes, minLength), e->id});
  }
  OverlapSlots placed = computeOverlapLayout(spans, threshold);
  if (!batchLinks || geo.colWX(column) < 40) return placed;
  QList<GapInterval> gaps;
  for (const BatchGapPair& pair : batchGapSpans(events))
    gaps.append({geo.winMinutes(pair.above->start) + pair.above->durationMinutes,
                 geo.winMinutes(pair.below->start)});
  if (gaps.isEmpty()) return placed;
  // 18 px as a share of the usable width, at most half of it: a 100 px column gives 18 / 90 = 0.2.
  // The inner max prevents a division by zero.
  const double minLeft = std::clamp(18 / std::max(geo.colWX(column) - 10, 1.0), 0.0, 0.5);
  return nudgeSlotsForGaps(spans, gaps, placed, minLeft);
}

// Slots are fractions of the column less 10 px. In a 100 px column, a half-width slot at 0.5 is 45
// - 2 = 43 px wide and starts 3 + 45 = 48 px in. An event without a slot fills the usable width.
std::pair<double, double> ScheduleLayout::slotRect(int column, const QString& eventId) const {
  const double usable = std::max(0.0, geo.colWX(column) - 10);
  const double left = geo.colLeftX(column) + 3;
  const OverlapSlots* map = nullptr;
  if (column >= 0 && column < slots_.size())
    map = &slots_[column];
  else if (const auto it = offscreenSlots_.constFind(column); it != offscreenSlots_.cend())
    map = &*it;
  const auto slot = map ? map->constFind(eventId) : OverlapSlots::const_iterator();
  if (!map || slot == map->cend()) return {left, usable};
  double w = slot->width * usable;
  if (slot->width < 0.999) w = std::max(16.0, w - 2);
  return {left + slot->left * usable, std::clamp(w, 0.0, usable)};
}

double ScheduleLayout::tileFullHeight(const Event& e) const {
  return std::max(kMinTileHeight, geo.minutesToY(e.durationMinutes));
}

// A 120-minute event at minute 1380 is drawn for 60 minutes here; spillRect covers the other 60 at
// the top of the next column.
QRectF ScheduleLayout::tileRect(const Event& e, int column) const {
  const int startMin = geo.winMinutes(e.start);
  const auto [left, width] = slotRect(column, e.id);
  const double h = std::max(
      kMinTileHeight, geo.minutesToY(std::min(e.durationMinutes, kMinutesPerDay - startMin)));
  return QRectF(left, geo.minutesToY(startMin), width, h);
}

QRectF ScheduleLayout::spillRect(const Event& e, int column) const {
  const double overflow = geo.winMinutes(e.start) + e.durationMinutes - kMinutesPerDay;
  return QRectF(geo.colLeftX(column) + 3, 0, std::max(0.0, geo.colWX(column) - 10),
                std::max(kMinTileHeight, geo.minutesToY(overflow)));
}

}  // namespace lumenfold
