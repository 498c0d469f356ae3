// The commands `tile` and `set` without a window: the start-up of the window
// (without writing the factory settings when the file is missing) on the
// headless console, the option values, the export, and the report of files,
// progress, refusals and failures on the streams.
#include "app/export_command.h"

#include "app/program_state.h"
#include "app/start_up.h"
#include "base/failure.h"
#include "console/headless_console.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace domino {

namespace {

using Clock = std::chrono::steady_clock;

// A tile's percentage shows once it has run this long.
constexpr Clock::duration long_tile = std::chrono::seconds(1);

// Prints each file written and, on a terminal, one progress line that is
// redrawn in place and cleared before anything else is printed.
class ExportReporter final : public ExportObserver {
public:
    ExportReporter(CommandStreams streams, bool quiet)
        : m_streams(streams)
        , m_quiet(quiet)
    {
    }

    void set_tile_started(std::size_t tile, std::size_t tile_count) override
    {
        m_set_progress = "tile " + std::to_string(tile + 1) + " of " + std::to_string(tile_count);
        show_progress(m_set_progress);
    }

    void tile_started(const ExportNames& names, std::uint64_t points) override
    {
        m_names = names;
        m_element_printed = false;
        m_tile_points = points;
        m_tile_start = Clock::now();
        m_tile_label = m_set_progress.empty() ? names.element_name + ", " + names.one_bit_name : m_set_progress;
    }

    void tile_progress(std::uint64_t points) override
    {
        if (m_tile_points == 0 || Clock::now() - m_tile_start < long_tile)
            return;
        // 100 % only once the files are whole.
        const std::uint64_t percent =
            points >= m_tile_points ? 100 : std::min<std::uint64_t>(points / (m_tile_points / 100 + 1), 99);
        show_progress(m_tile_label + ": " + std::to_string(percent) + " %");
    }

    // The one-bit file is created only once the element file is renamed
    // into place: the element file's name is printed now, so that a stop
    // during the one-bit file leaves exactly the printed files.
    void file_created(const std::string& name) override
    {
        if (name == m_names.one_bit_name)
            element_file_in_place();
    }

    void file_written(const std::string& name) override
    {
        if (name == m_names.element_name && m_element_printed)
            return;
        if (name == m_names.element_name)
            m_element_printed = true;
        print_name(name);
    }

    // A failure of the one-bit file comes after the element file is in
    // place: its name is printed before the failure's line.
    void failed(const FileError& failure)
    {
        if (!m_names.one_bit_name.empty() && failure.file_name == m_names.one_bit_name)
            element_file_in_place();
    }

    void file_skipped(const std::string& name, std::string_view reason) override
    {
        m_left_out = true;
        clear_progress();
        m_streams.err << "domino: " << name << ": " << reason << '\n';
        m_streams.err.flush();
    }

    void export_refused(const Refusal& refusal) override { m_refusal = refusal; }

    // Why the export was refused, once it was.
    const std::optional<Refusal>& refusal() const { return m_refusal; }
    // Whether a file asked for was left out.
    bool left_out() const { return m_left_out; }

    void clear_progress()
    {
        if (m_progress_width == 0)
            return;
        m_streams.err << '\r' << std::string(m_progress_width, ' ') << '\r';
        m_streams.err.flush();
        m_progress_width = 0;
    }

private:
    void element_file_in_place()
    {
        if (m_element_printed)
            return;
        m_element_printed = true;
        print_name(m_names.element_name);
    }

    void print_name(const std::string& name)
    {
        if (m_quiet)
            return;
        clear_progress();
        m_streams.out << name << '\n';
        m_streams.out.flush();
    }

    void show_progress(const std::string& line)
    {
        // Redrawn only when it changes: the plots report far more often than
        // the percentage moves.
        if (!m_streams.err_is_terminal || (m_progress_width > 0 && line == m_shown_line))
            return;
        m_shown_line = line;
        const std::size_t blanks = m_progress_width > line.size() ? m_progress_width - line.size() : 0;
        m_streams.err << '\r' << line << std::string(blanks, ' ');
        m_streams.err.flush();
        m_progress_width = line.size() + blanks;
    }

    CommandStreams m_streams;
    bool m_quiet = false;
    ExportNames m_names;            // of the tile being written
    bool m_element_printed = false; // its element file's name is out
    std::string m_set_progress;     // "tile 3 of 28" during the set
    std::string m_tile_label;
    std::uint64_t m_tile_points = 0;
    Clock::time_point m_tile_start{};
    std::size_t m_progress_width = 0; // characters of the progress line on the terminal
    std::string m_shown_line;
    std::optional<Refusal> m_refusal;
    bool m_left_out = false;
};

// The line of a refusal: its reason, with the picture size it was refused
// for, or the width and head of the working values where no size is defined.
std::string refusal_line(const Refusal& refusal, const WorkingValues& working)
{
    if (refusal.reason == RefusalReason::cutter_too_wide || refusal.reason == RefusalReason::sheet)
        return "domino: " + refusal.detail;
    // Only an edited settings file can give a picture of no defined size.
    if (refusal.reason == RefusalReason::no_size)
        return "domino: refused: the picture has no defined size (width " + shortest_number_text(working.width_mm) +
               " mm, milling head " + shortest_number_text(working.tool_diameter_mm) + " mm)";
    // A picture the format cannot hold and one that would take too long to
    // plot read alike: both are too large to write.
    return "domino: refused: the picture of " + shortest_number_text(refusal.size.bitmap_width_px) + " x " +
           shortest_number_text(refusal.size.bitmap_height_px) + " pixels is too large to write";
}

} // namespace

int run_export_command(const CommandLine& line, const ExportOptions& options, PaletteGenerator& palette,
                       CommandStreams streams)
{
    ExportReporter reporter(streams, line.quiet);
    try {
        // The preview the export draws goes to a console nobody sees.
        HeadlessConsole console;
        auto state = std::make_unique<ProgramState>();
        // The values a window would start with; a missing or short file gives
        // the factory values, which are not written: only --save writes.
        start_program(console, *state, StartValues{ &line, options, MissingSettings::use_factory_values });
        ParameterState& params = state->params;
        state->exports.observer = &reporter;
        state->exports.set_saves_settings = false;
        ExportContext context{ console, params, state->geometry, state->exports, palette };
        const ExportOutcome outcome =
            line.command == Command::set ? export_tile_set(context, {}) : export_tile(context);
        reporter.clear_progress();
        if (outcome == ExportOutcome::refused) {
            // The export tells its reason before it returns.
            const Refusal refusal = reporter.refusal().value_or(Refusal{});
            streams.err << refusal_line(refusal, params.working) << '\n';
            return exit_status::refused;
        }
        // A file asked for and left out: not all is written.
        return reporter.left_out() ? exit_status::refused : exit_status::written;
    } catch (const FileError& failure) {
        reporter.failed(failure);
        reporter.clear_progress();
        streams.err << failure_line(failure) << '\n';
        return exit_status::failure;
    } catch (const std::bad_alloc&) {
        reporter.clear_progress();
        streams.err << "domino: " << out_of_memory_text << '\n';
        return exit_status::failure;
    }
}

} // namespace domino
