#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "models/sync_entity.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// A drawing surface of goals. Without a parent goal it is a project (a root);
// with one it details that goal as a sub-canvas.
class Canvas : public SyncEntity {
 public:
  struct Args {
    QString id;
    QString name;
    std::optional<QString> parentGoalId;
    bool isTemplate = false;
    std::optional<bool> delegatedOverride;
    std::optional<qint64> colorValue;  // ARGB
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Canvas(Args args);

  QString id;
  QString name;
  std::optional<QString> parentGoalId;
  // None follows the automatic rule; true or false pins whether a shared
  // project counts as delegated.
  std::optional<bool> delegatedOverride;
  bool isTemplate = false;
  std::optional<qint64> colorValue;  // ARGB; only root canvases carry one
  DateTime createdAt;

  RecordKind recordKind() const override { return RecordKind::Canvas; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Canvas> fromJson(const Json& json);
};

}  // namespace lumenfold
