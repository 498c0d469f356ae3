// What must hold for any argument vector given to the command-line parser.
// Shared by the fuzz target (which aborts on a broken property) and by the
// regression test that replays every stored input. An input is the argument
// vector after the program's name: every NUL byte ends an argument, and the
// bytes after the last NUL, when there are any, are one more ("tile\0" and
// "tile" are both the one argument "tile", "\0" is one empty argument, no
// bytes are no arguments).
//
// A refused vector is reported exactly as the program reports it: "domino: ",
// a message of one line (no control character in it), a line feed, then
// either nothing (a value its row refuses: "--NAME VALUE: expected ...") or
// the whole usage text (an unknown option or command word, a missing value,
// a value given to a flag, a second command word); the exit status is 2. An
// accepted vector gives only values of rows that have an option, each within
// its row's limits, whole where the row wants whole numbers, and each read
// back as the same single from the text the help and the messages show it
// with; the G-code options' values each within their limits (a word as 0 or
// 1, never -0) and the retract height no higher than the safe Z (unless
// --help or --version ended the parsing); a
// directory, when given, is not empty.
#pragma once

#include "app/command_line.h"
#include "params/parameter_options.h"
#include "params/parameter_table.h"
#include "toolpath/gcode_settings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace domino::fuzz {

inline std::vector<std::string> split_arguments(std::string_view bytes)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            arguments.emplace_back(bytes.substr(start));
            break;
        }
        arguments.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

inline bool same_single(float a, float b)
{
    std::uint32_t a_bits = 0;
    std::uint32_t b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a_bits);
    std::memcpy(&b_bits, &b, sizeof b_bits);
    return a_bits == b_bits;
}

// The report of a refusal and its status, as the program prints them.
inline std::string check_refusal(const CommandLineError& error)
{
    std::ostringstream err;
    const int status = report_refusal(error, err);
    if (status != 2)
        return "a refusal ends with status " + std::to_string(status);
    if (error.message.empty())
        return "a refusal without a message";
    for (const char c : error.message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return "the refusal \"" + error.message + "\" holds the control character " + std::to_string(byte);
    }
    const std::string first_line = "domino: " + error.message + "\n";
    const std::string expected = first_line + (error.show_usage ? try_help_text() : "");
    if (err.str() != expected)
        return "the refusal is reported as \"" + err.str() + "\"";

    if (!error.show_usage) {
        // Every option that takes a value, from the command line's own
        // tables (any later one included).
        for (const std::string& name : value_option_names()) {
            if (error.message.starts_with(name + " ") && error.message.find(": expected ") != std::string::npos)
                return "";
        }
        return "the refusal \"" + error.message + "\" has no usage but refuses no value";
    }
    for (const std::string_view start :
         { "unknown option '", "unknown command '", "one command word only: '", "option '" }) {
        if (error.message.starts_with(start))
            return "";
    }
    return "the refusal \"" + error.message + "\" with the usage is none of the malformed command lines";
}

// The values of an accepted command line.
inline std::string check_accepted(const CommandLine& line)
{
    if (line.help && line.version)
        return "both --help and --version taken";
    if (line.directory && line.directory->empty())
        return "an empty directory accepted";
    ParameterState state;
    init_parameter_table(state);
    for (std::size_t row = 0; row < PARAM_COUNT; ++row) {
        if (!line.values[row])
            continue;
        const float value = *line.values[row];
        const ParameterOption& option = parameter_options[row];
        const ParamEntry& entry = state.parameter_table[row];
        const std::string where = "row " + std::to_string(row) + " (--" + std::string(option.name) + ")";
        if (option.name.empty())
            return "a value for " + where + ", which has no option";
        if (!std::isfinite(value) || value < entry.min || value > entry.max)
            return "the value " + shortest_number_text(value) + " of " + where + " is outside its limits";
        if (option.whole && std::floor(value) != value)
            return "the value " + shortest_number_text(value) + " of " + where + " is not whole";
        const std::string shown = shortest_number_text(value);
        const ParsedCommandLine again = parse_command_line({ "--" + std::string(option.name), shown });
        if (again.error)
            return "the value " + shown + " of " + where + " is refused when given again: " + again.error->message;
        const std::optional<float> read_back = again.line.values[row];
        if (!read_back || !same_single(*read_back, value))
            return "the value " + shown + " of " + where + " reads back as another single";
    }
    for (std::size_t i = 0; i < milling_options.size(); ++i) {
        if (!line.milling_values[i])
            continue;
        const double value = *line.milling_values[i];
        const MillingOption& option = milling_options[i];
        const SettingRange& range = gcode_setting_ranges[i];
        const std::string where = "--" + std::string(option.name);
        if (!std::isfinite(value) || value < range.min || value > range.max ||
            (value != 0 && value < range.least_above_zero))
            return "the value " + std::to_string(value) + " of " + where + " is outside its limits";
        if (!option.words[0].empty() &&
            !(value == std::floor(value) && value >= 0 && value < static_cast<double>(option.words.size()) &&
              !option.words[static_cast<std::size_t>(value)].empty()))
            return "the value " + std::to_string(value) + " of " + where + " stands for no word";
        if (range.whole && value != std::floor(value))
            return "the value " + std::to_string(value) + " of " + where + " is not whole";
        if (std::signbit(value))
            return "the value -0 of " + where + " is kept as -0";
    }
    const std::optional<double>& retract = line.milling_values[milling::retract];
    const std::optional<double>& safe_z = line.milling_values[milling::safe_z];
    // --help and --version end the parsing where they stand, and the
    // program does nothing else: the heights are not checked then.
    if (!line.help && !line.version && retract && *retract > safe_z.value_or(GcodeSettings{}.safe_z_mm))
        return "a retract height above the safe Z accepted";
    return "";
}

inline std::string check_command_line_input(std::string_view bytes)
{
    const ParsedCommandLine parsed = parse_command_line(split_arguments(bytes));
    if (parsed.error)
        return check_refusal(*parsed.error);
    return check_accepted(parsed.line);
}

} // namespace domino::fuzz
