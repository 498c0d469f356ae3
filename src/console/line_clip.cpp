// The cut of far-reaching lines to the clip box: where a segment crosses
// the box's edges, computed from the end nearer to each edge and in halves,
// so that no difference overflows and a line with an end on the screen keeps
// its exact pixels.
#include "console/line_clip.h"

#include "console/screen.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace domino {

namespace {

// The box that far-reaching lines are clipped to: the screen with a margin, so
// that the pixels at the screen's edge come from the line itself, not from the
// cut.
constexpr double clip_margin_px = 2;
constexpr double clip_left = -clip_margin_px;
constexpr double clip_top = -clip_margin_px;
constexpr double clip_right = screen_width_px - 1 + clip_margin_px;
constexpr double clip_bottom = screen_height_px - 1 + clip_margin_px;

// Where a segment crosses the line major = edge: the minor coordinate there,
// interpolated from the segment end nearer to that line. Far-off ends carry
// the rounding of their own magnitude; taking the near end keeps a line with
// one end on the screen exact, and a horizontal or vertical line is exact
// whatever its ends. Halves keep every difference finite. The two ends lie on
// either side of the line (or one on it), so the divisor is not zero.
double crossing_at(double edge, double major_a, double minor_a, double major_b, double minor_b)
{
    if (std::abs(edge * 0.5 - major_a * 0.5) > std::abs(edge * 0.5 - major_b * 0.5)) {
        std::swap(major_a, major_b);
        std::swap(minor_a, minor_b);
    }
    const double t = (edge * 0.5 - major_a * 0.5) / (major_b * 0.5 - major_a * 0.5);
    const double half_rise = minor_b * 0.5 - minor_a * 0.5;
    return minor_a + t * half_rise + t * half_rise;
}

// How far a value lies outside [low, high], in halves; 0 inside.
double outside_by(double value, double low, double high)
{
    return std::max({ low * 0.5 - value * 0.5, value * 0.5 - high * 0.5, 0.0 });
}

// Moves the end (x, y), which lies outside the clip box, to where the segment
// towards (other_x, other_y) enters the box. The candidates are the crossings
// with the box edges that the end lies beyond (and the other end does not);
// each is put exactly on its edge. The entry is the candidate that lies on
// the box; at a corner, both do, and the later one counts. Rounding can put a
// true entry a hair off the box, so the candidate nearest to it is taken.
void cut_end(double& x, double& y, double other_x, double other_y)
{
    double best_x = x;
    double best_y = y;
    double best_outside = std::numeric_limits<double>::infinity();
    double best_distance = -1;
    const auto consider = [&](double cx, double cy) {
        const double outside = std::max(outside_by(cx, clip_left, clip_right), outside_by(cy, clip_top, clip_bottom));
        const double distance = std::max(std::abs(cx * 0.5 - x * 0.5), std::abs(cy * 0.5 - y * 0.5));
        if (outside < best_outside || (outside == best_outside && distance > best_distance)) {
            best_outside = outside;
            best_distance = distance;
            best_x = cx;
            best_y = cy;
        }
    };
    if (x < clip_left && other_x >= clip_left)
        consider(clip_left, crossing_at(clip_left, x, y, other_x, other_y));
    if (x > clip_right && other_x <= clip_right)
        consider(clip_right, crossing_at(clip_right, x, y, other_x, other_y));
    if (y < clip_top && other_y >= clip_top)
        consider(crossing_at(clip_top, y, x, other_y, other_x), clip_top);
    if (y > clip_bottom && other_y <= clip_bottom)
        consider(crossing_at(clip_bottom, y, x, other_y, other_x), clip_bottom);
    // Rounding may leave the crossing's other coordinate a hair outside.
    x = std::clamp(best_x, clip_left, clip_right);
    y = std::clamp(best_y, clip_top, clip_bottom);
}

bool inside_clip_box(double x, double y)
{
    return x >= clip_left && x <= clip_right && y >= clip_top && y <= clip_bottom;
}

} // namespace

bool clip_segment(double& x1, double& y1, double& x2, double& y2)
{
    const double half_dx = x2 * 0.5 - x1 * 0.5;
    const double half_dy = y2 * 0.5 - y1 * 0.5;
    double t_enter = 0;
    double t_leave = 1;
    // The inside of one edge: p * t <= q, in half units.
    const auto keep_inside = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t_leave)
                return false;
            t_enter = std::max(t_enter, t);
        } else {
            if (t < t_enter)
                return false;
            t_leave = std::min(t_leave, t);
        }
        return true;
    };
    if (!keep_inside(-half_dx, x1 * 0.5 - clip_left * 0.5) || !keep_inside(half_dx, clip_right * 0.5 - x1 * 0.5) ||
        !keep_inside(-half_dy, y1 * 0.5 - clip_top * 0.5) || !keep_inside(half_dy, clip_bottom * 0.5 - y1 * 0.5))
        return false;
    const double start_x = x1;
    const double start_y = y1;
    if (!inside_clip_box(x1, y1))
        cut_end(x1, y1, x2, y2);
    if (!inside_clip_box(x2, y2))
        cut_end(x2, y2, start_x, start_y);
    return true;
}

} // namespace domino
