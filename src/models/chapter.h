#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "models/recurrence.h"
#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// A named span of whole days.
class Chapter : public SyncEntity, public Taggable {
 public:
  // `id`, `name`, `note`, `startDate` and `endDate` are always given.
  struct Args {
    QString id;
    QString name;
    QString note;
    DateTime startDate;
    DateTime endDate;
    QStringList goalIds;
    QStringList impliedGoalIds;
    QStringList pathIds;
    std::optional<QString> modeId;
    QStringList labelIds;
    std::optional<QString> calendarId;
    Recurrence recurrence;
    std::optional<QString> seriesId;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Chapter(Args args);

  RecordKind recordKind() const override { return RecordKind::Chapter; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Chapter> fromJson(const Json& json);

  // Whether the calendar day of `date` lies in the span, both ends included;
  // each value is read in the zone it holds, times of day play no part.
  bool contains(DateTime date) const;

  QString id;
  QString name;
  QString note;
  DateTime startDate;
  DateTime endDate;
  QStringList goalIds;
  // The ids of goalIds that came in implicitly; always a subset of goalIds.
  QStringList impliedGoalIds;
  // pathIds, modeId, labelIds come from Taggable.
  std::optional<QString> calendarId;
  Recurrence recurrence;
  std::optional<QString> seriesId;
  DateTime createdAt;
};

// A chapter band being dragged, and which of its days the pointer holds.
struct ChapterDrag {
  std::shared_ptr<Chapter> chapter;
  // Days from the chapter's start to the grabbed day; past 6 for a chapter
  // that began in an earlier week.
  int grabOffset = 0;

  // Counts calendar days: a 23-hour night in between would cut 24-hour
  // days one short.
  static ChapterDrag grabbedOn(std::shared_ptr<Chapter> chapter, DateTime day);

  // The first and last day, as local midnights, that the chapter covers when
  // the grabbed day lands on `day`; the chapter keeps its number of days.
  std::pair<DateTime, DateTime> spanDroppedOn(DateTime day) const;
};

}  // namespace lumenfold
