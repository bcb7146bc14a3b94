/*
 * Stores what a chip strip is given: two filter callbacks, a day, a compact flag and the current
 * filter ids. setFilters runs no callback, so an owner can call it after handling one without
 * starting a loop.
 */
#include "widgets/chip_switch_bar.h"

namespace lumenfold {

ChipSwitchBar::ChipSwitchBar(FilterChanged onModeFilter, FilterChanged onLabelFilter,
                             std::optional<DateTime> day, bool compact, QWidget* parent)
    : QWidget(parent),
      onModeFilter_(std::move(onModeFilter)),
      onLabelFilter_(std::move(onLabelFilter)),
      day_(day),
      compact_(compact) {}

void ChipSwitchBar::setFilters(std::optional<QString> modeFilterId,
                               std::optional<QString> labelFilterId) {
  modeFilterId_ = std::move(modeFilterId);
  labelFilterId_ = std::move(labelFilterId);
}

void ChipSwitchBar::setDay(std::optional<DateTime> day) { day_ = day; }

}  // namespace lumenfold
