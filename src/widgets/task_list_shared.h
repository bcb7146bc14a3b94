#pragma once

#include <QString>
#include <optional>

namespace lumenfold {

class AppState;
class Task;

// The mode and label filters of a task list; they live as long as the list.
struct TagFilterState {
  std::optional<QString> modeFilterId;
  std::optional<QString> labelFilterId;

  // Drops a filter whose tag is gone, so it ends without further notice.
  // Lists call it at the start of every build.
  void pruneTagFilters(const AppState& state);
  bool anyFilter() const { return modeFilterId || labelFilterId; }
  // The mode filter equals the task's mode; the label filter is among its
  // labels.
  bool passes(const Task& task) const;
};

}  // namespace lumenfold
