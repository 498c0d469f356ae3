// The command line: what `domino` is asked to do (open the window, write one
// tile, write the set, or print its help or version), in which directory,
// and with which parameter values. The parser is table-driven: the value
// options, their limits and their help come from the parameter table's rows.
#pragma once

#include "export/export_options.h"
#include "geometry/sheet_layout.h"
#include "params/parameter_options.h"
#include "params/parameter_table.h"

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

// The options of the set on one board besides --sheet, by their place in the
// command line's table of them.
namespace board {
enum Option : std::size_t { gap, stock, cut_through, tabs, tab_width, tab_height, outline_cutter, count };
} // namespace board

namespace exit_status {
constexpr int written = 0;    // the files are written
constexpr int ended = 0;      // the window ended by Escape or a close
constexpr int refused = 1;    // the export refuses the picture
constexpr int no_window = 1;  // no display to open the window on
constexpr int usage = 2;      // a malformed command line or a value outside its limits
constexpr int failure = 255;  // a file could not be written (the fatal report)
constexpr int unexpected = 1; // a failure outside the program's own (the window's library)
} // namespace exit_status

enum class Command { window, tile, set };

struct CommandLine {
    Command command = Command::window;
    bool help = false;                    // --help or -h: print the usage, do nothing else
    bool version = false;                 // --version: print the version, do nothing else
    std::optional<std::string> directory; // -C DIR
    // The option values by row of the parameter table, each already within
    // its row's limits and rounded to single precision.
    std::array<std::optional<float>, PARAM_COUNT> values{};
    bool save = false;            // store the resulting values in the settings file
    bool quiet = false;           // print no file names
    bool svg = false;             // --svg: also the tool paths as an SVG file
    bool true_resolution = false; // --true-resolution: headers at the head's real pitch
    bool gcode = false;           // --gcode: also the G-code program of the template
    // The values of the G-code program's options by milling::Option, each
    // within its limits (a word as 0 or 1); the defaults where not given.
    std::array<std::optional<double>, milling::count> milling_values{};
    bool dxf = false; // --dxf: also the pockets and passes as a DXF file
    // The set on one board: --sheet WxH, the values of the board's options by
    // board::Option, each within its limits, and --sheet-only.
    std::optional<SheetSize> sheet;
    std::array<std::optional<double>, board::count> board_values{};
    bool sheet_only = false;
};

// Why a command line cannot be carried out: one line without the program's
// name, and whether the usage follows it (a malformed command line) or not
// (a value outside its row's limits).
struct CommandLineError {
    std::string message;
    bool show_usage = false;
};

struct ParsedCommandLine {
    CommandLine line{};
    std::optional<CommandLineError> error;
};

// The arguments after the program's name. Options and the one command word
// ("tile" or "set") may come in any order; "--" ends the options. A later
// value option replaces an earlier one. --help and --version end the parsing
// where they stand.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// Prints a refused command line's report on `err` as the program shows it:
// "domino: ", the message and a line feed, then "Try 'domino --help'." when
// the command line is malformed, as common tools do. Returns the exit status for it, exit_status::usage.
int report_refusal(const CommandLineError& error, std::ostream& err);

// An argument as a message shows it: on one line (a control character as
// "?"), and visibly there when empty ("''").
std::string shown_argument(std::string_view argument);

// The usage line that opens the help: "Usage: domino [OPTION]... [tile|set]".
std::string usage_text();

// The line that follows a malformed command line's message: where the help is.
std::string try_help_text();

// The help line of a value of the tile: what it is, its limits and its
// factory value, all read from the parameter table ("pip spacing, 0.1 to 2
// (factory 0.9)").
std::string tile_value_help(std::size_t row);

// The section of the help on the G-code program: how to set the machine's
// zero and what each of its options does.
std::string milling_help_text();

// The long name ("--width") of every option that takes a value: the tile's,
// the G-code's, the board's, --sheet and --directory; for the checks that
// hold every refusal of a value to one of them.
std::vector<std::string> value_option_names();

// The help's section of the set on one board: --sheet and the board's options.
std::string board_help_text();

// What --help prints: the usage line, what the program does, the options in
// groups (values of the tile, output, G-code, other), two examples and where
// to read more, wrapped by wrapped_help.
std::string help_text();

// The width of the help's lines, so that it fits a standard 80-column terminal.
inline constexpr std::size_t help_width = 79;

// Text laid out for help_width columns, line by line. An option line (two
// blanks, a name beginning with '-', two blanks or more, what it does) has its
// description at one column for all, wrapped there; a name that reaches that
// column has its description on the next line. Any other line is wrapped at
// its blanks, its continuations indented as it is (an indented line four more).
// Only a word longer than a whole line is cut.
std::string wrapped_help(std::string_view text);

std::string version_text();

// The shortest text that reads back as the same single ("0.01" for the single
// nearest 0.01), for the limits and sizes in messages.
std::string shortest_number_text(float value);

// Puts the option values into the table rows they belong to, then into the
// working values (apply_parameters). Rows without an option value keep theirs.
void apply_option_values(const CommandLine& line, ParameterState& params);

// The opt-in outputs the command line asks every export for.
ExportOptions export_options_of(const CommandLine& line);

} // namespace domino
