// The path of one element over its pixels (toolpath/element_path.h).
#include "toolpath/element_path.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace domino {

namespace {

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

} // namespace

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

ElementRoute element_route(const std::vector<OwnedRun>& runs, PathStart start)
{
    return RouteBuilder(runs).build(start);
}

} // namespace domino
