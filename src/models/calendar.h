#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/sync_entity.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// One entry of a calendar's source as last merged, with the record made
// from it.
struct CalendarItem {
  QString uid;
  // The event (kind "event") or chapter (kind "chapter") made from the entry;
  // "" once that record was taken out of the calendar.
  QString eventId;
  QString name;
  DateTime start;
  int durationMinutes = 60;
  QString notes;
  QString kind = QStringLiteral("event");
  // What an event rebuilt from the entry gets back when the calendar is
  // switched on again.
  QStringList taskIds;
  QStringList labelIds;
  std::optional<QString> modeId;

  Json toJson() const;
  static CalendarItem fromJson(const Json& json);
};

// Events (and, for feeds, chapters) from one source: a local list, an
// imported file, a subscribed feed or a provider calendar.
class Calendar : public SyncEntity {
 public:
  struct Args {
    QString id;
    QString name;
    QString fileName;
    QString sourceUrl;
    QString sourceKind = QStringLiteral("ics");
    std::optional<DateTime> lastFetchedAt;
    bool enabled = true;
    bool ghostNewEvents = false;
    std::optional<QString> defaultModeId;
    QList<CalendarItem> items;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Calendar(Args args);

  QString id;
  QString name;
  QString fileName;  // imported file; "" otherwise
  // Feed address, or the provider's calendar id for "google" and "outlook".
  QString sourceUrl;
  QString sourceKind = QStringLiteral("ics");  // "ics", "google" or "outlook"
  std::optional<DateTime> lastFetchedAt;
  bool enabled = true;
  bool ghostNewEvents = false;
  std::optional<QString> defaultModeId;
  QList<CalendarItem> items;
  DateTime createdAt;

  // Subscribed feeds and provider calendars; not local lists or imports.
  bool isSubscription() const { return !sourceUrl.isEmpty(); }

  RecordKind recordKind() const override { return RecordKind::Calendar; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Calendar> fromJson(const Json& json);
};

}  // namespace lumenfold
