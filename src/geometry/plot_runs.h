// The one record of an export's drawing: its elements (number, kind) in the
// order begun, its passes (the first and last step inside the standing
// picture, in the standing frame) in drawing order, and every plot_run and
// plot_step clipped to the standing picture as runs in plotting order. The
// tile is drawn once; every writer reads this record: the BMP pair its runs
// band by band, the SVG and the DXF its elements and passes, the G-code its
// elements and runs. Memory follows the passes and runs, never the picture.
#pragma once

#include "geometry/plot_target.h"

#include <cstdint>
#include <functional>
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

// A pass as plot_pass announced it, and how many elements had begun before
// it (0: it belongs to none).
struct PlottedPass {
    StepPoint first{};
    StepPoint last{};
    int element = 0;
    std::uint32_t elements_begun = 0;
};

// The plots of one export, in the order they were plotted.
struct RecordedPlots {
    std::int64_t standing_width_px = 0;
    std::int64_t standing_height_px = 0;
    std::vector<PlotRun> runs;
    std::vector<PlottedElement> elements; // in the order begun
    std::vector<PlottedPass> passes;      // in the order drawn
};

// Hands the elements and passes of `plots` to `target` again, in the order
// they were drawn (begin_element, then its passes); the steps and runs are
// not replayed. `paced` is told before each pass how many columns it spans
// (at least 1): the window's pace, as the drawing counted its steps.
void replay_passes(const RecordedPlots& plots, PlotTarget& target,
                   const std::function<void(std::uint64_t)>& paced = {});

// Appends a pass, numbered by the elements begun so far.
void record_pass(RecordedPlots& plots, StepPoint first, StepPoint last, int element);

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
    void plot_pass(StepPoint first, StepPoint last, int element) override
    {
        record_pass(m_plots, first, last, element);
    }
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
