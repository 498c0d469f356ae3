// The tool paths of a tile as families of parallel horizontal passes, and the
// clipping that keeps every loop over them to the passes and steps that can
// reach the screen or the picture. Shared by the tile drawing, the stepping and
// the export count; private to the geometry module.
#pragma once

#include "geometry/geometry.h"
#include "geometry/whole_range.h"
#include "console/numeric.h"

#include <cmath>
#include <limits>
#include <optional>

namespace domino::paths {

// a / b with the IEEE answer for a zero divisor (an infinity, or NaN for 0 / 0),
// spelt out so that no division by zero is ever evaluated.
inline double divide(double a, double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            return std::numeric_limits<double>::quiet_NaN();
        const bool negative = std::signbit(a) != std::signbit(b);
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return a / b;
}

// Rows of screen margin kept around the 480 screen rows when clipping loops;
// the console clips the rest exactly.
constexpr double screen_margin_px = 4;

// Screen y of a tile y, exactly as to_preview computes it.
inline double preview_y(const PreviewScale& scale, double y_mm)
{
    return to_preview(scale, 0, y_mm).y;
}

// A segment in bitmap pixel units, ready to be walked in unit steps.
struct StepWalk {
    float a = 0; // x1 / d
    float b = 0; // y1 / d
    float c = 0; // x2 / d
    float e = 0; // y2 / d
    float length = 0;
    double last_t = -1; // steps t = 0 .. last_t

    float x_at(double t) const { return to_single((double{ c } - a) * t / length + a); }
    float y_at(double t) const { return to_single((double{ e } - b) * t / length + b); }
};

// The walk of a segment, or nothing when it steps nothing: a zero length, a
// tool diameter of 0 or less, or a mapping that is not finite.
std::optional<StepWalk> make_step_walk(const PathSegment& segment, float tool_diameter_mm);

// The floored point lies in the standing picture [0, width) x [0, height).
bool inside_picture(float x, float y, const BitmapSize& size);

// The steps of the walk whose point lies inside the picture.
whole::Range steps_inside_picture(const StepWalk& walk, const BitmapSize& size);

// One pip: its passes i = 0 .. last_i on each side of its centre line.
struct PipPasses {
    enum class Shape { none, round, square };
    Shape shape = Shape::none;
    float r = 0;          // mm
    float n = 0;          // half-tool steps from the centre to the rim
    float cx = 0;         // mm
    float cy = 0;         // mm
    double last_i = -1;   // no passes when below 0
    bool centre_point = false; // n = 0: one centre pass of length 0
    const CircleTable* table = nullptr;

    // side -1: the pass above the centre line, +1: below.
    PathSegment pass(int side, double i) const;
    // Passes with the same group have the same x span.
    double group(double i) const;
};

PipPasses make_pip_passes(const WorkingValues& working, const CircleTable& table, float pip_diameter_mm,
                          float cx_mm, float cy_mm);

// The separator band: one pass for each p = first_p .. last_p, at k = p + k_fraction.
struct SeparatorPasses {
    double first_p = 0;
    double last_p = -1;
    double k_fraction = 0; // 0, or 0.5 for an odd whole part of separator_px
    float x1 = 0;          // mm
    float x2 = 0;          // mm
    float height_mm = 0;
    float tool_diameter_mm = 0;

    PathSegment pass(double p) const;
};

SeparatorPasses make_separator_passes(const WorkingValues& working);

// The passes of a family whose screen row lies on the screen (with a margin).
template <class PassAt>
whole::Range screen_range(double first, double last, PassAt pass_at, const PreviewScale& scale)
{
    return whole::range_within(
        first, last, [&](double p) { return preview_y(scale, pass_at(p).y1); }, -screen_margin_px,
        screen_height_px - 1 + screen_margin_px);
}

// The passes of a family whose bitmap row lies in the picture.
template <class PassAt>
whole::Range picture_range(double first, double last, PassAt pass_at, float tool_diameter_mm,
                           const BitmapSize& size)
{
    const double height = size.bitmap_height_px;
    if (!(tool_diameter_mm > 0) || !std::isfinite(tool_diameter_mm) || !(height >= 1) || !std::isfinite(height))
        return whole::Range{};
    return whole::range_within(
        first, last, [&](double p) { return std::floor(to_single(divide(pass_at(p).y1, tool_diameter_mm))); }, 0,
        height - 1);
}

} // namespace domino::paths
