// The final owners of the plotted pixels, row by row (toolpath/final_owners.h).
#include "toolpath/final_owners.h"

#include <algorithm>
#include <numeric>
#include <queue>

namespace domino {

namespace {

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

} // namespace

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

} // namespace domino
