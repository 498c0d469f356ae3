// The G-code program of a tile, for GRBL 1.1 or LinuxCNC: the comment block
// (writers/gcode_comments), the preamble of the dialect, the moves of the
// pockets (toolpath/pockets) or of the template's route
// (toolpath/template_route) printed as lines
// (writers/gcode_text), and the end. The figures of the comment block are
// measured on the same moves as they are printed (toolpath/move_figures);
// the moves stream, so the program's memory is its text and the runs. The
// text is whole, or none beyond its limit (256 MiB).
#pragma once

#include "geometry/plot_runs.h"
#include "geometry/tile_design.h"
#include "params/parameter_table.h"
#include "toolpath/gcode_settings.h"
#include "toolpath/moves.h"
#include "toolpath/pockets.h"
#include "writers/gcode_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// The program beside a one-bit file: "dom1_34.bmp" gives "dom1_34.nc" for
// GRBL and "dom1_34.ngc" for LinuxCNC.
std::string gcode_name_for(const std::string& one_bit_name, GcodeDialect dialect);

// What the comment block says of the tile, and the picture the coordinates
// are taken on.
struct GcodeTile {
    std::string program_name;
    std::string one_bit_name;
    std::string element_name;
    WorkingValues working{};        // the values drawn
    std::int64_t file_width_px = 0; // as the one-bit file's header
    std::int64_t file_height_px = 0;
    bool lying = false;
    double head_mm = 0; // one pixel, as head_diameter_mm gives it
    // The tile's design as the files lay it out, which the pockets mill, and
    // the picture's lower-left corner on it (the frame of the design).
    TileDesign design{};
    DesignPoint picture_corner{};
};

// The figures of a program, as its comment block gives them.
struct GcodeFigures {
    double cutting_minutes = 0;     // every G1 move's length over its feed
    double rapid_mm = 0;            // every G0 move's length, from X0 Y0 Z0
    double rapid_file_order_mm = 0; // the same with the elements in the element file's order
    std::vector<int> element_order; // the elements as milled
    std::size_t line_count = 0;
    PocketPlan pockets{}; // the pockets' plan, for the pockets' tool path
};

struct GcodeProgram {
    bool too_large = false;
    GcodeFigures figures;
    // The program is buffer from `start` on: the comment block is put into
    // room left before the moves, so that the text is never copied whole.
    std::string buffer; // empty when too large
    std::size_t start = 0;

    std::string_view text() const { return std::string_view(buffer).substr(std::min(start, buffer.size())); }
};

// The program of one tile: its design's pockets, or the template's route
// over the recorded plots, as the settings ask. Once the text would exceed
// `max_bytes` (or the coordinates cannot be written) it stops and gives
// `too_large`. A design the cutter cannot mill is refused before (see
// pocket_refusal); here it mills nothing.
//
// The origin in the design's frame that X0 Y0 of the pockets lies at.
DesignPoint gcode_origin_on_design(const GcodeTile& tile, GcodeOrigin origin);
GcodeProgram make_gcode_program(const RecordedPlots& plots, const GcodeTile& tile, const GcodeSettings& settings,
                                std::uint64_t max_bytes = max_gcode_bytes);

// The preamble of a program in `dialect`: millimetres, absolute, the XY
// plane, feeds per minute, the first work offset (and for LinuxCNC no cutter
// or length compensation and no canned cycle); and the code that ends it.
std::vector<std::string_view> gcode_preamble(GcodeDialect dialect);
std::string_view gcode_end(GcodeDialect dialect);

// Every program's body into `text`: the preamble of `dialect`, the moves
// `mill` hands the sink it is given, the end. False when the text ran past
// its limit.
bool gcode_program_body(GcodeText& text, GcodeDialect dialect, const std::function<void(MoveSink&)>& mill);

} // namespace domino
