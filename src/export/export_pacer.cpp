// The pace of a long export: keep-alives, the paced flush and the progress.
#include "export/export_pacer.h"

#include <chrono>
#include <future>

namespace domino {

namespace {

// How often the window is kept alive while a flush runs.
constexpr std::chrono::milliseconds flush_poll{ 20 };

} // namespace

void ExportPacer::plotted(std::uint64_t count)
{
    if (m_console == nullptr)
        return;
    m_plots_since_keep_alive += count;
    if (m_plots_since_keep_alive >= plots_per_keep_alive) {
        m_plots_since_keep_alive = 0;
        keep_alive();
    }
}

void ExportPacer::keep_alive()
{
    if (m_console == nullptr)
        return;
    m_console->keep_alive();
    if (m_console->quit_requested())
        throw ExportCancelled{};
}

void ExportPacer::written(std::uint64_t points)
{
    if (m_observer != nullptr)
        m_observer->tile_progress(points);
}

bool ExportPacer::run_paced(const std::function<void()>& blocking)
{
    if (m_console == nullptr) {
        blocking();
        return false;
    }
    std::future<void> done = std::async(std::launch::async, blocking);
    bool closed = false;
    while (done.wait_for(flush_poll) != std::future_status::ready) {
        m_console->keep_alive();
        closed = closed || m_console->quit_requested();
    }
    done.get();
    return closed || m_console->quit_requested();
}

} // namespace domino
