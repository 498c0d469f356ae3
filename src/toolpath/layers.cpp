// The layers of an element (toolpath/layers.h).
#include "toolpath/layers.h"

#include "base/numeric.h"
#include "toolpath/gcode_settings.h"

#include <algorithm>
#include <cmath>

namespace domino {

std::vector<ToolUnits> layer_depths(double depth_mm, double step_down_mm)
{
    const ToolUnits max_depth_units = tool_units(gcode_setting_ranges[milling::depth].max).value_or(1);
    const ToolUnits depth = std::clamp<ToolUnits>(tool_units(depth_mm).value_or(1), 1, max_depth_units);
    // Rounded down, a little above the double's error, so that 0.075 is
    // 750 units and no layer is ever thicker than the step-down.
    const double step_units = std::floor(step_down_mm * tool_units_per_mm + 1e-6);
    const ToolUnits step = std::clamp<ToolUnits>(
        std::isfinite(step_units) ? checked_int64(std::min(step_units, 1e15)).value_or(1) : 1, 1, max_depth_units);
    const ToolUnits count = (depth + step - 1) / step;
    std::vector<ToolUnits> layers;
    layers.reserve(static_cast<std::size_t>(count));
    for (ToolUnits k = 1; k <= count; ++k)
        layers.push_back((2 * k * depth + count) / (2 * count)); // k * depth / count, halves up
    return layers;
}

} // namespace domino
