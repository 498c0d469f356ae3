// Program entry: reads the command line, then either prints the help or the
// version, runs `tile` or `set` without a window, or opens the window console
// and runs the program on it. The palette generator lives here, outside the
// program state, so that its random sequence runs on across restarts.
#include "app/command_line.h"
#include "app/export_command.h"
#include "app/program.h"
#include "app/program_state.h"
#include "app/start_up.h"
#include "base/interruption.h"
#include "console/headless_console.h"
#include "platform/sdl/sdl_console.h"
#include "writers/palette.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Standard output checked once everything is printed: a script that
// collects the file names must not miss one unawares.
int checked_output(int status)
{
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "domino: standard output: " << domino::report_text::device_io << '\n';
        return status == domino::exit_status::written ? domino::exit_status::failure : status;
    }
    return status;
}

// --save with the window: the values are stored before the display is
// tried, as the window's start-up would store them, so that they are kept
// also where no window opens. The window then starts from the saved file.
// The failure's status, or nothing once saved.
std::optional<int> save_before_the_window(const domino::CommandLine& line)
{
    using namespace domino;
    try {
        HeadlessConsole console;
        auto state = std::make_unique<ProgramState>();
        start_program(console, *state,
                      StartValues{ &line, export_options_of(line), MissingSettings::use_factory_values });
        return std::nullopt;
    } catch (const FileError& failure) {
        std::cerr << failure_line(failure) << '\n';
        return exit_status::failure;
    } catch (const std::bad_alloc&) {
        std::cerr << "domino: " << out_of_memory_text << '\n';
        return exit_status::failure;
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace domino;
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = parse_command_line(arguments);
    if (parsed.error)
        return report_refusal(*parsed.error, std::cerr);
    const CommandLine& line = parsed.line;
    if (line.help) {
        std::cout << help_text();
        return checked_output(0);
    }
    if (line.version) {
        std::cout << version_text();
        return checked_output(0);
    }
    // As with make -C and tar -C, the folder must exist: a missing one is a
    // usage error, and the line says what to do about it.
    if (line.directory && ::chdir(line.directory->c_str()) != 0) {
        const int error = errno;
        std::cerr << "domino: " << shown_argument(*line.directory) << ": " << std::strerror(error)
                  << (error == ENOENT ? " (create it first)" : "") << '\n';
        return exit_status::usage;
    }

    // A file-size limit comes back from the write as EFBIG and is reported
    // as that file's failure, instead of ending the program silently.
    ::signal(SIGXFSZ, SIG_IGN);
    PaletteGenerator palette;
    if (line.command != Command::window) {
        // Ctrl-C, a closed terminal or a kill remove the temporaries of the
        // files being written and say which were not written.
        install_interrupt_cleanup("domino");
        const CommandStreams streams{ std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1 };
        return checked_output(run_export_command(line, export_options_of(line), palette, streams));
    }
    CommandLine window_line = line;
    if (line.save) {
        if (const std::optional<int> failed = save_before_the_window(line))
            return *failed;
        window_line.save = false;
    }
    try {
        SdlConsole console;
        Program program(console, palette);
        program.set_start_values(window_line);
        return program.run();
    } catch (const NoDisplayError& failure) {
        std::cerr << "domino: cannot open the window: " << failure.what()
                  << "; 'domino tile' and 'domino set' write the files without one\n";
        return exit_status::no_window;
    } catch (const std::exception& failure) {
        std::cerr << "domino: " << failure.what() << '\n';
        return exit_status::unexpected;
    }
}
