#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "util/date_time.h"
#include "util/ics/ics_model.h"
#include "util/json.h"

namespace lumenfold {

class Calendar;

// One provider event object (a Google Calendar v3 event resource) as a feed
// entry; none for a cancelled or unreadable object.
std::optional<IcsEvent> feedItemFromGoogleEvent(const Json& event);
// The same for a Microsoft Graph v1.0 event resource, whose times are UTC
// without a zone designator.
std::optional<IcsEvent> feedItemFromOutlookEvent(const Json& event);
// The mapping of a calendar's `sourceKind`: "outlook" reads Graph, anything
// else Google.
std::optional<IcsEvent> feedItemFromProviderEvent(const QString& kind, const Json& event);

// A Graph date-time text read as UTC (a "Z" is added unless present); none
// when unreadable.
std::optional<DateTime> parseGraphUtc(const QString& text);
// Local midnight of the UTC date 12 hours after `instant`: an all-day
// boundary at midnight UTC keeps its date in every zone.
DateTime dateOfAllDayBoundary(DateTime instant);

// A change from a provider: an entry to insert or replace, or the removal
// of `uid` when `item` is none.
struct DeltaRecord {
  std::optional<IcsEvent> item;
  QString uid;

  bool operator==(const DeltaRecord&) const = default;
};

// The sync window around an anchor: 30 days back, 400 days ahead.
inline constexpr std::chrono::seconds kWindowBack{30 * 86400};
inline constexpr std::chrono::seconds kWindowAhead{400 * 86400};
bool inSyncWindow(DateTime start, DateTime anchor);

// The changes of a delta listing. An entry outside the window of `anchor`
// is dropped, leaving a stored entry with its id as it was; an unmappable
// object that is no removal by the provider's rules changes nothing.
QList<DeltaRecord> deltaRecords(const QString& kind, const Json& events,
                                std::optional<DateTime> anchor);

// The calendar's whole new feed: its stored entries that the delta does
// not touch, in stored order, then the delta's entries (the last record of
// an id wins, at the place of its first).
QList<IcsEvent> snapshotPlusDelta(const Calendar& calendar, const QList<DeltaRecord>& delta);

}  // namespace lumenfold
