#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/kit/drag_manager.h"

namespace lumenfold {

class AppState;

enum class TagDragKind { mode, label, goal };

// A mode, label or goal chip being dragged. It carries ids only: the
// records are looked up at the drop, so one deleted meanwhile drops
// nothing.
struct TagChipDrag {
  std::optional<QString> goalId;  // kind goal
  TagDragKind kind = TagDragKind::label;
  std::optional<QString> tagId;  // kinds mode and label

  // The goal's name for kind goal, else the tag's; none once the record
  // is gone.
  std::optional<QString> name(AppState& state) const;
};

// A chip of the chip bar made a drag source of its TagChipDrag. The chip
// stays as it is while dragged; the feedback is `tagDragChip`, centred on
// the pointer. `color` is the feedback's dot (the mode's or the goal's
// colour); `axis`, when given, is the only direction that starts the drag.
class TagChipDraggable : public QWidget {
  Q_OBJECT

 public:
  TagChipDraggable(TagChipDrag drag, std::optional<QColor> color, std::optional<DragAxis> axis,
                   QWidget* child, QWidget* parent = nullptr);

  const TagChipDrag& drag() const { return drag_; }
  std::optional<QColor> color() const { return color_; }
  DragSource& dragSource() const { return *source_; }

 private:
  TagChipDrag drag_;
  std::optional<QColor> color_;
  DragSource* source_;
};

// The raised pill under the pointer while a chip is dragged: the tag icon
// for a label, else a dot in `color` (primary when none), then the name.
// `context` is any widget below the root.
QWidget* tagDragChip(const QWidget* context, const TagChipDrag& drag, std::optional<QColor> color);

}  // namespace lumenfold
