// The pace of a long export, kept apart from the files it writes: the window
// is kept alive every so many plots while the tile is drawn (PacedPlotTarget,
// wrapped around the files' target) and after every band the bitmap pair
// writes, a blocking flush runs on a worker while the window keeps answering,
// a close seen at any of these cancels the export, and the observer outside
// the window is told of each file created and how far the writing has come.
// One ExportPacer lives for one tile's export and is handed explicitly to
// whatever it paces.
#pragma once

#include "console/console.h"
#include "export/export_observer.h"
#include "geometry/plot_target.h"
#include "writers/bmp_files.h"

#include <cstdint>
#include <functional>
#include <string>

namespace domino {

// Plots between two keep_alive calls during an export: well under a
// millisecond of plotting (the window itself paces its repaints).
constexpr std::uint64_t plots_per_keep_alive = 16384;

// Thrown out of an export when the window was closed during it; the files
// being written are removed and Program::run saves and ends as Escape does.
struct ExportCancelled {};

class ExportPacer final : public BmpWritePace {
public:
    // The observer may be null (the window has none).
    ExportPacer(Console& console, ExportObserver* observer)
        : m_console(console)
        , m_observer(observer)
    {
    }

    // `count` more points plotted: a keep-alive once enough have come.
    // Throws ExportCancelled when the window was closed.
    void plotted(std::uint64_t count);

    void file_created(const std::string& name) override;
    // Tells the observer how many of the tile's points the bytes written so
    // far stand for (the last hundredth only once both files are in place,
    // which export_tile tells), then keeps the window alive: a close throws
    // ExportCancelled.
    void band_written(const BmpWriteProgress& progress) override;
    // Runs `blocking` (a flush) to its end on a worker thread while the
    // console is kept alive every 20 ms, so that the window never hangs.
    // What `blocking` throws is thrown here; else, when the window was
    // closed meanwhile, ExportCancelled once the work has ended (it cannot
    // be stopped half-way).
    void run_blocking(const std::function<void()>& blocking) override;

private:
    // A keep-alive now. Throws ExportCancelled when the window was closed.
    void keep_alive();

    Console& m_console;
    ExportObserver* m_observer = nullptr;
    std::uint64_t m_plots_since_keep_alive = 0;
};

// The plot target that paces the drawing of an export: every call goes on
// to the target it wraps, and each step counts as one plot and each run as
// one plot per column, for the pacer's keep-alives. The count comes before
// the call goes on, so that a close stops the export before the plot that
// saw it reaches the files.
class PacedPlotTarget final : public PlotTarget {
public:
    PacedPlotTarget(PlotTarget& next, ExportPacer& pacer)
        : m_next(next)
        , m_pacer(pacer)
    {
    }

    void begin_element(int element, ElementKind kind) override { m_next.begin_element(element, kind); }
    void plot_pass(StepPoint first, StepPoint last, int element) override { m_next.plot_pass(first, last, element); }
    void plot_step(StepPoint point, int element) override
    {
        m_pacer.plotted(1);
        m_next.plot_step(point, element);
    }
    void plot_run(std::int64_t row, std::int64_t first_column, std::int64_t last_column, int element) override
    {
        if (first_column <= last_column)
            m_pacer.plotted(static_cast<std::uint64_t>(last_column - first_column) + 1);
        m_next.plot_run(row, first_column, last_column, element);
    }

private:
    PlotTarget& m_next;
    ExportPacer& m_pacer;
};

} // namespace domino
