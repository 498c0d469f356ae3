// Recording of the plots of an export as clipped runs.
#include "geometry/plot_runs.h"

#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace domino {

void record_run(RecordedPlots& plots, std::int64_t row, std::int64_t first_column, std::int64_t last_column,
                int element)
{
    if (first_column > last_column || row < 0 || row >= plots.standing_height_px || last_column < 0 ||
        first_column >= plots.standing_width_px)
        return;
    // The picture's sides are below 2^31 (the BMP layouts refuse larger), so
    // every clipped value fits.
    const std::int64_t first = std::max<std::int64_t>(first_column, 0);
    const std::int64_t last = std::min(last_column, plots.standing_width_px - 1);
    plots.runs.push_back(PlotRun{ static_cast<std::int32_t>(row), static_cast<std::int32_t>(first),
                                  static_cast<std::int32_t>(last), element });
}

void record_step(RecordedPlots& plots, StepPoint point, int element)
{
    const double x = std::floor(double{ point.x });
    const double y = std::floor(double{ point.y });
    // NaN and infinities fail these tests, so no out-of-range value becomes
    // an integer.
    if (!(x >= 0 && x < static_cast<double>(plots.standing_width_px) && y >= 0 &&
          y < static_cast<double>(plots.standing_height_px)))
        return;
    const auto column = static_cast<std::int64_t>(x);
    record_run(plots, static_cast<std::int64_t>(y), column, column, element);
}

void record_pass(RecordedPlots& plots, StepPoint first, StepPoint last, int element)
{
    plots.passes.push_back(PlottedPass{ first, last, element, static_cast<std::uint32_t>(plots.elements.size()) });
}

namespace {

// The columns a pass spans, for the pace: inside the picture, so at most
// its width (below 2^31); 1 for what is not finite.
std::uint64_t pass_columns(const PlottedPass& pass)
{
    const std::optional<std::int64_t> span = checked_floor(std::fabs(double{ pass.last.x } - double{ pass.first.x }));
    return span && *span >= 0 ? static_cast<std::uint64_t>(*span) + 1 : 1;
}

} // namespace

void replay_passes(const RecordedPlots& plots, PlotTarget& target, const std::function<void(std::uint64_t)>& paced)
{
    std::size_t pass = 0;
    const auto passes_up_to = [&](std::size_t begun) {
        for (; pass < plots.passes.size() && plots.passes[pass].elements_begun <= begun; ++pass) {
            const PlottedPass& p = plots.passes[pass];
            if (paced)
                paced(pass_columns(p));
            target.plot_pass(p.first, p.last, p.element);
        }
    };
    passes_up_to(0);
    for (std::size_t e = 0; e < plots.elements.size(); ++e) {
        target.begin_element(plots.elements[e].element, plots.elements[e].kind);
        passes_up_to(e + 1);
    }
}

} // namespace domino
