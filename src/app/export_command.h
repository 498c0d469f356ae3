// The commands `domino tile` and `domino set`: the exports of "m" and "s"
// without a window. They read the settings file as the window would, take
// the option values on top, write the files into the current directory and
// report on standard output and standard error instead of the screen.
#pragma once

#include "app/command_line.h"
#include "base/failure.h"
#include "export/palette.h"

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

// Runs line.command (tile or set) in the current directory and returns the
// exit status. The palette generator starts where the caller's stands, so a
// fresh one gives the files of a fresh window's first "m" or "s".
int run_export_command(const CommandLine& line, PaletteGenerator& palette, CommandStreams streams);

// --save: the table's values as Escape would store them after one pass of
// the main loop (the height twice the width), in "domino.set". Throws
// FileError naming the file.
void save_start_values(ParameterState& params);

// The line a failure is reported with: "domino: dom1_34.bmp: Disk full".
std::string failure_line(const FileError& failure);

} // namespace domino
