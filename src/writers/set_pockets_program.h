// The pockets program of a set on one board, set_pockets.nc (GRBL 1.1) or
// set_pockets.ngc (LinuxCNC): the comment block (the cutter to load, the
// board's zero, each tile's name and position, the figures measured on the
// moves), the preamble of the dialect, every tile's pockets tile after tile
// in the set's order (toolpath/set_pockets) printed as lines, and the end.
// Whole, or none beyond its limit.
#pragma once

#include "geometry/sheet_layout.h"
#include "geometry/tile_design.h"
#include "toolpath/gcode_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace domino {

// "set_pockets.nc" for GRBL, "set_pockets.ngc" for LinuxCNC.
std::string set_pockets_program_name(GcodeDialect dialect);

struct SetPocketsProgram {
    bool too_large = false; // or a design refused: no text
    std::string text;
    double cutting_minutes = 0; // as the comment block gives them
    double rapid_mm = 0;
    std::size_t line_count = 0;
};

// The program of the tiles of `layout`, tile k named names[k] with the
// design designs[k] (laid out, in its own frame), milled with `settings`
// as usable_gcode_settings gives them.
SetPocketsProgram make_set_pockets_program(const SheetLayout& layout, const std::vector<std::string>& names,
                                           const std::vector<TileDesign>& designs, const GcodeSettings& settings,
                                           std::uint64_t max_bytes = max_gcode_bytes);

} // namespace domino
