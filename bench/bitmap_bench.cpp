// Speed of the bitmap export: the two pixel plots into real open files, the
// "m" export end to end (two files created, the tile drawn and stepped,
// closed, the preview redrawn) for the factory tile and for large pictures
// in both layouts with their peak memory and time per point, and the refusal
// of a tile with too many points.
// Runs in a temporary directory.
#include "base/numeric.h"
#include "bench_tiles.h"
#include "console/headless_console.h"
#include "export/export.h"
#include "params/drawn_values.h"
#include "process_memory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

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
    BmpWritePace unpaced;
    files.open(BmpPair{ "dom4_bench.bmp", element_layout(size, 1).value(), "dom1_bench.bmp",
                        one_bit_layout(size, 1).value(), true },
               palette, unpaced);
    const std::vector<StepPoint> points = spread_points(4'000'000, size.bitmap_width_px, size.bitmap_height_px);

    int element_counter = 1;
    for (auto _ : state) {
        for (const StepPoint& point : points)
            files.plot_step(point, element_counter);
        element_counter = element_counter % 17 + 1;
    }
    files.close_both(unpaced);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_PlotBothFiles)->Arg(99)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);

// The program state of one "m": the factory tile at another width and
// milling head diameter.
bench::ExportFixture export_fixture(float width_mm, float tool_diameter_mm)
{
    return bench::ExportFixture([&](WorkingValues& w) {
        w.width_mm = width_mm;
        w.tool_diameter_mm = tool_diameter_mm;
    });
}

// The process memory around one benchmark, mapped file pages included:
// /proc/self/clear_refs resets the peak of the resident set, so each large
// export reports its own peak and not that of a benchmark run before it.
// What earlier benchmarks left free in the allocator is given back first.
class ProcessMemory {
public:
    ProcessMemory()
    {
        ::malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        m_peak_is_own = clear.good();
        m_resident_before_mib = process_memory_mib("VmRSS:");
    }

    // The peak since construction, or since the process started where the
    // peak cannot be reset (then `peak_is_own` is false).
    double peak_mib() const { return process_memory_mib("VmHWM:"); }
    double resident_before_mib() const { return m_resident_before_mib; }
    bool peak_is_own() const { return m_peak_is_own; }

private:
    bool m_peak_is_own = false;
    double m_resident_before_mib = 0;
};

void BM_ExportFactoryTile(benchmark::State& state)
{
    TempDirectory directory;
    bench::ExportFixture fixture = export_fixture(15, 0.15f);
    ExportContext context = fixture.context();

    for (auto _ : state) {
        if (export_tile(context) != ExportOutcome::written)
            state.SkipWithError("the factory tile was refused");
    }
}
BENCHMARK(BM_ExportFactoryTile)->Unit(benchmark::kMillisecond);

// Arguments: the tile width in mm with a 0.1 mm head, and the orientation
// (0 standing, 1 lying). 300 mm gives a standing picture of 2999 x 5998
// pixels (an element file of 18 MB), 1000 mm one of 9999 x 19998 (200 MB),
// 2000 mm one of 19999 x 39998 (800 MB), 3000 mm one of 29999 x 59998
// (1.8 GB). Lying, every pass runs down a column of the files, one row stride
// per step. Reports the peak resident memory of this benchmark alone, mapped
// file pages (page cache) included, the anonymous memory at its end, the
// resident memory before the export; the points plotted and the time per
// point (real time).
void BM_ExportLargeTile(benchmark::State& state)
{
    TempDirectory directory;
    bench::ExportFixture fixture = export_fixture(static_cast<float>(state.range(0)), 0.1f);
    fixture.params.working.orientation = static_cast<float>(state.range(1));
    ExportContext context = fixture.context();
    const ProcessMemory memory;

    for (auto _ : state) {
        if (export_tile(context) != ExportOutcome::written)
            state.SkipWithError("the tile was refused");
    }
    const double peak_mib = memory.peak_mib();
    state.counters[memory.peak_is_own() ? "peak_rss_MiB" : "process_peak_rss_MiB"] = peak_mib;
    state.counters["anon_MiB"] = process_memory_mib("RssAnon:");
    state.counters["rss_before_MiB"] = memory.resident_before_mib();

    const TileFrame frame = build_tile_frame(fixture.params.working);
    const BitmapSize size = frame.shown_size();
    const auto points = static_cast<double>(
        count_export_points(tile_inputs(frame, fixture.params.pip_patterns), fixture.geometry, size));
    state.counters["points"] = points;
    state.counters["time_per_point"] = benchmark::Counter(points * static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["picture_px"] = double{ size.bitmap_width_px } * double{ size.bitmap_height_px };
}
BENCHMARK(BM_ExportLargeTile)
    ->ArgsProduct({ { 300, 1000, 2000, 3000 }, { 0, 1 } })
    ->ArgNames({ "width_mm", "lying" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A tile whose files would fit the format but whose separator band would plot
// about 4.7 * 10^9 points: the guard counts them from the clipped loops and
// refuses at once, without touching the disk.
void BM_RefuseTileWithTooManyPoints(benchmark::State& state)
{
    TempDirectory directory;
    bench::ExportFixture fixture = export_fixture(46000, 1);
    fixture.params.working.separator_percent = 100;
    fixture.params.working.separator_px = 1e6f;
    ExportContext context = fixture.context();

    for (auto _ : state) {
        if (export_tile(context) != ExportOutcome::refused)
            state.SkipWithError("the tile was not refused");
    }
}
BENCHMARK(BM_RefuseTileWithTooManyPoints)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace domino
