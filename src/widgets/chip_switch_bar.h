#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

enum class ChipBarTab { modes, goals, labels };

// The strip of tag chips above a task list: modes, goals or labels, one set
// at a time. The filters belong to the owning list, which calls setFilters
// after its callbacks ran.
class ChipSwitchBar : public QWidget {
  Q_OBJECT

 public:
  using FilterChanged = std::function<void(std::optional<QString>)>;

  // `day` is the owning list's day (today when none); `compact` keeps the
  // cycling button also on the desktop.
  ChipSwitchBar(FilterChanged onModeFilter, FilterChanged onLabelFilter,
                std::optional<DateTime> day, bool compact, QWidget* parent = nullptr);

  void setFilters(std::optional<QString> modeFilterId, std::optional<QString> labelFilterId);
  void setDay(std::optional<DateTime> day);
  ChipBarTab tab() const { return tab_; }

 private:
  FilterChanged onModeFilter_;
  FilterChanged onLabelFilter_;
  std::optional<DateTime> day_;
  bool compact_;
  std::optional<QString> modeFilterId_;
  std::optional<QString> labelFilterId_;
  ChipBarTab tab_ = ChipBarTab::modes;
};

}  // namespace lumenfold
