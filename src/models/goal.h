#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "models/sync_entity.h"
#include "models/taggable.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// Whether a goal counts as active: `Auto` follows its prerequisites, the
// other two are fixed by the user.
enum class GoalStatus { Auto, Active, Inactive };
inline constexpr std::array<std::string_view, 3> kGoalStatusNames = {"auto", "active",
                                                                     "inactive"};

// Exact, case-sensitive match; anything else (none included) is `Auto`.
GoalStatus goalStatusFromName(const std::optional<QString>& name);

// One node of a project canvas. A goal with `linkTargetId` set is a link
// standing for the target goal on another canvas.
class Goal : public SyncEntity, public Taggable {
 public:
  struct Args {
    QString id;
    QString canvasId;
    QString name;
    double x = 0;
    double y = 0;
    GoalStatus status = GoalStatus::Auto;
    bool accomplished = false;
    QString description;
    QStringList assigneeUids;
    std::optional<QString> linkTargetId;
    QStringList dependencyIds;
    std::optional<QString> habitId;
    std::optional<DateTime> dueDate;
    QStringList pathIds;
    std::optional<QString> modeId;
    QStringList labelIds;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Goal(Args args);

  QString id;
  QString canvasId;
  QString name;
  GoalStatus status = GoalStatus::Auto;
  bool accomplished = false;
  QString description;
  QStringList assigneeUids;
  std::optional<QString> linkTargetId;
  QStringList dependencyIds;
  // Carried through unchanged; nothing in the planner reads it.
  std::optional<QString> habitId;
  double x = 0;
  double y = 0;
  std::optional<DateTime> dueDate;
  DateTime createdAt;

  RecordKind recordKind() const override { return RecordKind::Goal; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Goal> fromJson(const Json& json);
};

}  // namespace lumenfold
