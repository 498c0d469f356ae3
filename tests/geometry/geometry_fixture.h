// Shared fixtures of the geometry tests: the factory tile set up as the main
// loop sets it up for a redraw, and a plot target that records every point.
#pragma once

#include "console/scripted_console.h"
#include "geometry/geometry.h"
#include "params/parameter_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace domino::testing {

// One plotted step: the point as the walk handed it over, and the element
// number the eight-bit plot received for it.
struct PlottedPoint {
    float x = 0;
    float y = 0;
    int element = -1;
};

// Records each step; checks that the eight-bit plot follows the one-bit plot
// of the same point, as the files rely on.
class RecordingPlot final : public PlotTarget {
public:
    void plot_one_bit(float& plot_x, float& plot_y) override
    {
        EXPECT_FALSE(m_waiting_for_eight_bit) << "two one-bit plots in a row";
        points.push_back(PlottedPoint{ plot_x, plot_y, -1 });
        m_waiting_for_eight_bit = true;
    }
    void plot_eight_bit(float& plot_x, float& plot_y, int element_counter) override
    {
        ASSERT_TRUE(m_waiting_for_eight_bit) << "eight-bit plot without its one-bit plot";
        EXPECT_EQ(plot_x, points.back().x);
        EXPECT_EQ(plot_y, points.back().y);
        points.back().element = element_counter;
        m_waiting_for_eight_bit = false;
    }

    std::vector<PlottedPoint> points;

private:
    bool m_waiting_for_eight_bit = false;
};

// The factory tile, ready to draw: working values as after a redraw's
// apply_parameters, the preview scale and circle table built.
class TileFixture : public ::testing::Test {
protected:
    TileFixture()
    {
        init_parameter_table(params);
        set_factory_working_values(params.working);
        params.working.height_mm = 30;
        build_circle_table(geometry.circle_table);
        prepare();
    }

    // After changing the working values: the height, the scale, the size and
    // the hundredth of the width follow, as the main loop computes them.
    void prepare(bool derive_height = true)
    {
        WorkingValues& w = params.working;
        if (derive_height)
            w.height_mm = static_cast<float>(double{ w.width_mm } * 2);
        width_percent_mm = static_cast<float>(double{ w.width_mm } / 100);
        compute_preview_scale(w, geometry.scale);
        compute_bitmap_size(w, geometry.bitmap_size);
    }

    TileInputs inputs() const { return TileInputs{ params.working, params.pip_patterns, width_percent_mm }; }

    void draw() { draw_tile(console, inputs(), geometry); }

    // draw_tile with the recording target plugged in, as an export draws.
    void draw_exporting()
    {
        geometry.plot_target = &plot;
        geometry.export_active = true;
        draw();
        geometry.export_active = false;
        geometry.plot_target = nullptr;
    }

    WorkingValues& working() { return params.working; }

    ScriptedConsole console;
    ParameterState params;
    GeometryState geometry;
    RecordingPlot plot;
    float width_percent_mm = 0;
};

} // namespace domino::testing
