// The cost of a preview redraw (clear, scale, tile) for the factory tile, for
// the slowest tile the parameter limits allow, and for values that only an
// edited settings file can hold.
#include "bench_tiles.h"
#include "console/headless_console.h"
#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"

#include <functional>

#include <benchmark/benchmark.h>

namespace domino {
namespace {

void redraw(benchmark::State& state, const std::function<void(WorkingValues&)>& set_up)
{
    HeadlessConsole console;
    ParameterState params;
    init_parameter_table(params);
    set_factory_working_values(params.working);
    set_up(params.working);
    const DrawnValues drawn = drawn_values(params.working);
    GeometryState geometry;
    build_circle_table(geometry.circle_table);
    const TileInputs inputs{ drawn.working, params.pip_patterns, drawn.width_hundredth_mm };
    for (auto _ : state) {
        clear_preview(console.screen);
        compute_preview_scale(drawn.working, geometry.scale);
        draw_tile(console.screen, inputs, geometry);
        benchmark::DoNotOptimize(console.screen.pixels());
    }
}

void factory_redraw(benchmark::State& state)
{
    redraw(state, [](WorkingValues&) {});
}

void slowest_redraw_inside_the_limits(benchmark::State& state)
{
    redraw(state, bench::slowest_inside_the_limits);
}

void redraw_of_edited_file_values(benchmark::State& state)
{
    redraw(state, bench::edited_file_values);
}

// Pips of astronomically many passes (finite), each screen row crossed by many.
void redraw_of_edited_file_pips(benchmark::State& state)
{
    redraw(state, [](WorkingValues& w) {
        w.upper_pips = 8;
        w.lower_pips = 8;
        w.pip_size = 1e20f;
        w.tool_diameter_mm = 1e-10f;
        w.pip_spacing = 1e10f;
    });
}

BENCHMARK(factory_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(slowest_redraw_inside_the_limits)->Unit(benchmark::kMillisecond);
BENCHMARK(redraw_of_edited_file_values)->Unit(benchmark::kMillisecond);
BENCHMARK(redraw_of_edited_file_pips)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace domino
