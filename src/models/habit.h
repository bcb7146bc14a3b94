#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string_view>

#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

enum class HabitType { routine, cued, logging };
inline constexpr std::array<std::string_view, 3> kHabitTypeNames = {"routine", "cued", "logging"};

enum class CuePlacement { before, after, subtask };
inline constexpr std::array<std::string_view, 3> kCuePlacementNames = {"before", "after",
                                                                       "subtask"};

HabitType habitTypeFromName(const Json& name);
CuePlacement cuePlacementFromName(const Json& name);

// A habit of the older schema; it lives only while the database upgrade
// turns it into a template. Its numbers are kept as stored. Several fields are
// carried for the record's JSON form and read by nothing.
class Habit : public SyncEntity, public Taggable {
 public:
  struct Args {
    QString id;
    QString name;
    HabitType type = HabitType::routine;
    std::optional<QString> seriesId;
    QStringList taskIds;
    qint64 estimatedMinutes = 0;
    qint64 establishDays = 0;
    bool disabled = false;
    qint64 completionTarget = 0;
    qint64 partialTarget = 0;
    QStringList cueTargetIds;
    CuePlacement cuePlacement = CuePlacement::before;
    qint64 cueBeforeMinutes = 0;
    qint64 cueAfterMinutes = 0;
    QStringList pathIds;
    std::optional<QString> modeId;
    QStringList labelIds;
    std::optional<QString> goalId;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Habit(Args args);

  RecordKind recordKind() const override { return RecordKind::Habit; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;

  QString id;
  QString name;
  HabitType type = HabitType::routine;
  std::optional<QString> seriesId;
  QStringList taskIds;
  qint64 estimatedMinutes = 0;
  qint64 establishDays = 0;
  bool disabled = false;
  qint64 completionTarget = 0;
  qint64 partialTarget = 0;
  QStringList cueTargetIds;
  CuePlacement cuePlacement = CuePlacement::before;
  qint64 cueBeforeMinutes = 0;
  qint64 cueAfterMinutes = 0;
  // pathIds, modeId, labelIds come from Taggable.
  std::optional<QString> goalId;
  DateTime createdAt;
};

}  // namespace lumenfold
