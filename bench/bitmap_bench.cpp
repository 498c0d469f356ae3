// Speed of the bitmap export: the two pixel plots into real open files, and
// the factory "m" export end to end (two files created, the tile drawn and
// stepped, closed, the preview redrawn). Runs in a temporary directory.
#include "bitmap/export.h"

#include "console/numeric.h"
#include "console/scripted_console.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace domino {
namespace {

// Moves into a fresh temporary directory for the life of a benchmark.
class TempDirectory {
public:
    TempDirectory()
        : m_previous(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "domino_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_directory = pattern;
        std::filesystem::current_path(m_directory);
    }
    ~TempDirectory()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_directory;
};

struct StepPoint {
    float x;
    float y;
};

// Points spread over the picture and a little beyond it (some are dropped),
// from a fixed linear congruential sequence so every run plots the same.
std::vector<StepPoint> spread_points(std::size_t count, float width_px, float height_px)
{
    std::vector<StepPoint> points;
    points.reserve(count);
    std::uint64_t state = 12345;
    const auto next_unit = [&state] {
        state = (state * 6364136223846793005u + 1442695040888963407u);
        return static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1)
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double x = next_unit() * (double{ width_px } * 1.02) - 0.01 * double{ width_px };
        const double y = next_unit() * (double{ height_px } * 1.02) - 0.01 * double{ height_px };
        points.push_back({ to_single(x), to_single(y) });
    }
    return points;
}

// Argument: the standing picture width in pixels (height twice that);
// the files lie, as the factory settings do.
void BM_PlotBothFiles(benchmark::State& state)
{
    TempDirectory directory;
    const auto width_px = static_cast<float>(state.range(0));
    const BitmapSize size{ width_px, 2 * width_px };
    PaletteGenerator palette;
    ExportFiles files;
    files.create_element_file("dom4_bench.bmp", element_layout(size, 1).value(), palette);
    files.create_one_bit_file("dom1_bench.bmp", one_bit_layout(size, 1).value(), 1);
    const std::vector<StepPoint> points = spread_points(4'000'000, size.bitmap_width_px, size.bitmap_height_px);

    int element_counter = 1;
    for (auto _ : state) {
        for (const StepPoint& point : points) {
            float plot_x = point.x;
            float plot_y = point.y;
            files.plot_one_bit(plot_x, plot_y);
            files.plot_eight_bit(plot_x, plot_y, element_counter);
        }
        element_counter = element_counter % 17 + 1;
    }
    files.close_both();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_PlotBothFiles)->Arg(99)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);

void BM_ExportFactoryTile(benchmark::State& state)
{
    TempDirectory directory;
    ScriptedConsole console;
    ParameterState params;
    set_factory_working_values(params.working);
    params.working.height_mm = 30;
    init_parameter_table(params);
    GeometryState geometry;
    build_circle_table(geometry.circle_table);
    compute_preview_scale(params.working, geometry.scale);
    ExportState exports;
    PaletteGenerator palette;
    ExportContext context{ console, params, to_single(15.0 / 100), geometry, exports, palette };

    for (auto _ : state) {
        if (export_tile(context) != ExportOutcome::written)
            state.SkipWithError("the factory tile was refused");
    }
}
BENCHMARK(BM_ExportFactoryTile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace domino
