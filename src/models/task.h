#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/recurrence.h"
#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/day_minutes.h"
#include "util/json.h"

namespace lumenfold {

class Event;

// The planner's unit of work.
class Task : public SyncEntity, public Taggable {
 public:
  // `id`, `name` and `estimatedMinutes` are always given.
  struct Args {
    QString id;
    QString name;
    QString description;
    std::optional<DateTime> assignedDate;
    std::optional<DateTime> dueDate;
    std::optional<int> dueMinutes;
    int estimatedMinutes = 0;
    QStringList eventIds;
    QStringList dependencyIds;
    QStringList tagIds;
    QStringList pathIds;
    std::optional<QString> modeId;
    QStringList labelIds;
    bool isCompleted = false;
    bool archived = false;
    bool isDisposable = false;
    bool toBacklog = false;
    bool toNextDay = false;
    Recurrence recurrence;
    std::optional<QString> seriesId;
    std::optional<QString> parentId;
    std::optional<DateTime> createdAt;  // now when not given
    std::optional<QString> habitId;
    std::optional<QString> cueAnchorEventId;
    std::optional<QString> goalId;
    std::optional<QString> chapterId;
    std::optional<QString> templateId;
    std::optional<QString> batchId;
    int batchOrder = 0;
    int batchGapBefore = 0;
    std::optional<QString> calendarId;
    QString location;
    QStringList claimedBy;
    SyncEntity::Init sync;
  };

  explicit Task(Args args);

  RecordKind recordKind() const override { return RecordKind::Task; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Task> fromJson(const Json& json);

  // The wall-clock minute `dueMinutes` (end of day, 23:59, when none) on
  // the due day; none without a due day.
  std::optional<DateTime> dueMoment() const;
  // `today` is today's local midnight.
  bool isOverdue(DateTime today) const;
  bool isDueToday(DateTime today) const;

  // Drops every claim of a shared task; answers whether anything changed.
  // Callers touch the task.
  bool unclaimAll();
  bool unclaimIfUnplanned();

  // A new event that schedules this task; the caller stores it.
  std::shared_ptr<Event> createEvent(const QString& eventId, DateTime start);

  // Sorts by batchOrder, then by id; takes tasks or shared pointers to them.
  struct ByBatchOrderThenId {
    bool operator()(const Task& a, const Task& b) const;
    bool operator()(const std::shared_ptr<Task>& a, const std::shared_ptr<Task>& b) const {
      return (*this)(*a, *b);
    }
  };
  static constexpr ByBatchOrderThenId byBatchOrderThenId{};

  QString id;
  QString name;
  QString description;
  std::optional<DateTime> assignedDate;
  std::optional<DateTime> dueDate;
  std::optional<int> dueMinutes;
  int estimatedMinutes = 0;
  QStringList eventIds;
  QStringList dependencyIds;
  QStringList tagIds;
  // pathIds, modeId, labelIds come from Taggable.
  bool isCompleted = false;
  bool archived = false;
  bool isDisposable = false;
  bool toBacklog = false;
  bool toNextDay = false;
  Recurrence recurrence;
  std::optional<QString> seriesId;
  std::optional<QString> parentId;
  DateTime createdAt;
  std::optional<QString> habitId;
  std::optional<QString> cueAnchorEventId;
  std::optional<QString> goalId;
  std::optional<QString> chapterId;
  std::optional<QString> templateId;
  std::optional<QString> batchId;
  int batchOrder = 0;
  int batchGapBefore = 0;
  std::optional<QString> calendarId;
  QString location;
  QStringList claimedBy;
};

}  // namespace lumenfold
