// The comment block of a G-code program (writers/gcode_comments.h).
#include "writers/gcode_comments.h"

#include "base/numeric.h"
#include "writers/decimal_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace domino {

namespace {

// A value of the comment block with up to `decimals` decimals, without
// trailing zeros, never an exponent, the same in every locale.
std::string decimal_text(double value, int decimals)
{
    return fixed_decimals(value, decimals).value_or("?");
}

// A single as the user typed it: its shortest form, in fixed notation.
std::string value_text(float value)
{
    if (!std::isfinite(value))
        return "?";
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (written.ec != std::errc{})
        return decimal_text(double{ value }, 6);
    return std::string(text.data(), written.ptr);
}

std::string duration_text(double minutes)
{
    const double seconds = std::round(minutes * 60);
    const std::int64_t total = checked_int64(seconds).value_or(0);
    const std::int64_t hours = total / 3600;
    const std::int64_t rest_minutes = total / 60 % 60;
    const std::int64_t rest_seconds = total % 60;
    std::string text;
    if (hours > 0)
        text = std::to_string(hours) + " h " + std::to_string(rest_minutes) + " min ";
    else if (rest_minutes > 0)
        text = std::to_string(rest_minutes) + " min ";
    return text + std::to_string(rest_seconds) + " s";
}

std::string dialect_name(GcodeDialect dialect)
{
    return dialect == GcodeDialect::linuxcnc ? "LinuxCNC" : "GRBL 1.1";
}

std::string pip_type_text(float pip_type)
{
    if (pip_type == static_cast<float>(PipType::round))
        return "round pips";
    if (pip_type == static_cast<float>(PipType::square))
        return "square pips";
    return "pip type " + value_text(pip_type) + " (no pips)";
}

// The full depth of an element of these layers (0 for none).
double deepest_mm(const std::vector<ToolUnits>& layers)
{
    return layers.empty() ? 0 : value_of_units(layers.back());
}

// "14 layers of 0.0714 mm" or "1 layer".
std::string layers_text(const std::vector<ToolUnits>& layers)
{
    if (layers.size() == 1)
        return "1 layer";
    const double each_mm = deepest_mm(layers) / static_cast<double>(layers.size());
    return std::to_string(layers.size()) + " layers of " + decimal_text(each_mm, 4) + " mm";
}

// What the program mills: the tile, its files and its picture, and the
// frame its coordinates are given in.
std::vector<std::string> tile_lines(const GcodeTile& tile, const GcodeSettings& s)
{
    const WorkingValues& w = tile.working;
    const std::string mm = " mm";
    const double width_mm = static_cast<double>(tile.file_width_px) * tile.head_mm;
    const double height_mm = static_cast<double>(tile.file_height_px) * tile.head_mm;
    std::vector<std::string> lines;
    lines.push_back(tile.program_name + ": domino tile " + value_text(w.upper_pips) + "|" + value_text(w.lower_pips) +
                    " for " + dialect_name(s.dialect));
    if (s.toolpath == GcodeToolpath::pockets)
        lines.push_back("the tile's design: pips and separator as pockets, numbered as in " + tile.element_name);
    else
        lines.push_back("the white pixels of " + tile.one_bit_name + ", depths by " + tile.element_name);
    lines.push_back("tile " + value_text(w.width_mm) + " x " + value_text(w.height_mm) + mm + ", " +
                    (tile.lying ? "lying" : "standing") + ", " + pip_type_text(w.pip_type) + " of " +
                    value_text(w.pip_size) + " percent");
    lines.push_back("pip spacing " + value_text(w.pip_spacing) + ", separator " + value_text(w.separator_percent) +
                    " percent of the width in " + value_text(w.separator_px) +
                    (w.separator_px == 1 ? " pass" : " passes"));
    lines.push_back("head diameter " + decimal_text(tile.head_mm, 6) + " mm, one pixel of the picture");
    lines.push_back("picture " + std::to_string(tile.file_width_px) + " x " + std::to_string(tile.file_height_px) +
                    " pixels, " + decimal_text(width_mm, 4) + " x " + decimal_text(height_mm, 4) + mm);
    std::string origin = "the picture's lower-left corner";
    if (s.origin == GcodeOrigin::centre)
        origin = "the picture's centre";
    else if (s.origin == GcodeOrigin::tile)
        origin = "the tile's lower-left corner";
    lines.push_back("X0 Y0 at " + origin + ", X right, Y up as the BMP shows it");
    lines.push_back("the picture's lower-left corner at X" + decimal_text(tile.picture_corner.x_mm, 4) + " Y" +
                    decimal_text(tile.picture_corner.y_mm, 4) + " from the tile's");
    lines.push_back("Z0 at the top face of the stock, Z up");
    return lines;
}

const char* entry_text(PocketEntry entry)
{
    switch (entry) {
    case PocketEntry::helix:
        return "helix";
    case PocketEntry::ramp:
        return "ramp";
    case PocketEntry::plunge:
        return "plunge";
    }
    return "";
}

// The tool path and how it cuts: the cutter, the step-over, the entry, the
// direction, the chip load; the pockets that are bored or cross the outline.
std::vector<std::string> toolpath_lines(const GcodeTile& tile, const GcodeSettings& s, const GcodeFigures& figures)
{
    std::vector<std::string> lines;
    const bool pockets = s.toolpath == GcodeToolpath::pockets;
    const double cutter = pockets ? s.cutter_mm : tile.head_mm;
    if (pockets) {
        lines.push_back("tool path pockets: each element's design milled with the cutter, its walls at the outline");
        lines.push_back("cutter " + decimal_text(cutter, 4) + " mm, step-over " + decimal_text(s.stepover_percent, 4) +
                        " percent, " + decimal_text(cutter * s.stepover_percent / 100, 4) + " mm");
        std::string entry = std::string("entry ") + entry_text(s.entry);
        if (s.entry != PocketEntry::plunge)
            entry += " no steeper than " + decimal_text(s.ramp_angle_deg, 4) + " degrees" +
                     (s.entry == PocketEntry::helix ? ", the separator ramped" : "");
        lines.push_back(entry + ", at the plunge feed");
        lines.push_back(std::string("direction ") +
                        (s.direction == MillingDirection::climb ? "climb: G3 around a pocket"
                                                                : "conventional: G2 around a pocket") +
                        ", for a clockwise spindle");
        for (const PlannedPocket& p : figures.pockets.pockets) {
            const std::string name =
                p.kind == ElementKind::separator ? "the separator" : "pip " + std::to_string(p.element);
            if (p.entry == PocketEntryUsed::bore && s.entry != PocketEntry::plunge)
                lines.push_back(name + " is exactly the cutter: bored, plunged straight down");
            if (p.crosses_outline)
                lines.push_back(name + " crosses the tile's outline and is cut whole");
        }
    } else {
        lines.push_back("tool path template: the head's centre over every white pixel");
        lines.push_back("cutter the head, " + decimal_text(cutter, 4) + " mm, one pixel a pass");
    }
    if (s.spindle_rpm > 0)
        lines.push_back("chip load " + decimal_text(s.feed_mm_per_min / (s.spindle_rpm * s.flutes), 4) +
                        " mm a tooth: the feed over the spindle speed times " + decimal_text(s.flutes, 0) + " flutes");
    return lines;
}

} // namespace

std::string gcode_duration_text(double minutes)
{
    return duration_text(minutes);
}

std::string gcode_comment_block(const GcodeTile& tile, const GcodeSettings& s, const std::vector<ToolUnits>& pip_layers,
                                const std::vector<ToolUnits>& separator_layers, const GcodeFigures& figures)
{
    std::vector<std::string> lines = tile_lines(tile, s);
    const std::string mm = " mm";
    lines.push_back("pips " + decimal_text(deepest_mm(pip_layers), 4) + " mm deep in " + layers_text(pip_layers));
    lines.push_back("separator " + decimal_text(deepest_mm(separator_layers), 4) + " mm deep in " +
                    layers_text(separator_layers));
    lines.push_back("step-down at most " + decimal_text(s.step_down_mm, 4) + mm);
    lines.push_back("feed " + decimal_text(s.feed_mm_per_min, 4) + " mm/min, plunge " +
                    decimal_text(s.plunge_mm_per_min, 4) + " mm/min");
    lines.push_back("retract " + decimal_text(s.retract_mm, 4) + " mm, safe Z " + decimal_text(s.safe_z_mm, 4) + mm);
    if (s.spindle_rpm > 0)
        lines.push_back("spindle " + decimal_text(s.spindle_rpm, 4) + " rpm clockwise, dwell " +
                        decimal_text(s.dwell_s, 4) + " s");
    else
        lines.push_back("spindle not switched by the program");
    for (const std::string& line : toolpath_lines(tile, s, figures))
        lines.push_back(line);
    std::string order = "elements in milling order:";
    for (const int element : figures.element_order)
        order += " " + std::to_string(element);
    if (figures.element_order.empty())
        order += " none";
    lines.push_back(order);
    if (s.toolpath == GcodeToolpath::pockets)
        lines.push_back("rapid travel " + decimal_text(figures.rapid_mm, 1) + mm);
    else
        lines.push_back("rapid travel " + decimal_text(figures.rapid_mm, 1) + " mm, in element-file order " +
                        decimal_text(figures.rapid_file_order_mm, 1) + mm);
    lines.push_back("estimated cutting time " + duration_text(figures.cutting_minutes) + ", rapids not counted");
    lines.push_back("dialect " + dialect_name(s.dialect));
    std::string block;
    for (const std::string& line : lines) {
        block += "(";
        for (const char c : line)
            block.push_back(c == '(' || c == ')' ? ' ' : c);
        block += ")\n";
    }
    return block;
}

} // namespace domino
