#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

#include "util/overlap_layout.h"
#include "widgets/schedule/schedule_geometry.h"

namespace lumenfold {

class Event;

// Where everything of the grid goes, without a widget: the columns, the
// events of each day, their overlap slots and the rectangles of their
// tiles, with the caches that keep a rebuild cheap.
class ScheduleLayout {
 public:
  using EventPtr = std::shared_ptr<Event>;
  using EventLists = QList<QList<EventPtr>>;
  // The events of each given day, sorted by start.
  using DayQuery = std::function<EventLists(const QList<DateTime>&)>;

  static constexpr double kMinColumnWidth = 12;
  static constexpr double kMinTileHeight = 18;
  // Pixels a later overlapping event's top must lie below an earlier one's
  // to nest in it rather than sit beside it.
  static constexpr double kNestDistance = 26;

  // What a build depends on besides the geometry.
  struct Inputs {
    // Raised by every model change and by every drag preview change.
    int dataGen = 0;
    int previewGen = 0;
    bool batchLinks = true;
    // A drag in progress keeps the slots it began with.
    bool frozen = false;
  };

  ScheduleGeometry geo;

  // Lays the columns out in `width` and places the events of every column,
  // reusing what did not change.
  void build(double width, const Inputs& inputs, const DayQuery& query);

  const EventLists& columnEvents() const { return colEvents_; }
  // The events of any column, overscan ones included.
  const QList<EventPtr>& eventsOfColumn(int column) const;
  // Day keys whose slots the last build computed afresh.
  const QStringList& lastSlotMisses() const { return slotMisses_; }
  // A column wide enough to be drawn: visible ones from 12 px, every
  // overscan one.
  bool columnPainted(int column) const;

  // Left edge and width in pixels of an event's tile in a column.
  std::pair<double, double> slotRect(int column, const QString& eventId) const;
  // The tile as drawn: cut at the end of its window, at least 18 px high.
  QRectF tileRect(const Event& e, int column) const;
  // The pixels of the event's whole duration, at least 18.
  double tileFullHeight(const Event& e) const;
  // The part past the window's end of an event of the day before `column`.
  QRectF spillRect(const Event& e, int column) const;

 private:
  struct DayEventsCache {
    int gen = -1;
    int previewGen = -1;
    QString key;
    EventLists lists;
  };
  struct SlotCacheEntry {
    QString signature;
    OverlapSlots placement;
  };

  OverlapSlots slotsFor(int column, const QList<EventPtr>& events, int minOverlap, double minBlock,
                        bool batchLinks, QSet<QString>& usedKeys);
  OverlapSlots layoutColumnSlots(const QList<EventPtr>& events, int column, int threshold,
                                 double minSpan, bool batchLinks) const;

  DayEventsCache eventsCache_;
  EventLists colEvents_;
  // Extended-list position of column -ov(), so column j is at j + base.
  int extendedBase_ = 1;
  EventLists extendedEvents_;
  QList<OverlapSlots> slots_;
  QHash<int, OverlapSlots> offscreenSlots_;
  QHash<QString, SlotCacheEntry> slotCache_;
  QStringList slotMisses_;
};

}  // namespace lumenfold
