// The picture that the files in millimetres (the SVG, the DXF) draw over:
// the one-bit file's pixels at one head diameter each, laid out as an image
// viewer shows that file, and the tile on it.
#pragma once

#include "export/bmp_files.h"
#include "params/parameter_table.h"

#include <cstdint>

namespace domino {

struct TruePicture {
    std::int64_t file_width_px = 0; // as the one-bit file's header
    std::int64_t file_height_px = 0;
    bool lying = false;
    double tool_diameter_mm = 0; // one pixel, as head_diameter_mm gives it
    double tile_width_mm = 0;    // the outline, standing
    double tile_height_mm = 0;

    bool empty() const { return !(file_width_px > 0 && file_height_px > 0); }
};

// The picture of the working values' one-bit file.
TruePicture true_picture(const WorkingValues& working, const BmpLayout& one_bit);

} // namespace domino
