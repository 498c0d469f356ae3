// The tile frame, built from the working values: drawn_values, then the
// preview scale, the picture size and the names of the values drawn. Calls
// params/ and geometry/ and the names of this module.
#include "export/tile_frame.h"

namespace domino {

TileFrame build_tile_frame(const WorkingValues& working)
{
    TileFrame frame;
    frame.drawn = drawn_values(working);
    compute_preview_scale(frame.drawn.working, frame.scale);
    frame.bitmap_size = compute_bitmap_size(frame.drawn.working);
    frame.names = build_export_names(frame.drawn.working);
    return frame;
}

TileInputs tile_inputs(const TileFrame& frame, const std::array<std::string, 9>& pip_patterns)
{
    return TileInputs{ frame.drawn.working, pip_patterns, frame.drawn.width_hundredth_mm };
}

} // namespace domino
