// The commands `domino tile` and `domino set`: the exports of "m" and "s"
// without a window. They start up as the window would (app/start_up), take
// the option values on top, write the files into the current directory and
// report on standard output and standard error instead of the screen.
#pragma once

#include "app/command_line.h"
#include "export/export_options.h"
#include "writers/palette.h"

#include <ostream>

namespace domino {

// Where a command reports: file names on `out`, one a line; the progress
// line and every failure on `err`. The progress line is drawn only when
// `err_is_terminal`.
struct CommandStreams {
    std::ostream& out;
    std::ostream& err;
    bool err_is_terminal = false;
};

// Runs line.command (tile or set) in the current directory with the export
// options `options` (export_options_of(line); a test may lower their size
// limits) and returns the exit status. The palette generator starts where
// the caller's stands, so a fresh one gives the files of a fresh window's
// first "m" or "s".
int run_export_command(const CommandLine& line, const ExportOptions& options, PaletteGenerator& palette,
                       CommandStreams streams);

} // namespace domino
