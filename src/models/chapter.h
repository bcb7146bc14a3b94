#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/recurrence.h"
#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// The optional constructor arguments of a chapter, with their defaults.
struct ChapterInit {
  QStringList goalIds{};
  QStringList impliedGoalIds{};
  QStringList pathIds{};
  std::optional<QString> modeId{};
  QStringList labelIds{};
  std::optional<QString> calendarId{};
  Recurrence recurrence{};
  std::optional<QString> seriesId{};
  // Left out: the moment of construction.
  std::optional<DateTime> createdAt{};

  QString ownerId = QStringLiteral("default");
  std::optional<DateTime> updatedAt{};
  bool deleted = false;
  bool dirty = false;
  qint64 serverSeq = 0;
};

// A named span of whole days.
class Chapter : public SyncEntity, public Taggable {
 public:
  using Init = ChapterInit;

  Chapter(QString id, QString name, QString note, DateTime startDate, DateTime endDate,
          ChapterInit init = {});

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

}  // namespace lumenfold
