#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// A subtask that tasks made from a template start with.
struct TemplateSubtaskDef {
  QString name;
  QString description;
  int estimatedMinutes = 0;

  Json toJson() const;
  static TemplateSubtaskDef fromJson(const Json& json);
  bool operator==(const TemplateSubtaskDef&) const = default;
};

// A template instantiated together with another one into the same batch.
struct TemplateCompanion {
  QString templateId;
  // The companion's task goes ahead of the owning template's task.
  bool before = false;
  // Gap on the companion's side that faces the owning template's task.
  int gapMinutes = 0;

  Json toJson() const;
  static TemplateCompanion fromJson(const Json& json);
  bool operator==(const TemplateCompanion&) const = default;
};

// The defaults of a task the user creates again and again.
class Template : public SyncEntity, public Taggable {
 public:
  struct Args {
    QString id;
    QString name;
    int estimatedMinutes = 30;
    std::optional<QString> modeId;
    QStringList labelIds;
    QStringList pathIds;
    std::optional<QString> goalId;
    QList<TemplateSubtaskDef> subtasks;
    bool active = true;
    bool quickAccess = false;
    QString kind = QStringLiteral("task");
    QString description;
    QString location;
    bool toNextDay = false;
    bool isDisposable = false;
    bool toBacklog = false;
    QList<TemplateCompanion> companions;
    bool showStats = true;
    bool quickAccessStartsNow = false;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Template(Args args);

  QString id;
  // Only "task" templates are made, and only they are offered as active.
  QString kind = QStringLiteral("task");
  QString name;
  QString description;
  int estimatedMinutes = 30;
  std::optional<QString> goalId;
  QString location;
  bool toNextDay = false;
  bool isDisposable = false;
  bool toBacklog = false;
  QList<TemplateSubtaskDef> subtasks;
  QList<TemplateCompanion> companions;
  bool active = true;
  bool showStats = true;
  bool quickAccess = false;
  // Logging from the quick-access strip starts an event now instead of
  // recording the work as just finished.
  bool quickAccessStartsNow = false;
  DateTime createdAt;

  RecordKind recordKind() const override { return RecordKind::Template; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Template> fromJson(const Json& json);
};

}  // namespace lumenfold
