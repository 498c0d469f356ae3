// The G-code program of a tile from its moves (writers/gcode_program.h).
#include "writers/gcode_program.h"

#include "toolpath/layers.h"
#include "toolpath/move_figures.h"
#include "toolpath/pockets.h"
#include "toolpath/template_route.h"
#include "writers/gcode_comments.h"
#include "writers/gcode_text.h"

#include <algorithm>

namespace domino {

namespace {

// Bytes kept before the moves for the comment block, which is written once
// the figures are known; a longer block is put in at the cost of a copy.
constexpr std::size_t comment_room = 4096;
// About as many bytes a line: a cut or step is one axis word ("G1 X12.345").
constexpr std::uint64_t bytes_per_line = 16;

// The comment block put into the room before the text (which begins at
// comment_room), or in place of the room where it is longer.
void put_comments(GcodeProgram& program, std::string& buffer, const std::string& comments)
{
    if (comments.size() <= comment_room) {
        program.start = comment_room - comments.size();
        buffer.replace(program.start, comments.size(), comments);
    } else {
        // Only values of an edited settings file make so long a block.
        buffer.replace(0, comment_room, comments);
    }
    program.buffer = std::move(buffer);
}

} // namespace

std::string gcode_name_for(const std::string& one_bit_name, GcodeDialect dialect)
{
    constexpr std::string_view bitmap_suffix = ".bmp";
    std::string name = one_bit_name;
    if (std::string_view(name).ends_with(bitmap_suffix))
        name.resize(name.size() - bitmap_suffix.size());
    return name + (dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc");
}

std::vector<std::string_view> gcode_preamble(GcodeDialect dialect)
{
    std::vector<std::string_view> lines{ "G21", "G90", "G17", "G94", "G54" };
    if (dialect == GcodeDialect::linuxcnc)
        lines.insert(lines.end(), { "G40", "G49", "G80" });
    return lines;
}

std::string_view gcode_end(GcodeDialect dialect)
{
    return dialect == GcodeDialect::linuxcnc ? "M2" : "M30";
}

DesignPoint gcode_origin_on_design(const GcodeTile& tile, GcodeOrigin origin)
{
    switch (origin) {
    case GcodeOrigin::tile:
        return DesignPoint{};
    case GcodeOrigin::lower_left:
        return tile.picture_corner;
    case GcodeOrigin::centre:
        return DesignPoint{ tile.picture_corner.x_mm + static_cast<double>(tile.file_width_px) * tile.head_mm / 2,
                            tile.picture_corner.y_mm + static_cast<double>(tile.file_height_px) * tile.head_mm / 2 };
    }
    return DesignPoint{};
}

namespace {

// The comment block put into the room before the moves, and the line count
// with it; too large where the two together exceed the limit.
void finish_program(GcodeProgram& program, std::string& buffer, const GcodeText& text, const std::string& comments,
                    std::uint64_t max_bytes)
{
    program.figures.line_count =
        text.lines() + static_cast<std::size_t>(std::count(comments.begin(), comments.end(), '\n'));
    if (text.bytes() + comments.size() > max_bytes) {
        program.too_large = true;
        return;
    }
    put_comments(program, buffer, comments);
}

// The pockets' program: the plan first, so that a program beyond its limit
// is left out before a move is made.
GcodeProgram make_pocket_program(const GcodeTile& tile, const GcodeSettings& settings, std::uint64_t max_bytes)
{
    GcodeProgram program;
    const DesignPoint origin = gcode_origin_on_design(tile, settings.origin);
    program.figures.pockets = plan_pockets(tile.design, origin, settings);
    const PocketPlan& plan = program.figures.pockets;
    // At least a few bytes a move ("G2X1Y1I1J0"): a plan beyond the limit is
    // left out at once.
    constexpr std::uint64_t least_bytes_per_move = 8;
    if (!plan.writable || plan.move_count > max_bytes / least_bytes_per_move) {
        program.too_large = true;
        return program;
    }
    std::string buffer;
    const std::uint64_t expected_bytes = bytes_per_line * (plan.move_count + 16);
    buffer.reserve(static_cast<std::size_t>(comment_room + std::min(expected_bytes, max_bytes)));
    buffer.assign(comment_room, ' ');
    GcodeText text(buffer, max_bytes);
    MoveFigures measured;
    if (!gcode_program_body(text, settings.dialect, [&](MoveSink& sink) {
            MoveTee moves(sink, measured);
            mill_pockets(tile.design, origin, settings, moves);
        })) {
        program.too_large = true;
        return program;
    }
    for (const PlannedPocket& pocket : plan.pockets)
        program.figures.element_order.push_back(pocket.element);
    program.figures.cutting_minutes = measured.cutting_minutes();
    program.figures.rapid_mm = measured.rapid_mm();
    program.figures.rapid_file_order_mm = measured.rapid_mm();
    const std::string comments =
        gcode_comment_block(tile, settings, layer_depths(settings.depth_mm, settings.step_down_mm),
                            layer_depths(settings.separator_depth_mm, settings.step_down_mm), program.figures);
    finish_program(program, buffer, text, comments, max_bytes);
    return program;
}

} // namespace

GcodeProgram make_gcode_program(const RecordedPlots& plots, const GcodeTile& tile, const GcodeSettings& given,
                                std::uint64_t max_bytes)
{
    const GcodeSettings settings = usable_gcode_settings(given, tile.head_mm);
    if (settings.toolpath == GcodeToolpath::pockets)
        return make_pocket_program(tile, settings, max_bytes);
    GcodeProgram program;
    RoutePicture picture{ tile.head_mm, tile.file_width_px, tile.file_height_px, tile.lying };
    picture.corner_x_mm = tile.picture_corner.x_mm;
    picture.corner_y_mm = tile.picture_corner.y_mm;
    const TemplateRoute route(plots, picture, settings);
    if (!route.writable()) {
        program.too_large = true;
        return program;
    }
    // Reserved once (never more than the limit), so that the text is not
    // copied as it grows.
    std::string buffer;
    const std::uint64_t expected_bytes = bytes_per_line * (route.expected_moves() + 16);
    buffer.reserve(static_cast<std::size_t>(comment_room + std::min(expected_bytes, max_bytes)));
    buffer.assign(comment_room, ' ');
    GcodeText text(buffer, max_bytes);
    MoveFigures measured;
    if (!gcode_program_body(text, settings.dialect, [&](MoveSink& sink) {
            MoveTee moves(sink, measured);
            program.figures.element_order = route.mill(moves);
        })) {
        program.too_large = true;
        return program;
    }

    MoveFigures file_order;
    route.mill_in_file_order(file_order);
    program.figures.cutting_minutes = measured.cutting_minutes();
    program.figures.rapid_mm = measured.rapid_mm();
    program.figures.rapid_file_order_mm = file_order.rapid_mm();
    const std::string comments =
        gcode_comment_block(tile, settings, route.pip_layers(), route.separator_layers(), program.figures);
    finish_program(program, buffer, text, comments, max_bytes);
    return program;
}

bool gcode_program_body(GcodeText& text, GcodeDialect dialect, const std::function<void(MoveSink&)>& mill)
{
    for (const std::string_view line : gcode_preamble(dialect))
        text.command(line);
    mill(text);
    text.command(gcode_end(dialect));
    return !text.full();
}

} // namespace domino
