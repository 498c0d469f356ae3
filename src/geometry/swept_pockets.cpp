// The pocket outline of an element: the right and left reach of the union
// of the head's discs at every height, cut to the picture, joined into one
// counter-clockwise loop of arcs and lines.
#include "geometry/swept_pockets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

namespace domino {

namespace {

// A point of the standing frame, mm.
struct FramePoint {
    double x = 0;
    double y = 0;
};

// One piece of a side of a pocket, in ascending y: the end cap of a pass (a
// circle of the head's radius about the pass's end) or the picture's edge.
struct SidePiece {
    double y_from = 0; // mm
    double y_to = 0;
    bool on_edge = false;
    double centre_x = 0; // the cap's circle
    double centre_y = 0;
    double edge_x = 0; // the edge, when on_edge
};

// The x of a cap's circle at height y on the side `side` (+1 right, -1 left)
// of its centre.
double cap_x(double centre_x, double centre_y, double radius, int side, double y)
{
    const double dy = y - centre_y;
    return centre_x + side * std::sqrt(std::max(0.0, radius * radius - dy * dy));
}

// Passes within two radii of one another whose crossings are looked at: a
// real element has at most three (its passes lie half a head apart or more);
// only passes that single precision could not keep apart come closer.
constexpr std::size_t max_neighbours = 64;

// The reach of the union on one side (+1 right, -1 left) at every height, as
// pieces of the passes' caps in ascending y. At a height y the caps of the
// passes less than a radius away reach to c + side * sqrt(r^2 - (y - y_k)^2),
// c the pass's end on that side; the union reaches to the farthest of them.
// Two such caps (equal circles) cross at most once on one side, so between
// consecutive heights where a cap begins, ends or crosses another one cap is
// the farthest throughout: the one found at the middle. `passes` is sorted by y.
std::vector<SidePiece> side_reach(const std::vector<PocketPass>& passes, double radius, int side)
{
    const auto end_x = [side](const PocketPass& pass) { return side > 0 ? pass.right_x_mm : pass.left_x_mm; };
    std::vector<double> heights;
    heights.reserve(passes.size() * 6);
    for (std::size_t j = 0; j < passes.size(); ++j) {
        heights.push_back(passes[j].y_mm - radius);
        heights.push_back(passes[j].y_mm + radius);
        const std::size_t last = std::min(passes.size(), j + 1 + max_neighbours);
        for (std::size_t k = j + 1; k < last && passes[k].y_mm - passes[j].y_mm < 2 * radius; ++k) {
            // The two circles cross on the perpendicular bisector of their
            // centres, half a chord either side of the middle.
            const double dx = end_x(passes[k]) - end_x(passes[j]);
            const double dy = passes[k].y_mm - passes[j].y_mm;
            const double distance_squared = dx * dx + dy * dy;
            if (!(distance_squared > 0) || !(distance_squared < 4 * radius * radius))
                continue;
            const double distance = std::sqrt(distance_squared);
            const double half_chord = std::sqrt(radius * radius - distance_squared / 4);
            const double middle_y = (passes[j].y_mm + passes[k].y_mm) / 2;
            heights.push_back(middle_y + half_chord * dx / distance);
            heights.push_back(middle_y - half_chord * dx / distance);
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

    std::vector<SidePiece> pieces;
    std::size_t last_winner = passes.size();
    for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
        const double from = heights[i];
        const double to = heights[i + 1];
        const double middle = from + (to - from) / 2;
        const auto first = std::lower_bound(passes.begin(), passes.end(), middle - radius,
                                            [](const PocketPass& pass, double y) { return pass.y_mm < y; });
        std::size_t winner = passes.size();
        double farthest = 0;
        for (auto pass = first; pass != passes.end() && pass->y_mm <= middle + radius; ++pass) {
            if (!(std::fabs(middle - pass->y_mm) < radius))
                continue;
            const double x = cap_x(end_x(*pass), pass->y_mm, radius, side, middle);
            if (winner == passes.size() || side * x > side * farthest) {
                winner = static_cast<std::size_t>(pass - passes.begin());
                farthest = x;
            }
        }
        // No cap at all: a gap between passes more than a head apart, which
        // no element has; the outline then bridges it with a straight line.
        if (winner == passes.size())
            continue;
        if (winner == last_winner && !pieces.empty() && pieces.back().y_to == from) {
            pieces.back().y_to = to;
            continue;
        }
        pieces.push_back(SidePiece{ from, to, false, end_x(passes[winner]), passes[winner].y_mm, 0 });
        last_winner = winner;
    }
    return pieces;
}

// The pieces of one side cut to the picture: y to [0, height], x to width on
// the right side and to 0 on the left. Where a cap reaches beyond the edge
// the edge takes its place. `cut` is set when anything was cut.
std::vector<SidePiece> cut_to_picture(const std::vector<SidePiece>& pieces, double radius, int side, double width,
                                      double height, bool& cut)
{
    std::vector<SidePiece> kept;
    const double edge_x = side > 0 ? width : 0.0;
    const auto add = [&](const SidePiece& piece, double from, double to, bool on_edge) {
        if (!(from < to))
            return;
        SidePiece part = piece;
        part.y_from = from;
        part.y_to = to;
        part.on_edge = on_edge;
        part.edge_x = edge_x;
        kept.push_back(part);
    };
    for (const SidePiece& piece : pieces) {
        const double from = std::max(piece.y_from, 0.0);
        const double to = std::min(piece.y_to, height);
        if (from != piece.y_from || to != piece.y_to)
            cut = true;
        if (!(from < to))
            continue;
        // The cap's centre lies inside the picture, `room` from the edge; the
        // cap reaches beyond it within `reach` of the centre's height.
        const double room = side > 0 ? width - piece.centre_x : piece.centre_x;
        if (room >= radius) {
            add(piece, from, to, false);
            continue;
        }
        const double reach =
            room > 0 ? std::sqrt(radius * radius - room * room) : std::numeric_limits<double>::infinity();
        const double low = piece.centre_y - reach;
        const double high = piece.centre_y + reach;
        const double edge_from = std::max(from, low);
        const double edge_to = std::min(to, high);
        if (edge_from < edge_to)
            cut = true;
        add(piece, from, std::min(to, low), false);
        add(piece, edge_from, edge_to, true);
        add(piece, std::max(from, high), to, false);
    }
    return kept;
}

// tan(a / 4) of the arc about `centre` from `start` to `end`, turning
// counter-clockwise by a (at most half a turn: every arc of an outline lies
// on one side of its cap).
double arc_bulge(double centre_x, double centre_y, FramePoint start, FramePoint end)
{
    const double ax = start.x - centre_x;
    const double ay = start.y - centre_y;
    const double bx = end.x - centre_x;
    const double by = end.y - centre_y;
    // The magnitude: a half turn has a cross product of zero of either sign.
    const double angle = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
    return std::tan(angle / 4);
}

// The area of a closed outline of lines and arcs and its first moments: the
// polygon of its vertices (the shoelace sums), plus or minus the circular
// segment between each arc and its chord.
struct AreaMoments {
    double area = 0;
    double moment_x = 0; // area times the centroid's x
    double moment_y = 0;
};

AreaMoments area_moments(const std::vector<OutlineVertex>& loop)
{
    AreaMoments sums;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const OutlineVertex& p = loop[i];
        const OutlineVertex& q = loop[(i + 1) % loop.size()];
        const double cross = p.x_mm * q.y_mm - q.x_mm * p.y_mm;
        sums.area += cross / 2;
        sums.moment_x += (p.x_mm + q.x_mm) * cross / 6;
        sums.moment_y += (p.y_mm + q.y_mm) * cross / 6;
        const double angle = 4 * std::atan(std::fabs(p.bulge));
        const double dx = q.x_mm - p.x_mm;
        const double dy = q.y_mm - p.y_mm;
        const double chord = std::hypot(dx, dy);
        // A segment this flat holds less area than the rounding of the rest.
        if (!(angle > 1e-7) || !(chord > 0))
            continue;
        const double sign = p.bulge > 0 ? 1.0 : -1.0;
        const double radius = chord / (2 * std::sin(angle / 2));
        const double segment = radius * radius * (angle - std::sin(angle)) / 2;
        // The arc bulges to the right of the chord for a counter-clockwise
        // arc: its middle lies a sagitta of bulge * chord / 2 that way.
        const double normal_x = sign * dy / chord;
        const double normal_y = -sign * dx / chord;
        const double sagitta = std::fabs(p.bulge) * chord / 2;
        const double centre_x = (p.x_mm + q.x_mm) / 2 + normal_x * (sagitta - radius);
        const double centre_y = (p.y_mm + q.y_mm) / 2 + normal_y * (sagitta - radius);
        const double half = angle / 2;
        const double offset = 4 * radius * std::pow(std::sin(half), 3) / (3 * (angle - std::sin(angle)));
        sums.area += sign * segment;
        sums.moment_x += sign * segment * (centre_x + normal_x * offset);
        sums.moment_y += sign * segment * (centre_y + normal_y * offset);
    }
    return sums;
}

// The passes that can be outlined (finite, left end first), sorted by height
// and then by their ends, each once.
void sort_usable(std::vector<PocketPass>& passes)
{
    std::erase_if(passes, [](const PocketPass& pass) {
        return !std::isfinite(pass.left_x_mm) || !std::isfinite(pass.right_x_mm) || !std::isfinite(pass.y_mm);
    });
    for (PocketPass& pass : passes) {
        if (pass.left_x_mm > pass.right_x_mm)
            std::swap(pass.left_x_mm, pass.right_x_mm);
    }
    const auto key = [](const PocketPass& pass) { return std::tuple(pass.y_mm, pass.left_x_mm, pass.right_x_mm); };
    std::sort(passes.begin(), passes.end(), [&](const PocketPass& a, const PocketPass& b) { return key(a) < key(b); });
    passes.erase(std::unique(passes.begin(), passes.end(),
                             [&](const PocketPass& a, const PocketPass& b) { return key(a) == key(b); }),
                 passes.end());
}

// The two sides joined into one loop of vertices.
std::vector<OutlineVertex> joined_loop(const std::vector<SidePiece>& right, const std::vector<SidePiece>& left,
                                       double radius)
{
    // Counter-clockwise: up the right side, then down the left; the top and
    // the bottom are the straight lines between the sides' ends (a pass's
    // flat side, or the picture's edge). A vertex at the point of the one
    // before takes its place with its bulge.
    std::vector<OutlineVertex> loop;
    const double tolerance = radius * 1e-9;
    const auto same = [&](const OutlineVertex& v, FramePoint p) {
        return std::fabs(v.x_mm - p.x) <= tolerance && std::fabs(v.y_mm - p.y) <= tolerance;
    };
    const auto add = [&](FramePoint point, double bulge) {
        if (!loop.empty() && same(loop.back(), point)) {
            loop.back().bulge = bulge;
            return;
        }
        loop.push_back(OutlineVertex{ point.x, point.y, bulge });
    };
    const auto add_piece = [&](const SidePiece& piece, int side, double y_start, double y_end) {
        if (piece.on_edge) {
            add(FramePoint{ piece.edge_x, y_start }, 0);
            add(FramePoint{ piece.edge_x, y_end }, 0);
            return;
        }
        const FramePoint start{ cap_x(piece.centre_x, piece.centre_y, radius, side, y_start), y_start };
        const FramePoint end{ cap_x(piece.centre_x, piece.centre_y, radius, side, y_end), y_end };
        add(start, arc_bulge(piece.centre_x, piece.centre_y, start, end));
        add(end, 0);
    };
    for (const SidePiece& piece : right)
        add_piece(piece, +1, piece.y_from, piece.y_to);
    for (auto piece = left.rbegin(); piece != left.rend(); ++piece)
        add_piece(*piece, -1, piece->y_to, piece->y_from);
    if (loop.size() > 1 && same(loop.front(), FramePoint{ loop.back().x_mm, loop.back().y_mm }))
        loop.pop_back();

    return loop;
}

} // namespace

PocketOutline pocket_outline(std::vector<PocketPass> passes, double head_radius_mm, double picture_width_mm,
                             double picture_height_mm, bool round_pip)
{
    PocketOutline outline;
    const double radius = head_radius_mm;
    if (!(radius > 0) || !std::isfinite(radius) || !(picture_width_mm > 0) || !(picture_height_mm > 0))
        return outline;
    sort_usable(passes);
    if (passes.empty())
        return outline;

    bool cut = false;
    const std::vector<SidePiece> right =
        cut_to_picture(side_reach(passes, radius, +1), radius, +1, picture_width_mm, picture_height_mm, cut);
    const std::vector<SidePiece> left =
        cut_to_picture(side_reach(passes, radius, -1), radius, -1, picture_width_mm, picture_height_mm, cut);

    std::vector<OutlineVertex> loop = joined_loop(right, left, radius);
    const AreaMoments sums = area_moments(loop);
    if (loop.size() < 2 || !(sums.area > 0))
        return outline;
    outline.area_mm2 = sums.area;
    if (round_pip && !cut) {
        const double circle_radius = std::sqrt(sums.area / std::numbers::pi);
        const double centre_x = sums.moment_x / sums.area;
        const double centre_y = sums.moment_y / sums.area;
        if (centre_x - circle_radius >= 0 && centre_x + circle_radius <= picture_width_mm &&
            centre_y - circle_radius >= 0 && centre_y + circle_radius <= picture_height_mm) {
            outline.shape = PocketOutline::Shape::circle;
            outline.centre_x_mm = centre_x;
            outline.centre_y_mm = centre_y;
            outline.radius_mm = circle_radius;
            return outline;
        }
    }
    outline.shape = PocketOutline::Shape::polyline;
    outline.vertices = std::move(loop);
    return outline;
}

} // namespace domino
