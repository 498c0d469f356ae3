// The commands `tile` and `set` without a window: the start-up of the window
// without its screen (and without writing the factory settings when the file
// is missing), the option values, the export on a scripted console that plays
// no keys, and the report of files, progress and failures on the streams.
#include "app/export_command.h"

#include "app/program.h"
#include "base/numeric.h"
#include "console/scripted_console.h"
#include "params/drawn_values.h"
#include "params/settings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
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

    void file_written(const std::string& name) override
    {
        if (m_quiet)
            return;
        clear_progress();
        m_streams.out << name << '\n';
        m_streams.out.flush();
    }

    void file_skipped(const std::string& name, std::string_view reason) override
    {
        clear_progress();
        m_streams.err << "domino: " << name << ": " << reason << '\n';
        m_streams.err.flush();
    }

    void clear_progress()
    {
        if (m_progress_width == 0)
            return;
        m_streams.err << '\r' << std::string(m_progress_width, ' ') << '\r';
        m_streams.err.flush();
        m_progress_width = 0;
    }

private:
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
    std::string m_set_progress; // "tile 3 of 28" during the set
    std::string m_tile_label;
    std::uint64_t m_tile_points = 0;
    Clock::time_point m_tile_start{};
    std::size_t m_progress_width = 0; // characters of the progress line on the terminal
    std::string m_shown_line;
};

// The refusal's reason, from the picture size of the values drawn.
std::string refusal_line(const WorkingValues& working)
{
    const std::optional<BitmapSize> defined = compute_bitmap_size(drawn_values(working).working);
    // Only an edited settings file can give a picture of no defined size.
    if (!defined)
        return "domino: refused: the picture has no defined size (width " + shortest_number_text(working.width_mm) +
               " mm, milling head " + shortest_number_text(working.tool_diameter_mm) + " mm)";
    const BitmapSize& size = *defined;
    return "domino: refused: the picture of " + shortest_number_text(size.bitmap_width_px) + " x " +
           shortest_number_text(size.bitmap_height_px) + " pixels is too large to write";
}

} // namespace

std::string failure_line(const FileError& failure)
{
    if (failure.file_name.empty())
        return "domino: " + failure.text;
    return "domino: " + failure.file_name + ": " + failure.text;
}

void save_start_values(ParameterState& params)
{
    auto& table = params.parameter_table;
    table[row::height_mm].value = to_single(double{ table[row::width_mm].value } * 2);
    try {
        save_settings(params);
    } catch (FileError& failure) {
        failure.file_name = std::string(settings_file_name);
        throw;
    }
}

int run_export_command(const CommandLine& line, PaletteGenerator& palette, CommandStreams streams)
{
    ExportReporter reporter(streams, line.quiet);
    try {
        // The preview the export draws goes to a console nobody sees.
        ScriptedConsole console;
        auto state = std::make_unique<ProgramState>();
        ParameterState& params = state->params;
        console.open_console();
        build_circle_table(state->geometry.circle_table);
        // The values a window would start with; a missing or short file gives
        // the factory values, which are not written: only --save writes.
        if (!load_settings(params))
            set_factory_working_values(params.working);
        init_parameter_table(params);
        apply_option_values(line, params);
        if (line.save)
            save_start_values(params);

        state->exports.observer = &reporter;
        state->exports.set_saves_settings = false;
        state->exports.options = export_options_of(line);
        ExportContext context{ console, params, state->geometry, state->exports, palette };
        const ExportOutcome outcome =
            line.command == Command::set ? export_tile_set(context, {}) : export_tile(context);
        reporter.clear_progress();
        if (outcome == ExportOutcome::refused) {
            streams.err << refusal_line(params.working) << '\n';
            return exit_status::refused;
        }
        return exit_status::written;
    } catch (const FileError& failure) {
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
