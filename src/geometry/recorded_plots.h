// The plots of one export kept as runs: every plot_run and plot_step that the
// tool-path stepping hands over, clipped to the standing picture and stored in
// plotting order, with the kind of every element. The BMP pair is filled from
// them band by band in file order, and the G-code's route over the pixels
// (toolpath/template_route) reads them here instead of the pictures.
#pragma once

#include "geometry/plot_target.h"

#include <cstdint>
#include <vector>

namespace domino {

// Columns first_column..last_column (first_column <= last_column) of standing
// row `row`, all inside the standing picture, plotted as element `element`.
struct PlotRun {
    std::int32_t row = 0;
    std::int32_t first_column = 0;
    std::int32_t last_column = 0;
    std::int32_t element = 0;
};

// An element as draw_tile began it.
struct PlottedElement {
    int element = 0;
    ElementKind kind = ElementKind::pip;
};

// The plots of one export, in the order they were plotted.
struct RecordedPlots {
    std::int64_t standing_width_px = 0;
    std::int64_t standing_height_px = 0;
    std::vector<PlotRun> runs;
    std::vector<PlottedElement> elements; // in the order begun
};

// Clips a run or a point to the standing picture of `plots` and appends it.
// A point is floored; NaN, infinities and everything outside are dropped.
void record_run(RecordedPlots& plots, std::int64_t row, std::int64_t first_column, std::int64_t last_column,
                int element);
void record_step(RecordedPlots& plots, StepPoint point, int element);

// A PlotTarget that only records: for tests and for writers that need the
// passes without any file.
class PlotRecorder final : public PlotTarget {
public:
    PlotRecorder(std::int64_t standing_width_px, std::int64_t standing_height_px)
    {
        m_plots.standing_width_px = standing_width_px;
        m_plots.standing_height_px = standing_height_px;
    }
    void begin_element(int element, ElementKind kind) override { m_plots.elements.push_back({ element, kind }); }
    void plot_step(StepPoint point, int element) override { record_step(m_plots, point, element); }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        record_run(m_plots, row, first_column, last_column, element);
    }
    const RecordedPlots& plots() const { return m_plots; }

private:
    RecordedPlots m_plots;
};

} // namespace domino
