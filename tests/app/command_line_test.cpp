// The command line as the program reads it: the options and their refusals,
// the usage and the version, and the values the window starts with.
#include "app/command_line.h"

#include "app/program.h"
#include "console/scripted_console.h"
#include "params/parameter_options.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

// --- Parsing ----------------------------------------------------------------

// One option value expected in a row.
struct RowValue {
    int row;
    float value;
};

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    Command command = Command::window;
    std::vector<RowValue> values{};
    std::optional<std::string> directory{};
    bool save = false;
    bool quiet = false;
    bool svg = false;
    bool true_resolution = false;
    bool dxf = false;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsCommandOptionsAndValues)
{
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    EXPECT_EQ(parsed.line.command, c.command);
    EXPECT_EQ(parsed.line.directory, c.directory);
    EXPECT_EQ(parsed.line.save, c.save);
    EXPECT_EQ(parsed.line.quiet, c.quiet);
    EXPECT_EQ(parsed.line.svg, c.svg);
    EXPECT_EQ(parsed.line.true_resolution, c.true_resolution);
    EXPECT_EQ(parsed.line.dxf, c.dxf);
    EXPECT_FALSE(parsed.line.help);
    EXPECT_FALSE(parsed.line.version);
    for (int row = 0; row < PARAM_COUNT; ++row) {
        std::optional<float> expected;
        for (const RowValue& value : c.values)
            if (value.row == row)
                expected = value.value;
        EXPECT_EQ(parsed.line.values[static_cast<std::size_t>(row)], expected) << "row " << row;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, ParseTest,
    ::testing::Values(
        ParseCase{ "nothing_opens_the_window", {} },
        ParseCase{ "tile", { "tile" }, Command::tile },
        ParseCase{ "set", { "set" }, Command::set },
        ParseCase{ "value_apart_and_attached", { "--width", "20", "--tool=0.2", "tile" }, Command::tile,
                   { { row::width_mm, 20.0f }, { row::tool_diameter_mm, 0.2f } } },
        ParseCase{ "options_after_the_command", { "set", "--upper", "6", "--lower=6" }, Command::set,
                   { { row::upper_pips, 6.0f }, { row::lower_pips, 6.0f } } },
        ParseCase{ "every_row_option", { "--upper", "0", "--lower", "8", "--width", "1000", "--separator", "0",
                                         "--spacing", "0.1", "--pip-size", "1000", "--tool", "0.01",
                                         "--pip-type", "2", "--separator-passes", "1000", "--layout", "0" },
                   Command::window,
                   { { row::upper_pips, 0.0f }, { row::lower_pips, 8.0f }, { row::width_mm, 1000.0f },
                     { row::separator_percent, 0.0f }, { row::pip_spacing, 0.1f }, { row::pip_size, 1000.0f },
                     { row::tool_diameter_mm, 0.01f }, { row::pip_type, 2.0f }, { row::separator_px, 1000.0f },
                     { row::orientation, 0.0f } } },
        ParseCase{ "words_for_numbers", { "--pip-type", "square", "--layout=standing" }, Command::window,
                   { { row::pip_type, 2.0f }, { row::orientation, 0.0f } } },
        ParseCase{ "other_words", { "--pip-type=round", "--layout", "lying" }, Command::window,
                   { { row::pip_type, 1.0f }, { row::orientation, 1.0f } } },
        // Rounded once to single: 0.15 is the single 0.150000006, as in the file.
        ParseCase{ "decimal_forms", { "--spacing", ".9", "--tool", "15e-2", "--width", "+1.25E1", "--upper", "6.0" },
                   Command::window,
                   { { row::pip_spacing, 0.9f }, { row::tool_diameter_mm, 0.15f }, { row::width_mm, 12.5f },
                     { row::upper_pips, 6.0f } } },
        ParseCase{ "later_value_wins", { "--width", "20", "--width", "30" }, Command::window,
                   { { row::width_mm, 30.0f } } },
        ParseCase{ "directory_short_long_attached", { "-C", "a", "tile" }, Command::tile, {}, "a" },
        ParseCase{ "directory_attached", { "-Cout" }, Command::window, {}, "out" },
        ParseCase{ "directory_long", { "--directory=b c" }, Command::window, {}, "b c" },
        ParseCase{ "save_and_quiet", { "--save", "set", "--quiet" }, Command::set, {}, std::nullopt, true, true },
        ParseCase{ "svg_with_tile", { "tile", "--svg" }, Command::tile, {}, std::nullopt, false, false, true, false },
        ParseCase{ "true_resolution_with_set", { "--true-resolution", "set" }, Command::set, {}, std::nullopt, false,
                   false, false, true },
        ParseCase{ "both_in_the_window_twice", { "--svg", "--true-resolution", "--svg", "--width", "20" },
                   Command::window, { { row::width_mm, 20.0f } }, std::nullopt, false, false, true, true },
        ParseCase{ "dxf_with_set", { "set", "--dxf" }, Command::set, {}, std::nullopt, false, false, false, false,
                   true },
        ParseCase{ "dxf_beside_the_svg_in_the_window", { "--dxf", "--svg", "--dxf" }, Command::window, {},
                   std::nullopt, false, false, true, false, true },
        ParseCase{ "double_dash_ends_options", { "--width", "20", "--", "tile" }, Command::tile,
                   { { row::width_mm, 20.0f } } },
        ParseCase{ "negative_zero_is_zero", { "--separator", "-0" }, Command::window,
                   { { row::separator_percent, -0.0f } } }),
    testing::case_name<ParseCase>);
// clang-format on

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message; // without "domino: "
    bool show_usage;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, GivesOneLineAndTheUsageWhereItIsMalformed)
{
    const RefusalCase& c = GetParam();
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->message, c.message);
    EXPECT_EQ(parsed.error->show_usage, c.show_usage);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, RefusalTest,
    ::testing::Values(
        RefusalCase{ "above_max", { "--width", "1000.5" }, "--width 1000.5: expected a number from 0 to 1000", false },
        RefusalCase{ "below_min", { "--spacing=0.09" }, "--spacing 0.09: expected a number from 0.1 to 2", false },
        // 0.0099999998 is the single of 0.01 itself; the next one below is refused.
        RefusalCase{ "just_below_min", { "--tool", "0.0099999", "tile" },
                     "--tool 0.0099999: expected a number from 0.01 to 0.5", false },
        RefusalCase{ "too_large_for_a_single", { "--pip-size", "1e39" },
                     "--pip-size 1e39: expected a number from 0.1 to 1000", false },
        RefusalCase{ "below_the_singles", { "--tool", "1e-400" }, "--tool 1e-400: expected a number from 0.01 to 0.5",
                     false },
        RefusalCase{ "not_whole", { "--upper", "2.5" }, "--upper 2.5: expected a whole number from 0 to 8", false },
        RefusalCase{ "whole_above", { "--lower", "9" }, "--lower 9: expected a whole number from 0 to 8", false },
        RefusalCase{ "passes_not_whole", { "--separator-passes", "1.5" },
                     "--separator-passes 1.5: expected a whole number from 0 to 1000", false },
        RefusalCase{ "pip_type_number", { "--pip-type", "3" }, "--pip-type 3: expected round|square or 1|2", false },
        RefusalCase{ "pip_type_word", { "--pip-type", "Round" }, "--pip-type Round: expected round|square or 1|2",
                     false },
        RefusalCase{ "layout_word", { "--layout=upright" }, "--layout upright: expected standing|lying or 0|1", false },
        RefusalCase{ "comma_decimal", { "--width", "2,5" }, "--width 2,5: expected a number from 0 to 1000", false },
        RefusalCase{ "unit_after_number", { "--width", "20mm" }, "--width 20mm: expected a number from 0 to 1000",
                     false },
        RefusalCase{ "infinity", { "--width", "inf" }, "--width inf: expected a number from 0 to 1000", false },
        RefusalCase{ "nan", { "--pip-size", "nan" }, "--pip-size nan: expected a number from 0.1 to 1000", false },
        RefusalCase{ "hexadecimal", { "--width", "0x10" }, "--width 0x10: expected a number from 0 to 1000", false },
        RefusalCase{ "empty_exponent", { "--width", "1e" }, "--width 1e: expected a number from 0 to 1000", false },
        RefusalCase{ "lone_point", { "--width", "." }, "--width .: expected a number from 0 to 1000", false },
        RefusalCase{ "empty_value", { "--width=" }, "--width '': expected a number from 0 to 1000", false },
        RefusalCase{ "negative_value", { "--width", "-5" }, "--width -5: expected a number from 0 to 1000", false },
        RefusalCase{ "control_character_kept_on_one_line", { "--width", "1\n2" },
                     "--width 1?2: expected a number from 0 to 1000", false },
        RefusalCase{ "delete_character_shown_as_a_mark", { "--width", "1\x7f" "2" },
                     "--width 1?2: expected a number from 0 to 1000", false },
        RefusalCase{ "unknown_option", { "--colour", "red" }, "unknown option '--colour'", true },
        RefusalCase{ "unknown_short_option", { "-x" }, "unknown option '-x'", true },
        RefusalCase{ "height_has_no_option", { "--height", "30" }, "unknown option '--height'", true },
        RefusalCase{ "prefix_is_no_option", { "--wid", "30" }, "unknown option '--wid'", true },
        RefusalCase{ "missing_value", { "tile", "--width" }, "option '--width' needs a value", true },
        RefusalCase{ "missing_directory", { "-C" }, "option '-C' needs a value", true },
        RefusalCase{ "empty_directory", { "--directory=" }, "option '--directory' needs a directory", true },
        RefusalCase{ "flag_with_value", { "--save=yes" }, "option '--save' takes no value", true },
        RefusalCase{ "svg_with_value", { "--svg=yes", "tile" }, "option '--svg' takes no value", true },
        RefusalCase{ "true_resolution_with_value", { "--true-resolution=6667" },
                     "option '--true-resolution' takes no value", true },
        RefusalCase{ "svg_is_no_prefix", { "--sv" }, "unknown option '--sv'", true },
        RefusalCase{ "dxf_with_value", { "tile", "--dxf=yes" }, "option '--dxf' takes no value", true },
        RefusalCase{ "dxf_is_no_prefix", { "--dx" }, "unknown option '--dx'", true },
        RefusalCase{ "second_command_word", { "tile", "set" }, "one command word only: 'tile' and 'set'", true },
        RefusalCase{ "same_command_twice", { "set", "--quiet", "set" }, "one command word only: 'set' and 'set'", true },
        RefusalCase{ "unknown_command", { "tiles" }, "unknown command 'tiles' (tile or set)", true },
        RefusalCase{ "lone_dash", { "-" }, "unknown command '-' (tile or set)", true },
        RefusalCase{ "option_after_double_dash_is_a_word", { "--", "--version" },
                     "unknown command '--version' (tile or set)", true }),
    testing::case_name<RefusalCase>);
// clang-format on

TEST(RefusalTest, IsReportedOnOneLineWithStatus2AndTheUsageOnlyWhereMalformed)
{
    std::ostringstream value_refused;
    EXPECT_EQ(
        report_refusal(CommandLineError{ "--lower 9: expected a whole number from 0 to 8", false }, value_refused), 2);
    EXPECT_EQ(value_refused.str(), "domino: --lower 9: expected a whole number from 0 to 8\n");

    std::ostringstream malformed;
    EXPECT_EQ(report_refusal(CommandLineError{ "unknown option '--colour'", true }, malformed), 2);
    // Two lines, as common tools give them: the fault and where the help is.
    EXPECT_EQ(malformed.str(), "domino: unknown option '--colour'\nTry 'domino --help'.\n");
}

TEST(ParseTest, HelpAndVersionEndTheParsingWhereTheyStand)
{
    EXPECT_TRUE(parse_command_line({ "--help" }).line.help);
    EXPECT_TRUE(parse_command_line({ "tile", "-h", "--colour" }).line.help);
    EXPECT_TRUE(parse_command_line({ "--version", "--width", "5000" }).line.version);
    EXPECT_FALSE(parse_command_line({ "--version" }).error);
    // An error before them is reported.
    EXPECT_TRUE(parse_command_line({ "--colour", "--help" }).error);
}

TEST(UsageTest, TheHelpOpensWithTheUsageAndTheValuesOfTheTile)
{
    const std::string help = help_text();
    EXPECT_EQ(help.substr(0, help.find("\nOutput:\n")),
              "Usage: domino [OPTION]... [tile|set]\n"
              "Shape a domino tile and write it as milling templates: a one-bit BMP template\n"
              "and an eight-bit BMP element map, and on request an SVG, a G-code program and a\n"
              "DXF. Without a command word the window opens; \"tile\" writes the current tile's\n"
              "files and \"set\" the 28 tiles of a double-six set, without a window.\n"
              "\n"
              "Every cut assumes a flat end mill: the templates' the head diameter (--tool),\n"
              "the G-code's pockets' the cutter (--cutter, by default the head diameter).\n"
              "\n"
              "Values of the tile (from \"domino.set\" where it exists, else the factory values;\n"
              "the height is always twice the width, and one pixel of the files is one head\n"
              "diameter):\n"
              "  --upper N                 pips of the upper half, a whole number 0 to 8\n"
              "                            (factory 3)\n"
              "  --lower N                 pips of the lower half, a whole number 0 to 8\n"
              "                            (factory 4)\n"
              "  --width MM                picture width in mm, 0 to 1000 (factory 15)\n"
              "  --separator PERCENT       separator length in per cent of the width, 0 to 100\n"
              "                            (factory 60)\n"
              "  --spacing X               pitch of the pips in quarters of the width (1 puts\n"
              "                            the outer pips a quarter of the width in from the\n"
              "                            edges), 0.1 to 2 (factory 0.9)\n"
              "  --pip-size PERCENT        pip diameter in per cent of the width, 0.1 to 1000\n"
              "                            (factory 12)\n"
              "  --tool MM                 milling head diameter in mm, 0.01 to 0.5 (factory\n"
              "                            0.15)\n"
              "  --pip-type round|square   pip shape, round or square (also 1 or 2; factory\n"
              "                            round)\n"
              "  --separator-passes N      separator thickness in passes of the head, a whole\n"
              "                            number 0 to 1000 (factory 4)\n"
              "  --layout standing|lying   layout of the files, standing or lying (also 0 or\n"
              "                            1; factory lying)\n"
              "  --save                    store the values in \"domino.set\" before anything\n"
              "                            else\n");
    for (const char* line : { "\nOutput:\n  -C DIR, --directory DIR   work in the folder DIR, which must exist",
                              "  --dxf                     also write the pockets and passes as dom1_UL.dxf,\n"
                              "                            in millimetres\n",
                              "  --true-resolution         write the head's real pitch into the resolution\n"
                              "                            fields of both BMP headers: round(1000 / d) pixels\n",
                              "\nMilling with G-code:\n  --gcode ", "\nOther:\n  -h, --help                print",
                              "\nExamples:\n  domino --width 30 --tool 0.1 set\n",
                              "\n\nThe keys, every file and the exit statuses: man domino, and the README.\n" })
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

TEST(UsageTest, EveryValueLineFollowsTheParameterTable)
{
    // The limits and factory values are the table's own: a changed limit or
    // factory value changes the help with it.
    ParameterState state;
    set_factory_working_values(state.working);
    init_parameter_table(state);
    for (std::size_t row = 0; row < parameter_options.size(); ++row) {
        const ParameterOption& option = parameter_options[row];
        if (option.name.empty())
            continue;
        SCOPED_TRACE(std::string(option.name));
        const ParamEntry& entry = state.parameter_table[row];
        const std::string line = tile_value_help(row);
        const std::string factory = "factory ";
        if (option.words[0].word.empty()) {
            EXPECT_NE(line.find(shortest_number_text(entry.min) + " to " + shortest_number_text(entry.max)),
                      std::string::npos)
                << line;
            EXPECT_TRUE(line.ends_with("(" + factory + shortest_number_text(entry.value) + ")")) << line;
        } else {
            EXPECT_NE(line.find("also " + shortest_number_text(entry.min) + " or " + shortest_number_text(entry.max)),
                      std::string::npos)
                << line;
            const ValueWord& word = option.words[entry.value == option.words[0].value ? 0 : 1];
            EXPECT_TRUE(line.ends_with(factory + std::string(word.word) + ")")) << line;
        }
        EXPECT_NE(help_text().find("  --" + std::string(option.name) + " " + std::string(option.placeholder)),
                  std::string::npos);
    }
}

// --- The help's layout ---------------------------------------------------------------

// The words of a text, in order, whatever its blanks and line ends.
std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    std::istringstream in{ std::string(text) };
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The lines of a text that ends with a line end.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(HelpLayoutTest, EveryLineOfTheHelpFitsA79ColumnTerminal)
{
    const std::string help = help_text();
    ASSERT_TRUE(help.ends_with("\n"));
    for (const std::string& line : lines_of(help)) {
        EXPECT_LE(line.size(), help_width) << line;
        EXPECT_FALSE(line.ends_with(" ")) << "'" << line << "'";
    }
    // The help's last line points to the manual page and the README.
    EXPECT_TRUE(help.ends_with("man domino, and the README.\n"));
}

// A table of options of any shape (as the option tables grow) against the
// layout: names short and long, descriptions short and long, a word longer
// than a line, and a prose line among them.
struct LayoutCase {
    const char* name;
    std::string text;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelpLayoutCaseTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(HelpLayoutCaseTest, WrapsAtTheWidthAlignsTheDescriptionsAndKeepsEveryWord)
{
    const std::string& text = GetParam().text;
    const std::string wrapped = wrapped_help(text);
    const std::vector<std::string> lines = lines_of(wrapped);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), help_width) << line;
    // No word lost or added; only a word longer than a line is cut (and its
    // pieces then join up to it again).
    std::string all_in;
    std::string all_out;
    for (const std::string& word : words_of(text))
        all_in += word;
    for (const std::string& word : words_of(wrapped))
        all_out += word;
    EXPECT_EQ(all_out, all_in);
    // Each option's description starts at the description column, on the
    // option's line or on the next; its continuations start there too.
    std::size_t option_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.starts_with("  -"))
            continue;
        ++option_lines;
        const bool inline_description = line.size() > 28 && line.substr(26, 2) == "  " && line[28] != ' ';
        if (!inline_description) {
            // A name longer than a line goes on, six columns in.
            std::size_t next = i + 1;
            while (next < lines.size() && lines[next].find_first_not_of(' ') == 6)
                ++next;
            ASSERT_LT(next, lines.size()) << line;
            EXPECT_EQ(lines[next].find_first_not_of(' '), 28u) << lines[next];
        }
    }
    EXPECT_GT(option_lines, 0u);
}

std::string long_words(std::size_t count, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : " ") + std::string(1 + (i * 7) % length, static_cast<char>('a' + i % 26));
    return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tables, HelpLayoutCaseTest, ::testing::Values(
    LayoutCase{ "short_options", "  --a N  one\n  --bb  two words\n" },
    LayoutCase{ "long_descriptions", "  --depth MM  " + long_words(80, 12) + "\n  --feed X  " + long_words(40, 30) + "\n" },
    LayoutCase{ "name_at_the_column", "  --origin lower-left|centre  where X0 Y0 lies\n  --name-of-26-columns-x  d\n" },
    LayoutCase{ "very_long_name", "  --" + std::string(90, 'n') + " VALUE|OTHER  " + long_words(30, 9) + "\n" },
    LayoutCase{ "word_longer_than_a_line", "  --x N  before " + std::string(130, 'w') + " after\n" },
    LayoutCase{ "prose_between", "Heading:\n  --x N  a\n" + long_words(60, 15) + "\n\n  --y  b\n  example line that is indented " + long_words(20, 8) + "\n" }),
    testing::case_name<LayoutCase>);
// clang-format on

TEST(UsageTest, VersionIsTheProjectVersion)
{
    EXPECT_EQ(version_text(), "domino 1.0.0\n");
}

// --- The window's start values ----------------------------------------------------

class StartValuesTest : public testing::TempDirTest {};

const std::string factory_file = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

TEST_F(StartValuesTest, WithoutSaveTheFirstStartWritesOnlyTheWindowsOwnFactoryFile)
{
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--width", "20", "--upper", "6" }).line);
    console.push_keys({ "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_EQ(testing::read_text("domino.set"), factory_file);
    EXPECT_EQ(program.state().params.working.width_mm, 20.0f);
    EXPECT_EQ(program.state().params.working.upper_pips, 6.0f);
}

TEST_F(StartValuesTest, ARestartDoesNotBringTheOptionsBack)
{
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--width", "20", "--upper", "6" }).line);
    // One pass with the options, then "o": the factory values come back and stay.
    console.push_keys({ "", "o", "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    // "o" stores the height of the last redraw: twice the option's width.
    EXPECT_EQ(testing::read_text("domino.set"),
              " 3 \r\n 4 \r\n 15 \r\n 40 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n");
    const auto& table = program.state().params.parameter_table;
    EXPECT_EQ(table[row::width_mm].value, 15.0f);
    EXPECT_EQ(table[row::upper_pips].value, 3.0f);
    EXPECT_EQ(program.restart_count(), 2);
}

TEST_F(StartValuesTest, TheExportOptionsHoldAfterARestart)
{
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--svg", "--true-resolution", "--dxf" }).line);
    // The first start restarts once to write the factory file, "o" once more.
    console.push_keys({ "", "o", "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_EQ(program.restart_count(), 2);
    EXPECT_TRUE(program.state().exports.options.svg);
    EXPECT_TRUE(program.state().exports.options.true_resolution);
    EXPECT_TRUE(program.state().exports.options.dxf);
}

TEST_F(StartValuesTest, WithoutTheOptionsNoExportWritesMore)
{
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--width", "20" }).line);
    console.push_keys({ "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_FALSE(program.state().exports.options.svg);
    EXPECT_FALSE(program.state().exports.options.true_resolution);
    EXPECT_FALSE(program.state().exports.options.dxf);
}

TEST_F(StartValuesTest, OptionsReachTableAndWorkingValuesAndSaveStoresThemAtOnce)
{
    testing::write_text("domino.set",
                        " 1 \r\n 2 \r\n 10 \r\n 7 \r\n 50 \r\n .5 \r\n 20 \r\n .1 \r\n 2 \r\n 3 \r\n 0 \r\n");
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--width", "20", "--lower", "6", "--save" }).line);
    console.push_keys({ "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_EQ(testing::read_text("domino.set"),
              " 1 \r\n 6 \r\n 20 \r\n 40 \r\n 50 \r\n .5 \r\n 20 \r\n .1 \r\n 2 \r\n 3 \r\n 0 \r\n");
    const ProgramState& state = program.state();
    EXPECT_EQ(state.params.parameter_table[row::lower_pips].value, 6.0f);
    EXPECT_EQ(state.params.working.lower_pips, 6.0f);
    EXPECT_EQ(state.params.working.width_mm, 20.0f);
    EXPECT_EQ(state.params.working.upper_pips, 1.0f) << "rows without an option keep the file's value";
}

} // namespace
} // namespace domino
