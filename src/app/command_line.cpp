// The command-line parser, its usage text and the version. Value options are
// looked up in the option table of params/ by row; their limits are read from
// the parameter table as init_parameter_table fills it, so that the check, the
// window's change keys and the help all follow the same numbers.
#include "app/command_line.h"

#include "params/number_format.h"
#include "params/parameter_options.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#ifndef DOMINO_VERSION
#error "DOMINO_VERSION is set by the build from the project version"
#endif

namespace domino {

namespace {

constexpr std::string_view program_name = "domino";
// Where the descriptions of the usage start, counted from 0.
constexpr std::size_t description_column = 28;

// The table rows with their limits, filled once.
const std::array<ParamEntry, PARAM_COUNT>& table_rows()
{
    static const std::array<ParamEntry, PARAM_COUNT> rows = [] {
        ParameterState state;
        init_parameter_table(state);
        return state.parameter_table;
    }();
    return rows;
}

std::string limits_text(std::size_t row)
{
    const ParamEntry& entry = table_rows()[row];
    return shortest_number_text(entry.min) + " to " + shortest_number_text(entry.max);
}

// What the row accepts, for the message of a refused value.
std::string allowed_text(std::size_t row)
{
    const ParameterOption& option = parameter_options[row];
    if (!option.words[0].word.empty()) {
        // The words, or the whole numbers of the row: "round|square or 1|2".
        const ParamEntry& entry = table_rows()[row];
        std::string numbers;
        for (float value = entry.min; value <= entry.max; value += 1)
            numbers += (numbers.empty() ? "" : "|") + shortest_number_text(value);
        return std::string(option.placeholder) + " or " + numbers;
    }
    return std::string(option.whole ? "a whole number from " : "a number from ") + limits_text(row);
}

// An ordinary decimal number, the whole text: an optional sign, digits with
// an optional point (at least one digit), an optional exponent.
bool is_decimal_number(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa_digits = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa_digits += digits();
    }
    if (mantissa_digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// The value of a row's option, or the message that refuses it. Numbers are
// rounded to single precision by the settings file's own reader, so a value
// given here and the same text in "domino.set" are the same single.
std::optional<float> read_option_value(std::size_t row, std::string_view text, std::string& refusal)
{
    const ParameterOption& option = parameter_options[row];
    for (const ValueWord& word : option.words) {
        if (!word.word.empty() && text == word.word)
            return word.value;
    }
    const ParamEntry& entry = table_rows()[row];
    if (is_decimal_number(text)) {
        std::size_t position = 0;
        const ReadNumber number = read_plain_number(text, position);
        const float value = number.single;
        const bool inside = !number.too_large && value >= entry.min && value <= entry.max;
        if (inside && (!option.whole || std::floor(value) == value))
            return value;
    }
    refusal = "--" + std::string(option.name) + " " + shown_argument(text) + ": expected " + allowed_text(row);
    return std::nullopt;
}

std::optional<std::size_t> row_of_option(std::string_view name)
{
    for (std::size_t row = 0; row < parameter_options.size(); ++row) {
        if (!parameter_options[row].name.empty() && parameter_options[row].name == name)
            return row;
    }
    return std::nullopt;
}

ParsedCommandLine usage_error(std::string message)
{
    ParsedCommandLine parsed;
    parsed.error = CommandLineError{ std::move(message), true };
    return parsed;
}

std::string usage_line(std::string left, std::string_view description)
{
    left.insert(0, "  ");
    left.resize(std::max(left.size() + 1, description_column), ' ');
    return left + std::string(description) + "\n";
}

} // namespace

std::string shown_argument(std::string_view argument)
{
    if (argument.empty())
        return "''";
    std::string shown;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 32 || byte == 127 ? '?' : c);
    }
    return shown;
}

int report_refusal(const CommandLineError& error, std::ostream& err)
{
    err << program_name << ": " << error.message << '\n';
    if (error.show_usage)
        err << usage_text();
    return exit_status::usage;
}

std::string shortest_number_text(float value)
{
    // Fixed notation up to a billion, so that pixel counts read as such
    // (100000, not 1e+05); the shortest form beyond.
    const std::chars_format format = std::fabs(value) < 1e9f ? std::chars_format::fixed : std::chars_format::general;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return std::string(buffer.data(), result.ptr);
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    std::optional<std::string> command_word;
    bool options_ended = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            if (command_word)
                return usage_error("one command word only: '" + shown_argument(*command_word) + "' and '" +
                                   shown_argument(argument) + "'");
            if (argument != "tile" && argument != "set")
                return usage_error("unknown command '" + shown_argument(argument) + "' (tile or set)");
            command_word = argument;
            line.command = argument == "tile" ? Command::tile : Command::set;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }

        // The name, and the value when it is attached ("--width=20", "-CDIR").
        std::string name;
        std::optional<std::string> attached;
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            name = argument.substr(0, equals);
            if (equals != std::string::npos)
                attached = argument.substr(equals + 1);
        } else {
            name = argument.substr(0, 2);
            if (argument.size() > 2)
                attached = argument.substr(2);
        }
        const auto take_value = [&]() -> std::optional<std::string> {
            if (attached)
                return attached;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };

        // The DXF for CAD and CAM programs, an option of its own.
        if (name == "--dxf") {
            if (attached)
                return usage_error("option '--dxf' takes no value");
            line.dxf = true;
            continue;
        }
        if (name == "--help" || name == "-h" || name == "--version" || name == "--save" || name == "--quiet" ||
            name == "--svg" || name == "--true-resolution") {
            if (attached)
                return usage_error("option '" + name + "' takes no value");
            if (name == "--help" || name == "-h") {
                line.help = true;
                return parsed;
            }
            if (name == "--version") {
                line.version = true;
                return parsed;
            }
            if (name == "--save")
                line.save = true;
            else if (name == "--quiet")
                line.quiet = true;
            else if (name == "--svg")
                line.svg = true;
            else
                line.true_resolution = true;
            continue;
        }

        const std::optional<std::size_t> row =
            name.starts_with("--") ? row_of_option(std::string_view(name).substr(2)) : std::nullopt;
        if (!row && name != "-C" && name != "--directory")
            return usage_error("unknown option '" + shown_argument(name) + "'");
        const std::optional<std::string> value = take_value();
        if (!value)
            return usage_error("option '" + name + "' needs a value");
        if (!row) {
            if (value->empty())
                return usage_error("option '" + name + "' needs a directory");
            line.directory = *value;
            continue;
        }
        std::string refusal;
        const std::optional<float> number = read_option_value(*row, *value, refusal);
        if (!number) {
            parsed.error = CommandLineError{ refusal, false };
            return parsed;
        }
        line.values[*row] = *number;
    }
    return parsed;
}

std::string usage_text()
{
    const std::string name(program_name);
    std::string text;
    const auto synopsis = [&](const std::string& left, std::string_view description) {
        std::string padded = left;
        padded.resize(std::max(padded.size() + 1, description_column), ' ');
        text += padded + std::string(description) + "\n";
    };
    synopsis(name + " [OPTION]...", "open the window (as today)");
    synopsis(name + " [OPTION]... tile", "write the current tile's two files, as \"m\" does, and end");
    synopsis(name + " [OPTION]... set", "write the 28 tiles of the set, as \"s\" does, and end");
    synopsis(name + " --help | -h", "this text, exit 0");
    synopsis(name + " --version", "\"domino VERSION\" (the CMake project version), exit 0");
    text += "\n";
    text += usage_line("-C DIR, --directory DIR",
                       "work in DIR: \"domino.set\" is read there and every file is written there");
    for (std::size_t row = 0; row < parameter_options.size(); ++row) {
        const ParameterOption& option = parameter_options[row];
        if (option.name.empty() || option.help.empty())
            continue;
        std::string left = "--" + std::string(option.name) + " " + std::string(option.placeholder);
        // Rows that share this help line follow it without a help of their own.
        for (std::size_t next = row + 1; next < parameter_options.size() && parameter_options[next].help.empty() &&
                                         !parameter_options[next].name.empty();
             ++next)
            left += ", --" + std::string(parameter_options[next].name) + " " +
                    std::string(parameter_options[next].placeholder);
        std::string description(option.help);
        if (option.help_ends_with_limits)
            description += " " + limits_text(row);
        text += usage_line(left, description);
    }
    text += usage_line("--save", "store the resulting values in \"domino.set\"");
    text += usage_line("--quiet", "print no file names (tile and set)");
    text += usage_line("--svg", "also write the tool paths as dom1_UL.svg, in millimetres");
    text += usage_line("--dxf", "also write the pockets and passes as dom1_UL.dxf, in millimetres");
    text += usage_line("--true-resolution", "headers at the head's real pitch (round(1000 / d) pixels per metre)");
    return text;
}

std::string version_text()
{
    return std::string(program_name) + " " + DOMINO_VERSION + "\n";
}

void apply_option_values(const CommandLine& line, ParameterState& params)
{
    for (std::size_t row = 0; row < line.values.size(); ++row) {
        if (line.values[row])
            params.parameter_table[row].value = *line.values[row];
    }
    apply_parameters(params);
}

ExportOptions export_options_of(const CommandLine& line)
{
    ExportOptions options;
    options.svg = line.svg;
    options.true_resolution = line.true_resolution;
    options.dxf = line.dxf;
    return options;
}

} // namespace domino
