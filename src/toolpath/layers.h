// The layers of an element: how deep the head goes in each pass over it, so
// that no layer is thicker than the step-down and all are within a unit of
// each other.
#pragma once

#include "toolpath/moves.h"

#include <vector>

namespace domino {

// The depths of the layers of an element `depth_mm` deep with layers of at
// most `step_down_mm`, in units of 0.0001 mm below the top face, the last the
// full depth: n = ceil(depth / step-down) layers, layer k at k * depth / n
// rounded to the unit. Both values are taken to the unit (the step-down
// rounded down, at least one unit), so no layer is thicker than the
// step-down and the layers differ by one unit at most. The depth is kept
// within one unit and the deepest setting (50 mm).
std::vector<ToolUnits> layer_depths(double depth_mm, double step_down_mm);

} // namespace domino
