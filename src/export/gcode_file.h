// The G-code program of an export: the white pixels of the one-bit file as
// the head's path, each element at the depth the element file gives it (the
// pips at one depth, the separator at another), in layers no thicker than the
// step-down, for GRBL 1.1 or LinuxCNC. It is built from the runs the
// tool-path stepping plotted (export/plot_runs), never from the pictures, so
// its memory follows the runs and not the picture; the text is written whole
// after the bitmap files and the SVG, or left out beyond 256 MiB.
#pragma once

#include "export/bmp_files.h"
#include "export/export_observer.h"
#include "export/names.h"
#include "export/plot_runs.h"
#include "export/true_scale.h"
#include "geometry/plot_target.h"
#include "params/parameter_table.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// Shown at row 3, column 1 in red when the program of a tile is left out,
// alone or together with the SVG.
constexpr std::string_view gcode_skipped_message = "G-KOD NEM MENTHETO: tul nagy";
constexpr std::string_view gcode_and_svg_skipped_message = "SVG ES G-KOD NEM MENTHETO: tul nagy";
// The reason given outside the window.
constexpr std::string_view gcode_skipped_reason = "not written, the G-code program would exceed 256 MiB";

// More recorded runs than this are not gathered: a program made of them
// would exceed its limit in all but contrived cases (the tiles inside the
// table's limits record fewer than 10^7), and the runs alone would take
// gigabytes. Such a tile's program is left out as too large.
constexpr std::size_t max_gcode_runs = std::size_t{ 1 } << 25;

// The program beside a one-bit file: "dom1_34.bmp" gives "dom1_34.nc" for
// GRBL and "dom1_34.ngc" for LinuxCNC.
std::string gcode_name_for(const std::string& one_bit_name, GcodeDialect dialect);

// A length, feed or time in units of 0.0001 as the program writes it: the
// whole part, then a point and up to four decimals without trailing zeros;
// "0" for zero, "-" before a negative value, never an exponent, the same in
// every locale.
std::string gcode_units_text(std::int64_t units);

// A value rounded to the 0.0001 units the program is written in, or nothing
// when it is not finite or its units would not stay exact in a double
// (beyond 10^15 units, that is 10^11 mm).
std::optional<std::int64_t> gcode_units(double value);

// One run of pixels of one element after every later plot has overwritten
// the earlier ones: columns first_column..last_column of a standing row.
struct OwnedRun {
    std::int32_t row = 0;
    std::int32_t first_column = 0;
    std::int32_t last_column = 0;
    int element = 0;
};

// The final owner of every plotted pixel, as the element file holds it: the
// element of the last plot that reached it. Rows ascending, columns ascending
// within a row; neighbouring pieces of one element on a row are one run, so
// a pass drawn twice, or two passes that share a row, give one run.
std::vector<OwnedRun> final_owners(const RecordedPlots& plots);

// The depths of the layers of an element `depth_mm` deep with layers of at
// most `step_down_mm`, in units of 0.0001 mm below the top face, the last the
// full depth: n = ceil(depth / step-down) layers, layer k at k * depth / n
// rounded to the unit. Both values are taken to the unit (the step-down
// rounded down, at least one unit), so no layer is thicker than the
// step-down and the layers differ by one unit at most.
std::vector<std::int64_t> layer_depths(double depth_mm, double step_down_mm);

// What the comment block says of the tile, and the picture the coordinates
// are taken on.
struct GcodeTile {
    std::string program_name;
    std::string one_bit_name;
    std::string element_name;
    WorkingValues working{};        // the values drawn
    std::int64_t file_width_px = 0; // as the one-bit file's header
    std::int64_t file_height_px = 0;
    bool lying = false;
    double head_mm = 0; // one pixel, as head_diameter_mm gives it
};

// The figures of a program, as its comment block gives them.
struct GcodeFigures {
    double cutting_minutes = 0;     // every G1 move's length over its feed
    double rapid_mm = 0;            // every G0 move's length, from X0 Y0 Z0
    double rapid_file_order_mm = 0; // the same with the elements in the element file's order
    std::vector<int> element_order; // the elements as milled
    std::size_t line_count = 0;
};

struct GcodeProgram {
    bool too_large = false;
    GcodeFigures figures;
    // The program is buffer from `start` on: the comment block is put into
    // room left before the moves, so that the text is never copied whole.
    std::string buffer; // empty when too large
    std::size_t start = 0;

    std::string_view text() const { return std::string_view(buffer).substr(std::min(start, buffer.size())); }
};

// The program of the recorded plots of one tile. Once the text would exceed
// `max_bytes` (or the picture's coordinates cannot be written, or more runs
// were recorded than max_gcode_runs) it stops and gives `too_large`.
GcodeProgram make_gcode_program(const RecordedPlots& plots, bool runs_complete, const GcodeTile& tile,
                                const GcodeSettings& settings, std::uint64_t max_bytes = max_gcode_bytes);

// The plot target of an export that also writes the G-code: every call goes
// on to the target it wraps, and the elements and runs are recorded as well
// (up to max_gcode_runs runs).
class GcodePlotTee final : public PlotTarget {
public:
    GcodePlotTee(PlotTarget& next, std::int64_t standing_width_px, std::int64_t standing_height_px)
        : m_next(next)
        , m_recorder(standing_width_px, standing_height_px)
    {
    }

    void begin_element(int element, ElementKind kind) override
    {
        m_next.begin_element(element, kind);
        m_recorder.begin_element(element, kind);
    }
    void plot_pass(StepPoint first, StepPoint last, int element) override { m_next.plot_pass(first, last, element); }
    void plot_step(StepPoint point, int element) override
    {
        m_next.plot_step(point, element);
        if (room_for_a_run())
            m_recorder.plot_step(point, element);
    }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        m_next.plot_run(row, first_column, last_column, element);
        if (room_for_a_run())
            m_recorder.plot_run(row, first_column, last_column, element);
    }

    const RecordedPlots& plots() const { return m_recorder.plots(); }
    // False once a run was dropped for want of room.
    bool complete() const { return m_complete; }

private:
    bool room_for_a_run()
    {
        if (m_recorder.plots().runs.size() < max_gcode_runs)
            return true;
        m_complete = false;
        return false;
    }

    PlotTarget& m_next;
    PlotRecorder m_recorder;
    bool m_complete = true;
};

// The G-code of one export ("m"), from the drawing to the file: the tee that
// records the runs while the tile is drawn, then the program written after
// the other files.
class GcodeExport {
public:
    GcodeExport(const ExportOptions& options, const ExportNames& names, const WorkingValues& working,
                const BmpLayout& one_bit);

    // What the drawing plots into: `next`, with the runs recorded beside it.
    PlotTarget& tee(PlotTarget& next);

    // Writes the program (replacing any file of its name whole), tells the
    // observer, and returns whether it was written: false when it was left
    // out as too large. Throws FileError naming the program.
    bool write(ExportObserver* observer);

    const std::string& name() const { return m_tile.program_name; }

private:
    GcodeSettings m_settings;
    std::uint64_t m_max_bytes = max_gcode_bytes;
    GcodeTile m_tile;
    std::optional<GcodePlotTee> m_tee;
};

} // namespace domino
