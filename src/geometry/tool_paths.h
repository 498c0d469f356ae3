// The tool paths of a tile as families of parallel horizontal passes, the step
// walk along one pass, and the clipping that keeps every loop over them to the
// passes and steps that can reach the screen or the picture. Shared by the tile
// drawing and the export count; private to the geometry module.
#pragma once

#include "base/numeric.h"
#include "base/whole_range.h"
#include "geometry/tile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace domino::paths {

// The screen row on which a horizontal pass at `y_mm` is drawn, rounded as the
// console rounds; every row above the screen (and NaN) counts as -1, every row
// below it as screen_height_px, so that passes off the screen compare equal.
int screen_row(const PreviewScale& scale, float y_mm);

// A rounded screen row clamped as screen_row clamps it: every row above the
// screen (and NaN) is -1, every row below it screen_height_px.
int clamp_screen_row(double row);

// A segment in bitmap pixel units, ready to be walked in unit steps.
struct StepWalk {
    float start_x = 0;  // x1 / tool diameter, bitmap px
    float start_y = 0;  // y1 / tool diameter
    float end_x = 0;    // x2 / tool diameter
    float end_y = 0;    // y2 / tool diameter
    float length = 0;   // bitmap px
    double last_t = -1; // steps t = 0 .. last_t

    float x_at(double t) const { return to_single((double{ end_x } - start_x) * t / length + start_x); }
    float y_at(double t) const { return to_single((double{ end_y } - start_y) * t / length + start_y); }
};

// The walk of a segment, or nothing when it steps nothing: a zero length, a
// tool diameter of 0 or less, or a mapping that is not finite.
std::optional<StepWalk> make_step_walk(const PathSegment& segment, float tool_diameter_mm);

// The steps of the walk whose floored point lies in the standing picture
// [0, width) x [0, height): exactly those the plots would not drop.
whole::Range steps_inside_picture(const StepWalk& walk, const BitmapSize& size);

// The columns that the steps `steps` of a horizontal walk fall on, when a
// bound on the rounding proves that they fall on consecutive columns, one
// step each: first and last column (first <= last, whole numbers). Nothing
// where that cannot be proved; the steps are then taken one by one.
struct ColumnRun {
    double first_column = 0;
    double last_column = -1;
};
std::optional<ColumnRun> provable_column_run(const StepWalk& walk, const whole::Range& steps);

// Where the pips of a tile go and how large they are, in mm.
struct TileLayout {
    float pip_pitch_x = 0;     // between pip columns
    float pip_pitch_y = 0;     // between pip rows
    float pip_margin_x = 0;    // x of the left pip column
    float pip_margin_y = 0;    // y of the top pip row within a half
    float pip_diameter_mm = 0; // pip_size per cent of the width
    float height_mm = 0;
};

TileLayout make_tile_layout(const TileInputs& inputs);

struct PipCentre {
    float x = 0; // mm
    float y = 0;
};

// The centre of the pip in grid row and column (0 to 2, from the top left of
// its half) of the upper or the lower half.
PipCentre pip_centre(const TileLayout& layout, int grid_row, int grid_column, bool lower_half);

// The passes of one pip: for i = 0 .. last_i, one pass above and one below
// its centre line, all running from right to left.
struct PipPasses {
    enum class Shape { none, round, square };
    Shape shape = Shape::none;
    float r = 0;  // radius, mm
    float n = 0;  // half-tool steps from the centre to the rim
    float cx = 0; // centre, mm
    float cy = 0;
    double last_i = -1; // no passes when below 0
    const CircleTable* table = nullptr;

    // side -1: the pass above the centre line, +1: below.
    PathSegment pass(int side, double i) const;
    // The circle-table row of a round pip's pass (its x span); 0 for a square pip.
    int group(double i) const;
};

PipPasses make_pip_passes(const WorkingValues& working, const CircleTable& table, float pip_diameter_mm, float cx_mm,
                          float cy_mm);

// The separator band: one pass for each p = 0 .. last_p, at k = p - half
// tool steps of 0.9 from the centre line of the tile.
struct SeparatorPasses {
    double half = 0;
    double last_p = -1;
    float x1 = 0; // mm
    float x2 = 0;
    float height_mm = 0;
    float tool_diameter_mm = 0;

    PathSegment pass(double p) const;
};

SeparatorPasses make_separator_passes(const WorkingValues& working);

// The passes p = 0 .. last of a family whose bitmap row lies in the picture;
// `row_y_mm(p)` gives a pass's y and must be monotone in p.
template <class RowY>
whole::Range picture_range(double last, RowY row_y_mm, float tool_diameter_mm, const BitmapSize& size)
{
    const double height = size.bitmap_height_px;
    if (!(tool_diameter_mm > 0) || !std::isfinite(tool_diameter_mm) || !(height >= 1) || !std::isfinite(height))
        return whole::Range{};
    return whole::range_within(
        0, last, [&](double p) { return std::floor(to_single(to_bitmap_px(row_y_mm(p), tool_diameter_mm))); }, 0,
        height - 1);
}

// The pattern of a pip count rounded half to even; nothing outside 0 to 8.
inline const std::string* pattern_for(const TileInputs& inputs, float pip_count)
{
    const double count = round_half_even(pip_count);
    if (!(count >= 0 && count < static_cast<double>(inputs.pip_patterns.size())))
        return nullptr;
    return &inputs.pip_patterns[static_cast<std::size_t>(count)];
}

// Walks the elements of a tile in drawing order: the upper pips in cell order,
// the separator, the lower pips turned half a turn. `on_pip(diameter, cx, cy)`
// and `on_separator()` are called in that order. The drawing and the design
// both walk it, so their element numbers and centres are the same.
template <class OnPip, class OnSeparator>
void for_each_element(const TileInputs& inputs, OnPip on_pip, OnSeparator on_separator)
{
    const WorkingValues& w = inputs.working;
    const TileLayout layout = make_tile_layout(inputs);

    if (const std::string* pattern = pattern_for(inputs, w.upper_pips)) {
        for (int c = 0; c <= 8; ++c) {
            for (const char digit : *pattern) {
                if (digit != '1' + c)
                    continue;
                const int row = c / 3;
                const PipCentre centre = pip_centre(layout, row, c - 3 * row, false);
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
                const PipCentre centre = pip_centre(layout, row, q - 3 * row, true);
                on_pip(layout.pip_diameter_mm, centre.x, centre.y);
            }
        }
    }
}

} // namespace domino::paths
