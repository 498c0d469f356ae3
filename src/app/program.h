// The program's control: start-up, the main loop with its key commands, the
// preview redraw rule and the restart. Program owns the whole program state;
// the palette generator and the console live outside it and survive a restart.
#pragma once

#include "app/command_line.h"
#include "app/program_state.h"
#include "app/start_up.h"
#include "console/console.h"
#include "export/export_options.h"
#include "writers/palette.h"

#include <memory>
#include <optional>

namespace domino {

// Control exceptions, caught only by Program::run.
struct RestartRequest {};
struct ExitRequest {
    int status = 0;
};

class Program {
public:
    Program(Console& console, PaletteGenerator& palette);

    // Loops start-up and main loop until Escape (0) or a fatal error (255).
    int run();

    // The command line's values: the window starts with them (they replace
    // the loaded rows once, at the first start-up that reads the settings
    // file, not after a restart), and with `save` they are stored at once.
    // The opt-in outputs it asks for hold for every export of the run, also
    // after a restart.
    void set_start_values(const CommandLine& line)
    {
        m_start_values = line;
        m_export_options = export_options_of(line);
    }

    // The steps of run, for tests. start_up does not enter the loop here.
    void start_up();
    void main_loop_pass();
    // Closes every open file and replaces the program state with a fresh one.
    void reset_state();
    // The fatal report of a failure no other code handles; the exit status.
    int report_failure(const FileError& failure);

    ProgramState& state() { return *m_state; }
    // Preview redraws so far in this Program (kept across restarts, for tests).
    int redraw_count() const { return m_redraw_count; }
    int restart_count() const { return m_restart_count; }

private:
    // The three steps of a main-loop pass, in order: the key read and mapped
    // to its command, the command carried out, and its result applied to the
    // table, the status and the preview.
    void read_command();
    void dispatch_command();
    void apply_command();
    void redraw_preview();
    void show_status();
    [[noreturn]] void restart_program();

    Console& m_console;
    PaletteGenerator& m_palette;
    std::unique_ptr<ProgramState> m_state;
    std::optional<CommandLine> m_start_values;
    ExportOptions m_export_options{};
    int m_redraw_count = 0;
    int m_restart_count = 0;
};

} // namespace domino
