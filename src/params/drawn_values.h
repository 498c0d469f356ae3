// The values a tile is drawn with, derived from the width in one place: the
// height twice the width, and the hundredth of the width that the pip size
// is measured in. The main loop keeps the table's height by the first, the
// tile frame (export/tile_frame) draws and exports with both.
#pragma once

#include "params/parameter_table.h"

namespace domino {

// 2 x width_mm as a single.
float drawn_height_mm(float width_mm);

// width_mm / 100 as a single: the unit of the pip size.
float width_hundredth_of(float width_mm);

// The working values with the height twice the width, and the width's
// hundredth. The working height can lag behind the width (0 after a first
// start, the old height after "o", anything from an edited file); a tile
// drawn with it would be squeezed or cut.
struct DrawnValues {
    WorkingValues working{};
    float width_hundredth_mm = 0; // mm
};

DrawnValues drawn_values(const WorkingValues& working);

} // namespace domino
