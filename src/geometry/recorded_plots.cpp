// Recording of the plots of an export as clipped runs.
#include "geometry/recorded_plots.h"

#include <algorithm>
#include <cmath>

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

} // namespace domino
