// Pockets from the design: each element's rings and entries in whole units
// of 0.0001 mm, so that every arc's start and end lie exactly the same
// distance from its centre, and the count of the moves that milling them
// makes, computed layer by layer from the same numbers the milling uses.
#include "toolpath/pockets.h"

#include "base/numeric.h"
#include "toolpath/move_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace domino {

namespace {

// Rectangular rings leave a sliver standing in their corners once they lie
// farther apart than (1 + 1/sqrt 2) cutter radii; below 0.8 cutters they
// overlap there with room for a cutter a little undersize.
constexpr double rectangle_ring_limit_cutters = 0.8;
// Coordinates beyond this many mm are not written (only values far beyond
// the table's limits reach it).
constexpr double max_coordinate_mm = 1e9;
// The most layers a pocket is planned with (50 mm at 0.0001 mm is 500000).
constexpr double max_layers = 1e7;

// The cutter of settings that give none (the factory head).
constexpr double fallback_cutter_mm = 0.15;

double within(double value, double low, double high, double fallback)
{
    return value >= low && value <= high ? value : fallback;
}

PocketSettings usable(PocketSettings s)
{
    const PocketSettings d{};
    s.cutter_mm = within(s.cutter_mm, 0.0001, 1e6, fallback_cutter_mm);
    s.stepover_percent = within(s.stepover_percent, 5, 100, d.stepover_percent);
    s.ramp_angle_deg = within(s.ramp_angle_deg, 0.5, 30, d.ramp_angle_deg);
    s.step_down_mm = pocket_step_down_mm(s);
    s.feed_mm_per_min = within(s.feed_mm_per_min, 0.0001, 1e9, d.feed_mm_per_min);
    s.plunge_mm_per_min = within(s.plunge_mm_per_min, 0.0001, 1e9, d.plunge_mm_per_min);
    s.spindle_rpm = within(s.spindle_rpm, 0, 1e9, d.spindle_rpm);
    s.dwell_s = within(s.dwell_s, 0, 1e6, d.dwell_s);
    s.safe_z_mm = within(s.safe_z_mm, 0.0001, 1e6, d.safe_z_mm);
    s.retract_mm = within(s.retract_mm, 0.0001, s.safe_z_mm, std::min(d.retract_mm, s.safe_z_mm));
    return s;
}

// A length in whole units; the callers keep every value within
// max_coordinate_mm first.
ToolUnits units(double mm)
{
    return tool_units(mm).value_or(0);
}

// Units at most `mm`, at least one.
ToolUnits units_down(double mm)
{
    const double whole = std::floor(mm * tool_units_per_mm);
    if (!(whole >= 1))
        return 1;
    return checked_int64(std::fmin(whole, max_coordinate_mm * tool_units_per_mm)).value_or(1);
}

// ceil(a / b) for a >= 0, b > 0.
std::int64_t ceil_div(std::int64_t a, std::int64_t b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// k / n of `total` units, rounded half up: exact while total * k stays
// below 2^53 (every value within the table's limits), and without overflow
// beyond.
ToolUnits share(ToolUnits total, std::int64_t k, std::int64_t n)
{
    if (n <= 0 || k >= n)
        return total;
    const double part = std::floor(static_cast<double>(total) * static_cast<double>(k) / static_cast<double>(n) + 0.5);
    return checked_int64(part).value_or(total);
}

// The text of a size: up to four decimals, no trailing zeros.
std::string size_text(double mm)
{
    const ToolUnits u = units(mm);
    const ToolUnits whole = u / 10000;
    ToolUnits fraction = u % 10000;
    std::string text = std::to_string(whole);
    if (fraction == 0)
        return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0')
        digits.pop_back();
    return text + "." + digits;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The depths of the layers, in units below the top face, the last the full
// depth: n = ceil(depth / step-down), layer k at k * depth / n.
std::vector<ToolUnits> layer_units(double depth_mm, double step_down_mm)
{
    const ToolUnits depth = units(depth_mm);
    const ToolUnits step = units_down(step_down_mm);
    std::vector<ToolUnits> layers;
    if (depth <= 0)
        return layers;
    const std::int64_t count = ceil_div(depth, step);
    layers.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k)
        layers.push_back(share(depth, k, count));
    return layers;
}

// One pocket in whole units of the machine's frame. A disc clears circles
// about its centre; a rectangle (a square pip or the separator) clears
// rectangles, in a frame whose u axis runs along its longer side.
struct Pocket {
    const DesignElement* design = nullptr;
    PocketEntryUsed entry = PocketEntryUsed::helix;
    bool disc = false;
    bool along_y = false; // the rectangle's longer side along y
    ToolUnits cx = 0;     // centre
    ToolUnits cy = 0;
    // Disc: the finishing ring's radius and the entry's.
    ToolUnits final_radius = 0;
    ToolUnits entry_radius = 0;
    // Rectangle: the finishing contour's half sizes along u and v, and the
    // inset of ring 0 from it (the helix's square, or the centre line).
    ToolUnits final_u = 0;
    ToolUnits final_v = 0;
    ToolUnits entry_inset = 0;
    std::int64_t rings = 0; // rings 1 .. rings after ring 0
    std::vector<ToolUnits> layers;
    bool crosses_outline = false;

    // Half the centre line a ramp runs along: to the finishing contour.
    ToolUnits line_half() const { return disc ? final_radius : final_u; }

    // The radius of disc ring k.
    ToolUnits radius(std::int64_t k) const
    {
        if (rings == 0)
            return entry_radius;
        const ToolUnits span = final_radius - entry_radius;
        return entry_radius + share(span, k, rings);
    }
    // The inset of rectangle ring k from the finishing contour.
    ToolUnits inset(std::int64_t k) const
    {
        if (rings == 0)
            return entry_inset;
        return entry_inset - share(entry_inset, k, rings);
    }
    // A point of the pocket's own frame in the machine's.
    ToolPoint at(ToolUnits u, ToolUnits v, ToolUnits z) const
    {
        if (along_y)
            return ToolPoint{ cx - v, cy + u, z };
        return ToolPoint{ cx + u, cy + v, z };
    }
};

struct Geometry {
    double cutter_radius = 0;
    ToolUnits stepover = 1;           // between disc rings
    ToolUnits rectangle_stepover = 1; // between rectangle rings
    double tan_angle = 0;
    PocketEntry entry = PocketEntry::helix;
};

// A helix down `drop` units around a circle of `radius` units from angle 0
// (the point (radius, 0) of the pocket): no steeper than the angle, so its
// sweep is the length the angle needs over the radius, in `pieces` arcs of
// at most half a turn; then the flat circle at the bottom, and `completion`
// flat arcs (0 to 2) on round to angle 0, where the rings begin.
struct Helix {
    double sweep = 0; // radians, from angle 0 in the milling direction
    std::int64_t pieces = 1;
    std::int64_t completion = 0;
};

Helix helix_of(ToolUnits drop, ToolUnits radius, double tan_angle)
{
    constexpr double turn = 2 * std::numbers::pi;
    Helix h;
    const double r = static_cast<double>(radius);
    double sweep = std::fmin(static_cast<double>(drop) / tan_angle / r * (1 + 1e-9), turn * 0x1p40);
    // An end within a unit of angle 0 is angle 0: a whole number of turns.
    const double past = std::fmod(sweep, turn);
    if (past * r < 1 || (turn - past) * r < 1)
        sweep = std::fmax(turn, std::round(sweep / turn) * turn);
    h.sweep = sweep;
    h.pieces = std::max<std::int64_t>(1, checked_int64(std::ceil(sweep / std::numbers::pi - 1e-9)).value_or(1));
    const double rest = std::fmod(turn - std::fmod(sweep, turn), turn);
    h.completion = rest * r < 1 || (turn - rest) * r < 1 ? 0 : rest <= std::numbers::pi ? 1 : 2;
    return h;
}

// The ramp's passes down `drop` units along a line of at most `length`
// units: an even number, so that the ramp ends where it began and the flat
// pass after it ends at the line's far end, where the rings begin.
std::int64_t ramp_passes(ToolUnits drop, ToolUnits length, double tan_angle)
{
    const double per_pass = static_cast<double>(length) * tan_angle;
    const double passes = std::ceil(static_cast<double>(drop) / per_pass * (1 + 1e-9));
    const std::int64_t whole = std::max<std::int64_t>(1, checked_int64(std::fmin(passes, 0x1p52)).value_or(1));
    return whole + whole % 2;
}

// The radius of the entry's circle (a helix's, a plunge's flat circle) in a
// pocket whose finishing ring lies `final` units from its centre: between
// 0.3 and 0.45 of the cutter's radius, so that the pocket's centre stays
// under the cutter's flutes (many cutters do not cut at their centre) and is
// cut all the same, and within that as small as the rings `stepover` apart
// allow, since every ring grows with it; never beyond the finishing ring.
ToolUnits entry_radius(ToolUnits final, ToolUnits stepover, double cutter_radius_mm)
{
    const ToolUnits least = std::max<ToolUnits>(1, units(0.3 * cutter_radius_mm));
    const ToolUnits most = std::max<ToolUnits>(least, units(0.45 * cutter_radius_mm));
    if (final <= least)
        return std::max<ToolUnits>(1, final);
    const std::int64_t rings = ceil_div(final - std::min(final, most), stepover);
    const ToolUnits fitting = final - std::min<ToolUnits>(final, rings * stepover);
    return std::clamp<ToolUnits>(fitting, least, std::min(most, final));
}

PocketEntryUsed entry_used(PocketEntry entry)
{
    switch (entry) {
    case PocketEntry::helix:
        return PocketEntryUsed::helix;
    case PocketEntry::ramp:
        return PocketEntryUsed::ramp;
    case PocketEntry::plunge:
        return PocketEntryUsed::plunge;
    }
    return PocketEntryUsed::helix;
}

Pocket make_pocket(const DesignElement& e, DesignPoint origin, const Geometry& g, const PocketSettings& s)
{
    Pocket p;
    p.design = &e;
    p.disc = e.shape == DesignShape::disc;
    p.cx = units(e.centre.x_mm - origin.x_mm);
    p.cy = units(e.centre.y_mm - origin.y_mm);
    const double rc = g.cutter_radius;
    p.layers = layer_units(e.depth_mm, s.step_down_mm);
    if (p.disc) {
        p.final_radius = std::max<ToolUnits>(0, units(e.size_x_mm / 2 - rc));
        if (p.final_radius == 0) {
            p.entry = PocketEntryUsed::bore;
            return p;
        }
        p.entry_radius = entry_radius(p.final_radius, g.stepover, rc);
        p.rings = ceil_div(p.final_radius - p.entry_radius, g.stepover);
        p.entry = entry_used(g.entry);
        return p;
    }
    p.along_y = e.size_y_mm > e.size_x_mm;
    const double long_side = std::fmax(e.size_x_mm, e.size_y_mm);
    const double short_side = std::fmin(e.size_x_mm, e.size_y_mm);
    p.final_u = std::max<ToolUnits>(0, units(long_side / 2 - rc));
    p.final_v = std::max<ToolUnits>(0, units(short_side / 2 - rc));
    if (e.kind == ElementKind::separator) {
        if (p.final_u == 0) {
            p.entry = PocketEntryUsed::bore;
            return p;
        }
        p.entry_inset = p.final_v;
        p.entry = g.entry == PocketEntry::plunge ? PocketEntryUsed::plunge : PocketEntryUsed::ramp;
    } else {
        if (p.final_v == 0) {
            p.entry = PocketEntryUsed::bore;
            return p;
        }
        const ToolUnits entry_half = entry_radius(p.final_v, g.rectangle_stepover, rc);
        p.entry_radius = entry_half;
        p.entry_inset = p.final_v - entry_half;
        p.entry = entry_used(g.entry);
    }
    p.rings = ceil_div(p.entry_inset, g.rectangle_stepover);
    return p;
}

// Where a pocket's layers are entered, in its own frame.
ToolPoint entry_point(const Pocket& p, ToolUnits z)
{
    if (p.entry == PocketEntryUsed::bore)
        return p.at(0, 0, z);
    if (p.entry == PocketEntryUsed::ramp || p.design->kind == ElementKind::separator)
        return p.at(-p.line_half(), 0, z);
    return p.at(p.entry_radius, 0, z);
}

// The part of the centre line a ramp down `drop` units in `passes` passes
// runs over, from the line's start: no more than the angle needs.
ToolUnits ramp_length(const Pocket& p, ToolUnits drop, std::int64_t passes, double tan_angle)
{
    const double needed = std::ceil(static_cast<double>(drop) / (static_cast<double>(passes) * tan_angle));
    return std::clamp<ToolUnits>(checked_int64(std::fmin(needed, 0x1p52)).value_or(1), 1, 2 * p.line_half());
}

// Whether a pip's ramp reaches past its entry circle's start, so that its
// floor needs a flat pass of its own before the circle.
bool ramp_passes_entry(const Pocket& p, ToolUnits length)
{
    return -p.line_half() + length > p.entry_radius;
}

// Where a pocket's last layer ends.
ToolPoint end_point(const Pocket& p, ToolUnits z)
{
    if (p.entry == PocketEntryUsed::bore)
        return p.at(0, 0, z);
    if (p.disc)
        return p.at(p.radius(p.rings), 0, z);
    return p.at(p.final_u - p.inset(p.rings), 0, z);
}

// The moves of the entry of one layer down `drop` units.
std::uint64_t entry_moves(const Pocket& p, ToolUnits drop, const Geometry& g)
{
    switch (p.entry) {
    case PocketEntryUsed::bore:
        return 1;
    case PocketEntryUsed::plunge:
        // The plunge, then the flat circle (and a square's ring 0) or pass.
        return 1 + (p.disc ? 2u : p.design->kind == ElementKind::pip ? 2u + 5u : 1u);
    case PocketEntryUsed::helix: {
        const Helix h = helix_of(drop, p.entry_radius, g.tan_angle);
        return saturating_add(static_cast<std::uint64_t>(h.pieces) + static_cast<std::uint64_t>(h.completion),
                              p.disc ? 2u : 2u + 5u);
    }
    case PocketEntryUsed::ramp: {
        const std::int64_t passes = ramp_passes(drop, 2 * p.line_half(), g.tan_angle);
        std::uint64_t flat = 1;
        if (p.design->kind == ElementKind::pip)
            flat =
                (ramp_passes_entry(p, ramp_length(p, drop, passes, g.tan_angle)) ? 2u : 1u) + 2u + (p.disc ? 0u : 5u);
        return saturating_add(static_cast<std::uint64_t>(passes), flat);
    }
    }
    return 0;
}

std::uint64_t pocket_moves(const Pocket& p, const Geometry& g, bool first)
{
    // Up from the pocket before (none for the first), over at the safe Z,
    // down to the retract height, down to the top face.
    std::uint64_t total = first ? 3 : 4;
    std::uint64_t ring_moves = saturating_mul(static_cast<std::uint64_t>(p.rings), p.disc ? 3u : 6u);
    // The separator's entry ends where a single ring begins.
    if (p.design->kind == ElementKind::separator && p.rings >= 1 && p.inset(1) == 0)
        ring_moves -= 1;
    ToolUnits previous = 0;
    bool away = false; // the head is not at the entry point
    for (const ToolUnits layer : p.layers) {
        if (away)
            total = saturating_add(total, 1);
        total = saturating_add(total, entry_moves(p, layer - previous, g));
        total = saturating_add(total, ring_moves);
        if (p.entry != PocketEntryUsed::bore)
            away = !(end_point(p, 0) == entry_point(p, 0));
        previous = layer;
    }
    return total;
}

// The moves of one program, handed to a sink.
class Emitter {
public:
    Emitter(MoveSink& sink, const PocketSettings& s)
        : m_stream(sink)
        , m_feed(units(s.feed_mm_per_min))
        , m_plunge(units(s.plunge_mm_per_min))
        , m_turn(s.direction == MillingDirection::climb ? ArcTurn::counterclockwise : ArcTurn::clockwise)
    {
    }

    void rapid(ToolPoint to) { m_stream.rapid_to(to); }
    void cut(ToolPoint to) { m_stream.feed_to(to, m_feed); }
    void descend(ToolPoint to) { m_stream.feed_to(to, m_plunge); }
    // An arc to `to` about (cx, cy) in the milling direction.
    void arc(ToolPoint to, ToolUnits cx, ToolUnits cy, bool plunging)
    {
        m_stream.arc_to(to, cx, cy, m_turn, plunging ? m_plunge : m_feed);
    }

    ArcTurn turn() const { return m_turn; }
    const ToolPoint& at() const { return m_stream.position(); }
    void set_element(int element) { m_stream.set_element(element); }
    MoveStream& stream() { return m_stream; }

private:
    MoveStream m_stream;
    ToolUnits m_feed = 0;
    ToolUnits m_plunge = 0;
    ArcTurn m_turn = ArcTurn::clockwise;
};

// A full circle of `radius` about the pocket's centre from (radius, 0), in
// two halves, descending to `z_end` along it.
void circle(Emitter& out, const Pocket& p, ToolUnits radius, ToolUnits z_start, ToolUnits z_end, bool plunging)
{
    const ToolUnits middle = z_start + (z_end - z_start) / 2;
    out.arc(p.at(-radius, 0, middle), p.cx, p.cy, plunging);
    out.arc(p.at(radius, 0, z_end), p.cx, p.cy, plunging);
}

// The point of the entry circle `angle` radians from angle 0 in the milling
// direction, at height z, rounded to the unit (its distance from the centre
// within a unit of the radius).
ToolPoint on_entry_circle(const Pocket& p, double angle, ToolUnits z, ArcTurn turn)
{
    const double r = static_cast<double>(p.entry_radius);
    const double a = turn == ArcTurn::clockwise ? -angle : angle;
    const ToolUnits u = checked_int64(std::round(r * std::cos(a))).value_or(0);
    const ToolUnits v = checked_int64(std::round(r * std::sin(a))).value_or(0);
    return p.at(u, v, z);
}

// A rectangular ring with half sizes (hu, hv) from (hu, 0) around and back.
void rectangle_ring(Emitter& out, const Pocket& p, ToolUnits hu, ToolUnits hv, ToolUnits z)
{
    // Clockwise seen from above is -v first, from the right side's middle.
    const ToolUnits first = out.turn() == ArcTurn::clockwise ? -hv : hv;
    out.cut(p.at(hu, first, z));
    out.cut(p.at(-hu, first, z));
    out.cut(p.at(-hu, -first, z));
    out.cut(p.at(hu, -first, z));
    out.cut(p.at(hu, 0, z));
}

void mill_layer_entry(Emitter& out, const Pocket& p, ToolUnits z_from, ToolUnits z_to, const Geometry& g)
{
    switch (p.entry) {
    case PocketEntryUsed::bore:
        out.descend(p.at(0, 0, z_to));
        return;
    case PocketEntryUsed::plunge:
        out.descend(entry_point(p, z_to));
        if (p.disc || p.design->kind == ElementKind::pip) {
            circle(out, p, p.entry_radius, z_to, z_to, false);
            if (!p.disc)
                rectangle_ring(out, p, p.entry_radius, p.entry_radius, z_to);
        } else {
            out.cut(p.at(p.final_u, 0, z_to));
        }
        return;
    case PocketEntryUsed::helix: {
        const ToolUnits drop = z_from - z_to;
        const Helix h = helix_of(drop, p.entry_radius, g.tan_angle);
        for (std::int64_t k = 1; k <= h.pieces; ++k)
            out.arc(on_entry_circle(p, h.sweep * static_cast<double>(k) / static_cast<double>(h.pieces),
                                    z_from - share(drop, k, h.pieces), out.turn()),
                    p.cx, p.cy, true);
        // The flat circle from where the helix ended, then on to angle 0.
        out.arc(on_entry_circle(p, h.sweep + std::numbers::pi, z_to, out.turn()), p.cx, p.cy, false);
        out.arc(on_entry_circle(p, h.sweep + 2 * std::numbers::pi, z_to, out.turn()), p.cx, p.cy, false);
        const double whole = std::ceil(h.sweep / (2 * std::numbers::pi) - 1e-9) * 2 * std::numbers::pi;
        if (h.completion == 2)
            out.arc(on_entry_circle(p, (h.sweep + whole) / 2, z_to, out.turn()), p.cx, p.cy, false);
        if (h.completion > 0)
            out.arc(p.at(p.entry_radius, 0, z_to), p.cx, p.cy, false);
        if (!p.disc)
            rectangle_ring(out, p, p.entry_radius, p.entry_radius, z_to);
        return;
    }
    case PocketEntryUsed::ramp: {
        // Back and forth from the line's start over no more of it than the
        // angle needs; then the separator's whole line flat at the layer's
        // depth, or a pip's ramp flat and over to its entry circle, which
        // goes on as after a helix.
        const ToolUnits drop = z_from - z_to;
        const ToolUnits half = p.line_half();
        const std::int64_t passes = ramp_passes(drop, 2 * half, g.tan_angle);
        const ToolUnits length = ramp_length(p, drop, passes, g.tan_angle);
        for (std::int64_t k = 1; k <= passes; ++k) {
            const ToolUnits u = k % 2 == 1 ? -half + length : -half;
            out.descend(p.at(u, 0, z_from - share(drop, k, passes)));
        }
        if (p.design->kind == ElementKind::separator) {
            out.cut(p.at(half, 0, z_to));
            return;
        }
        if (ramp_passes_entry(p, length))
            out.cut(p.at(-half + length, 0, z_to));
        out.cut(p.at(p.entry_radius, 0, z_to));
        circle(out, p, p.entry_radius, z_to, z_to, false);
        if (!p.disc)
            rectangle_ring(out, p, p.entry_radius, p.entry_radius, z_to);
        return;
    }
    }
}

void mill_pocket(Emitter& out, const Pocket& p, const PocketSettings& s, const Geometry& g)
{
    const ToolUnits safe = units(s.safe_z_mm);
    const ToolPoint entry = entry_point(p, 0);
    // Up from the pocket before, between the two (the program's start is
    // there already).
    out.set_element(-1);
    out.rapid(ToolPoint{ out.at().x, out.at().y, safe });
    out.set_element(p.design->element);
    out.rapid(ToolPoint{ entry.x, entry.y, safe });
    out.rapid(ToolPoint{ entry.x, entry.y, units(s.retract_mm) });
    out.descend(entry);
    ToolUnits z = 0;
    for (const ToolUnits layer : p.layers) {
        const ToolPoint back = entry_point(p, z);
        if (!(out.at() == back))
            out.cut(back);
        mill_layer_entry(out, p, z, -layer, g);
        z = -layer;
        for (std::int64_t k = 1; k <= p.rings; ++k) {
            if (p.disc) {
                const ToolUnits r = p.radius(k);
                out.cut(p.at(r, 0, z));
                circle(out, p, r, z, z, false);
            } else {
                const ToolUnits inset = p.inset(k);
                out.cut(p.at(p.final_u - inset, 0, z));
                rectangle_ring(out, p, p.final_u - inset, p.final_v - inset, z);
            }
        }
    }
    out.set_element(-1);
}

Geometry geometry_of(const PocketSettings& s)
{
    Geometry g;
    g.cutter_radius = s.cutter_mm / 2;
    const double stepover_mm = s.cutter_mm * s.stepover_percent / 100;
    g.stepover = units_down(stepover_mm);
    g.rectangle_stepover = units_down(std::fmin(stepover_mm, rectangle_ring_limit_cutters * s.cutter_mm));
    g.tan_angle = std::tan(s.ramp_angle_deg * std::numbers::pi / 180);
    g.entry = s.entry;
    return g;
}

bool finite_within(double value)
{
    return std::fabs(value) <= max_coordinate_mm;
}

bool crosses(const DesignElement& e, const TileDesign& design)
{
    // Within half a unit is on the outline: a pip the tile's width across
    // is one single's rounding wider than it.
    const double eps = 0.5 / tool_units_per_mm;
    return e.centre.x_mm - e.size_x_mm / 2 < -eps || e.centre.y_mm - e.size_y_mm / 2 < -eps ||
           e.centre.x_mm + e.size_x_mm / 2 > design.width_mm + eps ||
           e.centre.y_mm + e.size_y_mm / 2 > design.height_mm + eps;
}

// The pockets in milling order, nearest next from X0 Y0; nothing where the
// design is refused or cannot be written.
std::vector<Pocket> ordered_pockets(const TileDesign& design, DesignPoint origin, const PocketSettings& s,
                                    const Geometry& g, bool& writable)
{
    writable = true;
    std::vector<Pocket> pockets;
    if (pocket_refusal(design, s.cutter_mm))
        return pockets;
    std::vector<Pocket> left;
    for (const DesignElement& e : design.elements) {
        const double reach =
            std::fabs(e.centre.x_mm - origin.x_mm) + std::fabs(e.centre.y_mm - origin.y_mm) + e.size_x_mm + e.size_y_mm;
        // More layers than max_layers would take gigabytes of moves; no
        // program holds them.
        const bool layers_fit = e.depth_mm / s.step_down_mm <= max_layers;
        if (!finite_within(reach) || !finite_within(e.depth_mm) || !finite_within(s.safe_z_mm) || !layers_fit) {
            writable = false;
            return {};
        }
        if (!(e.depth_mm > 0))
            continue;
        Pocket p = make_pocket(e, origin, g, s);
        p.crosses_outline = crosses(e, design);
        left.push_back(std::move(p));
    }
    ToolUnits x = 0;
    ToolUnits y = 0;
    while (!left.empty()) {
        std::size_t best = 0;
        double best_distance = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const ToolPoint start = entry_point(left[i], 0);
            const double distance = std::hypot(static_cast<double>(start.x - x), static_cast<double>(start.y - y));
            if (i == 0 || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        pockets.push_back(std::move(left[best]));
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
        const ToolPoint end = end_point(pockets.back(), 0);
        x = end.x;
        y = end.y;
    }
    return pockets;
}

PocketPlan plan_of(const std::vector<Pocket>& pockets, const PocketSettings& s, const Geometry& g, bool writable)
{
    PocketPlan plan;
    plan.writable = writable;
    // Up to the safe Z, the spindle and dwell; at the end up to the safe Z
    // (once more where it is, without a pocket), the spindle stopped.
    plan.move_count = 2 + (s.spindle_rpm > 0 ? 2u + (s.dwell_s > 0 ? 1u : 0u) : 0u);
    for (const Pocket& p : pockets) {
        plan.pockets.push_back(PlannedPocket{ p.design->element, p.design->kind, p.entry, p.crosses_outline });
        plan.move_count = saturating_add(plan.move_count, pocket_moves(p, g, plan.pockets.size() == 1));
    }
    return plan;
}

} // namespace

double pocket_step_down_mm(const PocketSettings& settings)
{
    const double half = settings.cutter_mm / 2;
    if (settings.step_down_mm > 0 && std::isfinite(settings.step_down_mm))
        return settings.step_down_mm;
    return half > 0 && std::isfinite(half) ? half : fallback_cutter_mm / 2;
}

std::optional<std::string> pocket_refusal(const TileDesign& design, double cutter_mm)
{
    const ToolUnits cutter = units(std::fmin(std::fabs(cutter_mm), max_coordinate_mm));
    for (const DesignElement& e : design.elements) {
        const double narrowest = e.narrowest_mm();
        if (!(narrowest <= max_coordinate_mm) || units(narrowest) >= cutter)
            continue;
        const std::string what =
            e.kind == ElementKind::separator ? "the separator is " : "pip " + std::to_string(e.element) + " is ";
        return what + size_text(narrowest) + " mm wide, narrower than the " + size_text(cutter_mm) + " mm cutter";
    }
    return std::nullopt;
}

PocketPlan plan_pockets(const TileDesign& design, DesignPoint origin, const PocketSettings& given)
{
    const PocketSettings s = usable(given);
    const Geometry g = geometry_of(s);
    bool writable = true;
    const std::vector<Pocket> pockets = ordered_pockets(design, origin, s, g, writable);
    return plan_of(pockets, s, g, writable);
}

PocketPlan mill_pockets(const TileDesign& design, DesignPoint origin, const PocketSettings& given, MoveSink& sink)
{
    const PocketSettings s = usable(given);
    const Geometry g = geometry_of(s);
    bool writable = true;
    const std::vector<Pocket> pockets = ordered_pockets(design, origin, s, g, writable);
    PocketPlan plan = plan_of(pockets, s, g, writable);
    if (!writable)
        return plan;
    Emitter out(sink, s);
    out.stream().begin_program(s);
    for (const Pocket& p : pockets)
        mill_pocket(out, p, s, g);
    out.stream().end_program(s);
    return plan;
}

} // namespace domino
