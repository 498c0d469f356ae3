// The G-code of one export ("m"), from the drawing to the file: the tee that
// records the runs while the tile is drawn, then the program
// (writers/gcode_program) written whole after the bitmap files and the SVG,
// or left out beyond its limit with the window's message.
#pragma once

#include "export/bmp_files.h"
#include "export/export_observer.h"
#include "export/names.h"
#include "export/true_scale.h"
#include "geometry/plot_target.h"
#include "geometry/recorded_plots.h"
#include "params/parameter_table.h"
#include "writers/gcode_program.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace domino {

// Shown at row 3, column 1 in red when the program of a tile is left out,
// alone or together with the SVG.
constexpr std::string_view gcode_skipped_message = "G-KOD NEM MENTHETO: tul nagy";
constexpr std::string_view gcode_and_svg_skipped_message = "SVG ES G-KOD NEM MENTHETO: tul nagy";
// The reason given outside the window.
constexpr std::string_view gcode_skipped_reason = "not written, the G-code program would exceed 256 MiB";

// The plot target of an export that also writes the G-code: every call goes
// on to the target it wraps, and the elements and runs are recorded as well.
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
        m_recorder.plot_step(point, element);
    }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        m_next.plot_run(row, first_column, last_column, element);
        m_recorder.plot_run(row, first_column, last_column, element);
    }

    const RecordedPlots& plots() const { return m_recorder.plots(); }

private:
    PlotTarget& m_next;
    PlotRecorder m_recorder;
};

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

private:
    GcodeSettings m_settings;
    std::uint64_t m_max_bytes = max_gcode_bytes;
    GcodeTile m_tile;
    std::optional<GcodePlotTee> m_tee;
};

} // namespace domino
