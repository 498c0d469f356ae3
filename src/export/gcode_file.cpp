// The G-code program of a tile: the final owner of every plotted pixel from
// the recorded runs, each element's path over its pixels, the order of the
// elements, the layers, and the text with its comment block and frame.
//
// Coordinates are whole units of 0.0001 mm (the program's four decimals)
// from the moment a pixel becomes a point, so the text, the figures and the
// comparisons of positions all see the same numbers.
#include "export/gcode_file.h"

#include "base/interruption.h"
#include "base/numeric.h"
#include "base/text_files.h"
#include "export/decimal_text.h"
#include "export/file_turn.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <queue>
#include <system_error>
#include <utility>

namespace domino {

namespace {

constexpr double units_per_mm = 10000;
// Bytes kept before the moves for the comment block, which is written once
// the figures are known; a longer block is put in at the cost of a copy.
constexpr std::size_t comment_room = 4096;
// Beyond this a unit count no longer holds every whole number in a double.
constexpr double max_units = 1e15;

// --- Numbers ---------------------------------------------------------------------------

// Writes `units` as gcode_units_text does at `out`, which has room for 24
// characters; returns the end.
char* put_units(char* out, std::int64_t units)
{
    std::uint64_t magnitude = 0;
    if (units < 0) {
        *out++ = '-';
        // The units stay below 10^15, far from the int64 minimum.
        magnitude = static_cast<std::uint64_t>(-units);
    } else {
        magnitude = static_cast<std::uint64_t>(units);
    }
    out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
    auto fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0) {
        std::array<char, 4> digits{};
        for (int i = 3; i >= 0; --i) {
            digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        std::size_t length = 4;
        while (digits[length - 1] == '0')
            --length;
        *out++ = '.';
        std::memcpy(out, digits.data(), length);
        out += length;
    }
    return out;
}

// A whole number of units from a millimetre (or minute, second, rpm) value
// that the settings keep within their limits.
std::int64_t units_of(double value)
{
    return gcode_units(value).value_or(0);
}

double mm_of(std::int64_t units)
{
    return static_cast<double>(units) / units_per_mm;
}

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

// --- Settings --------------------------------------------------------------------------

// A value inside [low, high]; NaN gives `fallback`.
double within(double value, double low, double high, double fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, low, high);
}

// The settings as the program uses them: every value within the limits the
// command line keeps (a caller that passes others gets them clamped), the
// step-down given a value.
GcodeSettings usable(GcodeSettings s, double head_mm)
{
    const GcodeSettings defaults;
    s.depth_mm = within(s.depth_mm, 0.001, 50, defaults.depth_mm);
    s.separator_depth_mm = within(s.separator_depth_mm, 0.001, 50, defaults.separator_depth_mm);
    if (!(s.step_down_mm > 0))
        s.step_down_mm = std::isfinite(head_mm) ? head_mm / 2 : 0;
    s.step_down_mm = within(s.step_down_mm, 0.0001, 50, 0.0001);
    s.feed_mm_per_min = within(s.feed_mm_per_min, 1, 100000, defaults.feed_mm_per_min);
    s.plunge_mm_per_min = within(s.plunge_mm_per_min, 1, 100000, defaults.plunge_mm_per_min);
    s.spindle_rpm = within(s.spindle_rpm, 0, 100000, defaults.spindle_rpm);
    s.safe_z_mm = within(s.safe_z_mm, 0.1, 100, defaults.safe_z_mm);
    s.retract_mm = within(s.retract_mm, 0.01, s.safe_z_mm, std::min(defaults.retract_mm, s.safe_z_mm));
    s.dwell_s = within(s.dwell_s, 0, 60, defaults.dwell_s);
    return s;
}

// --- The final owners ------------------------------------------------------------------

// Appends a piece of a row to `out`, joined to the run before it where that
// is the same element on the same row and ends just before it.
void append_piece(std::vector<OwnedRun>& out, std::int32_t row, std::int64_t first, std::int64_t last, int element)
{
    if (!out.empty()) {
        OwnedRun& previous = out.back();
        if (previous.row == row && previous.element == element && previous.last_column + std::int64_t{ 1 } == first) {
            previous.last_column = static_cast<std::int32_t>(last);
            return;
        }
    }
    out.push_back(OwnedRun{ row, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), element });
}

// The owners along one row of the runs `row_runs` (indices into `runs`, in
// plotting order): a sweep over the columns where a run starts or ends, the
// latest plot among those covering a stretch owning it.
void sweep_row(const std::vector<PlotRun>& runs, const std::vector<std::size_t>& row_runs, std::vector<OwnedRun>& out)
{
    const std::int32_t row = runs[row_runs.front()].row;
    if (row_runs.size() == 1) {
        const PlotRun& run = runs[row_runs.front()];
        append_piece(out, row, run.first_column, run.last_column, run.element);
        return;
    }
    std::vector<std::int64_t> edges;
    edges.reserve(2 * row_runs.size());
    for (const std::size_t index : row_runs) {
        edges.push_back(runs[index].first_column);
        edges.push_back(std::int64_t{ runs[index].last_column } + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::size_t> by_start = row_runs;
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].first_column < runs[b].first_column; });
    // The runs covering the current stretch, the latest plotted on top;
    // those that ended are dropped when they come to the top.
    std::priority_queue<std::size_t> covering;
    std::size_t next = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const std::int64_t from = edges[e];
        while (next < by_start.size() && runs[by_start[next]].first_column == from)
            covering.push(by_start[next++]);
        while (!covering.empty() && runs[covering.top()].last_column < from)
            covering.pop();
        if (!covering.empty())
            append_piece(out, row, from, edges[e + 1] - 1, runs[covering.top()].element);
    }
}

// --- Element paths ---------------------------------------------------------------------

// A point of a path in standing pixels, and how the head gets there: down
// at the layer's depth (a cut, a step to the next row or a travel over
// pixels already cut), or lifted to the retract height.
struct PathPoint {
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool lifted = false;
};

// Where an element's path may begin: an end of one of its longest runs, so
// that the rows on both sides narrow away from it.
struct PathStart {
    std::size_t run = 0;
    std::int32_t column = 0;
};

std::vector<PathStart> path_starts(const std::vector<OwnedRun>& runs)
{
    std::vector<PathStart> starts;
    std::int64_t longest = -1;
    for (const OwnedRun& run : runs)
        longest = std::max(longest, std::int64_t{ run.last_column } - run.first_column);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (std::int64_t{ runs[i].last_column } - runs[i].first_column != longest)
            continue;
        starts.push_back(PathStart{ i, runs[i].first_column });
        if (runs[i].last_column != runs[i].first_column)
            starts.push_back(PathStart{ i, runs[i].last_column });
    }
    return starts;
}

// Appends a point reached down at the layer's depth; a move that goes on in
// the direction of the one before (a travel along a column that ends in the
// step into the next row, say) becomes one move with it.
void append_down(std::vector<PathPoint>& path, PathPoint point)
{
    point.lifted = false;
    if (path.size() >= 2 && !path.back().lifted) {
        const PathPoint& a = path[path.size() - 2];
        PathPoint& b = path.back();
        const std::int64_t a_to_b_rows = std::int64_t{ b.row } - a.row;
        const std::int64_t a_to_b_columns = std::int64_t{ b.column } - a.column;
        const std::int64_t b_to_p_rows = std::int64_t{ point.row } - b.row;
        const std::int64_t b_to_p_columns = std::int64_t{ point.column } - b.column;
        const bool along_column = a_to_b_columns == 0 && b_to_p_columns == 0 && a_to_b_rows * b_to_p_rows > 0;
        const bool along_row = a_to_b_rows == 0 && b_to_p_rows == 0 && a_to_b_columns * b_to_p_columns > 0;
        if (along_column || along_row) {
            b = point;
            return;
        }
    }
    path.push_back(point);
}

// The path of one element: every point in order, and the way back from its
// end to its start for the next layer (empty where the head lifts instead,
// or where the path ends where it starts).
struct ElementRoute {
    std::vector<PathPoint> path;
    std::vector<PathPoint> back; // at the layer's depth, over pixels cut in it
    bool back_lifted = false;
};

// Lays the path of one element over its runs (rows ascending, columns
// ascending in a row). Each run is cut once, from one end to the other.
// Then the head goes on to a run of a neighbouring row whose end lies within
// the run just cut: along that run, which is cut already, then one row over.
// Where none is left, it goes to the nearest end of a run not yet cut, at
// the layer's depth where a path of two straight moves over pixels already
// cut leads to a run beside it (an L: along a column, then along a row, or
// the other way round), else lifted. The way back to the start for the next
// layer is such an L where there is one.
class RouteBuilder {
public:
    explicit RouteBuilder(const std::vector<OwnedRun>& runs)
        : m_runs(runs)
        , m_group_of(runs.size())
        , m_cut(runs.size(), false)
    {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (m_groups.empty() || m_groups.back().row != runs[i].row)
                m_groups.push_back(RowGroup{ runs[i].row, i, i, 0 });
            m_groups.back().end = i + 1;
            ++m_groups.back().uncut;
            m_group_of[i] = m_groups.size() - 1;
        }
    }

    ElementRoute build(PathStart start)
    {
        ElementRoute route;
        std::vector<PathPoint>& path = route.path;
        if (m_runs.empty() || start.run >= m_runs.size())
            return route;
        std::size_t remaining = m_runs.size();
        std::size_t current = start.run;
        std::int32_t entry = start.column;
        path.push_back(PathPoint{ entry, m_runs[current].row, true });
        for (;;) {
            // Cut the current run from its entry to its other end.
            const OwnedRun& run = m_runs[current];
            const std::int32_t exit = entry == run.first_column ? run.last_column : run.first_column;
            if (exit != entry)
                append_down(path, PathPoint{ exit, run.row, false });
            m_cut[current] = true;
            --m_groups[m_group_of[current]].uncut;
            if (--remaining == 0)
                break;
            const PathPoint here{ exit, run.row, false };
            if (const std::optional<Next> next = beside(current, exit)) {
                if (next->column != exit)
                    append_down(path, PathPoint{ next->column, run.row, false });
                append_down(path, PathPoint{ next->column, m_runs[next->run].row, false });
                current = next->run;
                entry = next->column;
                continue;
            }
            const Next target = nearest_uncut(here);
            const PathPoint there{ target.column, m_runs[target.run].row, false };
            if (!stay_down_to_uncut(here, there, path))
                path.push_back(PathPoint{ there.column, there.row, true });
            current = target.run;
            entry = target.column;
        }
        // Back to the start over the element, now cut whole.
        const PathPoint& end = path.back();
        const PathPoint& first = path.front();
        if (end.column != first.column || end.row != first.row) {
            std::vector<PathPoint> back{ end };
            route.back_lifted = !l_path(end, PathPoint{ first.column, first.row, false }, back);
            route.back.assign(back.begin() + 1, back.end());
        }
        return route;
    }

private:
    struct RowGroup {
        std::int32_t row = 0;
        std::size_t begin = 0; // the group's runs in m_runs
        std::size_t end = 0;
        std::size_t uncut = 0;
    };
    struct Next {
        std::size_t run = 0;
        std::int32_t column = 0; // the end of the run where its cut begins
    };

    // A run not cut yet in a row beside the current run, with an end within
    // it: the one reached with the shortest travel from `exit`.
    std::optional<Next> beside(std::size_t current, std::int32_t exit) const
    {
        const OwnedRun& run = m_runs[current];
        const std::size_t g = m_group_of[current];
        std::optional<Next> best;
        std::int64_t best_travel = 0;
        for (const bool above : { true, false }) {
            if ((above && g == 0) || (!above && g + 1 >= m_groups.size()))
                continue;
            const RowGroup& group = m_groups[above ? g - 1 : g + 1];
            const std::int64_t row_distance = std::int64_t{ group.row } - run.row;
            if (group.uncut == 0 || (row_distance != 1 && row_distance != -1))
                continue;
            for (std::size_t i = group.begin; i < group.end; ++i) {
                if (m_cut[i])
                    continue;
                for (const std::int32_t end : { m_runs[i].first_column, m_runs[i].last_column }) {
                    if (end < run.first_column || end > run.last_column)
                        continue;
                    const std::int64_t travel = std::abs(std::int64_t{ end } - exit);
                    if (!best || travel < best_travel) {
                        best = Next{ i, end };
                        best_travel = travel;
                    }
                }
            }
        }
        return best;
    }

    // The nearest end of a run not cut yet (some is left), rows searched
    // outwards until they lie farther than the best found.
    Next nearest_uncut(const PathPoint& from) const
    {
        std::optional<Next> nearest;
        std::int64_t nearest_distance = 0;
        const auto consider = [&](const RowGroup& group) {
            if (group.uncut == 0)
                return;
            const std::int64_t dy = std::int64_t{ group.row } - from.row;
            for (std::size_t i = group.begin; i < group.end; ++i) {
                if (m_cut[i])
                    continue;
                for (const std::int32_t end : { m_runs[i].first_column, m_runs[i].last_column }) {
                    const std::int64_t dx = std::int64_t{ end } - from.column;
                    const std::int64_t distance = dx * dx + dy * dy;
                    if (!nearest || distance < nearest_distance) {
                        nearest = Next{ i, end };
                        nearest_distance = distance;
                    }
                }
            }
        };
        const auto beyond_best = [&](const RowGroup& group) {
            const std::int64_t dy = std::int64_t{ group.row } - from.row;
            return nearest && dy * dy > nearest_distance;
        };
        const std::size_t g = group_at(from.row).value_or(0);
        consider(m_groups[g]);
        for (std::size_t up = g; up > 0 && !beyond_best(m_groups[up - 1]); --up)
            consider(m_groups[up - 1]);
        for (std::size_t down = g + 1; down < m_groups.size() && !beyond_best(m_groups[down]); ++down)
            consider(m_groups[down]);
        return nearest.value_or(Next{});
    }

    // The group of a row, if the element has runs on it.
    std::optional<std::size_t> group_at(std::int64_t row) const
    {
        const auto found = std::lower_bound(m_groups.begin(), m_groups.end(), row,
                                            [](const RowGroup& group, std::int64_t r) { return group.row < r; });
        if (found == m_groups.end() || found->row != row)
            return std::nullopt;
        return static_cast<std::size_t>(found - m_groups.begin());
    }

    // The cut run that holds the pixel, if any.
    std::optional<std::size_t> cut_run_at(std::int64_t row, std::int64_t column) const
    {
        const std::optional<std::size_t> g = group_at(row);
        if (!g)
            return std::nullopt;
        const RowGroup& group = m_groups[*g];
        const auto first = m_runs.begin() + static_cast<std::ptrdiff_t>(group.begin);
        const auto last = m_runs.begin() + static_cast<std::ptrdiff_t>(group.end);
        // The first run that ends at the column or after it.
        const auto found = std::lower_bound(first, last, column,
                                            [](const OwnedRun& run, std::int64_t c) { return run.last_column < c; });
        if (found == last || found->first_column > column)
            return std::nullopt;
        const auto index = static_cast<std::size_t>(found - m_runs.begin());
        if (!m_cut[index])
            return std::nullopt;
        return index;
    }

    // Whether every pixel of the column between the two rows is cut.
    bool column_cut(std::int64_t column, std::int64_t from_row, std::int64_t to_row) const
    {
        for (std::int64_t row = std::min(from_row, to_row); row <= std::max(from_row, to_row); ++row) {
            if (!cut_run_at(row, column))
                return false;
        }
        return true;
    }

    // Whether every pixel of the row between the two columns is cut: one cut
    // run holds both.
    bool row_cut(std::int64_t row, std::int64_t from_column, std::int64_t to_column) const
    {
        const std::optional<std::size_t> a = cut_run_at(row, from_column);
        return a && a == cut_run_at(row, to_column);
    }

    // Two straight moves from `from` to `to` over cut pixels only, along the
    // column first or along the row first; appended (without `from`) when
    // there is one.
    bool l_path(const PathPoint& from, const PathPoint& to, std::vector<PathPoint>& out) const
    {
        const auto append = [&](PathPoint corner) {
            if (corner.column != from.column || corner.row != from.row)
                append_down(out, corner);
            if (to.column != corner.column || to.row != corner.row)
                append_down(out, to);
            return true;
        };
        if (column_cut(from.column, from.row, to.row) && row_cut(to.row, from.column, to.column))
            return append(PathPoint{ from.column, to.row, false });
        if (row_cut(from.row, from.column, to.column) && column_cut(to.column, from.row, to.row))
            return append(PathPoint{ to.column, from.row, false });
        return false;
    }

    // Down at the layer's depth from `from` to the uncut end `to`: an L over
    // cut pixels to the pixel beside it in a neighbouring row, then one row
    // over. Appended when there is one.
    bool stay_down_to_uncut(const PathPoint& from, const PathPoint& to, std::vector<PathPoint>& out) const
    {
        for (const std::int64_t side : { -1, 1 }) {
            const std::int64_t row = std::int64_t{ to.row } + side;
            if (!cut_run_at(row, to.column))
                continue;
            const PathPoint beside_point{ to.column, static_cast<std::int32_t>(row), false };
            if (!l_path(from, beside_point, out))
                continue;
            append_down(out, to);
            return true;
        }
        return false;
    }

    const std::vector<OwnedRun>& m_runs;
    std::vector<RowGroup> m_groups;
    std::vector<std::size_t> m_group_of;
    std::vector<bool> m_cut;
};

// --- The program text --------------------------------------------------------------------

// A point of the program in units, and whether the head lifts to reach it.
struct UnitPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool lifted = false;
};

// The picture's coordinates in units: the centre of file pixel (i, j), j
// counted from the bottom edge, at ((i + 0.5) d - ox, (j + 0.5) d - oy).
struct PixelCentres {
    double head_mm = 0;
    double origin_x_mm = 0;
    double origin_y_mm = 0;
    std::int64_t file_height_px = 0;
    bool lying = false;

    // The point of standing pixel (column, row).
    UnitPoint at(const PathPoint& p) const
    {
        // Standing, the file shows the standing picture: column x, the row y
        // from the top. Lying, the standing point (x, y) is file column y
        // and row x from the bottom.
        const FilePixel pixel = FileTurn{ lying, file_height_px }.pixel(p.column, p.row);
        return UnitPoint{ units_of((static_cast<double>(pixel.column) + 0.5) * head_mm - origin_x_mm),
                          units_of((static_cast<double>(pixel.rows_below) + 0.5) * head_mm - origin_y_mm), p.lifted };
    }
};

struct MilledElement {
    int element = 0;
    ElementKind kind = ElementKind::pip;
    std::vector<UnitPoint> path;
    std::vector<UnitPoint> back;                       // from the path's end to its start, down
    bool back_lifted = false;                          // no way back down: lifted instead
    const std::vector<std::int64_t>* layers = nullptr; // depths in units, deepest last
};

// The text of a program as it is written, with the position, the modal
// feed and the figures; stops taking lines once it would exceed its limit.
class ProgramWriter {
public:
    // The text begins after `room` bytes kept for the comment block; about
    // `expected_bytes` of moves are reserved at once (never more than the
    // limit), so that the text is not copied as it grows.
    ProgramWriter(std::uint64_t max_bytes, const GcodeSettings& settings, std::size_t room,
                  std::uint64_t expected_bytes)
        : m_room(room)
        , m_max_bytes(max_bytes)
        , m_feed(units_of(settings.feed_mm_per_min))
        , m_plunge(units_of(settings.plunge_mm_per_min))
        , m_retract(units_of(settings.retract_mm))
        , m_safe(units_of(settings.safe_z_mm))
    {
        m_text.reserve(static_cast<std::size_t>(room + std::min(expected_bytes, max_bytes)));
        m_text.assign(room, ' ');
    }

    bool full() const { return m_full; }
    // The text with the room before it.
    std::string& buffer() { return m_text; }
    // The bytes of moves and commands so far.
    std::uint64_t bytes() const { return m_text.size() - m_room; }
    double cutting_minutes() const { return m_cutting_minutes; }
    double rapid_mm() const { return m_rapid_mm; }
    std::size_t lines() const { return m_lines; }
    std::int64_t z() const { return m_z; }

    // A line without a move.
    void command(std::string_view text)
    {
        if (room_for(text.size() + 1)) {
            m_text.append(text);
            m_text.push_back('\n');
            ++m_lines;
        }
    }

    void rapid_to_xy(std::int64_t x, std::int64_t y) { move(false, x, y, m_z, 0); }
    void rapid_to_z(std::int64_t z) { move(false, m_x, m_y, z, 0); }
    void rapid_to_safe() { rapid_to_z(m_safe); }
    void rapid_to_retract() { rapid_to_z(m_retract); }
    void cut_to(std::int64_t x, std::int64_t y) { move(true, x, y, m_z, m_feed); }
    void plunge_to(std::int64_t z) { move(true, m_x, m_y, z, m_plunge); }

    // Mills one element: from safe Z to its start, then every layer along
    // its path, ending at its full depth over the path's end. The first two
    // layers are written move by move; every later layer moves as the second
    // does, only deeper, so its text is the second's with the depth numbers
    // of its plunges replaced, and its figures the second's with the lengths
    // that depend on the depth corrected.
    void mill(const MilledElement& e)
    {
        if (e.path.empty() || e.layers == nullptr || e.layers->empty())
            return;
        const std::vector<std::int64_t>& layers = *e.layers;
        rapid_to_xy(e.path.front().x, e.path.front().y);
        rapid_to_retract();
        layer(e, layers[0], false);
        if (layers.size() == 1 || m_full)
            return;
        m_capture = LayerCapture{};
        m_capture.begin = m_text.size();
        m_capture.depth = layers[1];
        m_capture.previous_depth = layers[0];
        m_capture.minutes_before = m_cutting_minutes;
        m_capture.rapid_before = m_rapid_mm;
        m_capture.lines_before = m_lines;
        m_capturing = true;
        layer(e, layers[1], true);
        m_capturing = false;
        for (std::size_t k = 2; k < layers.size() && !m_full; ++k)
            repeat_layer(layers[k], layers[k - 1]);
    }

private:
    // The second layer of an element as it was written: where its depth
    // numbers stand in the text, and what in its figures depends on the
    // depth.
    struct LayerCapture {
        std::size_t begin = 0; // in m_text
        std::size_t end = 0;
        std::vector<std::pair<std::size_t, std::size_t>> slots; // offset and length of each depth number
        std::int64_t depth = 0;                                 // of the layer, in units
        std::int64_t previous_depth = 0;
        std::size_t plunges_from_above = 0;  // down from above the top face
        std::size_t plunges_from_layer = 0;  // down from the layer before, at one point
        std::size_t lifts_from_this = 0;     // up from this layer's depth
        std::size_t lifts_from_previous = 0; // up from the layer before's depth
        double minutes_before = 0;
        double rapid_before = 0;
        std::size_t lines_before = 0;
        double minutes = 0; // of the layer alone
        double rapid = 0;
        std::size_t lines = 0;
    };

    // One layer at `depth` units: from where the head is (over the path's
    // start above the top face, or at the layer before's depth over its
    // end) to the depth at the start, then along the path.
    void layer(const MilledElement& e, std::int64_t depth, bool after_another)
    {
        const UnitPoint& start = e.path.front();
        const UnitPoint& end = e.path.back();
        const std::int64_t z = -depth;
        if (after_another && (end.x != start.x || end.y != start.y)) {
            if (e.back_lifted) {
                rapid_to_retract();
                rapid_to_xy(start.x, start.y);
            } else {
                for (const UnitPoint& p : e.back)
                    cut_to(p.x, p.y);
            }
        }
        plunge_to(z);
        for (std::size_t i = 1; i < e.path.size() && !m_full; ++i) {
            const UnitPoint& p = e.path[i];
            if (p.lifted) {
                rapid_to_retract();
                rapid_to_xy(p.x, p.y);
                plunge_to(z);
            } else {
                cut_to(p.x, p.y);
            }
        }
        if (m_capturing) {
            m_capture.end = m_text.size();
            m_capture.minutes = m_cutting_minutes - m_capture.minutes_before;
            m_capture.rapid = m_rapid_mm - m_capture.rapid_before;
            m_capture.lines = m_lines - m_capture.lines_before;
        }
    }

    // A layer at `depth` after the one at `previous`, as the captured one.
    void repeat_layer(std::int64_t depth, std::int64_t previous)
    {
        const LayerCapture& c = m_capture;
        std::array<char, 32> number{};
        const char* number_end = put_units(number.data(), -depth);
        const auto number_length = static_cast<std::size_t>(number_end - number.data());
        std::size_t literal = 0;
        for (const auto& slot : c.slots)
            literal += slot.second;
        const std::size_t length = c.end - c.begin - literal + c.slots.size() * number_length;
        if (!room_for(length))
            return;
        // Room for the copy first, so that the captured text stays where it is.
        if (m_text.capacity() < m_text.size() + length)
            m_text.reserve(std::max(m_text.size() + length, 2 * m_text.capacity()));
        std::size_t from = c.begin;
        for (const auto& [offset, size] : c.slots) {
            m_text.append(m_text.data() + from, offset - from);
            m_text.append(number.data(), number_length);
            from = offset + size;
        }
        m_text.append(m_text.data() + from, c.end - from);

        const double deeper = mm_of(depth - c.depth);
        const double step_change = mm_of((depth - previous) - (c.depth - c.previous_depth));
        m_cutting_minutes += c.minutes + (static_cast<double>(c.plunges_from_above) * deeper +
                                          static_cast<double>(c.plunges_from_layer) * step_change) /
                                             mm_of(m_plunge);
        m_rapid_mm += c.rapid + static_cast<double>(c.lifts_from_this) * deeper +
                      static_cast<double>(c.lifts_from_previous) * mm_of(previous - c.previous_depth);
        m_lines += c.lines;
        m_z = -depth;
    }

    bool room_for(std::size_t bytes)
    {
        if (m_full)
            return false;
        if (m_text.size() - m_room + bytes > m_max_bytes) {
            m_full = true;
            std::string().swap(m_text);
            return false;
        }
        return true;
    }

    // One G0 (feed 0) or G1 line to (x, y, z) with only the words that
    // change, and the figures of the move. A move to where the head is
    // writes nothing.
    void move(bool feed_move, std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t feed)
    {
        if (m_full || (x == m_x && y == m_y && z == m_z))
            return;
        std::array<char, 128> line{};
        char* p = line.data();
        *p++ = 'G';
        *p++ = feed_move ? '1' : '0';
        const auto word = [&](char letter, std::int64_t value) {
            *p++ = ' ';
            *p++ = letter;
            p = put_units(p, value);
        };
        if (x != m_x)
            word('X', x);
        if (y != m_y)
            word('Y', y);
        std::optional<std::pair<std::size_t, std::size_t>> depth_number;
        if (z != m_z) {
            const auto before = static_cast<std::size_t>(p - line.data()) + 2;
            word('Z', z);
            depth_number.emplace(before, static_cast<std::size_t>(p - line.data()) - before);
        }
        if (feed_move && feed != m_modal_feed) {
            word('F', feed);
            m_modal_feed = feed;
        }
        *p++ = '\n';
        const auto length = static_cast<std::size_t>(p - line.data());
        if (!room_for(length))
            return;
        if (m_capturing)
            capture_move(feed_move, z, depth_number);
        m_text.append(line.data(), length);
        ++m_lines;
        const double dx = mm_of(x - m_x);
        const double dy = mm_of(y - m_y);
        const double dz = mm_of(z - m_z);
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (feed_move)
            m_cutting_minutes += distance / mm_of(feed);
        else
            m_rapid_mm += distance;
        m_x = x;
        m_y = y;
        m_z = z;
    }

    // What in a move of the captured layer depends on its depth: the depth
    // number of a plunge (offset and length in the line) and the lengths of
    // plunges and lifts.
    void capture_move(bool feed_move, std::int64_t z, std::optional<std::pair<std::size_t, std::size_t>> number)
    {
        if (z == m_z)
            return;
        LayerCapture& c = m_capture;
        if (feed_move && z < m_z) {
            if (number)
                c.slots.emplace_back(m_text.size() + number->first, number->second);
            if (m_z > 0)
                ++c.plunges_from_above;
            else
                ++c.plunges_from_layer;
        } else if (!feed_move && z > m_z && m_z < 0) {
            if (m_z == -c.depth)
                ++c.lifts_from_this;
            else
                ++c.lifts_from_previous;
        }
    }

    std::string m_text;
    std::size_t m_room = 0;
    bool m_capturing = false;
    LayerCapture m_capture;
    std::uint64_t m_max_bytes = 0;
    bool m_full = false;
    std::size_t m_lines = 0;
    std::int64_t m_feed = 0;
    std::int64_t m_plunge = 0;
    std::int64_t m_retract = 0;
    std::int64_t m_safe = 0;
    // The program starts where the machine's zero was set: X0 Y0 Z0.
    std::int64_t m_x = 0;
    std::int64_t m_y = 0;
    std::int64_t m_z = 0;
    std::int64_t m_modal_feed = -1; // none yet
    double m_cutting_minutes = 0;
    double m_rapid_mm = 0;
};

double distance_mm(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    const double dx = mm_of(x2 - x1);
    const double dy = mm_of(y2 - y1);
    return std::sqrt(dx * dx + dy * dy);
}

// An element before its path is laid: its runs, its layers, and the points
// its path may begin at.
struct ElementPlan {
    int element = 0;
    ElementKind kind = ElementKind::pip;
    std::vector<OwnedRun> runs;
    const std::vector<std::int64_t>* layers = nullptr;
    std::vector<PathStart> starts;
    std::vector<UnitPoint> start_points; // the starts in units
};

// The element laid out from its start nearest to (x, y).
MilledElement lay_out(const ElementPlan& plan, std::int64_t x, std::int64_t y, const PixelCentres& centres)
{
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < plan.start_points.size(); ++i) {
        const UnitPoint& p = plan.start_points[i];
        const UnitPoint& best = plan.start_points[nearest];
        if (distance_mm(x, y, p.x, p.y) < distance_mm(x, y, best.x, best.y))
            nearest = i;
    }
    MilledElement milled;
    milled.element = plan.element;
    milled.kind = plan.kind;
    milled.layers = plan.layers;
    if (plan.starts.empty())
        return milled;
    const ElementRoute route = RouteBuilder(plan.runs).build(plan.starts[nearest]);
    for (const PathPoint& point : route.path)
        milled.path.push_back(centres.at(point));
    for (const PathPoint& point : route.back)
        milled.back.push_back(centres.at(point));
    milled.back_lifted = route.back_lifted;
    return milled;
}

double nearest_start_mm(const ElementPlan& plan, std::int64_t x, std::int64_t y)
{
    double nearest = 0;
    for (std::size_t i = 0; i < plan.start_points.size(); ++i) {
        const double distance = distance_mm(x, y, plan.start_points[i].x, plan.start_points[i].y);
        if (i == 0 || distance < nearest)
            nearest = distance;
    }
    return nearest;
}

// The elements in milling order: from X0 Y0, then from where each element
// ends, the element with the nearest start (the earlier in the element
// file on a tie), laid out from that start.
std::vector<MilledElement> nearest_order(const std::vector<ElementPlan>& plans, const PixelCentres& centres)
{
    std::vector<MilledElement> order;
    std::vector<bool> taken(plans.size(), false);
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (std::size_t step = 0; step < plans.size(); ++step) {
        std::optional<std::size_t> best;
        double best_distance = 0;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (taken[i])
                continue;
            const double distance = nearest_start_mm(plans[i], x, y);
            if (!best || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        const std::size_t chosen = best.value_or(0);
        taken[chosen] = true;
        order.push_back(lay_out(plans[chosen], x, y, centres));
        if (!order.back().path.empty()) {
            x = order.back().path.back().x;
            y = order.back().path.back().y;
        }
    }
    return order;
}

// The elements in the element file's order, each laid out from its start
// nearest to where the one before ended: what the milling order is
// measured against.
std::vector<MilledElement> file_order(const std::vector<ElementPlan>& plans, const PixelCentres& centres)
{
    std::vector<MilledElement> order;
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (const ElementPlan& plan : plans) {
        order.push_back(lay_out(plan, x, y, centres));
        if (!order.back().path.empty()) {
            x = order.back().path.back().x;
            y = order.back().path.back().y;
        }
    }
    return order;
}

// The rapid travel of the program that mills `elements` in this order, as
// ProgramWriter moves: up to the safe Z from X0 Y0 Z0; for each element
// over to its start and down to the retract height; in every layer up
// from its depth and over to each point reached lifted, and between layers
// back to the start where no way back leads there down; up to the safe Z
// after it.
double rapid_travel_mm(const std::vector<MilledElement>& elements, const GcodeSettings& s)
{
    const double safe = mm_of(units_of(s.safe_z_mm));
    const double retract = mm_of(units_of(s.retract_mm));
    double total = safe;
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (const MilledElement& e : elements) {
        if (e.path.empty() || e.layers == nullptr || e.layers->empty())
            continue;
        const UnitPoint& start = e.path.front();
        const UnitPoint& end = e.path.back();
        total += distance_mm(x, y, start.x, start.y) + (safe - retract);
        double lifted_xy = 0;
        std::size_t lifts = 0;
        for (std::size_t i = 1; i < e.path.size(); ++i) {
            if (e.path[i].lifted) {
                lifted_xy += distance_mm(e.path[i - 1].x, e.path[i - 1].y, e.path[i].x, e.path[i].y);
                ++lifts;
            }
        }
        const bool returns = (end.x != start.x || end.y != start.y) && e.back_lifted;
        const std::vector<std::int64_t>& layers = *e.layers;
        for (std::size_t k = 0; k < layers.size(); ++k) {
            const double depth = mm_of(layers[k]);
            total += lifted_xy + static_cast<double>(lifts) * (retract + depth);
            if (k + 1 < layers.size() && returns)
                total += (retract + depth) + distance_mm(end.x, end.y, start.x, start.y);
        }
        total += safe + mm_of(layers.back());
        x = end.x;
        y = end.y;
    }
    return total;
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

// "14 layers of 0.0714 mm" or "1 layer".
std::string layers_text(const std::vector<std::int64_t>& layers)
{
    if (layers.size() == 1)
        return "1 layer";
    const double each_mm = mm_of(layers.back()) / static_cast<double>(layers.size());
    return std::to_string(layers.size()) + " layers of " + decimal_text(each_mm, 4) + " mm";
}

// The comment block: what the program mills and how, as one comment a line.
std::string comment_block(const GcodeTile& tile, const GcodeSettings& s, const std::vector<std::int64_t>& pip_layers,
                          const std::vector<std::int64_t>& separator_layers, const GcodeFigures& figures)
{
    const WorkingValues& w = tile.working;
    const std::string mm = " mm";
    const double width_mm = static_cast<double>(tile.file_width_px) * tile.head_mm;
    const double height_mm = static_cast<double>(tile.file_height_px) * tile.head_mm;
    std::vector<std::string> lines;
    lines.push_back(tile.program_name + ": domino tile " + value_text(w.upper_pips) + "|" + value_text(w.lower_pips) +
                    " for " + dialect_name(s.dialect));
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
    lines.push_back(std::string("X0 Y0 at the picture's ") +
                    (s.origin == GcodeOrigin::centre ? "centre" : "lower-left corner") +
                    ", X right, Y up as the BMP shows it");
    lines.push_back("Z0 at the top face of the stock, Z up");
    lines.push_back("pips " + decimal_text(mm_of(pip_layers.back()), 4) + " mm deep in " + layers_text(pip_layers));
    lines.push_back("separator " + decimal_text(mm_of(separator_layers.back()), 4) + " mm deep in " +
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
    std::string order = "elements in milling order:";
    for (const int element : figures.element_order)
        order += " " + std::to_string(element);
    if (figures.element_order.empty())
        order += " none";
    lines.push_back(order);
    lines.push_back("rapid travel " + decimal_text(figures.rapid_mm, 1) + " mm, in element-file order " +
                    decimal_text(figures.rapid_file_order_mm, 1) + mm);
    lines.push_back("estimated cutting time " + duration_text(figures.cutting_minutes) + ", rapids not counted");
    lines.push_back("dialect " + dialect_name(s.dialect));
    std::string block;
    for (const std::string& line : lines) {
        block += "(";
        // A comment holds no parenthesis of its own.
        for (const char c : line)
            block.push_back(c == '(' || c == ')' ? ' ' : c);
        block += ")\n";
    }
    return block;
}

} // namespace

std::string gcode_name_for(const std::string& one_bit_name, GcodeDialect dialect)
{
    constexpr std::string_view bitmap_suffix = ".bmp";
    std::string name = one_bit_name;
    if (std::string_view(name).ends_with(bitmap_suffix))
        name.resize(name.size() - bitmap_suffix.size());
    return name + (dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc");
}

std::optional<std::int64_t> gcode_units(double value)
{
    const double units = round_half_even(value * units_per_mm);
    if (!(std::fabs(units) <= max_units))
        return std::nullopt;
    return checked_int64(units);
}

std::string gcode_units_text(std::int64_t units)
{
    std::array<char, 32> text{};
    if (!(units >= -static_cast<std::int64_t>(max_units) && units <= static_cast<std::int64_t>(max_units)))
        return decimal_text(static_cast<double>(units) / units_per_mm, 4);
    return std::string(text.data(), put_units(text.data(), units));
}

std::vector<OwnedRun> final_owners(const RecordedPlots& plots)
{
    std::vector<OwnedRun> owners;
    const std::vector<PlotRun>& runs = plots.runs;
    if (runs.empty())
        return owners;
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), std::size_t{ 0 });
    // By row, each row's runs kept in plotting order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].row < runs[b].row; });
    std::vector<std::size_t> row_runs;
    for (std::size_t i = 0; i < order.size();) {
        row_runs.clear();
        const std::int32_t row = runs[order[i]].row;
        while (i < order.size() && runs[order[i]].row == row)
            row_runs.push_back(order[i++]);
        sweep_row(runs, row_runs, owners);
    }
    return owners;
}

std::vector<std::int64_t> layer_depths(double depth_mm, double step_down_mm)
{
    constexpr std::int64_t max_depth_units = 500000; // 50 mm
    const std::int64_t depth = std::clamp<std::int64_t>(gcode_units(depth_mm).value_or(1), 1, max_depth_units);
    // Rounded down, a little above the double's error, so that 0.075 is
    // 750 units and no layer is ever thicker than the step-down.
    const double step_units = std::floor(step_down_mm * units_per_mm + 1e-6);
    const std::int64_t step = std::clamp<std::int64_t>(
        std::isfinite(step_units) ? checked_int64(std::min(step_units, 1e15)).value_or(1) : 1, 1, max_depth_units);
    const std::int64_t count = (depth + step - 1) / step;
    std::vector<std::int64_t> layers;
    layers.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k)
        layers.push_back((2 * k * depth + count) / (2 * count)); // k * depth / count, halves up
    return layers;
}

GcodeProgram make_gcode_program(const RecordedPlots& plots, bool runs_complete, const GcodeTile& tile,
                                const GcodeSettings& given, std::uint64_t max_bytes)
{
    GcodeProgram program;
    const GcodeSettings settings = usable(given, tile.head_mm);
    const double d = tile.head_mm;
    PixelCentres centres{ d, 0, 0, tile.file_height_px, tile.lying };
    if (settings.origin == GcodeOrigin::centre) {
        centres.origin_x_mm = static_cast<double>(tile.file_width_px) * d / 2;
        centres.origin_y_mm = static_cast<double>(tile.file_height_px) * d / 2;
    }
    // Every coordinate lies within the picture's extent; where that cannot
    // be written in exact units (only an edited settings file comes near),
    // no program is.
    const double extent_mm = static_cast<double>(std::max(tile.file_width_px, tile.file_height_px) + 1) * std::fabs(d);
    if (!runs_complete || !gcode_units(extent_mm) || !(d > 0)) {
        program.too_large = true;
        return program;
    }

    const std::vector<std::int64_t> pip_layers = layer_depths(settings.depth_mm, settings.step_down_mm);
    const std::vector<std::int64_t> separator_layers = layer_depths(settings.separator_depth_mm, settings.step_down_mm);

    // Each element's runs, in the element file's order (its numbers).
    std::map<int, ElementKind> kinds;
    for (const PlottedElement& e : plots.elements)
        kinds[e.element] = e.kind;
    std::map<int, std::vector<OwnedRun>> runs_of;
    for (const OwnedRun& run : final_owners(plots))
        runs_of[run.element].push_back(run);
    std::vector<ElementPlan> plans;
    for (auto& [number, runs] : runs_of) {
        ElementPlan plan;
        plan.element = number;
        const auto kind = kinds.find(number);
        // A number that no element began is milled as a pip.
        plan.kind = kind != kinds.end() ? kind->second : ElementKind::pip;
        plan.layers = plan.kind == ElementKind::separator ? &separator_layers : &pip_layers;
        plan.runs = std::move(runs);
        plan.starts = path_starts(plan.runs);
        for (const PathStart& start : plan.starts)
            plan.start_points.push_back(centres.at(PathPoint{ start.column, plan.runs[start.run].row, true }));
        plans.push_back(std::move(plan));
    }
    const std::vector<MilledElement> elements = nearest_order(plans, centres);

    // About 16 bytes a line: a cut or step is one axis word ("G1 X12.345").
    std::uint64_t expected_lines = 64;
    for (const MilledElement& e : elements) {
        if (e.layers != nullptr)
            expected_lines += (e.path.size() + e.back.size() + 3) * e.layers->size();
    }
    ProgramWriter writer(max_bytes, settings, comment_room, 16 * expected_lines);
    writer.command("G21");
    writer.command("G90");
    writer.command("G17");
    writer.command("G94");
    writer.command("G54");
    if (settings.dialect == GcodeDialect::linuxcnc) {
        writer.command("G40");
        writer.command("G49");
        writer.command("G80");
    }
    writer.rapid_to_safe();
    const bool spindle = settings.spindle_rpm > 0;
    if (spindle) {
        writer.command("M3 S" + gcode_units_text(units_of(settings.spindle_rpm)));
        if (settings.dwell_s > 0)
            writer.command("G4 P" + gcode_units_text(units_of(settings.dwell_s)));
    }
    bool first = true;
    for (const MilledElement& element : elements) {
        if (!first)
            writer.rapid_to_safe();
        first = false;
        writer.mill(element);
        program.figures.element_order.push_back(element.element);
    }
    // Up over the last cut; a program without any cut lifts once more where it is.
    if (writer.z() == units_of(settings.safe_z_mm))
        writer.command("G0 Z" + gcode_units_text(writer.z()));
    else
        writer.rapid_to_safe();
    if (spindle)
        writer.command("M5");
    writer.command(settings.dialect == GcodeDialect::linuxcnc ? "M2" : "M30");
    if (writer.full()) {
        program.too_large = true;
        return program;
    }

    program.figures.cutting_minutes = writer.cutting_minutes();
    program.figures.rapid_mm = writer.rapid_mm();
    program.figures.rapid_file_order_mm = rapid_travel_mm(file_order(plans, centres), settings);
    const std::string comments = comment_block(tile, settings, pip_layers, separator_layers, program.figures);
    program.figures.line_count =
        writer.lines() + static_cast<std::size_t>(std::count(comments.begin(), comments.end(), '\n'));
    std::string& buffer = writer.buffer();
    if (writer.bytes() + comments.size() > max_bytes) {
        program.too_large = true;
        return program;
    }
    if (comments.size() <= comment_room) {
        program.start = comment_room - comments.size();
        buffer.replace(program.start, comments.size(), comments);
    } else {
        // Only values of an edited settings file make so long a block.
        buffer.replace(0, comment_room, comments);
    }
    program.buffer = std::move(buffer);
    return program;
}

GcodeExport::GcodeExport(const ExportOptions& options, const ExportNames& names, const WorkingValues& working,
                         const BmpLayout& one_bit)
    : m_settings(options.gcode_settings)
    , m_max_bytes(options.gcode_max_bytes)
{
    m_tile.program_name = gcode_name_for(names.one_bit_name, options.gcode_settings.dialect);
    m_tile.one_bit_name = names.one_bit_name;
    m_tile.element_name = names.element_name;
    m_tile.working = working;
    m_tile.file_width_px = one_bit.file_width_px;
    m_tile.file_height_px = one_bit.file_height_px;
    m_tile.lying = is_lying(working.orientation);
    m_tile.head_mm = head_diameter_mm(working.tool_diameter_mm);
}

PlotTarget& GcodeExport::tee(PlotTarget& next)
{
    // The standing picture: lying, the file's rows are its columns.
    const std::int64_t width = m_tile.lying ? m_tile.file_height_px : m_tile.file_width_px;
    const std::int64_t height = m_tile.lying ? m_tile.file_width_px : m_tile.file_height_px;
    return m_tee.emplace(next, width, height);
}

bool GcodeExport::write(ExportObserver* observer)
{
    const interrupt_cleanup::PendingFile pending(m_tile.program_name); // an interrupt names it from here on
    GcodeProgram program;
    if (m_tee)
        program = make_gcode_program(m_tee->plots(), m_tee->complete(), m_tile, m_settings, m_max_bytes);
    else
        program = make_gcode_program(RecordedPlots{}, true, m_tile, m_settings, m_max_bytes);
    m_tee.reset(); // the runs are no longer needed
    if (program.too_large) {
        leave_out(observer, m_tile.program_name, gcode_skipped_reason);
        return false;
    }
    // A failure is named after the program by the replace itself.
    replace_file_atomically(m_tile.program_name, program.text());
    if (observer != nullptr)
        observer->file_written(m_tile.program_name);
    return true;
}

} // namespace domino
