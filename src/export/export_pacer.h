// The pace of a long export, kept apart from the files it writes: the window
// is kept alive every so many plots and after every band, a blocking flush
// runs on a worker while the window keeps answering, a close seen meanwhile
// cancels the export, and an observer outside the window is told how far the
// writing has come. Without a console (the command line) nothing is paced
// and a flush simply blocks.
#pragma once

#include "console/console.h"
#include "export/export_observer.h"

#include <cstdint>
#include <functional>

namespace domino {

// Plots between two keep_alive calls during an export: well under a
// millisecond of plotting (the window itself paces its repaints).
constexpr std::uint64_t plots_per_keep_alive = 16384;

// Thrown out of an export when the window was closed during it; the files
// being written are removed and Program::run saves and ends as Escape does.
struct ExportCancelled {};

class ExportPacer {
public:
    void set_console(Console* console)
    {
        m_console = console;
        m_plots_since_keep_alive = 0;
    }
    void set_observer(ExportObserver* observer) { m_observer = observer; }

    // `count` more points plotted: a keep-alive once enough have come.
    // Throws ExportCancelled when the window was closed.
    void plotted(std::uint64_t count);
    // A keep-alive now. Throws ExportCancelled when the window was closed.
    void keep_alive();
    // The tile's writing has come as far as `points` of its points.
    void written(std::uint64_t points);
    // Runs `blocking` (a flush) to its end: in the window on a worker thread
    // while the console is kept alive every 20 ms, so that it never hangs;
    // without a console right here. Returns whether the window was closed
    // meanwhile (the work cannot be stopped half-way, so it always ends).
    // What `blocking` throws is thrown here.
    bool run_paced(const std::function<void()>& blocking);

private:
    Console* m_console = nullptr;
    ExportObserver* m_observer = nullptr;
    std::uint64_t m_plots_since_keep_alive = 0;
};

} // namespace domino
