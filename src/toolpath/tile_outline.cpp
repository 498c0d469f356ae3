// The outline program of the set on a board (toolpath/tile_outline.h). The
// path round one tile is a loop of four sides and four quarter arcs; a place
// on it is its length from the lower end of the left side, clockwise. Every
// cut walks a stretch of the loop, forward or back, its depth changing
// evenly along it.
#include "toolpath/tile_outline.h"

#include "base/numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace domino {

namespace {

// Below this a stretch is nothing (mm).
constexpr double negligible_mm = 1e-9;
// A piece of arc shorter than this is written as a line: its ends would lie
// too close together for the controller to tell a short arc from a circle.
constexpr double shortest_arc_mm = 0.001;

double within(double value, double lowest, double highest, double fallback)
{
    return value >= lowest && value <= highest ? value : fallback;
}

// The settings within their limits, a value outside them taken as its default.
OutlineSettings checked(const OutlineSettings& given)
{
    const OutlineSettings d;
    OutlineSettings s = given;
    s.cutter_mm = within(s.cutter_mm, 0.01, 100, d.cutter_mm);
    s.stock_mm = within(s.stock_mm, 0.01, 1000, d.stock_mm);
    s.cut_through_mm = within(s.cut_through_mm, 0, 100, d.cut_through_mm);
    s.tabs = s.tabs >= 0 && s.tabs <= max_tabs ? s.tabs : d.tabs;
    s.tab_width_mm = within(s.tab_width_mm, 0.01, 1000, d.tab_width_mm);
    s.tab_height_mm = within(s.tab_height_mm, 0.01, 1000, d.tab_height_mm);
    s.ramp_angle_deg = within(s.ramp_angle_deg, 0.1, 45, d.ramp_angle_deg);
    s.step_down_mm = within(s.step_down_mm, 0, 1000, d.step_down_mm);
    s.feed_mm_per_min = within(s.feed_mm_per_min, 0.0001, 1e6, d.feed_mm_per_min);
    s.plunge_mm_per_min = within(s.plunge_mm_per_min, 0.0001, 1e6, d.plunge_mm_per_min);
    s.spindle_rpm = within(s.spindle_rpm, 0, 1e6, d.spindle_rpm);
    s.dwell_s = within(s.dwell_s, 0, 1e6, d.dwell_s);
    s.safe_z_mm = within(s.safe_z_mm, 0.0001, 1e6, d.safe_z_mm);
    s.retract_mm = within(s.retract_mm, 0.0001, s.safe_z_mm, std::min(d.retract_mm, s.safe_z_mm));
    return s;
}

ToolUnits units_of(double mm)
{
    return tool_units(mm).value_or(0);
}

// One piece of the loop: a side or a quarter arc about a corner of the tile.
struct Piece {
    ToolPoint start{};
    ToolPoint end{};
    bool arc = false;
    ToolUnits centre_x = 0;
    ToolUnits centre_y = 0;
    double start_angle = 0; // arc: of the start about the centre, radians
    double begin_mm = 0;    // where on the loop it starts
    double length_mm = 0;
};

// The loop round one tile, clockwise from the lower end of the left side.
class OutlineLoop {
public:
    OutlineLoop(ToolUnits x0, ToolUnits y0, ToolUnits x1, ToolUnits y1, ToolUnits radius)
        : m_radius_mm(value_of_units(radius))
    {
        const ToolUnits r = radius;
        const double h = value_of_units(y1 - y0);
        const double w = value_of_units(x1 - x0);
        const double q = std::numbers::pi / 2 * m_radius_mm;
        const double pi = std::numbers::pi;
        add_line({ x0 - r, y0, 0 }, { x0 - r, y1, 0 }, h);
        add_arc({ x0 - r, y1, 0 }, { x0, y1 + r, 0 }, x0, y1, pi, q);
        add_line({ x0, y1 + r, 0 }, { x1, y1 + r, 0 }, w);
        add_arc({ x1, y1 + r, 0 }, { x1 + r, y1, 0 }, x1, y1, pi / 2, q);
        add_line({ x1 + r, y1, 0 }, { x1 + r, y0, 0 }, h);
        add_arc({ x1 + r, y0, 0 }, { x1, y0 - r, 0 }, x1, y0, 0, q);
        add_line({ x1, y0 - r, 0 }, { x0, y0 - r, 0 }, w);
        add_arc({ x0, y0 - r, 0 }, { x0 - r, y0, 0 }, x0, y0, -pi / 2, q);
    }

    double length_mm() const { return m_length_mm; }
    double radius_mm() const { return m_radius_mm; }
    const std::array<Piece, 8>& pieces() const { return m_pieces; }

    // The point `offset_mm` into piece `i` (its ends exactly).
    ToolPoint point_in(std::size_t i, double offset_mm) const
    {
        const Piece& p = m_pieces[i];
        if (offset_mm <= 0)
            return p.start;
        if (offset_mm >= p.length_mm)
            return p.end;
        if (!p.arc) {
            const double share = offset_mm / p.length_mm;
            return ToolPoint{ p.start.x + units_of(value_of_units(p.end.x - p.start.x) * share),
                              p.start.y + units_of(value_of_units(p.end.y - p.start.y) * share), 0 };
        }
        const double angle = p.start_angle - offset_mm / m_radius_mm;
        return ToolPoint{ p.centre_x + units_of(m_radius_mm * std::cos(angle)),
                          p.centre_y + units_of(m_radius_mm * std::sin(angle)), 0 };
    }

private:
    void add_line(ToolPoint from, ToolPoint to, double length)
    {
        m_pieces[m_count++] = Piece{ from, to, false, 0, 0, 0, m_length_mm, length };
        m_length_mm += length;
    }
    void add_arc(ToolPoint from, ToolPoint to, ToolUnits cx, ToolUnits cy, double start_angle, double length)
    {
        m_pieces[m_count++] = Piece{ from, to, true, cx, cy, start_angle, m_length_mm, length };
        m_length_mm += length;
    }

    std::array<Piece, 8> m_pieces{};
    std::size_t m_count = 0;
    double m_length_mm = 0;
    double m_radius_mm = 0;
};

// The moves of one tile, from a place on the loop to the next; places are
// counted in the milling direction (the loop's own, or against it for
// conventional milling).
class OutlineCutter {
public:
    OutlineCutter(const OutlineLoop& loop, const OutlineSettings& s, MoveSink& sink)
        : m_loop(loop)
        , m_sink(sink)
        , m_sign(s.climb ? 1 : -1)
        , m_feed(units_of(s.feed_mm_per_min))
        , m_plunge(units_of(s.plunge_mm_per_min))
    {
    }

    ToolPoint at() const { return m_at.value_or(ToolPoint{}); }
    const OutlineLoop& loop() const { return m_loop; }

    void rapid(ToolPoint to) { line(MoveKind::rapid, to, 0); }
    void feed_to(ToolPoint to, ToolUnits feed) { line(MoveKind::feed, to, feed); }

    // The loop's point at place `t` (milling direction), at depth `z`.
    ToolPoint point_at(double t, ToolUnits z) const
    {
        const double s = wrapped(m_sign * t);
        const auto& pieces = m_loop.pieces();
        std::size_t i = pieces.size() - 1;
        while (i > 0 && s < pieces[i].begin_mm)
            --i;
        ToolPoint p = m_loop.point_in(i, s - pieces[i].begin_mm);
        p.z = z;
        return p;
    }

    // Along the loop from place `from` to place `to` (either way), the depth
    // going evenly from `z_from` to `z_to`; at the plunge feed where it
    // descends, else at the feed.
    void walk(double from, double to, ToolUnits z_from, ToolUnits z_to)
    {
        const ToolUnits feed = z_to < z_from ? m_plunge : m_feed;
        const double total = std::fabs(to - from);
        // The direction on the loop itself: forward is clockwise.
        const int direction = (to >= from ? 1 : -1) * m_sign;
        const auto& pieces = m_loop.pieces();
        const double length = m_loop.length_mm();
        double s = wrapped(m_sign * from);
        double done = 0;
        while (total - done > negligible_mm) {
            // The piece the walk is in, and how far to its end that way.
            std::size_t i = 0;
            if (direction > 0) {
                if (s >= length - negligible_mm)
                    s = 0;
                i = pieces.size() - 1;
                while (i > 0 && s + negligible_mm < pieces[i].begin_mm)
                    --i;
            } else {
                if (s <= negligible_mm)
                    s = length;
                while (i + 1 < pieces.size() && s > pieces[i + 1].begin_mm + negligible_mm)
                    ++i;
            }
            const Piece& piece = pieces[i];
            const double offset = s - piece.begin_mm;
            const double room = direction > 0 ? piece.length_mm - offset : offset;
            const double step = std::min(room, total - done);
            const bool to_end = room - step <= negligible_mm;
            const double end_offset =
                direction > 0 ? (to_end ? piece.length_mm : offset + step) : (to_end ? 0 : offset - step);
            done += step;
            s = piece.begin_mm + end_offset;
            const ToolUnits z = done >= total - negligible_mm
                                    ? z_to
                                    : z_from + units_of(value_of_units(z_to - z_from) * (done / total));
            ToolPoint end = m_loop.point_in(i, end_offset);
            end.z = z;
            if (piece.arc && step >= shortest_arc_mm && (end.x != at().x || end.y != at().y))
                arc(end, piece, direction > 0 ? ArcTurn::clockwise : ArcTurn::counterclockwise, feed);
            else
                line(MoveKind::feed, end, feed);
        }
    }

private:
    double wrapped(double s) const
    {
        const double length = m_loop.length_mm();
        double w = std::fmod(s, length);
        if (w < 0)
            w += length;
        return w;
    }

    void line(MoveKind kind, ToolPoint to, ToolUnits feed)
    {
        if (m_at && to == *m_at)
            return;
        Move m;
        m.kind = kind;
        m.end = to;
        m.feed = kind == MoveKind::rapid ? 0 : feed;
        m_sink.move(m);
        m_at = to;
    }

    void arc(ToolPoint to, const Piece& piece, ArcTurn turn, ToolUnits feed)
    {
        Move m;
        m.kind = MoveKind::arc;
        m.turn = turn;
        m.end = to;
        m.centre_x = piece.centre_x;
        m.centre_y = piece.centre_y;
        m.feed = feed;
        m_sink.move(m);
        m_at = to;
    }

    const OutlineLoop& m_loop;
    MoveSink& m_sink;
    int m_sign = 1;
    ToolUnits m_feed = 0;
    ToolUnits m_plunge = 0;
    std::optional<ToolPoint> m_at; // none before the first move
};

// A tab's stretch of the loop where the cutter stays at the tabs' top, in
// places of the milling direction: the tab's width and the cutter's about
// its centre.
struct TabSpan {
    double begin = 0;
    double end = 0;
};

// Where a tab's centre lies on the loop (clockwise from the lower end of the
// left side).
double loop_place_of(const TileTab& tab, double width, double height, double radius)
{
    const double q = std::numbers::pi / 2 * radius;
    switch (tab.side) {
    case OutlineSide::left:
        return tab.centre_mm;
    case OutlineSide::top:
        return height + q + tab.centre_mm;
    case OutlineSide::right:
        return height + 2 * q + width + (height - tab.centre_mm);
    case OutlineSide::bottom:
        return 2 * height + 3 * q + width + (width - tab.centre_mm);
    }
    return 0;
}

// A layer count: the whole depth in steps of at most `step`, at least one.
std::int64_t layers_for(double depth, double step)
{
    const std::optional<std::int64_t> count = checked_int64(std::ceil(depth / step - 1e-9));
    return std::max<std::int64_t>(1, count.value_or(1));
}

ToolUnits depth_between(ToolUnits from, ToolUnits to, std::int64_t layer, std::int64_t layers)
{
    if (layer >= layers)
        return to;
    return from + units_of(value_of_units(to - from) * static_cast<double>(layer) / static_cast<double>(layers));
}

// Whether every coordinate of the tile's cut stays within whole units.
bool writable(DesignPoint corner, double width_mm, double height_mm, const OutlineSettings& s)
{
    const double reach = s.cutter_mm;
    for (const double v : { corner.x_mm - reach, corner.y_mm - reach, corner.x_mm + width_mm + reach,
                            corner.y_mm + height_mm + reach, s.stock_mm + s.cut_through_mm, s.safe_z_mm }) {
        if (!tool_units(v))
            return false;
    }
    return std::isfinite(width_mm) && std::isfinite(height_mm) && width_mm > 0 && height_mm > 0;
}

// The tabs' stretches of a tile's loop in the milling direction, in order
// from the first.
std::vector<TabSpan> tab_spans(const OutlineLoop& loop, double w, double h, const OutlineSettings& s)
{
    const double length = loop.length_mm();
    std::vector<TabSpan> spans;
    spans.reserve(static_cast<std::size_t>(std::max(0, s.tabs)));
    const double half = (s.tab_width_mm + s.cutter_mm) / 2;
    for (const TileTab& tab : tile_tabs(w, h, s.tabs, s.tab_width_mm)) {
        const double place = loop_place_of(tab, w, h, loop.radius_mm());
        double begin = s.climb ? place - half : -(place + half);
        begin = std::fmod(begin, length);
        if (begin < 0)
            begin += length;
        spans.push_back(TabSpan{ begin, begin + 2 * half });
    }
    std::sort(spans.begin(), spans.end(), [](const TabSpan& a, const TabSpan& b) { return a.begin < b.begin; });
    return spans;
}

// The layers round the whole loop from `start` down to `bottom`, each
// entered by its ramp, and the last ramp again flat at its depth. Returns
// the place the cutter ends at and the count of layers.
std::pair<double, std::int64_t> cut_layers(OutlineCutter& out, double start, ToolUnits bottom, double step_down,
                                           double slope)
{
    const double length = out.loop().length_mm();
    const double layer_step = std::min(step_down, length * slope);
    const std::int64_t layers = layers_for(-value_of_units(bottom), layer_step);
    double place = start;
    for (std::int64_t layer = 1; layer <= layers; ++layer) {
        const ToolUnits from = depth_between(0, bottom, layer - 1, layers);
        const ToolUnits to = depth_between(0, bottom, layer, layers);
        const double ramp = std::min(length, value_of_units(from - to) / slope);
        out.walk(place, place + ramp, from, to);
        out.walk(place + ramp, place + length, to, to);
        place += length;
    }
    const double last_ramp =
        std::min(length, value_of_units(depth_between(0, bottom, layers - 1, layers) - bottom) / slope);
    out.walk(place, place + last_ramp, bottom, bottom);
    return { place + last_ramp, layers };
}

// From `place`, after `layers` rounds begun at `start`, at the tabs' top:
// over the tabs' top to the end of the next tab ahead, then each stretch
// between two tabs down to the full depth (ramping back and forth along
// itself) and milled once more there, up to the tabs' top and over the next
// tab, until every stretch is cut.
void cut_between_tabs(OutlineCutter& out, const std::vector<TabSpan>& spans, double start, double place,
                      std::int64_t layers, ToolUnits tab_top, ToolUnits full, double step_down, double slope,
                      const OutlineSettings& s)
{
    const double length = out.loop().length_mm();
    // Places from here on are counted from the layers' start; each tab's
    // stretch within one round of the loop.
    std::vector<TabSpan> around;
    around.reserve(spans.size());
    for (const TabSpan& span : spans)
        around.push_back(TabSpan{ span.begin - start, span.end - start });
    double round = static_cast<double>(layers) * length;
    const double here = place - start;
    std::size_t first = 0;
    while (first < around.size() && round + around[first].end < here - negligible_mm)
        ++first;
    if (first == around.size()) {
        first = 0;
        round += length;
    }
    double at = start + round + around[first].end;
    out.walk(place, at, tab_top, tab_top);
    const double depth = value_of_units(tab_top - full);
    for (std::size_t n = 0; n < around.size(); ++n) {
        const std::size_t tab = (first + n) % around.size();
        const std::size_t next = (tab + 1) % around.size();
        if (next <= tab)
            round += length;
        const double stretch_end = start + round + around[next].begin;
        const double pass_step = std::min(step_down, (stretch_end - at) * slope);
        std::int64_t passes = layers_for(depth, pass_step);
        passes += passes % 2; // back where it started, for the pass in the milling direction
        for (std::int64_t pass = 0; pass < passes; ++pass) {
            const bool forward = pass % 2 == 0;
            out.walk(forward ? at : stretch_end, forward ? stretch_end : at, depth_between(tab_top, full, pass, passes),
                     depth_between(tab_top, full, pass + 1, passes));
        }
        out.walk(at, stretch_end, full, full);
        // Up to the tabs' top, and over the next tab unless it is the first.
        out.feed_to(ToolPoint{ out.at().x, out.at().y, tab_top }, units_of(s.feed_mm_per_min));
        if (n + 1 == around.size())
            break;
        at = start + round + around[next].end;
        out.walk(stretch_end, at, tab_top, tab_top);
    }
}

void cut_tile(DesignPoint corner, double width_mm, double height_mm, const OutlineSettings& s, MoveSink& sink)
{
    const ToolUnits x0 = units_of(corner.x_mm);
    const ToolUnits y0 = units_of(corner.y_mm);
    const ToolUnits x1 = x0 + units_of(width_mm);
    const ToolUnits y1 = y0 + units_of(height_mm);
    const OutlineLoop loop(x0, y0, x1, y1, units_of(s.cutter_mm / 2));
    const double w = value_of_units(x1 - x0);
    const double h = value_of_units(y1 - y0);
    const double slope = std::tan(s.ramp_angle_deg * std::numbers::pi / 180);
    const double step_down = outline_step_down_mm(s);

    const OutlineDepths depths = outline_depths(s);
    const ToolUnits full = -units_of(depths.full_mm);
    const ToolUnits tab_top = -units_of(depths.tab_top_mm);
    const bool tabbed = s.tabs > 0 && tab_top > full;
    const std::vector<TabSpan> spans = tabbed ? tab_spans(loop, w, h, s) : std::vector<TabSpan>{};
    // The layers start at the first tab, or in the middle of the first side.
    const double start = spans.empty() ? (s.climb ? h / 2 : -h / 2) : spans.front().begin;

    OutlineCutter out(loop, s, sink);
    const ToolUnits safe = units_of(s.safe_z_mm);
    const ToolPoint entry = out.point_at(start, safe);
    out.rapid(entry);
    out.rapid(ToolPoint{ entry.x, entry.y, units_of(s.retract_mm) });
    out.feed_to(ToolPoint{ entry.x, entry.y, 0 }, units_of(s.plunge_mm_per_min));

    const auto [place, layers] = cut_layers(out, start, tabbed ? tab_top : full, step_down, slope);
    if (tabbed)
        cut_between_tabs(out, spans, start, place, layers, tab_top, full, step_down, slope, s);
    out.feed_to(ToolPoint{ out.at().x, out.at().y, units_of(s.retract_mm) }, units_of(s.feed_mm_per_min));
    out.rapid(ToolPoint{ out.at().x, out.at().y, safe });
}

// Counts the moves on their way to the sink.
class CountingSink final : public MoveSink {
public:
    explicit CountingSink(MoveSink& sink)
        : m_sink(sink)
    {
    }
    void move(const Move& move) override
    {
        ++count;
        m_sink.move(move);
    }
    std::uint64_t count = 0;

private:
    MoveSink& m_sink;
};

} // namespace

std::optional<std::string> outline_refusal(const SheetLayout& layout, const OutlineSettings& settings)
{
    const OutlineSettings s = checked(settings);
    if (s.tabs > 0 && !(s.tab_height_mm < s.stock_mm))
        return "--tab-height " + sheet_number_text(s.tab_height_mm) + ": expected less than the board's thickness (" +
               sheet_number_text(s.stock_mm) + " mm)";
    return tab_refusal(layout.tile_width_mm, layout.tile_height_mm, s.tabs, s.tab_width_mm, s.cutter_mm);
}

OutlineDepths outline_depths(const OutlineSettings& settings)
{
    const OutlineSettings s = checked(settings);
    const double full = s.stock_mm + s.cut_through_mm;
    const bool tabbed = s.tabs > 0 && s.tab_height_mm < s.stock_mm;
    return OutlineDepths{ full, tabbed ? s.stock_mm - s.tab_height_mm : full };
}

double outline_step_down_mm(const OutlineSettings& settings)
{
    const OutlineSettings s = checked(settings);
    return s.step_down_mm > 0 ? s.step_down_mm : s.cutter_mm / 2;
}

bool mill_tile_outline(DesignPoint corner, double width_mm, double height_mm, const OutlineSettings& settings,
                       MoveSink& sink)
{
    const OutlineSettings s = checked(settings);
    if (!writable(corner, width_mm, height_mm, s) || (s.tabs > 0 && !(s.tab_height_mm < s.stock_mm)) ||
        tab_refusal(width_mm, height_mm, s.tabs, s.tab_width_mm, s.cutter_mm))
        return false;
    cut_tile(corner, width_mm, height_mm, s, sink);
    return true;
}

std::optional<std::uint64_t> mill_outlines(const SheetLayout& layout, const OutlineSettings& settings, MoveSink& sink)
{
    const OutlineSettings s = checked(settings);
    if (outline_refusal(layout, s))
        return std::nullopt;
    for (const DesignPoint& corner : layout.corners) {
        if (!writable(corner, layout.tile_width_mm, layout.tile_height_mm, s))
            return std::nullopt;
    }
    CountingSink counted(sink);
    const ToolUnits safe = units_of(s.safe_z_mm);
    Move up;
    up.kind = MoveKind::rapid;
    up.end = ToolPoint{ 0, 0, safe };
    counted.move(up);
    if (s.spindle_rpm > 0) {
        Move on;
        on.kind = MoveKind::spindle_on;
        on.spindle = units_of(s.spindle_rpm);
        counted.move(on);
        if (s.dwell_s > 0) {
            Move wait;
            wait.kind = MoveKind::dwell;
            wait.dwell = units_of(s.dwell_s);
            counted.move(wait);
        }
    }
    for (const DesignPoint& corner : layout.corners)
        cut_tile(corner, layout.tile_width_mm, layout.tile_height_mm, s, counted);
    if (s.spindle_rpm > 0) {
        Move off;
        off.kind = MoveKind::spindle_off;
        counted.move(off);
    }
    return counted.count;
}

} // namespace domino
