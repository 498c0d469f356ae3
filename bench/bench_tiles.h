// What the benchmarks share: the working values of the redraw rows (the
// slowest tile inside the limits, the values only an edited settings file can
// hold) and a fixture with the state an export command touches, set up from
// the factory values.
#pragma once

#include "console/headless_console.h"
#include "export/export.h"
#include "geometry/scale.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"

#include <functional>

namespace domino::bench {

// Width 1000, pip size 1000, a 0.01 mm head, 8 and 8 pips, 1000 separator
// passes across the whole width, spacing 2.
inline void slowest_inside_the_limits(WorkingValues& w)
{
    w.width_mm = 1000;
    w.pip_size = 1000;
    w.tool_diameter_mm = 0.01f;
    w.upper_pips = 8;
    w.lower_pips = 8;
    w.separator_px = 1000;
    w.separator_percent = 100;
    w.pip_spacing = 2;
}

// 1e9 separator passes, a pip size of 1e30 and a 1e-30 mm head.
inline void edited_file_values(WorkingValues& w)
{
    w.upper_pips = 8;
    w.lower_pips = 8;
    w.separator_px = 1e9f;
    w.pip_size = 1e30f;
    w.tool_diameter_mm = 1e-30f;
}

// The factory values changed by `set_up`, the height twice the width, the
// table following them, the circle table and the preview scale.
struct ExportFixture {
    explicit ExportFixture(const std::function<void(WorkingValues&)>& set_up)
    {
        set_factory_working_values(params.working);
        set_up(params.working);
        params.working.height_mm = drawn_height_mm(params.working.width_mm);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
        compute_preview_scale(params.working, geometry.scale);
    }

    ExportContext context() { return { console, params, geometry, exports, palette }; }

    HeadlessConsole console;
    ParameterState params;
    GeometryState geometry;
    ExportState exports;
    PaletteGenerator palette;
};

} // namespace domino::bench
