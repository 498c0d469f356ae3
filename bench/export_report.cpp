// The benchmark report of `make bench`: the export commands and the preview
// redraws as a person reads them, each row the median of several runs, and
// each export row beside a floor measured in the same run: the same files
// created at their sizes, mapped, and every plotted byte stored straight into
// the mapping, which is the least this machine can take to write them. Also
// the peak anonymous memory of the process during each export (the mapped
// file pages are page cache and do not count), and what the G-code program
// of the large tile adds to its "m" beside the two bitmap files.
//
// Usage: export_report [RUNS]   (runs per row, default 5; in a scratch directory)
// Prints one table row per line; the runner adds the rows measured outside
// (the idle program, the whole-process tile).
#include "bench/mapped_file.h"
#include "bench_tiles.h"
#include "console/headless_console.h"
#include "export/export.h"
#include "export/sheet_set.h"
#include "geometry/tile.h"
#include "geometry/tile_design.h"
#include "machine_time.h"
#include "params/drawn_values.h"
#include "params/parameter_table.h"
#include "toolpath/pockets.h"
#include "toolpath/set_pockets.h"
#include "toolpath/template_route.h"
#include "toolpath/tile_outline.h"
#include "ui/status_screen.h"
#include "writers/gcode_program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace domino {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The CPU time of this process so far (every thread, user and system), in ms.
double cpu_ms()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The bytes this process has caused to be written to storage so far
// (write_bytes of /proc/self/io: counted as pages are dirtied, so a page
// dirtied again after its writeback counts again).
std::uint64_t storage_write_bytes()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("write_bytes:", 0) == 0)
            return std::strtoull(line.c_str() + 12, nullptr, 10);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The anonymous resident memory of this process now, in MiB.
double anonymous_mib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return static_cast<double>(std::strtoull(line.c_str() + 8, nullptr, 10)) / 1024.0;
    return 0;
}

// Samples the anonymous memory every millisecond while it lives; the peak.
class AnonymousPeak {
public:
    AnonymousPeak()
        : m_sampler([this] {
            while (!m_stop.load()) {
                m_peak_mib = std::max(m_peak_mib.load(), anonymous_mib());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~AnonymousPeak() { stop(); }
    AnonymousPeak(const AnonymousPeak&) = delete;
    AnonymousPeak& operator=(const AnonymousPeak&) = delete;

    double stop()
    {
        if (m_sampler.joinable()) {
            m_stop = true;
            m_sampler.join();
            m_peak_mib = std::max(m_peak_mib.load(), anonymous_mib());
        }
        return m_peak_mib;
    }

private:
    std::atomic<bool> m_stop{ false };
    std::atomic<double> m_peak_mib{ 0 };
    std::thread m_sampler;
};

// The program state of one export, as the main loop leaves it after a redraw.
using Fixture = bench::ExportFixture;

// The bytes an export stores: for every plotted pixel its offset and mask in
// the one-bit file and its offset and value in the element file, in order.
struct PlottedBytes {
    BmpLayout one_bit{};
    BmpLayout element{};
    std::vector<std::uint32_t> one_bit_offsets;
    std::vector<std::uint8_t> one_bit_masks;
    std::vector<std::uint32_t> element_offsets;
    std::vector<std::uint8_t> element_values;
};

// Collects the stores of one tile's export, point by point, without files.
class ByteRecorder final : public PlotTarget {
public:
    ByteRecorder(PlottedBytes& bytes, bool lying)
        : m_bytes(bytes)
        , m_lying(lying)
    {
    }
    void plot_step(StepPoint point, int element) override
    {
        const double x = std::floor(double{ point.x });
        const double y = std::floor(double{ point.y });
        record(x, y, element);
    }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        for (std::int64_t column = first_column; column <= last_column; ++column)
            record(static_cast<double>(column), static_cast<double>(row), element);
    }

private:
    void record(double x, double y, int element)
    {
        const BmpLayout& e = m_bytes.element;
        const double width = m_lying ? e.file_height_px : e.file_width_px;
        const double height = m_lying ? e.file_width_px : e.file_height_px;
        if (!(x >= 0 && x < width && y >= 0 && y < height))
            return;
        const auto sx = static_cast<std::uint64_t>(x);
        const auto sy = static_cast<std::uint64_t>(y);
        const std::uint64_t column = m_lying ? sy : sx;
        const std::uint64_t below = m_lying ? sx : static_cast<std::uint64_t>(e.file_height_px) - 1 - sy;
        const BmpLayout& o = m_bytes.one_bit;
        m_bytes.one_bit_offsets.push_back(
            static_cast<std::uint32_t>(o.data_offset + below * o.row_stride + column / 8));
        m_bytes.one_bit_masks.push_back(static_cast<std::uint8_t>(0x80u >> (column % 8)));
        m_bytes.element_offsets.push_back(static_cast<std::uint32_t>(e.data_offset + below * e.row_stride + column));
        m_bytes.element_values.push_back(static_cast<std::uint8_t>(element));
    }

    PlottedBytes& m_bytes;
    bool m_lying;
};

PlottedBytes record_tile(Fixture& fixture)
{
    const DrawnValues drawn = drawn_values(fixture.params.working);
    PlottedBytes bytes;
    const BitmapSize size = compute_bitmap_size(drawn.working).value();
    bytes.one_bit = one_bit_layout(size, drawn.working.orientation).value();
    bytes.element = element_layout(size, drawn.working.orientation).value();
    GeometryState geometry = fixture.geometry;
    compute_preview_scale(drawn.working, geometry.scale);
    ByteRecorder recorder(bytes, drawn.working.orientation != 0);
    HeadlessConsole scratch;
    draw_tile(scratch.screen, TileInputs{ drawn.working, fixture.params.pip_patterns, drawn.width_hundredth_mm },
              geometry, size, recorder);
    return bytes;
}

// The floor of one tile: both files created at their sizes, their headers
// stored (54 bytes and the palette, as plain stores), every recorded byte
// stored into the mappings, both closed with their flush checked. Without
// `flushed` the files are unmapped and closed unchecked: what the stores alone
// cost, for a reader who wants to see how much of a row the disk takes.
void write_floor(const PlottedBytes& bytes, const std::string& suffix, bool flushed = true)
{
    MappedFile element;
    element.create("floor4_" + suffix + ".bmp", bytes.element.file_size);
    MappedFile one_bit;
    one_bit.create("floor1_" + suffix + ".bmp", bytes.one_bit.file_size);
    std::uint8_t* e = element.bytes();
    std::uint8_t* o = one_bit.bytes();
    for (std::uint64_t i = 0; i < bytes.element.data_offset && e != nullptr; ++i)
        e[i] = static_cast<std::uint8_t>(i);
    for (std::uint64_t i = 0; i < bytes.one_bit.data_offset && o != nullptr; ++i)
        o[i] = static_cast<std::uint8_t>(i);
    const std::size_t count = bytes.element_offsets.size();
    for (std::size_t i = 0; i < count; ++i) {
        o[bytes.one_bit_offsets[i]] = static_cast<std::uint8_t>(o[bytes.one_bit_offsets[i]] | bytes.one_bit_masks[i]);
        e[bytes.element_offsets[i]] = bytes.element_values[i];
    }
    if (flushed) {
        element.close();
        one_bit.close();
    }
}

struct Measured {
    double work_ms = 0;
    double cpu_ms = 0;   // of the work, every thread; 0: not measured
    double floor_ms = 0; // 0: no floor
    double peak_anonymous_mib = 0;
    double unflushed_floor_ms = 0; // the floor without the flush to disk; 0: not measured
};

void print_header()
{
    std::printf("%-34s %11s %10s %7s  %-25s %9s %12s %10s\n", "row", "median", "floor", "ratio", "target", "anon MiB",
                "no-flush fl.", "CPU");
    std::printf("%-34s %11s %10s %7s  %-25s %9s %12s %10s\n", "----------------------------------", "-----------",
                "----------", "-------", "-------------------------", "---------", "------------", "----------");
}

void print_row(const std::string& row, const Measured& m, const std::string& target, bool met)
{
    char floor_text[32] = "-";
    char ratio_text[32] = "-";
    if (m.floor_ms > 0) {
        std::snprintf(floor_text, sizeof floor_text, "%.1f ms", m.floor_ms);
        std::snprintf(ratio_text, sizeof ratio_text, "%.2f x", m.work_ms / m.floor_ms);
    }
    char anon_text[32] = "-";
    if (m.peak_anonymous_mib > 0)
        std::snprintf(anon_text, sizeof anon_text, "%.1f", m.peak_anonymous_mib);
    char stores_text[32] = "-";
    if (m.unflushed_floor_ms > 0)
        std::snprintf(stores_text, sizeof stores_text, "%.1f ms", m.unflushed_floor_ms);
    char cpu_text[32] = "-";
    if (m.cpu_ms > 0)
        std::snprintf(cpu_text, sizeof cpu_text, "%.1f ms", m.cpu_ms);
    std::printf("%-34s %8.2f ms %10s %7s  %-25s %9s %12s %10s%s\n", row.c_str(), m.work_ms, floor_text, ratio_text,
                target.c_str(), anon_text, stores_text, cpu_text, met ? "" : "  MISSED");
    std::fflush(stdout);
}

// "m" for one tile: `runs` exports, then `runs` floors. The exports run
// first, so that the recorded bytes of the floor are not yet in the memory
// the exports are measured with.
Measured measure_tile(const std::function<void(WorkingValues&)>& set_up, int runs)
{
    std::vector<double> work;
    std::vector<double> cpu;
    double peak = 0;
    {
        Fixture fixture(set_up);
        for (int run = 0; run < runs; ++run) {
            ExportContext context = fixture.context();
            ::malloc_trim(0); // what earlier rows left free in the allocator is not this row's
            AnonymousPeak sampler;
            const double cpu_start = cpu_ms();
            const auto start = Clock::now();
            if (export_tile(context) != ExportOutcome::written) {
                std::fprintf(stderr, "export_report: a tile was refused\n");
                std::exit(1);
            }
            work.push_back(milliseconds_since(start));
            cpu.push_back(cpu_ms() - cpu_start);
            peak = std::max(peak, sampler.stop());
        }
    }
    Fixture fixture(set_up);
    const PlottedBytes bytes = record_tile(fixture);
    std::vector<double> floor;
    std::vector<double> stores;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        write_floor(bytes, "tile");
        floor.push_back(milliseconds_since(start));
    }
    // Last, since the pages they leave dirty would slow what follows; the
    // sync writes them before the next row.
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        write_floor(bytes, "tile", false);
        stores.push_back(milliseconds_since(start));
    }
    ::sync();
    return Measured{ median(work), median(cpu), median(floor), peak, median(stores) };
}

Measured measure_set(int runs)
{
    std::vector<double> work;
    std::vector<double> cpu;
    double peak = 0;
    for (int run = 0; run < runs; ++run) {
        Fixture set([](WorkingValues&) {});
        ExportContext context = set.context();
        ::malloc_trim(0);
        int selected_row = 0;
        const auto show_status = [&](const TileFrame& frame) {
            show_status_screen(set.console, set.params, selected_row, frame);
        };
        AnonymousPeak sampler;
        const double cpu_start = cpu_ms();
        const auto start = Clock::now();
        if (export_tile_set(context, show_status) != ExportOutcome::written) {
            std::fprintf(stderr, "export_report: the set was refused\n");
            std::exit(1);
        }
        work.push_back(milliseconds_since(start));
        cpu.push_back(cpu_ms() - cpu_start);
        peak = std::max(peak, sampler.stop());
    }
    Fixture fixture([](WorkingValues&) {});
    std::vector<PlottedBytes> tiles;
    for (std::size_t tile = 0; tile < 28; ++tile) {
        Fixture one([&](WorkingValues& w) {
            w.upper_pips = static_cast<float>(fixture.params.tile_list[2 * tile] - '0');
            w.lower_pips = static_cast<float>(fixture.params.tile_list[2 * tile + 1] - '0');
        });
        tiles.push_back(record_tile(one));
    }
    std::vector<double> floor;
    std::vector<double> stores;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (std::size_t tile = 0; tile < tiles.size(); ++tile)
            write_floor(tiles[tile], std::to_string(tile));
        floor.push_back(milliseconds_since(start));
    }
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (std::size_t tile = 0; tile < tiles.size(); ++tile)
            write_floor(tiles[tile], std::to_string(tile), false);
        stores.push_back(milliseconds_since(start));
    }
    ::sync();
    return Measured{ median(work), median(cpu), median(floor), peak, median(stores) };
}

// "m" of the large tile with and without --gcode, alternating, `runs`
// each: what writing the program adds, beside what the two bitmap files
// take, and the program's size in bytes.
struct ProgramCost {
    double bitmaps_ms = 0;
    double added_ms = 0;
    double peak_anonymous_mib = 0;
    std::uintmax_t program_bytes = 0;
};

ProgramCost measure_gcode(const std::function<void(WorkingValues&)>& set_up, int runs)
{
    std::vector<double> plain;
    std::vector<double> with_program;
    double peak = 0;
    Fixture fixture(set_up);
    for (int run = 0; run < runs; ++run) {
        for (const bool gcode : { false, true }) {
            fixture.exports.options = ExportOptions{};
            fixture.exports.options.gcode = gcode;
            // The template's program, the row's measure since it was first kept.
            fixture.exports.options.gcode_settings.toolpath = GcodeToolpath::template_path;
            ExportContext context = fixture.context();
            ::malloc_trim(0);
            AnonymousPeak sampler;
            const auto start = Clock::now();
            if (export_tile(context) != ExportOutcome::written) {
                std::fprintf(stderr, "export_report: a tile was refused\n");
                std::exit(1);
            }
            (gcode ? with_program : plain).push_back(milliseconds_since(start));
            if (gcode)
                peak = std::max(peak, sampler.stop());
        }
    }
    ::sync();
    ProgramCost cost;
    cost.bitmaps_ms = median(plain);
    cost.added_ms = median(with_program) - cost.bitmaps_ms;
    cost.peak_anonymous_mib = peak;
    std::error_code ignored;
    cost.program_bytes = std::filesystem::file_size(
        gcode_name_for(build_export_names(fixture.params.working).one_bit_name, GcodeDialect::grbl), ignored);
    return cost;
}

// The machine time of one tile's program on the model of a GRBL-style
// planner (bench/machine_time.h), the template's route or the pockets, and
// the program's lines as written.
struct MachineCost {
    double seconds = 0;
    std::size_t lines = 0;
};

MachineCost machine_cost(const std::function<void(WorkingValues&)>& set_up, const GcodeSettings& given)
{
    Fixture fixture(set_up);
    const DrawnValues drawn = drawn_values(fixture.params.working);
    const WorkingValues& w = drawn.working;
    const TileInputs inputs{ w, fixture.params.pip_patterns, drawn.width_hundredth_mm };
    const BitmapSize picture = compute_bitmap_size(w).value_or(BitmapSize{});
    const bool lying = is_lying(w.orientation);
    const double head = head_diameter_mm(w.tool_diameter_mm);
    GcodeTile tile;
    tile.working = w;
    tile.lying = lying;
    tile.head_mm = head;
    tile.file_width_px = static_cast<std::int64_t>(lying ? picture.bitmap_height_px : picture.bitmap_width_px);
    tile.file_height_px = static_cast<std::int64_t>(lying ? picture.bitmap_width_px : picture.bitmap_height_px);
    tile.design = laid_out(tile_design(inputs, DesignDepths{ given.depth_mm, given.separator_depth_mm }), lying);
    tile.picture_corner = picture_corner(tile.design, picture, head);
    PlotRecorder recorder(static_cast<std::int64_t>(picture.bitmap_width_px),
                          static_cast<std::int64_t>(picture.bitmap_height_px));
    draw_tile(fixture.console.screen, inputs, fixture.geometry, picture, recorder);
    const GcodeSettings settings = usable_gcode_settings(given, head);
    bench::MachineTime time(bench::MachineModel{});
    if (settings.toolpath == GcodeToolpath::pockets) {
        mill_pockets(tile.design, gcode_origin_on_design(tile, settings.origin), settings, time);
    } else {
        RoutePicture route_picture{ head, tile.file_width_px, tile.file_height_px, lying };
        route_picture.corner_x_mm = tile.picture_corner.x_mm;
        route_picture.corner_y_mm = tile.picture_corner.y_mm;
        TemplateRoute(recorder.plots(), route_picture, settings).mill(time);
    }
    const GcodeProgram program = make_gcode_program(recorder.plots(), tile, settings);
    return MachineCost{ time.seconds(), program.figures.line_count };
}

// The pockets against the template's route on one tile: the machine time of
// each and their ratio, the lines of each.
void machine_row(const std::string& name, const std::function<void(WorkingValues&)>& set_up,
                 const GcodeSettings& pockets, const GcodeSettings& template_path, double target_ratio)
{
    const MachineCost p = machine_cost(set_up, pockets);
    const MachineCost t = machine_cost(set_up, template_path);
    const double ratio = t.seconds > 0 ? p.seconds / t.seconds : 0;
    char times[96];
    std::snprintf(times, sizeof times, "pockets %.1f s, %zu lines; template %.1f s, %zu lines", p.seconds, p.lines,
                  t.seconds, t.lines);
    char target[48];
    std::snprintf(target, sizeof target, "pockets <= %.2f x template", target_ratio);
    std::printf("%-34s %8.2f x  %-25s %s%s\n", name.c_str(), ratio, target, times,
                ratio <= target_ratio ? "" : "  MISSED");
    std::fflush(stdout);
}

// The factory set's two board programs (--sheet) on the same planner: the
// pockets with `cutter_mm` and the outlines with `outline_cutter_mm`, each
// at its defaults, on `sheet`.
void board_row(const std::string& name, double cutter_mm, double outline_cutter_mm, SheetSize sheet)
{
    Fixture fixture([](WorkingValues&) {});
    GcodeSettings given;
    given.cutter_mm = cutter_mm;
    const GcodeSettings usable =
        usable_gcode_settings(given, head_diameter_mm(fixture.params.working.tool_diameter_mm));
    SheetOptions options;
    options.sheet = sheet;
    options.outline_cutter_mm = outline_cutter_mm;
    const std::variant<SheetPlan, std::string> planned = plan_sheet(
        fixture.params, options, usable.cutter_mm, DesignDepths{ usable.depth_mm, usable.separator_depth_mm });
    if (const std::string* refused = std::get_if<std::string>(&planned)) {
        std::printf("%-34s refused: %s\n", name.c_str(), refused->c_str());
        return;
    }
    const SheetPlan& plan = std::get<SheetPlan>(planned);
    std::vector<TileDesign> designs;
    for (const SheetTile& tile : plan.tiles)
        designs.push_back(tile.design);
    bench::MachineTime pockets(bench::MachineModel{});
    mill_set_pockets(designs, plan.layout.corners, usable, pockets);
    bench::MachineTime outlines(bench::MachineModel{});
    mill_outlines(plan.layout, board_outline_settings(plan, options, usable), outlines);
    std::printf("%-34s %8.1f h  %-25s pockets %.2f h, outlines %.2f h, board %.1f x %.1f mm\n", name.c_str(),
                (pockets.seconds() + outlines.seconds()) / 3600, "(shown)", pockets.seconds() / 3600,
                outlines.seconds() / 3600, plan.layout.sheet.width_mm, plan.layout.sheet.height_mm);
    std::fflush(stdout);
}

Measured measure_redraw(const std::function<void(WorkingValues&)>& set_up, int runs)
{
    Fixture fixture(set_up);
    const DrawnValues drawn = drawn_values(fixture.params.working);
    const TileInputs inputs{ drawn.working, fixture.params.pip_patterns, drawn.width_hundredth_mm };
    std::vector<double> times;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        const auto start = Clock::now();
        clear_preview(fixture.console.screen);
        compute_preview_scale(drawn.working, fixture.geometry.scale);
        draw_tile(fixture.console.screen, inputs, fixture.geometry);
        times.push_back(milliseconds_since(start));
    }
    return Measured{ median(times) };
}

// The large tile of the report's targets: 100 mm wide, a 0.02 mm head.
void large(WorkingValues& w, float width_mm, float pip_size, float orientation)
{
    w.width_mm = width_mm;
    w.tool_diameter_mm = 0.02f;
    w.pip_size = pip_size;
    w.upper_pips = 6;
    w.lower_pips = 6;
    w.orientation = orientation;
}

// The tile that once wrote 200 times its size: lying, 463 mm over a
// 0.01 mm head with 1000 separator passes across the whole width, whose
// separator ran down the columns of a shared mapping (4.8 GB of files).
void pathological(WorkingValues& w)
{
    w.width_mm = 463;
    w.tool_diameter_mm = 0.01f;
    w.separator_px = 1000;
    w.separator_percent = 100;
    w.orientation = 1;
}

// Free space in the working directory, in bytes.
std::uint64_t free_bytes_here()
{
    struct statvfs space {};
    if (::statvfs(".", &space) != 0)
        return 0;
    return std::uint64_t{ space.f_bavail } * space.f_frsize;
}

// The floor of a tile's bytes: as many bytes written sequentially with plain
// writes in 4 MiB pieces and flushed, the least this machine takes to write
// them. Returns the time in ms.
double sequential_write_floor(std::uint64_t bytes)
{
    const std::vector<char> piece(std::size_t{ 4 } << 20, 1);
    const int fd = ::open("floor.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    const auto start = Clock::now();
    std::uint64_t written = 0;
    while (written < bytes) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - written));
        const ssize_t got = ::write(fd, piece.data(), wanted);
        if (got <= 0)
            break;
        written += static_cast<std::uint64_t>(got);
    }
    ::fsync(fd);
    const double ms = milliseconds_since(start);
    ::close(fd);
    ::unlink("floor.bin");
    return ms;
}

// The pathological tile, once: its time against the sequential floor of the
// same bytes, and the bytes written to storage against the files' sizes.
void pathological_row()
{
    const char* name = "pathological tile (463 mm, lying)";
    constexpr std::uint64_t needed = std::uint64_t{ 20 } << 30;
    if (free_bytes_here() < needed) {
        std::printf("%-34s left out: under 20 GB free here (it writes 4.8 GB and a floor of as much)\n", name);
        std::fflush(stdout);
        return;
    }
    Fixture fixture(pathological);
    ExportContext context = fixture.context();
    // The floor once before and once after the export, each facing the page
    // cache as the export does (the pages of the last files written freed
    // just before): their mean is the floor.
    const WorkingValues drawn = drawn_values(fixture.params.working).working;
    const BitmapSize size = compute_bitmap_size(drawn).value();
    const std::uint64_t file_bytes = one_bit_layout(size, drawn.orientation).value().file_size +
                                     element_layout(size, drawn.orientation).value().file_size;
    ::sync();
    const double floor_before = sequential_write_floor(file_bytes);
    ::sync();
    ::malloc_trim(0);
    AnonymousPeak sampler;
    const std::uint64_t written_before = storage_write_bytes();
    const double cpu_start = cpu_ms();
    const auto start = Clock::now();
    if (export_tile(context) != ExportOutcome::written) {
        std::fprintf(stderr, "export_report: the pathological tile was refused\n");
        std::exit(1);
    }
    Measured m;
    m.work_ms = milliseconds_since(start);
    m.cpu_ms = cpu_ms() - cpu_start;
    m.peak_anonymous_mib = sampler.stop();
    const std::uint64_t written = storage_write_bytes() - written_before;
    const ExportNames names = build_export_names(drawn);
    ::unlink(names.one_bit_name.c_str());
    ::unlink(names.element_name.c_str());
    ::sync();
    m.floor_ms = (floor_before + sequential_write_floor(file_bytes)) / 2;
    const double written_ratio = static_cast<double>(written) / static_cast<double>(file_bytes);
    char target[64];
    std::snprintf(target, sizeof target, "<= 2 x, writes %.2f <= 1.1 x", written_ratio);
    print_row(name, m, target, m.work_ms <= 2 * m.floor_ms && written_ratio <= 1.1 && m.peak_anonymous_mib < 64);
}

int run_report(int runs)
{
    print_header();
    const auto export_row = [&](const std::string& name, const std::function<void(WorkingValues&)>& set_up,
                                double* anonymous_out = nullptr) {
        const Measured m = measure_tile(set_up, runs);
        print_row(name, m, "<= 1.5 x floor, < 64 MiB", m.work_ms <= 1.5 * m.floor_ms && m.peak_anonymous_mib < 64);
        if (anonymous_out != nullptr)
            *anonymous_out = std::max(*anonymous_out, m.peak_anonymous_mib);
        return m;
    };
    export_row("factory tile, lying (m)", [](WorkingValues&) {});
    export_row("factory tile, standing (m)", [](WorkingValues& w) { w.orientation = 0; });
    {
        const Measured m = measure_set(runs);
        print_row("factory set (s, 56 files)", m, "<= 1.5 x floor, < 64 MiB",
                  m.work_ms <= 1.5 * m.floor_ms && m.peak_anonymous_mib < 64);
    }
    for (const float orientation : { 1.0f, 0.0f }) {
        for (const float pip_size : { 12.0f, 100.0f }) {
            const std::string name = std::string("large tile, pips ") + (pip_size == 12 ? "12" : "100") + ", " +
                                     (orientation != 0 ? "lying" : "standing");
            const Measured m = measure_tile([&](WorkingValues& w) { large(w, 100, pip_size, orientation); }, runs);
            // The "m" of the large tile should add at most a quarter of what
            // a short numpy + Pillow script needs for it (about 70 ms).
            const bool met =
                m.work_ms <= 1.5 * m.floor_ms && m.peak_anonymous_mib < 64 && (pip_size != 12 || m.work_ms <= 70);
            print_row(name, m, pip_size == 12 ? "<= 1.5 x, <= 70 ms, < 64 MiB" : "<= 1.5 x floor, < 64 MiB", met);
        }
    }
    double very_large_anonymous = 0;
    export_row(
        "very large tile (200 mm), lying", [](WorkingValues& w) { large(w, 200, 12, 1); }, &very_large_anonymous);
    export_row(
        "very large tile (200 mm), standing", [](WorkingValues& w) { large(w, 200, 12, 0); }, &very_large_anonymous);

    pathological_row();
    {
        // The program adds at most half of what the two bitmap files take.
        const ProgramCost cost = measure_gcode([](WorkingValues& w) { large(w, 100, 12, 1); }, runs);
        const double ratio = cost.bitmaps_ms > 0 ? cost.added_ms / cost.bitmaps_ms : 0;
        char name[64];
        std::snprintf(name, sizeof name, "large tile, G-code (%.1f MB)", static_cast<double>(cost.program_bytes) / 1e6);
        char bitmaps[32];
        std::snprintf(bitmaps, sizeof bitmaps, "%.1f ms", cost.bitmaps_ms);
        std::printf("%-34s %8.2f ms %10s %5.2f x  %-25s %9.1f %12s%s\n", name, cost.added_ms, bitmaps, ratio,
                    "added <= 0.5 x bitmaps", cost.peak_anonymous_mib, "-", ratio <= 0.5 ? "" : "  MISSED");
        std::fflush(stdout);
    }

    {
        // The factory tile's pockets at --stepover 45 --step-down 0.15 against
        // the template's program at its default step-down, which removes
        // about as much material a pass: machine time on a GRBL-style
        // planner (junction deviation 0.01 mm, 500 mm/s^2, rapids 1000 mm/min).
        GcodeSettings pockets;
        pockets.step_down_mm = 0.15;
        GcodeSettings template_path;
        template_path.toolpath = GcodeToolpath::template_path;
        template_path.origin = GcodeOrigin::lower_left;
        machine_row(
            "machine time, factory tile", [](WorkingValues&) {}, pockets, template_path, 1.0);
        // A 50 mm tile with 12.5 mm pips and a 3.175 mm end mill: pockets at
        // their defaults, the template with its head the cutter (only an
        // edited settings file gives such a head).
        GcodeSettings eighth;
        eighth.cutter_mm = 3.175;
        const auto fifty = [](WorkingValues& w) {
            w.width_mm = 50;
            w.pip_size = 25;
            w.tool_diameter_mm = 0.5f;
            w.separator_px = 8;
            w.orientation = 0;
        };
        const auto fifty_template = [&](WorkingValues& w) {
            fifty(w);
            w.tool_diameter_mm = 3.175f;
        };
        const MachineCost p = machine_cost(fifty, eighth);
        const MachineCost t = machine_cost(fifty_template, template_path);
        std::printf("%-34s %8.2f x  %-25s pockets %.1f s, %zu lines; template %.1f s, %zu lines\n",
                    "machine time, 3.175 mm, 50 mm tile", t.seconds > 0 ? p.seconds / t.seconds : 0, "(shown)",
                    p.seconds, p.lines, t.seconds, t.lines);
        std::fflush(stdout);
    }

    // The factory set on the smallest board at the default gap, with the
    // factory head as both cutters, and with a 0.5 mm and a 3 mm end mill.
    board_row("machine time, set board, 0.15 mm", 0.15, 0.15, SheetSize{ 227.2, 70.75 });
    board_row("machine time, set board, 0.5/3 mm", 0.5, 3, SheetSize{ 250, 85 });

    const Measured factory = measure_redraw([](WorkingValues&) {}, runs);
    print_row("redraw, factory", factory, "< 1 ms", factory.work_ms < 1);
    const Measured slowest = measure_redraw(bench::slowest_inside_the_limits, runs);
    print_row("redraw, slowest inside the limits", slowest, "< 250 ms", slowest.work_ms < 250);
    const Measured edited = measure_redraw(bench::edited_file_values, runs);
    print_row("redraw, edited-file values", edited, "< 1000 ms", edited.work_ms < 1000);
    std::printf("%-34s %7.1f MiB %10s %7s  %-25s %9s %12s%s\n", "memory: peak anon., very large", very_large_anonymous,
                "-", "-", "< 64 MiB", "-", "-", very_large_anonymous < 64 ? "" : "  MISSED");
    return 0;
}

} // namespace
} // namespace domino

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return domino::run_report(runs);
}
