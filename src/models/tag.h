#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "models/sync_entity.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

enum class TagKind { Path, Mode, Label };
inline constexpr std::array<std::string_view, 3> kTagKindNames = {"path", "mode", "label"};

// Exact, case-sensitive match; anything else (none included) is `Label`.
TagKind tagKindFromName(const std::optional<QString>& name);

// A path, mode or label that planner records carry by id.
class Tag : public SyncEntity {
 public:
  struct Args {
    QString id;
    TagKind kind = TagKind::Label;
    QString name;
    std::optional<qint64> colorValue;  // ARGB
    std::optional<QString> originGoalId;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit Tag(Args args);

  QString id;
  TagKind kind = TagKind::Label;
  QString name;
  std::optional<qint64> colorValue;  // ARGB
  // For a path tag, the goal whose path it is.
  std::optional<QString> originGoalId;
  DateTime createdAt;

  RecordKind recordKind() const override { return RecordKind::Tag; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<Tag> fromJson(const Json& json);
};

}  // namespace lumenfold
