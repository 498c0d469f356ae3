// The tool paths: pip passes, separator passes and the step walk along one
// pass, each value rounded to single precision exactly where it is stored.
#include "geometry/tool_paths.h"

#include <algorithm>

namespace domino::paths {

namespace {

// Constants of the formulas, taken as the nearest singles like every number
// of the program.
constexpr double separator_step_tools = 0.9f; // passes of the band, in tool diameters
constexpr double circle_radius = 200;         // of the circle table

} // namespace

TileLayout make_tile_layout(const TileInputs& inputs)
{
    const WorkingValues& w = inputs.working;
    const double width = w.width_mm;
    const double height = w.height_mm;
    TileLayout layout;
    layout.pip_pitch_x = to_single(width * w.pip_spacing / 4);
    layout.pip_pitch_y = to_single(height * w.pip_spacing / 8);
    layout.pip_margin_x = to_single((width - 2 * double{ layout.pip_pitch_x }) / 2);
    layout.pip_margin_y = to_single((height / 2 - 2 * double{ layout.pip_pitch_y }) / 2);
    layout.pip_diameter_mm = to_single(double{ w.pip_size } * inputs.width_hundredth_mm);
    layout.height_mm = w.height_mm;
    return layout;
}

PipCentre pip_centre(const TileLayout& layout, int grid_row, int grid_column, bool lower_half)
{
    const double x = grid_column * double{ layout.pip_pitch_x } + layout.pip_margin_x;
    double y = grid_row * double{ layout.pip_pitch_y } + layout.pip_margin_y;
    if (lower_half)
        y += double{ layout.height_mm } / 2;
    return PipCentre{ to_single(x), to_single(y) };
}

int clamp_screen_row(double row)
{
    if (!(row >= 0))
        return -1;
    if (row >= screen_height_px)
        return screen_height_px;
    return static_cast<int>(row);
}

int screen_row(const PreviewScale& scale, float y_mm)
{
    return clamp_screen_row(round_half_even(to_preview(scale, 0, y_mm).y));
}

std::optional<StepWalk> make_step_walk(const PathSegment& segment, float tool_diameter_mm)
{
    if (!(tool_diameter_mm > 0) || !std::isfinite(tool_diameter_mm))
        return std::nullopt;
    StepWalk walk;
    walk.start_x = to_single(to_bitmap_px(segment.x1, tool_diameter_mm));
    walk.start_y = to_single(to_bitmap_px(segment.y1, tool_diameter_mm));
    walk.end_x = to_single(to_bitmap_px(segment.x2, tool_diameter_mm));
    walk.end_y = to_single(to_bitmap_px(segment.y2, tool_diameter_mm));
    if (!std::isfinite(walk.start_x) || !std::isfinite(walk.start_y) || !std::isfinite(walk.end_x) ||
        !std::isfinite(walk.end_y))
        return std::nullopt;
    const double dx = double{ walk.start_x } - walk.end_x;
    const double dy = double{ walk.start_y } - walk.end_y;
    walk.length = to_single(std::sqrt(dx * dx + dy * dy));
    // A length beyond the single range would step one point for ever.
    if (walk.length == 0 || !std::isfinite(walk.length))
        return std::nullopt;
    walk.last_t = std::floor(double{ walk.length });
    return walk;
}

whole::Range steps_inside_picture(const StepWalk& walk, const BitmapSize& size)
{
    const double width = size.bitmap_width_px;
    const double height = size.bitmap_height_px;
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height))
        return whole::Range{};
    const whole::Range columns = whole::range_within(
        0, walk.last_t, [&](double t) { return std::floor(double{ walk.x_at(t) }); }, 0, width - 1);
    if (columns.empty())
        return columns;
    const whole::Range rows = whole::range_within(
        0, walk.last_t, [&](double t) { return std::floor(double{ walk.y_at(t) }); }, 0, height - 1);
    return whole::intersect(columns, rows);
}

std::optional<ColumnRun> provable_column_run(const StepWalk& walk, const whole::Range& steps)
{
    if (walk.start_y != walk.end_y || steps.empty() || !(steps.last <= 0x1p31))
        return std::nullopt;
    // Along a horizontal walk from a = start_x to c = end_x the step t lies
    // at a + s t delta, s the sign of c - a and delta = |c - a| / L, a hair
    // from 1; the single rounding of x_at adds at most half an ulp of the
    // largest coordinate. With f the fraction of a, the floor of step t is
    // floor(a) + s t wherever f + (everything that can move it) stays within
    // [0, 1).
    const double a = walk.start_x;
    const double c = walk.end_x;
    const double span = std::fabs(c - a);
    const double delta_error = std::fabs(span / walk.length - 1);
    const double magnitude = std::fmax(std::fabs(a), std::fabs(c)) + 1;
    const double slack = steps.last * delta_error * (1 + 0x1p-40) + magnitude * 0x1p-23 + 0x1p-40;
    const double base = std::floor(a);
    const double fraction = a - base;
    if (!(fraction - slack >= 0 && fraction + slack < 1) || !(base >= -0x1p40 && base <= 0x1p40))
        return std::nullopt;
    const double s = c < a ? -1.0 : 1.0;
    const double at_first = base + s * steps.first;
    const double at_last = base + s * steps.last;
    return ColumnRun{ std::fmin(at_first, at_last), std::fmax(at_first, at_last) };
}

PathSegment PipPasses::pass(int side, double i) const
{
    // h(i) = r i / n; the centre line itself also when r or n is infinite.
    const double h = i == 0 ? 0.0 : double{ r } * i / n;
    const float y = to_single(double{ cy } + side * h);
    float half = r;
    if (shape == Shape::round) {
        const int k = group(i);
        half = to_single(double{ (*table)[static_cast<std::size_t>(k)] } * r / circle_radius);
    }
    return PathSegment{ to_single(double{ cx } + half), y, to_single(double{ cx } - half), y, path_colour };
}

int PipPasses::group(double i) const
{
    if (shape != Shape::round || i == 0)
        return 0;
    // i <= n keeps the row within the table; the clamp only guards the bound.
    const double k = round_half_even(circle_radius * i / n);
    if (!(k >= 0))
        return 0;
    return static_cast<int>(std::min(k, circle_radius));
}

PipPasses make_pip_passes(const WorkingValues& working, const CircleTable& table, float pip_diameter_mm, float cx_mm,
                          float cy_mm)
{
    PipPasses pip;
    pip.table = &table;
    pip.cx = cx_mm;
    pip.cy = cy_mm;
    if (working.pip_type == static_cast<float>(PipType::round))
        pip.shape = PipPasses::Shape::round;
    else if (working.pip_type == static_cast<float>(PipType::square))
        pip.shape = PipPasses::Shape::square;
    else
        return pip;
    pip.r = to_single(double{ pip_diameter_mm } / 2);
    pip.n = to_single(to_bitmap_px(pip.r, working.tool_diameter_mm) * 2);
    if (pip.n == 0 || (pip.r == 0 && std::isnan(pip.n))) {
        // A pip of size 0: its single centre pass of length 0.
        pip.n = 0;
        pip.last_i = 0;
    } else if (pip.n == std::numeric_limits<float>::infinity()) {
        // Infinitely many passes, every one of them on the centre line.
        pip.last_i = 0;
    } else if (pip.n > 0) {
        pip.last_i = std::floor(double{ pip.n });
    }
    return pip;
}

PathSegment SeparatorPasses::pass(double p) const
{
    const double k = p - half;
    const float y = to_single(double{ height_mm } / 2 + k * tool_diameter_mm * separator_step_tools);
    return PathSegment{ x1, y, x2, y, path_colour };
}

SeparatorPasses make_separator_passes(const WorkingValues& working)
{
    SeparatorPasses band;
    const double count = working.separator_px;
    band.half = std::floor(count) / 2;
    // k = -half + p runs while k <= -half + separator_px - 1, that is p <=
    // separator_px - 1; an infinite count gives a limit of NaN and no pass.
    if (std::isfinite(count) && count - 1 >= 0)
        band.last_p = std::floor(count - 1);
    const double width = working.width_mm;
    const float inset = to_single((width - working.separator_percent * width / 100) / 2);
    band.x1 = inset;
    band.x2 = to_single(width - inset);
    band.height_mm = working.height_mm;
    band.tool_diameter_mm = working.tool_diameter_mm;
    return band;
}

} // namespace domino::paths
