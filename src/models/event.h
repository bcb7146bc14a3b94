#pragma once

#include <QList>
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

// When a reminder fires, in minutes before its event's start (0 = at the
// start).
struct Reminder {
  int minutesBefore = 0;

  Json toJson() const;
  // The single lead the older schema kept: the first reminder, or -1 for none.
  static int toLegacyLead(const QList<Reminder>& reminders);
  static QList<Reminder> fromLegacyLead(qint64 lead);

  bool operator==(const Reminder&) const = default;
};

// A block of time on the schedule grid.
class Event : public SyncEntity, public Taggable {
 public:
  // `id`, `name`, `start` and `durationMinutes` are always given.
  struct Args {
    QString id;
    QString name;
    QString notes;
    DateTime start;
    int durationMinutes = 0;
    QStringList taskIds;
    bool isHard = false;
    Recurrence recurrence;
    std::optional<QString> seriesId;
    // Left out: one reminder at the start.
    std::optional<QList<Reminder>> reminders;
    QStringList pathIds;
    std::optional<QString> modeId;
    QStringList labelIds;
    bool accountabilityConfirmed = false;
    std::optional<QString> calendarId;
    QString location;
    std::optional<QString> sourceUrl;
    bool ghosted = false;
    std::optional<QString> batchId;
    bool batchBound = true;
    SyncEntity::Init sync;
  };

  explicit Event(Args args);

  RecordKind recordKind() const override { return RecordKind::Event; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Event> fromJson(const Json& json);

  // Elapsed minutes after the start.
  DateTime end() const;

  // A drawing copy for drag previews, never stored. Qt lists share their
  // data until written, so the copy costs no list copies, and an edit on the
  // copy cannot leak into the stored event behind the mutation tracker.
  std::shared_ptr<Event> previewCopy(std::optional<int> durationMinutes = std::nullopt,
                                     std::optional<DateTime> start = std::nullopt) const;

  // Sorts by start, then by id; takes events or shared pointers to them.
  struct ByStartThenId {
    bool operator()(const Event& a, const Event& b) const;
    bool operator()(const std::shared_ptr<Event>& a, const std::shared_ptr<Event>& b) const {
      return (*this)(*a, *b);
    }
  };
  static constexpr ByStartThenId byStartThenId{};

  // What a walk over a long history tests first lies together, beside the
  // tag fields (pathIds, modeId and labelIds come from Taggable).
  DateTime start;
  int durationMinutes = 0;
  bool ghosted = false;
  bool isHard = false;
  QStringList taskIds;
  std::optional<QString> calendarId;
  QString id;
  QString name;
  QString notes;
  Recurrence recurrence;
  std::optional<QString> seriesId;
  QList<Reminder> reminders;
  bool accountabilityConfirmed = false;
  QString location;
  std::optional<QString> sourceUrl;
  std::optional<QString> batchId;
  bool batchBound = true;
};

}  // namespace lumenfold
