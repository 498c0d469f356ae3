// The command-line parser, its usage text and the version. Value options are
// looked up in the option table of params/ by row; their limits are read from
// the parameter table as init_parameter_table fills it, so that the check, the
// window's change keys and the help all follow the same numbers.
#include "app/command_line.h"

#include "export/sheet_set.h"
#include "geometry/sheet_layout.h"
#include "params/number_format.h"
#include "params/parameter_options.h"
#include "toolpath/gcode_settings.h"

#include <algorithm>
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

// A number as the help and the messages of the G-code options give it:
// fixed notation, the shortest that reads back ("0.001", "100000"), as the
// board's messages give theirs.
std::string milling_number_text(double value)
{
    return sheet_number_text(value);
}

std::optional<std::size_t> milling_option_of(std::string_view name)
{
    for (std::size_t i = 0; i < milling_options.size(); ++i) {
        if (milling_options[i].name == name)
            return i;
    }
    return std::nullopt;
}

// The setting a G-code option of the table sets.
milling::Option setting_of(const MillingOption& option)
{
    return static_cast<milling::Option>(milling_option_of(option.name).value_or(0));
}

// The range of a G-code option: the setting's own.
const SettingRange& range_of(const MillingOption& option)
{
    return gcode_setting_ranges[setting_of(option)];
}

// What a G-code option accepts, for the message of a refused value.
std::string milling_allowed_text(const MillingOption& option)
{
    if (!option.words[0].empty())
        return std::string(option.placeholder);
    const SettingRange& range = range_of(option);
    if (range.least_above_zero > 0)
        return "0 or a number from " + milling_number_text(range.least_above_zero) + " to " +
               milling_number_text(range.max);
    return std::string(range.whole ? "a whole number" : "a number") + " from " + milling_number_text(range.min) +
           " to " + milling_number_text(range.max);
}

// The factory value of a G-code option as the help gives it: the settings'
// own, as its word, as what 0 stands for, or as a number.
std::string milling_default_text(const MillingOption& option)
{
    const double value = gcode_setting(GcodeSettings{}, setting_of(option));
    if (!option.words[0].empty()) {
        const std::size_t index =
            value >= 0 && value < static_cast<double>(option.words.size()) ? static_cast<std::size_t>(value) : 0;
        return std::string(option.words[index]);
    }
    if (value == 0 && !option.zero_text.empty())
        return std::string(option.zero_text);
    return milling_number_text(value);
}

// The value of a G-code option (a word as 0 or 1), or the message that
// refuses it. The number is read as a double, whole, in any locale.
std::optional<double> read_milling_value(const MillingOption& option, std::string_view text, std::string& refusal)
{
    if (!option.words[0].empty()) {
        for (std::size_t i = 0; i < option.words.size(); ++i) {
            if (!option.words[i].empty() && text == option.words[i])
                return static_cast<double>(i);
        }
    } else if (is_decimal_number(text)) {
        // from_chars takes no leading '+'.
        const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
        double value = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool whole = read.ec == std::errc{} && read.ptr == digits.data() + digits.size();
        if (whole && std::isfinite(value) && value >= range_of(option).min && value <= range_of(option).max &&
            (value == 0 || value >= range_of(option).least_above_zero) &&
            (!range_of(option).whole || value == std::floor(value)))
            return value == 0 ? 0.0 : value; // -0 as 0
    }
    refusal =
        "--" + std::string(option.name) + " " + shown_argument(text) + ": expected " + milling_allowed_text(option);
    return std::nullopt;
}

// The options of the board (with --sheet WxH): each a number of its range,
// its default where not given.
struct BoardOption {
    std::string_view name; // without "--"
    std::string_view placeholder;
    std::string_view help; // its range and default follow
    double min = 0;
    double max = 0;
    bool whole = false;
    std::string_view default_text; // where it follows another value; else SheetOptions' own
};

constexpr std::array<BoardOption, board::count> board_options = { {
    { "gap", "MM", "between the tiles and from the board's edge, at least the outline cutter plus 1 mm", 0,
      sheet_limits::max_gap_mm, false, "the outline cutter plus 2 mm" },
    { "stock", "MM", "the board's thickness", sheet_limits::min_stock_mm, sheet_limits::max_stock_mm, false, "" },
    { "cut-through", "MM", "how far the outlines cut below the board", sheet_limits::min_cut_through_mm,
      sheet_limits::max_cut_through_mm, false, "" },
    { "tabs", "N", "tabs a tile, over its long sides, that hold it in the board", sheet_limits::min_tabs, max_tabs,
      true, "" },
    { "tab-width", "MM", "each tab's length along the outline", sheet_limits::min_tab_width_mm,
      sheet_limits::max_tab_width_mm, false, "" },
    { "tab-height", "MM", "the material each tab leaves at the bottom, less than the board's thickness",
      sheet_limits::min_tab_height_mm, sheet_limits::max_tab_height_mm, false, "" },
    { "outline-cutter", "MM", "the end mill that cuts the tiles out", gcode_setting_ranges[milling::cutter].min,
      gcode_setting_ranges[milling::cutter].max, false, "the cutter" },
} };

// A board option's default as SheetOptions holds it; nothing for those whose
// default follows another value (the gap, the outline cutter).
std::optional<double> board_default(std::size_t option)
{
    const SheetOptions defaults;
    switch (option) {
    case board::stock:
        return defaults.stock_mm;
    case board::cut_through:
        return defaults.cut_through_mm;
    case board::tabs:
        return defaults.tabs;
    case board::tab_width:
        return defaults.tab_width_mm;
    case board::tab_height:
        return defaults.tab_height_mm;
    default:
        return std::nullopt;
    }
}

std::optional<std::size_t> board_option_of(std::string_view name)
{
    for (std::size_t i = 0; i < board_options.size(); ++i) {
        if (board_options[i].name == name)
            return i;
    }
    return std::nullopt;
}

// The value of a board option, or the message that refuses it.
std::optional<double> read_board_value(const BoardOption& option, std::string_view text, std::string& refusal)
{
    if (is_decimal_number(text)) {
        const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
        double value = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (read.ec == std::errc{} && read.ptr == digits.data() + digits.size() && std::isfinite(value) &&
            value >= option.min && value <= option.max && (!option.whole || value == std::floor(value)))
            return value == 0 ? 0.0 : value; // -0 as 0
    }
    refusal = "--" + std::string(option.name) + " " + shown_argument(text) + ": expected " +
              (option.whole ? "a whole number" : "a number") + " from " + milling_number_text(option.min) + " to " +
              milling_number_text(option.max);
    return std::nullopt;
}

// The retract height must not lie above the safe Z; either may be left at
// its default. A refusal names the retract height.
std::optional<CommandLineError> check_retract(const CommandLine& line)
{
    const std::optional<double>& retract = line.milling_values[milling::retract];
    if (!retract)
        return std::nullopt;
    const double safe_z =
        line.milling_values[milling::safe_z].value_or(gcode_setting(GcodeSettings{}, milling::safe_z));
    if (*retract <= safe_z)
        return std::nullopt;
    return CommandLineError{ "--retract " + milling_number_text(*retract) + ": expected a number from " +
                                 milling_number_text(gcode_setting_ranges[milling::retract].min) + " to the safe Z (" +
                                 milling_number_text(safe_z) + ")",
                             false };
}

// The board's options belong to --sheet, and --sheet to a set: given
// otherwise they would be silently ignored, so the command line is refused.
std::optional<CommandLineError> check_board(const CommandLine& line)
{
    if (line.sheet && line.command == Command::tile)
        return CommandLineError{ "option '--sheet' lays out a whole set: give it with set, or to the window for \"s\"",
                                 true };
    if (line.sheet)
        return std::nullopt;
    for (std::size_t i = 0; i < board_options.size(); ++i) {
        if (line.board_values[i])
            return CommandLineError{ "option '--" + std::string(board_options[i].name) + "' needs --sheet WxH", true };
    }
    if (line.sheet_only)
        return CommandLineError{ "option '--sheet-only' needs --sheet WxH", true };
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

// An option argument's name, and its value when it is attached
// ("--width=20", "-CDIR").
struct OptionWord {
    std::string name;
    std::optional<std::string> attached;
};

OptionWord split_option(const std::string& argument)
{
    OptionWord word;
    if (argument.starts_with("--")) {
        const std::size_t equals = argument.find('=');
        word.name = argument.substr(0, equals);
        if (equals != std::string::npos)
            word.attached = argument.substr(equals + 1);
    } else {
        word.name = argument.substr(0, 2);
        if (argument.size() > 2)
            word.attached = argument.substr(2);
    }
    return word;
}

// The long option's name without its dashes; nothing for a short one.
std::string_view long_name(const std::string& name)
{
    return name.starts_with("--") ? std::string_view(name).substr(2) : std::string_view{};
}

bool is_directory_option(std::string_view name)
{
    return name == "-C" || name == "--directory";
}

// A G-code value, a value of the tile or the directory.
bool takes_value(const std::string& name)
{
    return milling_option_of(long_name(name)) || board_option_of(long_name(name)) || name == "--sheet" ||
           row_of_option(long_name(name)) || is_directory_option(name);
}

// Stores the value of an option that takes one; the error when it is
// refused (with the usage where the command line is malformed).
std::optional<CommandLineError> store_value(const std::string& name, const std::string& value, CommandLine& line)
{
    std::string refusal;
    if (const std::optional<std::size_t> milling_option = milling_option_of(long_name(name))) {
        const std::optional<double> number = read_milling_value(milling_options[*milling_option], value, refusal);
        if (!number)
            return CommandLineError{ refusal, false };
        line.milling_values[*milling_option] = *number;
        return std::nullopt;
    }
    if (const std::optional<std::size_t> board_option = board_option_of(long_name(name))) {
        const std::optional<double> number = read_board_value(board_options[*board_option], value, refusal);
        if (!number)
            return CommandLineError{ refusal, false };
        line.board_values[*board_option] = *number;
        return std::nullopt;
    }
    if (name == "--sheet") {
        std::variant<SheetSize, std::string> size = parse_sheet_size(value);
        if (std::string* refused = std::get_if<std::string>(&size))
            return CommandLineError{ std::move(*refused), false };
        line.sheet = std::get<SheetSize>(size);
        return std::nullopt;
    }
    if (const std::optional<std::size_t> row = row_of_option(long_name(name))) {
        const std::optional<float> number = read_option_value(*row, value, refusal);
        if (!number)
            return CommandLineError{ refusal, false };
        line.values[*row] = *number;
        return std::nullopt;
    }
    if (value.empty())
        return CommandLineError{ "option '" + name + "' needs a directory", true };
    line.directory = value;
    return std::nullopt;
}

// The options that take no value: each sets one flag of the command line;
// --help and --version end the parsing where they stand.
struct FlagOption {
    std::string_view name;
    bool CommandLine::*flag;
    bool ends_parsing = false;
};

constexpr std::array<FlagOption, 10> flag_options = { {
    { "--help", &CommandLine::help, true },
    { "-h", &CommandLine::help, true },
    { "--version", &CommandLine::version, true },
    { "--save", &CommandLine::save },
    { "--quiet", &CommandLine::quiet },
    { "--svg", &CommandLine::svg },
    { "--true-resolution", &CommandLine::true_resolution },
    { "--gcode", &CommandLine::gcode },
    { "--dxf", &CommandLine::dxf },
    { "--sheet-only", &CommandLine::sheet_only },
} };

const FlagOption* flag_option_of(std::string_view name)
{
    const auto found =
        std::find_if(flag_options.begin(), flag_options.end(), [&](const FlagOption& f) { return f.name == name; });
    return found == flag_options.end() ? nullptr : &*found;
}

ParsedCommandLine usage_error(std::string message)
{
    ParsedCommandLine parsed;
    parsed.error = CommandLineError{ std::move(message), true };
    return parsed;
}

// Appends `words` to `out` as lines of at most help_width columns, the first
// after `first`, the others after `indent` blanks (both well under the
// width). A word that fits no line is cut at the width.
void append_filled(std::string& out, std::string first, std::size_t indent, std::string_view words)
{
    std::string line = std::move(first);
    bool has_word = false;
    const auto finish_line = [&] {
        out += line + "\n";
        line.assign(indent, ' ');
        has_word = false;
    };
    while (!words.empty()) {
        const std::size_t start = words.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        words.remove_prefix(start);
        const std::size_t end = std::min(words.find(' '), words.size());
        std::string_view word = words.substr(0, end);
        words.remove_prefix(end);
        while (!word.empty()) {
            const std::size_t gap = has_word ? 1 : 0;
            if (line.size() + gap + word.size() <= help_width) {
                line += std::string(gap, ' ') + std::string(word);
                has_word = true;
                word = {};
            } else if (has_word) {
                finish_line();
            } else {
                // Longer than a whole line: as much as fits, the rest below.
                const std::size_t room = help_width - std::min(line.size(), help_width - 1);
                line += std::string(word.substr(0, room));
                word.remove_prefix(std::min(room, word.size()));
                finish_line();
            }
        }
    }
    if (has_word)
        finish_line();
}

std::string usage_line(std::string left, std::string_view description)
{
    left.insert(0, "  ");
    // Two blanks at least, where help2man sees where the description begins.
    left.resize(std::max(left.size() + 2, description_column), ' ');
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
        err << try_help_text();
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

        const OptionWord word = split_option(argument);
        const std::string& name = word.name;
        if (const FlagOption* flag = flag_option_of(name)) {
            if (word.attached)
                return usage_error("option '" + name + "' takes no value");
            line.*(flag->flag) = true;
            if (flag->ends_parsing)
                return parsed;
            continue;
        }
        if (!takes_value(name))
            return usage_error("unknown option '" + shown_argument(name) + "'");
        std::optional<std::string> value = word.attached;
        if (!value && i + 1 < arguments.size())
            value = arguments[++i];
        if (!value)
            return usage_error("option '" + name + "' needs a value");
        if (std::optional<CommandLineError> error = store_value(name, *value, line)) {
            if (error->show_usage)
                return usage_error(std::move(error->message));
            parsed.error = std::move(error);
            return parsed;
        }
    }
    parsed.error = check_retract(line);
    if (!parsed.error)
        parsed.error = check_board(line);
    return parsed;
}

std::string usage_text()
{
    return "Usage: " + std::string(program_name) + " [OPTION]... [tile|set]\n";
}

std::string try_help_text()
{
    return "Try '" + std::string(program_name) + " --help'.\n";
}

std::string tile_value_help(std::size_t row)
{
    const ParameterOption& option = parameter_options[row];
    const ParamEntry& entry = table_rows()[row];
    WorkingValues factory;
    set_factory_working_values(factory);
    const float factory_value = factory.*working_value_of_row[row];
    std::string description(option.help);
    if (!option.words[0].word.empty()) {
        std::string factory_text = shortest_number_text(factory_value);
        for (const ValueWord& word : option.words) {
            if (word.value == factory_value)
                factory_text = std::string(word.word);
        }
        return description + ", " + std::string(option.words[0].word) + " or " + std::string(option.words[1].word) +
               " (also " + shortest_number_text(entry.min) + " or " + shortest_number_text(entry.max) + "; factory " +
               factory_text + ")";
    }
    return description + ", " + (option.whole ? "a whole number " : "") + limits_text(row) + " (factory " +
           shortest_number_text(factory_value) + ")";
}

std::string milling_help_text()
{
    std::string text = "Milling with G-code:\n";
    text += usage_line("--gcode", "also write a G-code program, dom1_UL.nc (GRBL) or dom1_UL.ngc (LinuxCNC), after "
                                  "the other files");
    for (const MillingOption& option : milling_options) {
        std::string description(option.help);
        if (option.words[0].empty())
            description +=
                ", " +
                (range_of(option).least_above_zero > 0
                     ? "0 or " + milling_number_text(range_of(option).least_above_zero)
                     : milling_number_text(range_of(option).min)) +
                " to " +
                (option.max_text.empty() ? milling_number_text(range_of(option).max) : std::string(option.max_text));
        description += " (default " + milling_default_text(option) + std::string(option.default_note) + ")" +
                       std::string(option.note);
        text += usage_line("--" + std::string(option.name) + " " + std::string(option.placeholder), description);
    }
    text += "\n"
            "The program mills the tile's design with the cutter by default (--toolpath pockets): each pip a "
            "disc or square of the pip size, the separator the band of its passes, each entered by a helix or "
            "ramp and cleared outward in rings, the last at the outline less the cutter's radius. With --toolpath "
            "template it mills the white pixels of dom1_UL.bmp, each at the depth of its element in dom4_UL.bmp, "
            "the head's centre over the centre of every white pixel. Millimetres; X runs right and Y up as an "
            "image viewer shows the one-bit file; X0 Y0 is the tile's lower-left corner (or the picture's, or its "
            "centre, with --origin) and Z0 the top face of the stock: touch off the tool there before the program "
            "starts. Moves above the stock are rapid (G0) at the retract height inside an element and at the safe "
            "Z between elements. A pocket narrower than the cutter refuses the export.\n";
    return text;
}

std::string board_help_text()
{
    std::string text = "A whole set from one board (set, and \"s\" in the window):\n";
    text += usage_line("--sheet WxH", "lay the 28 tiles out on a board of W x H mm (for example 300x200), row by row "
                                      "from its lower-left corner, and write set_pockets.nc, set_outlines.nc, "
                                      "set_sheet.svg and with --dxf set_sheet.dxf (.ngc for LinuxCNC) before the "
                                      "tiles' own files");
    for (std::size_t i = 0; i < board_options.size(); ++i) {
        const BoardOption& option = board_options[i];
        const std::optional<double> default_value = board_default(i);
        const std::string default_text =
            default_value ? milling_number_text(*default_value) : std::string(option.default_text);
        const std::string description = std::string(option.help) + ", " + milling_number_text(option.min) + " to " +
                                        milling_number_text(option.max) + " (default " + default_text + ")";
        text += usage_line("--" + std::string(option.name) + " " + std::string(option.placeholder), description);
    }
    text += usage_line("--sheet-only", "write the board's files alone, not each tile's");
    text += "\n"
            "X0 Y0 is the board's lower-left corner and Z0 its top face. Mill set_pockets.nc with the cutter first, "
            "then set_outlines.nc with the outline cutter, which cuts each tile out around its outline, climb "
            "milling, down to the board's thickness plus the cut-through, leaving the tabs. A set that does not "
            "fit on the board is refused with the smallest board that holds it.\n";
    return text;
}

std::string help_text()
{
    const std::string name(program_name);
    std::string text = usage_text();
    text += "Shape a domino tile and write it as milling templates: a one-bit BMP template and an eight-bit BMP "
            "element map, and on request an SVG, a G-code program and a DXF. Without a command word the window "
            "opens; \"tile\" writes the current tile's files and \"set\" the 28 tiles of a double-six set, without "
            "a window.\n";
    text += "\nEvery cut assumes a flat end mill: the templates' the head diameter (--tool),\n"
            "the G-code's pockets' the cutter (--cutter, by default the head diameter).\n";
    text += "\nValues of the tile (from \"domino.set\" where it exists, else the factory values; the height is "
            "always twice the width, and one pixel of the files is one head diameter):\n";
    for (std::size_t row = 0; row < parameter_options.size(); ++row) {
        const ParameterOption& option = parameter_options[row];
        if (option.name.empty())
            continue;
        text +=
            usage_line("--" + std::string(option.name) + " " + std::string(option.placeholder), tile_value_help(row));
    }
    text += usage_line("--save", "store the values in \"domino.set\" before anything else");
    text += "\nOutput:\n";
    text += usage_line("-C DIR, --directory DIR",
                       "work in the folder DIR, which must exist: \"domino.set\" is read there and every file is "
                       "written there");
    text += usage_line("--quiet", "print no file names (tile and set)");
    text += usage_line("--svg", "also write the tool paths as dom1_UL.svg, in millimetres");
    text += usage_line("--dxf", "also write the pockets and passes as dom1_UL.dxf, in millimetres");
    text += usage_line("--true-resolution", "write the head's real pitch into the resolution fields of both BMP "
                                            "headers: round(1000 / d) pixels per metre for a head of d mm");
    text += "\n" + milling_help_text();
    text += "\n" + board_help_text();
    text += "\nOther:\n";
    text += usage_line("-h, --help", "print this help and end");
    text += usage_line("--version", "print the version and end");
    text += "\nExamples:\n";
    text += "  " + name + " --width 30 --tool 0.1 set\n";
    text += "  mkdir -p ~/tiles && " + name + " -C ~/tiles --upper 6 --lower 6 --gcode tile\n";
    text += "\nThe keys, every file and the exit statuses: man " + name + ", and the README.\n";
    return wrapped_help(text);
}

std::string wrapped_help(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        const std::string_view content = line.substr(indent);
        if (content.empty()) {
            out += "\n";
            continue;
        }
        const std::size_t gap = content.find("  ");
        if (indent >= 1 && content.front() == '-' && gap != std::string_view::npos &&
            content.find_first_not_of(' ', gap) != std::string_view::npos) {
            // An option: its name and value, then the description at the column.
            const std::string name = "  " + std::string(content.substr(0, gap));
            const std::string_view description = content.substr(content.find_first_not_of(' ', gap));
            if (name.size() + 2 <= description_column) {
                append_filled(out, name + std::string(description_column - name.size(), ' '), description_column,
                              description);
            } else {
                append_filled(out, "  ", 6, content.substr(0, gap));
                append_filled(out, std::string(description_column, ' '), description_column, description);
            }
            continue;
        }
        const std::size_t continuation = std::min(indent == 0 ? indent : indent + 4, help_width / 2);
        append_filled(out, std::string(std::min(indent, help_width / 2), ' '), continuation, content);
    }
    return out;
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
    options.gcode = line.gcode;
    GcodeSettings& gcode = options.gcode_settings;
    for (std::size_t i = 0; i < line.milling_values.size(); ++i) {
        if (line.milling_values[i])
            set_gcode_setting(gcode, static_cast<milling::Option>(i), *line.milling_values[i]);
    }
    // The factory retract height where it would lie above a lower safe Z.
    if (!line.milling_values[milling::retract])
        gcode.retract_mm = std::min(gcode.retract_mm, gcode.safe_z_mm);
    options.dxf = line.dxf;
    if (line.sheet) {
        SheetOptions sheet;
        sheet.sheet = *line.sheet;
        sheet.gap_mm = line.board_values[board::gap];
        sheet.stock_mm = line.board_values[board::stock].value_or(sheet.stock_mm);
        sheet.cut_through_mm = line.board_values[board::cut_through].value_or(sheet.cut_through_mm);
        if (line.board_values[board::tabs])
            sheet.tabs = static_cast<int>(*line.board_values[board::tabs]); // whole, 0 to max_tabs
        sheet.tab_width_mm = line.board_values[board::tab_width].value_or(sheet.tab_width_mm);
        sheet.tab_height_mm = line.board_values[board::tab_height].value_or(sheet.tab_height_mm);
        sheet.outline_cutter_mm = line.board_values[board::outline_cutter];
        sheet.sheet_only = line.sheet_only;
        options.sheet = sheet;
    }
    return options;
}

std::vector<std::string> value_option_names()
{
    std::vector<std::string> names;
    for (const ParameterOption& option : parameter_options) {
        if (!option.name.empty())
            names.push_back("--" + std::string(option.name));
    }
    for (const MillingOption& option : milling_options)
        names.push_back("--" + std::string(option.name));
    for (const BoardOption& option : board_options)
        names.push_back("--" + std::string(option.name));
    names.emplace_back("--sheet");
    names.emplace_back("--directory");
    return names;
}

} // namespace domino
