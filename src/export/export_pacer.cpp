// The pace of a long export: keep-alives, the paced flush and the progress.
#include "export/export_pacer.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace domino {

namespace {

// How often the window is kept alive while a flush runs.
constexpr std::chrono::milliseconds flush_poll{ 20 };

} // namespace

void ExportPacer::plotted(std::uint64_t count)
{
    m_plots_since_keep_alive += count;
    if (m_plots_since_keep_alive >= plots_per_keep_alive) {
        m_plots_since_keep_alive = 0;
        keep_alive();
    }
}

void ExportPacer::keep_alive()
{
    m_console.keep_alive();
    if (m_console.quit_requested())
        throw ExportCancelled{};
}

void ExportPacer::file_created(const std::string& name)
{
    if (m_observer != nullptr)
        m_observer->file_created(name);
}

void ExportPacer::band_written(const BmpWriteProgress& progress)
{
    if (m_observer != nullptr && progress.bytes_total > 0) {
        // Both files by their bytes. The share is at most 0.99, so the
        // product stays below the count of points it is taken of.
        const double done =
            std::min(0.99, static_cast<double>(progress.bytes_done) / static_cast<double>(progress.bytes_total));
        m_observer->tile_progress(static_cast<std::uint64_t>(static_cast<double>(progress.points) * done));
    }
    keep_alive();
}

void ExportPacer::run_blocking(const std::function<void()>& blocking)
{
    std::future<void> done = std::async(std::launch::async, blocking);
    bool closed = false;
    while (done.wait_for(flush_poll) != std::future_status::ready) {
        m_console.keep_alive();
        closed = closed || m_console.quit_requested();
    }
    done.get();
    if (closed || m_console.quit_requested())
        throw ExportCancelled{};
}

} // namespace domino
