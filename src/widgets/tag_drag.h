#pragma once

#include <QString>
#include <optional>

namespace lumenfold {

enum class TagDragKind { mode, label, goal };

// A mode, label or goal chip being dragged. It carries ids only: the
// records are looked up at the drop, so one deleted meanwhile drops
// nothing.
struct TagChipDrag {
  std::optional<QString> goalId;  // kind goal
  TagDragKind kind = TagDragKind::label;
  std::optional<QString> tagId;  // kinds mode and label
};

}  // namespace lumenfold
