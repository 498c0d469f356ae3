// The comment block of a G-code program: what it mills and how, as one
// comment a line, before the first command. Its figures are those measured
// on the program's moves (toolpath/move_figures).
#pragma once

#include "toolpath/moves.h"
#include "writers/gcode_program.h"

#include <string>
#include <vector>

namespace domino {

// A time as the comment blocks give it: "1 h 2 min 3 s", "2 min 3 s", "3 s".
std::string gcode_duration_text(double minutes);

// The block for the program of `tile` with `settings` (as it mills them),
// the layers of its elements and its figures. A comment holds no
// parenthesis of its own: any in a name becomes a blank.
std::string gcode_comment_block(const GcodeTile& tile, const GcodeSettings& settings,
                                const std::vector<ToolUnits>& pip_layers,
                                const std::vector<ToolUnits>& separator_layers, const GcodeFigures& figures);

} // namespace domino
