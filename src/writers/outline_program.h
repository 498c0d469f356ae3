// The outline program of a set on one board, set_outlines.nc (GRBL 1.1) or
// set_outlines.ngc (LinuxCNC): the comment block (the cutter to load, the
// board and its zero, the depths and tabs, each tile's name and position,
// the figures measured on the moves), the preamble of the dialect, the moves
// of toolpath/tile_outline printed as lines (writers/gcode_text), and the
// end. Whole, or none beyond its limit.
#pragma once

#include "geometry/sheet_layout.h"
#include "toolpath/gcode_settings.h"
#include "toolpath/moves.h"
#include "toolpath/tile_outline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace domino {

// "set_outlines.nc" for GRBL, "set_outlines.ngc" for LinuxCNC.
std::string outline_program_name(GcodeDialect dialect);

struct OutlineProgram {
    bool too_large = false; // or refused: no text
    std::string text;
    double cutting_minutes = 0; // as the comment block gives them
    double rapid_mm = 0;
    std::size_t line_count = 0;
};

// The lines of a board's comment block both programs share, without their
// parentheses: the feeds, the heights, the spindle, each tile's name and
// place, and the figures measured on the program's moves.
std::vector<std::string> board_comment_lines(const SheetLayout& layout, const std::vector<std::string>& names,
                                             const GcodeSettings& settings, double rapid_mm, double cutting_minutes);

// A board program's text into `text`: its comment block, the preamble of
// the dialect, the moves `mill` hands to the sink it is given, the end; the
// lines counted into `line_count`. False, and `text` empty, when the whole
// would exceed `max_bytes`.
bool board_program_text(std::string& text, std::size_t& line_count, const std::string& comments, GcodeDialect dialect,
                        std::uint64_t max_bytes, const std::function<void(MoveSink&)>& mill);

// The program of the tiles of `layout`, tile k named names[k].
OutlineProgram make_outline_program(const SheetLayout& layout, const std::vector<std::string>& names,
                                    const OutlineSettings& settings, GcodeDialect dialect,
                                    std::uint64_t max_bytes = max_gcode_bytes);

} // namespace domino
