// The tile drawing: the circle table, the preview frame, the outline and fill,
// the pips and the separator band, each pass drawn on the screen it is given
// and, during an export, stepped: a red mark at every step, and the steps
// inside the picture to the plot target it is given; and the count of the
// points such an export would plot.
//
// Values from an edited settings file can ask for astronomically many passes
// and steps, and a large tile has many thousands of passes for every preview
// row. The loops below therefore paint passes in runs: consecutive passes that
// land on the same screen rows with the same span (and, while exporting, the
// same rows of marks) paint the same pixels, and painting the same pixels
// again changes nothing, so each run is painted once. While exporting, every
// pass whose bitmap row lies in the picture is still visited one by one for
// the files, and each step walk is clipped to the steps that the plots would
// not drop; the marks of a walk are drawn once per preview pixel. Within the
// limits of the parameter table this draws exactly what a plain loop over
// every pass and step would.
#include "geometry/tile.h"

#include "base/numeric.h"
#include "geometry/tool_paths.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace domino {

namespace {

// The text cells that clear_preview blanks: below the top line and above the
// title line (row 29), left of the status panel (column 40), so that marks
// drawn outside the preview box go too.
constexpr int preview_first_text_row = 1;
constexpr int preview_last_text_row = 28;
constexpr int preview_first_text_column = 1;
constexpr std::size_t preview_text_columns = 38;

// Fill start: the centre of the preview box.
constexpr double fill_x = preview_box_left + preview_box_width / 2;
constexpr double fill_y = preview_box_top + preview_box_height / 2;

// A tile can be drawn only where the preview mapping is finite; otherwise the
// outline would not enclose the fill start and the fill would flood the screen.
bool tile_drawable(const PreviewScale& scale)
{
    return std::isfinite(scale.preview_scale) && scale.preview_scale != 0 && std::isfinite(scale.preview_offset_x) &&
           std::isfinite(scale.preview_offset_y);
}

// Up to two passes of one family index, drawn in order.
struct PassPair {
    PathSegment first{};
    PathSegment second{};
    bool has_second = false;
};

// What a pass pair shows on the screen: the rows of its lines and of its
// marks, and its span. Equal keys paint equal pixels; along a family each
// part changes monotonically, so once a key differs from an earlier one it
// stays different.
struct ScreenKey {
    int first_row = 0;
    int second_row = 0;
    int span = 0;
    int first_mark_row = 0; // only while exporting
    int second_mark_row = 0;
    bool operator==(const ScreenKey&) const = default;
};

// One drawing: the screen, the values drawn and, during an export, the
// target of the steps, the picture they are clipped to and the element they
// belong to.
struct Drawing {
    Screen& screen;
    const WorkingValues& working;
    const GeometryState& geometry;
    PlotTarget* target = nullptr;
    BitmapSize picture{};
    int element = 0;

    bool exporting() const { return target != nullptr; }
};

// The screen row of the marks of a horizontal pass at `y_mm`.
int mark_row(const PreviewScale& scale, float y_mm, float tool_diameter_mm)
{
    const float y_px = to_single(to_bitmap_px(y_mm, tool_diameter_mm));
    return paths::clamp_screen_row(round_half_even(bitmap_to_preview(scale, 0, y_px).y));
}

// The red marks of a walk's steps, every one of them (on the screen), also
// those outside the picture. Many steps that fall on one preview pixel make
// one mark: the cost is bounded by the screen, not by the steps.
void draw_step_marks(Screen& screen, const paths::StepWalk& walk, const PreviewScale& scale)
{
    const double tool_px = scale.preview_tool_px;
    const auto column = [&](double t) { return round_half_even(bitmap_to_preview(scale, walk.x_at(t), 0).x); };
    const auto row = [&](double t) { return round_half_even(bitmap_to_preview(scale, 0, walk.y_at(t)).y); };
    const whole::Range on_screen = whole::intersect(whole::range_within(0, walk.last_t, column, 0, screen_width_px - 1),
                                                    whole::range_within(0, walk.last_t, row, 0, screen_height_px - 1));
    if (on_screen.empty())
        return;

    // Along a horizontal walk whose steps lie less than a preview pixel
    // apart, the marks cover every pixel between the first and the last.
    if (walk.start_y == walk.end_y) {
        const double magnitude = std::fmax(std::fabs(double{ walk.start_x }), std::fabs(double{ walk.end_x })) + 1;
        // The tile's corner on the screen, where the mapping starts.
        const double left = to_preview(scale, 0, 0).x;
        const double largest_step_px =
            tool_px * (std::fabs(double{ walk.end_x } - walk.start_x) / walk.length + magnitude * 0x1p-22) +
            (std::fabs(left) + magnitude * tool_px) * 0x1p-40;
        if (largest_step_px < 0.999) {
            const double y = row(on_screen.first);
            screen.draw_line(column(on_screen.first), y, column(on_screen.last), y, mark_colour);
            return;
        }
    }
    double t = on_screen.first;
    for (;;) {
        const double x = column(t);
        const double y = row(t);
        screen.set_pixel(x, y, mark_colour);
        if (!(t < on_screen.last))
            return;
        const auto moved = whole::first_where_near(whole::next(t), on_screen.last,
                                                   [&](double u) { return column(u) != x || row(u) != y; });
        if (!moved)
            return;
        t = *moved;
    }
}

// The steps of a walk that lie inside the picture, to the target: first the
// pass they make as a whole (its first and last step), then the steps of a
// horizontal walk in runs of consecutive columns, proved at once where the
// rounding allows, else found step by step (a step that repeats a column
// plots nothing new, one that skips a column starts the next run), those of
// any other walk step by step.
void plot_walk(const paths::StepWalk& walk, const BitmapSize& size, PlotTarget& target, int element)
{
    const whole::Range steps = paths::steps_inside_picture(walk, size);
    if (steps.empty())
        return;
    target.plot_pass(StepPoint{ walk.x_at(steps.first), walk.y_at(steps.first) },
                     StepPoint{ walk.x_at(steps.last), walk.y_at(steps.last) }, element);
    if (walk.start_y == walk.end_y) {
        // Inside the picture, so the row and every column are whole numbers
        // below 2^31.
        const auto row = static_cast<std::int64_t>(std::floor(double{ walk.start_y }));
        if (const std::optional<paths::ColumnRun> run = paths::provable_column_run(walk, steps)) {
            target.plot_run(row, static_cast<std::int64_t>(run->first_column),
                            static_cast<std::int64_t>(run->last_column), element);
            return;
        }
        const auto column_at = [&](double t) { return static_cast<std::int64_t>(std::floor(double{ walk.x_at(t) })); };
        std::int64_t low = column_at(steps.first);
        std::int64_t high = low;
        for (double t = whole::next(steps.first); t <= steps.last; t = whole::next(t)) {
            const std::int64_t column = column_at(t);
            if (column >= low - 1 && column <= high + 1) {
                low = std::min(low, column);
                high = std::max(high, column);
                continue;
            }
            target.plot_run(row, low, high, element);
            low = column;
            high = column;
        }
        target.plot_run(row, low, high, element);
        return;
    }
    for (double t = steps.first; t <= steps.last; t = whole::next(t))
        target.plot_step(StepPoint{ walk.x_at(t), walk.y_at(t) }, element);
}

// A segment on the screen: its line and, while exporting, the marks of its steps.
void paint_segment(const Drawing& d, const PathSegment& segment)
{
    const PreviewScale& scale = d.geometry.scale;
    const ScreenPoint from = to_preview(scale, segment.x1, segment.y1);
    const ScreenPoint to = to_preview(scale, segment.x2, segment.y2);
    d.screen.draw_line(from.x, from.y, to.x, to.y, segment.colour);
    if (!d.exporting() || segment.colour != path_colour)
        return;
    if (const std::optional<paths::StepWalk> walk = paths::make_step_walk(segment, d.working.tool_diameter_mm))
        draw_step_marks(d.screen, *walk, scale);
}

// A segment's steps into the files, while exporting.
void plot_segment(const Drawing& d, const PathSegment& segment)
{
    if (!d.exporting() || segment.colour != path_colour)
        return;
    if (const std::optional<paths::StepWalk> walk = paths::make_step_walk(segment, d.working.tool_diameter_mm))
        plot_walk(*walk, d.picture, *d.target, d.element);
}

// Draws the passes p = 0 .. last of one family. `pass_at(p)` gives the pair,
// `key_at(p)` its screen key; a pair is painted only where its key differs
// from the pair painted last, and the passes of `stepped` are visited one by
// one so that each is stepped into the files.
template <class PassAt, class KeyAt>
void draw_family(const Drawing& d, double last, PassAt pass_at, KeyAt key_at, const whole::Range& stepped)
{
    std::optional<ScreenKey> painted;
    double p = 0;
    while (p <= last) {
        const PassPair pair = pass_at(p);
        const ScreenKey key = key_at(p);
        if (!painted || !(key == *painted)) {
            paint_segment(d, pair.first);
            if (pair.has_second)
                paint_segment(d, pair.second);
            painted = key;
        }
        if (stepped.contains(p)) {
            plot_segment(d, pair.first);
            if (pair.has_second)
                plot_segment(d, pair.second);
            p = whole::next(p);
            continue;
        }
        double bound = last;
        if (!stepped.empty() && p < stepped.first)
            bound = whole::previous(stepped.first);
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

void draw_pip_passes(const Drawing& d, const paths::PipPasses& pip)
{
    if (pip.shape == paths::PipPasses::Shape::none || !(pip.last_i >= 0))
        return;
    const WorkingValues& working = d.working;
    whole::Range stepped{};
    if (d.exporting())
        stepped = hull(pip_picture_range(pip, -1, working, d.picture), pip_picture_range(pip, +1, working, d.picture));
    const PreviewScale& scale = d.geometry.scale;
    const bool marks = d.exporting();
    draw_family(
        d, pip.last_i,
        [&](double i) {
            return PassPair{ pip.pass(-1, i), pip.pass(+1, i), true };
        },
        [&](double i) {
            const float above = pip.pass(-1, i).y1;
            const float below = pip.pass(+1, i).y1;
            return ScreenKey{ paths::screen_row(scale, above), paths::screen_row(scale, below), pip.group(i),
                              marks ? mark_row(scale, above, working.tool_diameter_mm) : 0,
                              marks ? mark_row(scale, below, working.tool_diameter_mm) : 0 };
        },
        stepped);
}

void draw_separator(const Drawing& d)
{
    const WorkingValues& working = d.working;
    const paths::SeparatorPasses band = paths::make_separator_passes(working);
    whole::Range stepped{};
    if (d.exporting())
        stepped = separator_picture_range(band, working, d.picture);
    const PreviewScale& scale = d.geometry.scale;
    const bool marks = d.exporting();
    draw_family(
        d, band.last_p,
        [&](double p) {
            return PassPair{ band.pass(p), {}, false };
        },
        [&](double p) {
            const float y = band.pass(p).y1;
            return ScreenKey{ paths::screen_row(scale, y), 0, 0,
                              marks ? mark_row(scale, y, working.tool_diameter_mm) : 0, 0 };
        },
        stepped);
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
void count_family(const whole::Range& range, SegmentAt segment_at, const WorkingValues& working, const BitmapSize& size,
                  std::uint64_t stop_above, std::uint64_t& total)
{
    if (range.empty())
        return;
    for (double p = range.first; p <= range.last && total <= stop_above; p = whole::next(p))
        total = whole::saturating_add(total, points_of(segment_at(p), working, size));
}

// One pip's passes in a drawing.
void draw_pip_of(const Drawing& d, float pip_diameter_mm, float cx_mm, float cy_mm)
{
    draw_pip_passes(d, paths::make_pip_passes(d.working, d.geometry.circle_table, pip_diameter_mm, cx_mm, cy_mm));
}

// The whole tile in a drawing; with a target, each element is begun on it
// before its passes are stepped.
int draw_tile_of(const Drawing& d, const TileInputs& inputs)
{
    Screen& screen = d.screen;
    const WorkingValues& w = inputs.working;
    const GeometryState& geometry = d.geometry;
    int element = 0;

    const double left = preview_box_left;
    const double top = preview_box_top;
    const double right = preview_box_left + preview_box_width;
    const double bottom = preview_box_top + preview_box_height;
    screen.draw_line(left, top, right, top, frame_colour);
    screen.draw_line(right, top, right, bottom, frame_colour);
    screen.draw_line(right, bottom, left, bottom, frame_colour);
    screen.draw_line(left, top, left, bottom, frame_colour);

    if (!tile_drawable(geometry.scale))
        return element;

    // The outline is never stepped: its colour is not path_colour.
    const float width = w.width_mm;
    const float height = w.height_mm;
    const Drawing outline{ screen, w, geometry };
    paint_segment(outline, PathSegment{ 0, 0, width, 0, tile_colour });
    paint_segment(outline, PathSegment{ width, height, width, 0, tile_colour });
    paint_segment(outline, PathSegment{ width, height, 0, height, tile_colour });
    paint_segment(outline, PathSegment{ 0, 0, 0, height, tile_colour });
    screen.flood_fill(fill_x, fill_y, tile_colour, tile_colour);

    const auto element_drawing = [&](int number, ElementKind kind) {
        if (d.target != nullptr)
            d.target->begin_element(number, kind);
        Drawing e = d;
        e.element = number;
        return e;
    };
    paths::for_each_element(
        inputs,
        [&](float diameter, float cx, float cy) {
            ++element;
            draw_pip_of(element_drawing(element, ElementKind::pip), diameter, cx, cy);
        },
        [&] {
            ++element;
            draw_separator(element_drawing(element, ElementKind::separator));
        });
    return element;
}

} // namespace

void build_circle_table(CircleTable& table)
{
    table.fill(0);
    constexpr double samples = 200 * 4;
    for (int i = 0; i <= 800; ++i) {
        const double theta = double{ degree_single } * i / samples * 90;
        const float v = to_single(200 * std::sin(theta));
        const float u = to_single(200 * std::cos(theta));
        if (u >= 0 && u < static_cast<float>(table.size()))
            table[static_cast<std::size_t>(std::floor(u))] = v;
    }
}

void clear_preview(Screen& screen)
{
    const std::string blanks(preview_text_columns, ' ');
    for (int row = preview_first_text_row; row <= preview_last_text_row; ++row) {
        screen.move_cursor(row, preview_first_text_column);
        screen.print_text(blanks, false);
    }
}

void draw_path_segment(Screen& screen, const PathSegment& segment, const WorkingValues& working,
                       const GeometryState& geometry)
{
    paint_segment(Drawing{ screen, working, geometry }, segment);
}

void draw_path_segment(Screen& screen, const PathSegment& segment, const WorkingValues& working,
                       const GeometryState& geometry, const BitmapSize& picture, PlotTarget& target, int element)
{
    const Drawing d{ screen, working, geometry, &target, picture, element };
    paint_segment(d, segment);
    plot_segment(d, segment);
}

void draw_pip(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm)
{
    draw_pip_of(Drawing{ screen, inputs.working, geometry }, pip_diameter_mm, cx_mm, cy_mm);
}

void draw_pip(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, float pip_diameter_mm,
              float cx_mm, float cy_mm, const BitmapSize& picture, PlotTarget& target, int element)
{
    draw_pip_of(Drawing{ screen, inputs.working, geometry, &target, picture, element }, pip_diameter_mm, cx_mm, cy_mm);
}

int draw_tile(Screen& screen, const TileInputs& inputs, const GeometryState& geometry)
{
    return draw_tile_of(Drawing{ screen, inputs.working, geometry }, inputs);
}

namespace {
std::uint64_t stepped_tiles = 0; // one thread draws
} // namespace

std::uint64_t tiles_stepped_into_targets()
{
    return stepped_tiles;
}

int draw_tile(Screen& screen, const TileInputs& inputs, const GeometryState& geometry, const BitmapSize& picture,
              PlotTarget& target)
{
    ++stepped_tiles;
    return draw_tile_of(Drawing{ screen, inputs.working, geometry, &target, picture }, inputs);
}

std::uint64_t count_export_points(const TileInputs& inputs, const GeometryState& geometry, const BitmapSize& picture,
                                  std::uint64_t stop_above)
{
    const WorkingValues& w = inputs.working;
    const BitmapSize& size = picture;
    std::uint64_t total = 0;
    if (!tile_drawable(geometry.scale))
        return total;
    paths::for_each_element(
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
