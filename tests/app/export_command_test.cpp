// The commands `tile` and `set` run in this process on the headless console,
// their two streams read back: the line of each refusal with its reason and
// its numbers, what --quiet leaves out and what it keeps, and a failure in the
// middle of the set printed after the progress line on a terminal is cleared.
#include "app/export_command.h"

#include "export/test_support.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/temp_directory.h"
#include "writers/svg_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportCommandRunTest : public testing::TempDirTest {
protected:
    // Runs the command line with the export options it asks for, changed by
    // `adjust`; standard error as on a terminal where `terminal`.
    CommandRun run(const std::vector<std::string>& arguments, bool terminal = false,
                   void (*adjust)(ExportOptions&) = nullptr)
    {
        const ParsedCommandLine parsed = parse_command_line(arguments);
        EXPECT_FALSE(parsed.error);
        ExportOptions options = export_options_of(parsed.line);
        if (adjust != nullptr)
            adjust(options);
        std::ostringstream out;
        std::ostringstream err;
        PaletteGenerator palette;
        CommandRun result;
        result.status = run_export_command(parsed.line, options, palette, CommandStreams{ out, err, terminal });
        result.out = out.str();
        result.err = err.str();
        return result;
    }
};

void write_settings(const std::string& text)
{
    testing::write_text(settings_file_name, text);
}

// --- Refusals ------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    const char* settings; // an edited settings file: values no option allows
    std::vector<std::string> arguments;
    std::string line; // on standard error
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusalLineTest : public ExportCommandRunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalLineTest, SaysWhyWithTheNumbersAsTheyReadAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    write_settings(c.settings);
    const CommandRun result = run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.line + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(file_names(), std::vector<std::string>{ std::string(settings_file_name) });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusalLineTest,
    ::testing::Values(
        RefusalCase{ "no_defined_size",
                     " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n 0 \r\n 1 \r\n 4 \r\n 1 \r\n", { "tile" },
                     "domino: refused: the picture has no defined size (width 15 mm, milling head 0 mm)" },
        // Pixel counts past a million still read as whole numbers.
        RefusalCase{ "beyond_the_format_in_millions_of_pixels",
                     " 3 \r\n 4 \r\n 10000 \r\n 20000 \r\n 60 \r\n .9 \r\n 12 \r\n .01 \r\n 1 \r\n 4 \r\n 1 \r\n", { "tile" },
                     "domino: refused: the picture of 1000000 x 2000000 pixels is too large to write" },
        RefusalCase{ "set_beyond_the_format",
                     " 3 \r\n 4 \r\n 10000 \r\n 20000 \r\n 60 \r\n .9 \r\n 12 \r\n .01 \r\n 1 \r\n 4 \r\n 1 \r\n", { "set" },
                     "domino: refused: the picture of 1000000 x 2000000 pixels is too large to write" },
        // The files would fit the format; a million separator passes over the
        // whole width would plot about 4.7 * 10^9 points.
        RefusalCase{ "too_many_points",
                     " 3 \r\n 4 \r\n 46000 \r\n 92000 \r\n 100 \r\n .9 \r\n 12 \r\n 1 \r\n 1 \r\n 1000000 \r\n 1 \r\n",
                     { "tile" }, "domino: refused: the picture of 46000 x 92000 pixels is too large to write" }),
    testing::case_name<RefusalCase>);
// clang-format on

// --- What --quiet leaves out ---------------------------------------------------------

void tiny_svg_limit(ExportOptions& options)
{
    options.svg_max_bytes = 1;
}

struct QuietCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
};

void PrintTo(const QuietCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuietTest : public ExportCommandRunTest, public ::testing::WithParamInterface<QuietCase> {};

// An SVG over its size limit is left out, and the line that says so is a
// diagnostic: --quiet keeps it, as it keeps every failure. Not everything
// asked for is written: status 1.
TEST_P(QuietTest, HidesTheNamesButNotTheSvgLeftOut)
{
    const QuietCase& c = GetParam();
    const CommandRun result = run(c.arguments, false, tiny_svg_limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "domino: dom1_34.svg: " + std::string(svg_skipped_reason) + "\n");
    EXPECT_FALSE(fs::exists("dom1_34.svg"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Svg, QuietTest,
    ::testing::Values(QuietCase{ "names_shown", { "--svg", "tile" }, "dom4_34.bmp\ndom1_34.bmp\n" },
                      QuietCase{ "quiet", { "--quiet", "--svg", "tile" }, "" }),
    testing::case_name<QuietCase>);
// clang-format on

// --- Files left out -------------------------------------------------------------------

void tiny_gcode_limit(ExportOptions& options)
{
    options.gcode_max_bytes = 1;
}

struct LeftOutCase {
    const char* name;
    const char* settings; // "" for the factory values
    std::vector<std::string> arguments;
    void (*adjust)(ExportOptions&);
    std::vector<std::string> earlier; // files of an earlier run, of other values
    std::string err;
    std::vector<std::string> left; // the folder afterwards
};

void PrintTo(const LeftOutCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeftOutTest : public ExportCommandRunTest, public ::testing::WithParamInterface<LeftOutCase> {};

// A file asked for and left out takes the earlier file of its name with it,
// so that nothing of other values stands beside the new pictures (a program
// sent to the machine after `tile` succeeded), the line says so, and the
// command ends with 1.
TEST_P(LeftOutTest, RemovesTheEarlierFileAndEndsWithOne)
{
    const LeftOutCase& c = GetParam();
    if (*c.settings != '\0')
        write_settings(c.settings);
    for (const std::string& name : c.earlier)
        testing::write_text(name, "an earlier run's " + name);
    const CommandRun result = run(c.arguments, false, c.adjust);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "dom4_34.bmp\ndom1_34.bmp\n");
    std::vector<std::string> left = c.left;
    if (*c.settings != '\0')
        left.emplace_back(settings_file_name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(file_names(), left);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, LeftOutTest,
    ::testing::Values(
        LeftOutCase{ "program_over_its_limit", "", { "--gcode", "tile" }, tiny_gcode_limit, { "dom1_34.nc" },
                     "domino: dom1_34.nc: not written, the G-code program would exceed 256 MiB; the earlier file is "
                     "removed\n",
                     { "dom1_34.bmp", "dom4_34.bmp" } },
        LeftOutCase{ "program_over_its_limit_without_an_earlier_one", "", { "--gcode", "--dialect", "linuxcnc", "tile" },
                     tiny_gcode_limit, { "dom1_34.nc" },
                     "domino: dom1_34.ngc: not written, the G-code program would exceed 256 MiB\n",
                     { "dom1_34.bmp", "dom1_34.nc", "dom4_34.bmp" } },
        // A tile narrower than the head: the bitmaps, and no text of paths
        // over no pixel, the program included; one reason for all three.
        LeftOutCase{ "picture_of_no_pixel",
                     " 3 \r\n 4 \r\n .3 \r\n .6 \r\n 60 \r\n .9 \r\n 12 \r\n .5 \r\n 1 \r\n 4 \r\n 1 \r\n",
                     { "--svg", "--gcode", "--toolpath", "template", "--dxf", "tile" }, nullptr,
                     { "dom1_34.svg", "dom1_34.nc", "dom1_34.dxf" },
                     "domino: dom1_34.svg: not written, the picture has no pixel; the earlier file is removed\n"
                     "domino: dom1_34.nc: not written, the picture has no pixel; the earlier file is removed\n"
                     "domino: dom1_34.dxf: not written, the picture has no pixel; the earlier file is removed\n",
                     { "dom1_34.bmp", "dom4_34.bmp" } }),
    testing::case_name<LeftOutCase>);
// clang-format on

// --- A failure during the set ------------------------------------------------------

struct SetFailureCase {
    const char* name;
    bool terminal;
};

void PrintTo(const SetFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class SetFailureTest : public ExportCommandRunTest, public ::testing::WithParamInterface<SetFailureCase> {};

// A folder where the fourth tile's element file belongs: the set ends there
// with 255 and one line naming the file, on a terminal after its progress
// line is cleared, so the line stands alone.
TEST_P(SetFailureTest, ClearsTheProgressLineBeforeTheFailure)
{
    const SetFailureCase& c = GetParam();
    fs::create_directory("dom4_03.bmp");
    const CommandRun result = run({ "--quiet", "set" }, c.terminal);
    EXPECT_EQ(result.status, 255);
    const std::size_t at = result.err.find("domino: ");
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::string failure = result.err.substr(at);
    EXPECT_EQ(failure.rfind("domino: dom4_03.bmp: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find('\n'), failure.size() - 1) << "one line, at the end: " << failure;
    const std::string before = result.err.substr(0, at);
    if (!c.terminal) {
        EXPECT_EQ(before, "") << "no progress line where it is no terminal";
        return;
    }
    // "\rtile 4 of 28" (or its percentage), then "\r", blanks over it all, "\r".
    EXPECT_NE(before.find("\rtile 4 of 28"), std::string::npos) << before;
    ASSERT_TRUE(before.ends_with("\r")) << before;
    const std::size_t cleared_from = before.find_last_not_of(' ', before.size() - 2);
    ASSERT_NE(cleared_from, std::string::npos) << before;
    EXPECT_EQ(before[cleared_from], '\r') << "blanks over the whole line: " << before;
    const std::size_t shown_from = before.rfind('\r', cleared_from - 1);
    ASSERT_NE(shown_from, std::string::npos) << before;
    EXPECT_GE(before.size() - 2 - cleared_from, cleared_from - shown_from - 1) << "the blanks cover the line shown";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, SetFailureTest,
    ::testing::Values(SetFailureCase{ "terminal", true }, SetFailureCase{ "no_terminal", false }),
    testing::case_name<SetFailureCase>);
// clang-format on

// --- The set on one board ----------------------------------------------------------

struct SheetRefusalCase {
    const char* name;
    std::vector<std::string> options; // before "--sheet WxH set"
    const char* sheet;                // too small for the tiles
};

void PrintTo(const SheetRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class SheetRefusalTest : public ExportCommandRunTest, public ::testing::WithParamInterface<SheetRefusalCase> {};

// The smallest board a refusal names: "... they need a board of W x H mm".
std::optional<std::string> named_board(const std::string& line)
{
    const std::string_view lead = "they need a board of ";
    const std::size_t at = line.find(lead);
    const std::size_t end = line.rfind(" mm\n");
    if (at == std::string::npos || end == std::string::npos || end < at + lead.size())
        return std::nullopt;
    std::string board = line.substr(at + lead.size(), end - at - lead.size());
    const std::size_t by = board.find(" x ");
    if (by == std::string::npos)
        return std::nullopt;
    return board.replace(by, 3, "x");
}

// A board the 28 tiles do not fit on refuses the set before any file, on
// one line with the smallest board of that arrangement; that board is then
// taken, and the board's three files land in their order, alone with
// --sheet-only.
TEST_P(SheetRefusalTest, NamesTheSmallestBoardWhichIsThenTaken)
{
    const SheetRefusalCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), { "--sheet-only", "--sheet", c.sheet, "set" });
    const CommandRun refused = run(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("domino: 28 tiles of ", 0), 0u) << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line: " << refused.err;
    EXPECT_EQ(file_names(), std::vector<std::string>{}) << "nothing written";

    const std::optional<std::string> board = named_board(refused.err);
    ASSERT_TRUE(board) << refused.err;
    arguments[arguments.size() - 2] = *board;
    const CommandRun taken = run(arguments);
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "");
    EXPECT_EQ(taken.out, "set_pockets.nc\nset_outlines.nc\nset_sheet.svg\n");
    std::vector<std::string> expected{ "set_outlines.nc", "set_pockets.nc", "set_sheet.svg" };
    std::vector<std::string> names = file_names();
    std::erase(names, std::string(settings_file_name));
    EXPECT_EQ(names, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Boards, SheetRefusalTest,
    ::testing::Values(
        SheetRefusalCase{ "factory_tiles_on_a_small_board", {}, "100x100" },
        SheetRefusalCase{ "narrower_than_one_tile", {}, "10x500" },
        SheetRefusalCase{ "lying_tiles_wide_gap", { "--layout", "lying", "--gap", "9" }, "200x60" }),
    testing::case_name<SheetRefusalCase>);
// clang-format on

class SheetProgramsReadTest : public ExportCommandRunTest, public ::testing::WithParamInterface<const char*> {};

// Both programs of the board as `set --sheet` writes them, in the dialect of
// the case, read back by rs274 and gcode-toolpath with the dialect's lint;
// with --dxf the board's DXF lands after its picture, with the board's
// layers.
TEST_P(SheetProgramsReadTest, BothReadersReadBothPrograms)
{
    const CommandRun result = run({ "--dialect", GetParam(), "--cutter", "0.5", "--outline-cutter", "3", "--stock", "3",
                                    "--dxf", "--sheet", "200x160", "--sheet-only", "set" });
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string ending = std::string(GetParam()) == "linuxcnc" ? ".ngc" : ".nc";
    EXPECT_EQ(result.out, "set_pockets" + ending + "\nset_outlines" + ending + "\nset_sheet.svg\nset_sheet.dxf\n");
    for (const char* program : { "set_pockets", "set_outlines" })
        ASSERT_TRUE(fs::exists(program + ending)) << program << ending;
    const std::string text = testing::read_text("set_sheet.dxf");
    for (const char* layer :
         { "\nBOARD\n", "\nOUTLINES\n", "\nTABS\n", "\nNAMES\n", "\nPIPS_1MM\n", "\nSEPARATOR_0.5MM\n" })
        EXPECT_NE(text.find(layer), std::string::npos) << layer;
    testing::expect_programs_read_back(fs::current_path());
}

INSTANTIATE_TEST_SUITE_P(Dialects, SheetProgramsReadTest, ::testing::Values("grbl", "linuxcnc"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

struct OutlineStepCase {
    const char* name;
    std::vector<std::string> options;
    const char* line; // of set_outlines.nc's comment block
};

void PrintTo(const OutlineStepCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutlineStepTest : public ExportCommandRunTest, public ::testing::WithParamInterface<OutlineStepCase> {};

// The outlines' layers are half the outline cutter unless a step-down is
// given, not half the pockets' smaller cutter.
TEST_P(OutlineStepTest, LayersOfTheOutlineCutter)
{
    const OutlineStepCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), { "--cutter", "0.5", "--sheet", "300x100", "--sheet-only", "--quiet", "set" });
    ASSERT_EQ(run(arguments).status, 0);
    const std::string text = testing::read_text("set_outlines.nc");
    EXPECT_NE(text.find(c.line), std::string::npos) << text.substr(0, 1500);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, OutlineStepTest,
    ::testing::Values(
        OutlineStepCase{ "half_the_outline_cutter", { "--outline-cutter", "3" }, "(step-down at most 1.5 mm)\n" },
        OutlineStepCase{ "half_the_cutter_without_one", {}, "(step-down at most 0.25 mm)\n" },
        OutlineStepCase{ "as_given", { "--outline-cutter", "3", "--step-down", "0.4" }, "(step-down at most 0.4 mm)\n" }),
    testing::case_name<OutlineStepCase>);
// clang-format on

// The board's options are refused as every option is: a value outside its
// range on one line, with no usage after it.
TEST(SheetOptionTest, RefusesValuesOutsideTheirRanges)
{
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{ { "--sheet", "300", "set" },
                                                { "--sheet", "0x200", "set" },
                                                { "--stock", "0.5", "set" },
                                                { "--cut-through", "3", "set" },
                                                { "--tabs", "2.5", "set" },
                                                { "--tabs", "9", "set" },
                                                { "--tab-width", "abc", "set" },
                                                { "--outline-cutter", "0", "set" } }) {
        const ParsedCommandLine parsed = parse_command_line(arguments);
        ASSERT_TRUE(parsed.error) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(parsed.error->message.rfind(arguments[0] + " ", 0), 0u) << parsed.error->message;
        EXPECT_FALSE(parsed.error->show_usage) << parsed.error->message;
    }
}

// The board's options shape the board of --sheet and --sheet a set: given
// where nothing reads them, the command line is refused with the usage
// rather than silently carried out without them.
TEST(SheetOptionTest, BoardOptionsWithoutTheirBoardAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message; // nothing: accepted
    };
    for (const Case& c : std::vector<Case>{
             { { "--tabs", "3", "set" }, "option '--tabs' needs --sheet WxH" },
             { { "--gap", "6" }, "option '--gap' needs --sheet WxH" },
             { { "--outline-cutter", "3", "tile" }, "option '--outline-cutter' needs --sheet WxH" },
             { { "--sheet-only", "set" }, "option '--sheet-only' needs --sheet WxH" },
             { { "--sheet", "300x200", "tile" },
               "option '--sheet' lays out a whole set: give it with set, or to the window for \"s\"" },
             { { "--tabs", "3", "--sheet-only", "--sheet", "300x200", "set" }, nullptr },
             { { "--sheet", "300x200", "--stock", "6" }, nullptr },
         }) {
        const ParsedCommandLine parsed = parse_command_line(c.arguments);
        if (c.message == nullptr) {
            EXPECT_FALSE(parsed.error) << c.arguments[0] << ": " << parsed.error->message;
            continue;
        }
        ASSERT_TRUE(parsed.error) << c.arguments[0];
        EXPECT_EQ(parsed.error->message, c.message);
        EXPECT_TRUE(parsed.error->show_usage);
    }
}

} // namespace
} // namespace domino
