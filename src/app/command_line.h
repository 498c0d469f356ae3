// The command line: what `domino` is asked to do (open the window, write one
// tile, write the set, or print its help or version), in which directory,
// and with which parameter values. The parser is table-driven: the value
// options, their limits and their help come from the parameter table's rows.
#pragma once

#include "export/true_scale.h"
#include "params/parameter_table.h"

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace domino {

namespace exit_status {
constexpr int written = 0;
constexpr int refused = 1;   // the export refuses the picture
constexpr int no_window = 1; // no display to open the window on
constexpr int usage = 2;     // a malformed command line or a value outside its limits
constexpr int failure = 255; // a file could not be written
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
    bool dxf = false;             // --dxf: also the pockets and passes as a DXF file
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
// "domino: ", the message and a line feed, then the usage when the error asks
// for it. Returns the exit status for it, exit_status::usage.
int report_refusal(const CommandLineError& error, std::ostream& err);

// An argument as a message shows it: on one line (a control character as
// "?"), and visibly there when empty ("''").
std::string shown_argument(std::string_view argument);

// The text --help prints, each line ending in a line feed.
std::string usage_text();

// "domino VERSION" and a line feed.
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
