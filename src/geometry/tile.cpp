// The tile drawing: the circle table, the preview frame, the outline and fill,
// the pips and the separator band, each pass drawn on the screen and, while an
// export runs, stepped into the plot target; and the count of the points such
// an export would plot. Draws through the console's screen only.
//
// Values from an edited settings file can ask for astronomically many passes
// and steps. The loops below therefore visit passes in runs: consecutive passes
// that land on the same screen rows with the same span draw the same pixels,
// so each run is drawn once. While exporting, every pass whose bitmap row lies
// in the picture is still visited one by one, and each step walk is clipped to
// the steps that the plots would not drop. Within the limits of the parameter
// table this draws exactly what a plain loop over every pass would.
#include "geometry/geometry.h"
#include "geometry/tool_paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace domino {

namespace {

// Fill start: the centre of the preview box.
constexpr double fill_x = preview_box_left + preview_box_width / 2;
constexpr double fill_y = preview_box_top + preview_box_height / 2;

// The pattern of a pip count rounded half to even; nothing outside 0 to 8.
const std::string* pattern_for(const TileInputs& inputs, float pip_count)
{
    const double count = round_half_even(pip_count);
    if (!(count >= 0 && count < static_cast<double>(inputs.pip_patterns.size())))
        return nullptr;
    return &inputs.pip_patterns[static_cast<std::size_t>(count)];
}

// A tile can be drawn only where the preview mapping is finite; otherwise the
// outline would not enclose the fill start and the fill would flood the screen.
bool tile_drawable(const PreviewScale& scale)
{
    return std::isfinite(scale.preview_scale) && scale.preview_scale != 0 && std::isfinite(scale.preview_offset_x)
        && std::isfinite(scale.preview_offset_y);
}

// Walks the elements of a tile in drawing order: the upper pips in cell order,
// the separator, the lower pips turned half a turn. `on_pip(diameter, cx, cy)`
// and `on_separator()` are called in that order.
template <class OnPip, class OnSeparator>
void for_each_element(const TileInputs& inputs, OnPip on_pip, OnSeparator on_separator)
{
    const WorkingValues& w = inputs.working;
    const paths::TileLayout layout = paths::make_tile_layout(inputs);

    if (const std::string* pattern = pattern_for(inputs, w.upper_pips)) {
        for (int c = 0; c <= 8; ++c) {
            for (const char digit : *pattern) {
                if (digit != '1' + c)
                    continue;
                const int row = c / 3;
                const paths::PipCentre centre = paths::pip_centre(layout, row, c - 3 * row, false);
                on_pip(layout.pip_diameter_mm, centre.x, centre.y);
            }
        }
    }
    if (w.separator_px != 0)
        on_separator();
    if (const std::string* pattern = pattern_for(inputs, w.lower_pips)) {
        for (int c = 8; c >= 0; --c) {
            for (const char digit : *pattern) {
                if (digit != '1' + c)
                    continue;
                const int q = 8 - c;
                const int row = q / 3;
                const paths::PipCentre centre = paths::pip_centre(layout, row, q - 3 * row, true);
                on_pip(layout.pip_diameter_mm, centre.x, centre.y);
            }
        }
    }
}

// Up to two passes of one family index, drawn in order.
struct PassPair {
    PathSegment first{};
    PathSegment second{};
    bool has_second = false;
};

// What a pass pair shows on the screen: its rows and its span. Equal keys draw
// equal pixels; along a family each part changes monotonically, so once a key
// differs from an earlier one it stays different.
struct ScreenKey {
    int first_row = 0;
    int second_row = 0;
    int span = 0;
    bool operator==(const ScreenKey&) const = default;
};

// Draws the passes p = 0 .. last of one family. `pass_at(p)` gives the pair,
// `key_at(p)` its screen key; the passes of `stepped` are visited one by one
// so that each is walked into the files.
template <class PassAt, class KeyAt>
void draw_family(Console& console, const WorkingValues& working, GeometryState& geometry, double last,
                 PassAt pass_at, KeyAt key_at, const whole::Range& stepped)
{
    double p = 0;
    while (p <= last) {
        const PassPair pair = pass_at(p);
        draw_path_segment(console, pair.first, working, geometry);
        if (pair.has_second)
            draw_path_segment(console, pair.second, working, geometry);
        if (stepped.contains(p)) {
            p = whole::next(p);
            continue;
        }
        double bound = last;
        if (!stepped.empty() && p < stepped.first)
            bound = whole::previous(stepped.first);
        const ScreenKey key = key_at(p);
        const auto changed = whole::first_where(p, bound, [&](double t) { return !(key_at(t) == key); });
        p = changed ? *changed : whole::next(bound);
    }
}

// The smallest range holding both.
whole::Range hull(const whole::Range& a, const whole::Range& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return whole::Range{ std::fmin(a.first, b.first), std::fmax(a.last, b.last) };
}

whole::Range pip_picture_range(const paths::PipPasses& pip, int side, const WorkingValues& working,
                               const BitmapSize& size)
{
    return paths::picture_range(
        pip.last_i, [&](double i) { return pip.pass(side, i).y1; }, working.tool_diameter_mm, size);
}

whole::Range separator_picture_range(const paths::SeparatorPasses& band, const WorkingValues& working,
                                     const BitmapSize& size)
{
    return paths::picture_range(
        band.last_p, [&](double p) { return band.pass(p).y1; }, working.tool_diameter_mm, size);
}

bool stepping(const GeometryState& geometry)
{
    return geometry.export_active && geometry.plot_target != nullptr;
}

void draw_pip_passes(Console& console, const paths::PipPasses& pip, const WorkingValues& working,
                     GeometryState& geometry)
{
    if (pip.shape == paths::PipPasses::Shape::none || !(pip.last_i >= 0))
        return;
    whole::Range stepped{};
    if (stepping(geometry))
        stepped = hull(pip_picture_range(pip, -1, working, geometry.bitmap_size),
                       pip_picture_range(pip, +1, working, geometry.bitmap_size));
    const PreviewScale& scale = geometry.scale;
    draw_family(
        console, working, geometry, pip.last_i,
        [&](double i) { return PassPair{ pip.pass(-1, i), pip.pass(+1, i), true }; },
        [&](double i) {
            return ScreenKey{ paths::screen_row(scale, pip.pass(-1, i).y1),
                              paths::screen_row(scale, pip.pass(+1, i).y1), pip.group(i) };
        },
        stepped);
}

void draw_separator(Console& console, const WorkingValues& working, GeometryState& geometry)
{
    const paths::SeparatorPasses band = paths::make_separator_passes(working);
    whole::Range stepped{};
    if (stepping(geometry))
        stepped = separator_picture_range(band, working, geometry.bitmap_size);
    const PreviewScale& scale = geometry.scale;
    draw_family(
        console, working, geometry, band.last_p, [&](double p) { return PassPair{ band.pass(p), {}, false }; },
        [&](double p) { return ScreenKey{ paths::screen_row(scale, band.pass(p).y1), 0, 0 }; }, stepped);
}

// Points of one segment's walk that land in the picture.
std::uint64_t points_of(const PathSegment& segment, const WorkingValues& working, const BitmapSize& size)
{
    const std::optional<paths::StepWalk> walk = paths::make_step_walk(segment, working.tool_diameter_mm);
    if (!walk)
        return 0;
    return whole::count(paths::steps_inside_picture(*walk, size));
}

// Adds the points of passes `range` of a family to `total`, stopping once it
// passes `stop_above`.
template <class SegmentAt>
void count_family(const whole::Range& range, SegmentAt segment_at, const WorkingValues& working,
                  const BitmapSize& size, std::uint64_t stop_above, std::uint64_t& total)
{
    if (range.empty())
        return;
    for (double p = range.first; p <= range.last && total <= stop_above; p = whole::next(p))
        total = whole::saturating_add(total, points_of(segment_at(p), working, size));
}

} // namespace

void build_circle_table(CircleTable& table)
{
    table.fill(0);
    const double f = static_cast<float>(std::numbers::pi / 180); // the single 0x3C8EFA35
    constexpr double samples = 200 * 4;
    for (int i = 0; i <= 800; ++i) {
        const double theta = f * i / samples * 90;
        const float v = to_single(200 * std::sin(theta));
        const float u = to_single(200 * std::cos(theta));
        if (u >= 0 && u < static_cast<float>(table.size()))
            table[static_cast<std::size_t>(std::floor(u))] = v;
    }
}

void clear_preview(Console& console)
{
    const std::string blanks(38, ' ');
    for (int row = 1; row <= 28; ++row) {
        console.screen.move_cursor(row, 1);
        console.screen.print_text(blanks, false);
    }
}

void draw_path_segment(Console& console, const PathSegment& segment, const WorkingValues& working,
                       GeometryState& geometry)
{
    const PreviewScale& scale = geometry.scale;
    const ScreenPoint from = to_preview(scale, segment.x1, segment.y1);
    const ScreenPoint to = to_preview(scale, segment.x2, segment.y2);
    console.screen.draw_line(from.x, from.y, to.x, to.y, segment.colour);

    if (!stepping(geometry) || segment.colour != path_colour)
        return;
    const std::optional<paths::StepWalk> walk = paths::make_step_walk(segment, working.tool_diameter_mm);
    if (!walk)
        return;
    const whole::Range steps = paths::steps_inside_picture(*walk, geometry.bitmap_size);
    if (steps.empty())
        return;
    const double mark_left = preview_box_left + double{ scale.preview_offset_x };
    const double mark_top = preview_box_top + double{ scale.preview_offset_y };
    for (double t = steps.first; t <= steps.last; t = whole::next(t)) {
        geometry.plot_x = walk->x_at(t);
        geometry.plot_y = walk->y_at(t);
        console.screen.set_pixel(mark_left + double{ geometry.plot_x } * scale.preview_tool_px,
                                 mark_top + double{ geometry.plot_y } * scale.preview_tool_px,
                                 mark_colour);
        geometry.plot_target->plot_one_bit(geometry.plot_x, geometry.plot_y);
        geometry.plot_target->plot_eight_bit(geometry.plot_x, geometry.plot_y, geometry.element_counter);
    }
}

void draw_pip(Console& console, const TileInputs& inputs, GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm)
{
    const paths::PipPasses pip
        = paths::make_pip_passes(inputs.working, geometry.circle_table, pip_diameter_mm, cx_mm, cy_mm);
    draw_pip_passes(console, pip, inputs.working, geometry);
}

void draw_tile(Console& console, const TileInputs& inputs, GeometryState& geometry)
{
    const WorkingValues& w = inputs.working;
    Screen& screen = console.screen;
    geometry.element_counter = 0;

    const double left = preview_box_left;
    const double top = preview_box_top;
    const double right = preview_box_left + preview_box_width;
    const double bottom = preview_box_top + preview_box_height;
    screen.draw_line(left, top, right, top, frame_colour);
    screen.draw_line(right, top, right, bottom, frame_colour);
    screen.draw_line(right, bottom, left, bottom, frame_colour);
    screen.draw_line(left, top, left, bottom, frame_colour);

    if (!tile_drawable(geometry.scale))
        return;

    const float width = w.width_mm;
    const float height = w.height_mm;
    draw_path_segment(console, PathSegment{ 0, 0, width, 0, tile_colour }, w, geometry);
    draw_path_segment(console, PathSegment{ width, height, width, 0, tile_colour }, w, geometry);
    draw_path_segment(console, PathSegment{ width, height, 0, height, tile_colour }, w, geometry);
    draw_path_segment(console, PathSegment{ 0, 0, 0, height, tile_colour }, w, geometry);
    screen.flood_fill(fill_x, fill_y, tile_colour, tile_colour);

    for_each_element(
        inputs,
        [&](float diameter, float cx, float cy) {
            ++geometry.element_counter;
            draw_pip(console, inputs, geometry, diameter, cx, cy);
        },
        [&] {
            ++geometry.element_counter;
            draw_separator(console, w, geometry);
        });
}

std::uint64_t count_export_points(const TileInputs& inputs, const GeometryState& geometry,
                                  std::uint64_t stop_above)
{
    const WorkingValues& w = inputs.working;
    const BitmapSize& size = geometry.bitmap_size;
    std::uint64_t total = 0;
    if (!tile_drawable(geometry.scale))
        return total;
    for_each_element(
        inputs,
        [&](float diameter, float cx, float cy) {
            const paths::PipPasses pip = paths::make_pip_passes(w, geometry.circle_table, diameter, cx, cy);
            if (pip.shape == paths::PipPasses::Shape::none || !(pip.last_i >= 0))
                return;
            for (const int side : { -1, +1 })
                count_family(
                    pip_picture_range(pip, side, w, size), [&](double i) { return pip.pass(side, i); }, w, size,
                    stop_above, total);
        },
        [&] {
            const paths::SeparatorPasses band = paths::make_separator_passes(w);
            count_family(
                separator_picture_range(band, w, size), [&](double p) { return band.pass(p); }, w, size, stop_above,
                total);
        });
    return total;
}

} // namespace domino
