// The cost of the screen primitives that run on every main-loop pass or
// every redraw: reprinting a status panel that has not changed, printing one
// that has, the flood fill of a large region, lines with far-off ends, a full
// circle and the scroll.
#include "console/screen.h"

#include <numbers>
#include <string>

#include <benchmark/benchmark.h>

namespace domino {
namespace {

// Twenty-six panel lines of about forty characters from column 40, as the
// status screen prints them on every pass.
void print_panel(Screen& screen, char variant)
{
    for (int row = 1; row <= 26; ++row) {
        screen.set_text_colour(row == 2 ? 14 : 7);
        screen.move_cursor(row, 40);
        screen.print_text(std::string("egesz kep X-kiterjedes(mm)   :   15.0") + variant, true);
    }
}

void BM_ReprintUnchangedPanel(benchmark::State& state)
{
    Screen screen;
    print_panel(screen, '0');
    for (auto _ : state) {
        print_panel(screen, '0');
        benchmark::DoNotOptimize(screen.change_count());
    }
}
BENCHMARK(BM_ReprintUnchangedPanel)->Unit(benchmark::kMicrosecond);

void BM_PrintChangingPanel(benchmark::State& state)
{
    Screen screen;
    char variant = '0';
    for (auto _ : state) {
        print_panel(screen, variant);
        variant = variant == '0' ? '5' : '0';
        benchmark::DoNotOptimize(screen.change_count());
    }
}
BENCHMARK(BM_PrintChangingPanel)->Unit(benchmark::kMicrosecond);

// The tile fill: a 161 x 321 box, and the whole screen when nothing bounds it.
void BM_FloodFill(benchmark::State& state)
{
    Screen screen;
    const bool whole_screen = state.range(0) != 0;
    if (!whole_screen) {
        screen.draw_line(68, 60, 228, 60, 15);
        screen.draw_line(68, 380, 228, 380, 15);
        screen.draw_line(68, 60, 68, 380, 15);
        screen.draw_line(228, 60, 228, 380, 15);
    }
    int colour = 8;
    for (auto _ : state) {
        screen.flood_fill(148, 220, colour, 15);
        colour = colour == 8 ? 7 : 8;
    }
}
BENCHMARK(BM_FloodFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Lines across the whole screen whose ends lie 1e30 pixels away: a pass of a
// huge pip, horizontal, and a slanted one through the screen's middle.
void BM_LineWithFarEnds(benchmark::State& state)
{
    Screen screen;
    const bool slanted = state.range(0) != 0;
    double y = 0;
    for (auto _ : state) {
        if (slanted)
            screen.draw_line(320 - 1e30, y - 0.5e30, 320 + 1e30, y + 0.5e30, 15);
        else
            screen.draw_line(-1e30, y, 1e30, y, 15);
        y = y < 479 ? y + 1 : 0;
    }
}
BENCHMARK(BM_LineWithFarEnds)->Arg(0)->Arg(1);

void BM_FullCircle(benchmark::State& state)
{
    Screen screen;
    const double radius = static_cast<double>(state.range(0));
    for (auto _ : state)
        screen.draw_arc(320, 240, radius, 0, 2 * std::numbers::pi, 4);
}
BENCHMARK(BM_FullCircle)->Arg(30)->Arg(200)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneRow(benchmark::State& state)
{
    Screen screen;
    screen.move_cursor(29, 1);
    for (auto _ : state)
        screen.print_text("line", true);
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace domino
