// The pockets program of a set on one board (writers/set_pockets_program.h).
#include "writers/set_pockets_program.h"

#include "toolpath/move_figures.h"
#include "toolpath/pockets.h"
#include "toolpath/set_pockets.h"
#include "writers/decimal_text.h"
#include "writers/gcode_comments.h"
#include "writers/gcode_program.h"
#include "writers/gcode_text.h"

#include <algorithm>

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
    lines.push_back("feed " + mm_text(s.feed_mm_per_min) + " mm/min, plunge " + mm_text(s.plunge_mm_per_min) +
                    " mm/min");
    lines.push_back("retract " + mm_text(s.retract_mm) + " mm, safe Z " + mm_text(s.safe_z_mm) + " mm");
    if (s.spindle_rpm > 0)
        lines.push_back("spindle " + mm_text(s.spindle_rpm) + " rpm clockwise, dwell " + mm_text(s.dwell_s) + " s");
    else
        lines.push_back("spindle not switched by the program");
    const std::size_t count = std::min(names.size(), layout.corners.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::string name;
        for (const char c : names[k])
            name.push_back(c == '(' || c == ')' ? ' ' : c);
        lines.push_back("tile " + name + " at X" + mm_text(layout.corners[k].x_mm) + " Y" +
                        mm_text(layout.corners[k].y_mm));
    }
    lines.push_back("rapid travel " + fixed_decimals(figures.rapid_mm(), 1).value_or("?") + " mm");
    lines.push_back("estimated cutting time " + gcode_duration_text(figures.cutting_minutes()) +
                    ", rapids not counted");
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
    if (comments.size() > max_bytes) {
        program.too_large = true;
        return program;
    }
    program.text = comments;
    GcodeText text(program.text, max_bytes - comments.size());
    for (const std::string_view line : gcode_preamble(settings.dialect))
        text.command(line);
    mill_set_pockets(designs, layout.corners, settings, text);
    text.command(gcode_end(settings.dialect));
    if (text.full()) {
        program = SetPocketsProgram{};
        program.too_large = true;
        return program;
    }
    program.cutting_minutes = figures.cutting_minutes();
    program.rapid_mm = figures.rapid_mm();
    program.line_count = text.lines() + static_cast<std::size_t>(std::count(comments.begin(), comments.end(), '\n'));
    return program;
}

} // namespace domino
