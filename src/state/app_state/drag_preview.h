#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// A drag in progress on a time view: the start and the duration in minutes
// each dragged or resized event would get. The stores keep the old values
// until the drag is committed.
struct DragPreview {
  QHash<QString, DateTime> starts;
  QHash<QString, int> durations;

  bool operator==(const DragPreview&) const = default;
};

inline size_t qHash(const DragPreview& preview, size_t seed = 0) {
  return qHashMulti(seed, preview.starts.size(), preview.durations.size());
}

// The current preview, or none; tells its listeners only when a new value
// differs from the old one.
class DragPreviewValue : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::optional<DragPreview>& value() const { return value_; }
  void set(std::optional<DragPreview> value) {
    if (value == value_) return;
    value_ = std::move(value);
    emit changed();
  }

 signals:
  void changed();

 private:
  std::optional<DragPreview> value_;
};

}  // namespace lumenfold
