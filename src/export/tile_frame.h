// The tile frame: everything that is derived from one set of working values
// and read by more than one piece of the program (the values drawn, the
// preview scale, the picture size and the file names), built in one place
// and handed on. The main loop builds one where it applies the table to the
// working values and shows it on the status screen; each export builds its
// own from the values it is about to draw.
#pragma once

#include "export/names.h"
#include "geometry/scale.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"

#include <array>
#include <optional>
#include <string>

namespace domino {

struct TileFrame {
    DrawnValues drawn{};                   // the working values with the height twice the width, and its hundredth
    PreviewScale scale{};                  // of the drawn values
    std::optional<BitmapSize> bitmap_size; // the standing picture; nothing where it is not defined
    ExportNames names{};                   // from the pip counts

    // The picture size as the status screen shows it: 0 x 0 where it is not defined.
    BitmapSize shown_size() const { return bitmap_size.value_or(BitmapSize{}); }
};

TileFrame build_tile_frame(const WorkingValues& working);

// What draw_tile reads of a frame; the frame must outlive it.
TileInputs tile_inputs(const TileFrame& frame, const std::array<std::string, 9>& pip_patterns);

} // namespace domino
