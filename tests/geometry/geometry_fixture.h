// Shared fixtures of the geometry tests: the factory tile set up as the main
// loop sets it up for a redraw, and a plot target that records every point.
#pragma once

#include "console/scripted_console.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {

// One plotted pixel of the standing picture, or one step point as the walk
// handed it over, and the element number it was plotted with.
struct PlottedPoint {
    float x = 0;
    float y = 0;
    int element = -1;
};

// Records each step point, and each run as the whole-number points of its
// columns.
class RecordingPlot final : public PlotTarget {
public:
    void plot_step(StepPoint point, int element) override
    {
        points.push_back(PlottedPoint{ point.x, point.y, element });
    }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        EXPECT_LE(first_column, last_column);
        ++runs;
        for (std::int64_t column = first_column; column <= last_column; ++column)
            points.push_back(PlottedPoint{ static_cast<float>(column), static_cast<float>(row), element });
    }

    std::vector<PlottedPoint> points;
    int runs = 0;
};

// The factory tile, ready to draw: working values as after a redraw's
// apply_parameters, the preview scale, the picture and the circle table built.
class TileFixture : public ::testing::Test {
protected:
    TileFixture()
    {
        init_parameter_table(params);
        set_factory_working_values(params.working);
        build_circle_table(geometry.circle_table);
        prepare();
    }

    // After changing the working values: the height, the scale, the picture
    // and the hundredth of the width follow, as drawn_values derives them (the
    // height only where `derive_height`, for tests of a height of its own).
    void prepare(bool derive_height = true)
    {
        WorkingValues& w = params.working;
        const DrawnValues drawn = drawn_values(w);
        if (derive_height)
            w.height_mm = drawn.working.height_mm;
        width_hundredth_mm = drawn.width_hundredth_mm;
        compute_preview_scale(w, geometry.scale);
        picture = compute_bitmap_size(w).value_or(BitmapSize{});
    }

    TileInputs inputs() const { return TileInputs{ params.working, params.pip_patterns, width_hundredth_mm }; }

    void draw() { last_element = draw_tile(console.screen, inputs(), geometry); }

    // draw_tile with the recording target plugged in, as an export draws.
    void draw_exporting() { last_element = draw_tile(console.screen, inputs(), geometry, picture, plot); }

    // count_export_points over the fixture's picture.
    std::uint64_t count_points(std::uint64_t stop_above = UINT64_MAX) const
    {
        return count_export_points(inputs(), geometry, picture, stop_above);
    }

    WorkingValues& working() { return params.working; }

    ScriptedConsole console;
    ParameterState params;
    GeometryState geometry;
    BitmapSize picture{}; // the standing picture an export clips to; 0 x 0 where not defined
    RecordingPlot plot;
    float width_hundredth_mm = 0;
    int last_element = -1; // what the last draw_tile returned
};

} // namespace domino::testing
