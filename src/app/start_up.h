// What the window and the commands `tile` and `set` share: one start-up
// that sets up the program state (the console, the circle table, the
// settings, the table, the command line's values and export options), the
// --save that stores those values at once, and the line a failure is
// reported with outside the window.
#pragma once

#include "app/command_line.h"
#include "app/program_state.h"
#include "base/failure.h"
#include "console/console.h"
#include "export/export_options.h"

#include <string>
#include <string_view>

namespace domino {

// The report when memory runs out, in the window and on the command line.
constexpr std::string_view out_of_memory_text = "Out of memory";

// What the start-up does when no settings file can be read (missing, short,
// unreadable).
enum class MissingSettings {
    // The window: the factory settings are written to a new file, and the
    // program restarts to load it.
    write_factory_file,
    // The command line: the factory values, and nothing written (only --save writes).
    use_factory_values,
};

struct StartValues {
    // The command line's values, put into the table and the working values
    // once the settings are read (and stored at once with --save); none after
    // a restart of the window.
    const CommandLine* line = nullptr;
    ExportOptions export_options{}; // for every export of the run
    MissingSettings missing_settings = MissingSettings::write_factory_file;
};

enum class StartOutcome {
    started,       // the state is ready for the main loop or the command
    restart_first, // the factory settings were written; the caller restarts
};

// Opens and clears the console, builds the circle table, loads the settings
// (or does as start.missing_settings says), fills in the table, applies the
// command line's values and builds the tile frame of the working values.
// Throws FileError when a file cannot be written.
StartOutcome start_program(Console& console, ProgramState& state, const StartValues& start);

// --save: the table's values as Escape would store them after one pass of
// the main loop (the height twice the width), in "domino.set". Throws
// FileError naming the file.
void save_start_values(ParameterState& params);

// The line a failure is reported with: "domino: dom1_34.bmp: Disk full".
std::string failure_line(const FileError& failure);

} // namespace domino
