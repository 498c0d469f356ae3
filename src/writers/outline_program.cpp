// The outline program of a set on one board (writers/outline_program.h).
#include "writers/outline_program.h"

#include "toolpath/move_figures.h"
#include "writers/decimal_text.h"
#include "writers/gcode_comments.h"
#include "writers/gcode_program.h"
#include "writers/gcode_text.h"

#include <algorithm>
#include <utility>

namespace domino {

namespace {

std::string mm_text(double value)
{
    return fixed_decimals(value, 4).value_or("?");
}

std::string comment_block(const SheetLayout& layout, const std::vector<std::string>& names, const OutlineSettings& s,
                          GcodeDialect dialect, const MoveFigures& figures)
{
    const OutlineDepths depths = outline_depths(s);
    std::vector<std::string> lines;
    lines.push_back(outline_program_name(dialect) + ": the outlines of " + std::to_string(layout.corners.size()) +
                    " domino tiles cut out of one board, for " +
                    (dialect == GcodeDialect::linuxcnc ? "LinuxCNC" : "GRBL 1.1"));
    lines.push_back("load the " + mm_text(s.cutter_mm) + " mm end mill, run after the pockets");
    lines.push_back("board " + mm_text(layout.sheet.width_mm) + " x " + mm_text(layout.sheet.height_mm) + " mm, " +
                    mm_text(s.stock_mm) + " mm thick, cut " + mm_text(depths.full_mm) + " mm deep");
    lines.push_back("X0 Y0 at the board's lower-left corner, X right, Y up; Z0 at its top face, Z up");
    lines.push_back("tiles " + mm_text(layout.tile_width_mm) + " x " + mm_text(layout.tile_height_mm) + " mm, " +
                    std::to_string(layout.columns) + " a row, " + mm_text(layout.gap_mm) + " mm apart");
    lines.push_back("the cutter outside each outline, " + std::string(s.climb ? "climb" : "conventional") +
                    " milling, layers entered by ramps of at most " + mm_text(s.ramp_angle_deg) + " degrees");
    lines.push_back("step-down at most " + mm_text(outline_step_down_mm(s)) + " mm");
    if (s.tabs > 0)
        lines.push_back(std::to_string(s.tabs) + " tabs a tile on its long sides, " + mm_text(s.tab_width_mm) +
                        " mm wide, " + mm_text(s.tab_height_mm) + " mm high: their top " + mm_text(depths.tab_top_mm) +
                        " mm deep");
    else
        lines.push_back("no tabs: the tiles come loose in the last layer");
    GcodeSettings shared;
    shared.feed_mm_per_min = s.feed_mm_per_min;
    shared.plunge_mm_per_min = s.plunge_mm_per_min;
    shared.retract_mm = s.retract_mm;
    shared.safe_z_mm = s.safe_z_mm;
    shared.spindle_rpm = s.spindle_rpm;
    shared.dwell_s = s.dwell_s;
    for (std::string& line : board_comment_lines(layout, names, shared, figures.rapid_mm(), figures.cutting_minutes()))
        lines.push_back(std::move(line));
    std::string block;
    for (const std::string& line : lines)
        block += "(" + line + ")\n";
    return block;
}

} // namespace

std::vector<std::string> board_comment_lines(const SheetLayout& layout, const std::vector<std::string>& names,
                                             const GcodeSettings& s, double rapid_mm, double cutting_minutes)
{
    std::vector<std::string> lines;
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
    lines.push_back("rapid travel " + fixed_decimals(rapid_mm, 1).value_or("?") + " mm");
    lines.push_back("estimated cutting time " + gcode_duration_text(cutting_minutes) + ", rapids not counted");
    return lines;
}

std::string outline_program_name(GcodeDialect dialect)
{
    return dialect == GcodeDialect::linuxcnc ? "set_outlines.ngc" : "set_outlines.nc";
}

OutlineProgram make_outline_program(const SheetLayout& layout, const std::vector<std::string>& names,
                                    const OutlineSettings& settings, GcodeDialect dialect, std::uint64_t max_bytes)
{
    OutlineProgram program;
    // The figures first, from the same moves as the text.
    MoveFigures figures;
    if (!mill_outlines(layout, settings, figures)) {
        program.too_large = true;
        return program;
    }
    const std::string comments = comment_block(layout, names, settings, dialect, figures);
    if (!board_program_text(program.text, program.line_count, comments, dialect, max_bytes,
                            [&](MoveSink& sink) { mill_outlines(layout, settings, sink); })) {
        program = OutlineProgram{};
        program.too_large = true;
        return program;
    }
    program.cutting_minutes = figures.cutting_minutes();
    program.rapid_mm = figures.rapid_mm();
    return program;
}

bool board_program_text(std::string& text, std::size_t& line_count, const std::string& comments, GcodeDialect dialect,
                        std::uint64_t max_bytes, const std::function<void(MoveSink&)>& mill)
{
    text.clear();
    if (comments.size() > max_bytes)
        return false;
    text = comments;
    GcodeText lines(text, max_bytes - comments.size());
    if (!gcode_program_body(lines, dialect, mill)) {
        std::string().swap(text);
        return false;
    }
    line_count = lines.lines() + static_cast<std::size_t>(std::count(comments.begin(), comments.end(), '\n'));
    return true;
}

} // namespace domino
