#pragma once

#include "state/controllers/bins_panel_controller.h"

namespace lumenfold {

// Heights of the bins panel under the schedule grid, from the panel's value
// and the height the column offers below the bar. A panel that would be
// shorter than 72 px is hidden altogether.

// Not finite gives 0.5, else clamped to 0..1; 0 when the panel would be
// hidden at that height.
double binsEffectiveFraction(double fraction, double height);

// The height the bins are laid out at. During a drag it stays at the height
// the drag began with, so the bins do not reflow under the pointer; a drag
// from a hidden panel lays them out at the full height.
double binsFrozenContentHeight(const BinsPanelValue& value, double height);

// The height the panel takes now.
double binsRestContentHeight(const BinsPanelValue& value, double height);

// The schedule's hour height: 80 px with the panel shut, 40 px from half
// open up.
double binsScheduleHourHeight(double fraction);

}  // namespace lumenfold
