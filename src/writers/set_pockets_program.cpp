// The pockets program of a set on one board (writers/set_pockets_program.h).
#include "writers/set_pockets_program.h"

#include "toolpath/move_figures.h"
#include "toolpath/pockets.h"
#include "toolpath/set_pockets.h"
#include "writers/decimal_text.h"
#include "writers/gcode_comments.h"
#include "writers/gcode_program.h"
#include "writers/gcode_text.h"
#include "writers/outline_program.h"

#include <algorithm>
#include <utility>

namespace domino {

namespace {

std::string mm_text(double value)
{
    return fixed_decimals(value, 4).value_or("?");
}

std::string comment_block(const SheetLayout& layout, const std::vector<std::string>& names, const GcodeSettings& s,
                          const MoveFigures& figures)
{
    std::vector<std::string> lines;
    lines.push_back(set_pockets_program_name(s.dialect) + ": the pips and separators of " +
                    std::to_string(layout.corners.size()) + " domino tiles on one board, for " +
                    (s.dialect == GcodeDialect::linuxcnc ? "LinuxCNC" : "GRBL 1.1"));
    lines.push_back("load the " + mm_text(s.cutter_mm) + " mm end mill, run before the outlines");
    lines.push_back("board " + mm_text(layout.sheet.width_mm) + " x " + mm_text(layout.sheet.height_mm) + " mm");
    lines.push_back("X0 Y0 at the board's lower-left corner, X right, Y up; Z0 at its top face, Z up");
    lines.push_back("the tiles one after another in the set's order, each tile's pockets nearest next");
    lines.push_back("pips " + mm_text(s.depth_mm) + " mm deep, the separator " + mm_text(s.separator_depth_mm) +
                    " mm, step-down at most " + mm_text(pocket_step_down_mm(s)) + " mm");
    lines.push_back(std::string(s.direction == MillingDirection::climb ? "climb" : "conventional") +
                    " milling, step-over " + mm_text(s.stepover_percent) + " per cent of the cutter");
    for (std::string& line : board_comment_lines(layout, names, s, figures.rapid_mm(), figures.cutting_minutes()))
        lines.push_back(std::move(line));
    std::string block;
    for (const std::string& line : lines)
        block += "(" + line + ")\n";
    return block;
}

} // namespace

std::string set_pockets_program_name(GcodeDialect dialect)
{
    return dialect == GcodeDialect::linuxcnc ? "set_pockets.ngc" : "set_pockets.nc";
}

SetPocketsProgram make_set_pockets_program(const SheetLayout& layout, const std::vector<std::string>& names,
                                           const std::vector<TileDesign>& designs, const GcodeSettings& settings,
                                           std::uint64_t max_bytes)
{
    SetPocketsProgram program;
    MoveFigures figures;
    if (!mill_set_pockets(designs, layout.corners, settings, figures)) {
        program.too_large = true;
        return program;
    }
    const std::string comments = comment_block(layout, names, settings, figures);
    if (!board_program_text(program.text, program.line_count, comments, settings.dialect, max_bytes,
                            [&](MoveSink& sink) { mill_set_pockets(designs, layout.corners, settings, sink); })) {
        program = SetPocketsProgram{};
        program.too_large = true;
        return program;
    }
    program.cutting_minutes = figures.cutting_minutes();
    program.rapid_mm = figures.rapid_mm();
    return program;
}

} // namespace domino
