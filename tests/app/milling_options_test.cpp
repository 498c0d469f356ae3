// The options of the G-code program on the command line: what they set,
// their refusals (one line, no usage), the retract height against the safe
// Z, the help's section on them, and their hold on the window's exports.
#include "app/command_line.h"
#include "app/program.h"
#include "console/scripted_console.h"
#include "support/case_name.h"
#include "support/temp_directory.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct MillingCase {
    const char* name;
    std::vector<std::string> arguments;
    GcodeSettings expected; // from the defaults
    bool gcode = true;
};

void PrintTo(const MillingCase& c, std::ostream* out)
{
    *out << c.name;
}

class MillingParseTest : public ::testing::TestWithParam<MillingCase> {};

TEST_P(MillingParseTest, SetsTheProgramsValues)
{
    const MillingCase& c = GetParam();
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    const ExportOptions options = export_options_of(parsed.line);
    EXPECT_EQ(options.gcode, c.gcode);
    const GcodeSettings& got = options.gcode_settings;
    const GcodeSettings& want = c.expected;
    EXPECT_EQ(got.dialect, want.dialect);
    EXPECT_EQ(got.origin, want.origin);
    EXPECT_EQ(got.depth_mm, want.depth_mm);
    EXPECT_EQ(got.separator_depth_mm, want.separator_depth_mm);
    EXPECT_EQ(got.step_down_mm, want.step_down_mm);
    EXPECT_EQ(got.feed_mm_per_min, want.feed_mm_per_min);
    EXPECT_EQ(got.plunge_mm_per_min, want.plunge_mm_per_min);
    EXPECT_EQ(got.spindle_rpm, want.spindle_rpm);
    EXPECT_EQ(got.dwell_s, want.dwell_s);
    EXPECT_EQ(got.safe_z_mm, want.safe_z_mm);
    EXPECT_EQ(got.retract_mm, want.retract_mm);
    EXPECT_FALSE(options.svg);
}

GcodeSettings settings(void (*change)(GcodeSettings&))
{
    GcodeSettings s;
    change(s);
    return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, MillingParseTest,
    ::testing::Values(
        MillingCase{ "defaults", { "--gcode", "tile" }, GcodeSettings{} },
        MillingCase{ "values_without_gcode_write_nothing", { "--depth", "2", "set" },
                     settings([](GcodeSettings& s) { s.depth_mm = 2; }), false },
        MillingCase{ "every_option", { "--gcode", "--dialect", "linuxcnc", "--origin=centre", "--depth", "50",
                                       "--separator-depth", "0.001", "--step-down", "0.05", "--feed", "100000",
                                       "--plunge", "1", "--spindle", "0", "--dwell", "60", "--safe-z", "100",
                                       "--retract", "100" },
                     settings([](GcodeSettings& s) {
                         s.dialect = GcodeDialect::linuxcnc;
                         s.origin = GcodeOrigin::centre;
                         s.depth_mm = 50;
                         s.separator_depth_mm = 0.001;
                         s.step_down_mm = 0.05;
                         s.feed_mm_per_min = 100000;
                         s.plunge_mm_per_min = 1;
                         s.spindle_rpm = 0;
                         s.dwell_s = 60;
                         s.safe_z_mm = 100;
                         s.retract_mm = 100;
                     }) },
        MillingCase{ "the_other_words",
                     { "--gcode", "--dialect=grbl", "--origin", "tile", "--toolpath", "pockets", "--entry", "helix",
                       "--direction", "climb" },
                     GcodeSettings{} },
        MillingCase{ "the_template_as_before", { "--gcode", "--toolpath", "template", "--origin", "lower-left" },
                     settings([](GcodeSettings& s) {
                         s.toolpath = GcodeToolpath::template_path;
                         s.origin = GcodeOrigin::lower_left;
                     }) },
        MillingCase{ "the_pockets_words_and_numbers",
                     { "--gcode", "--cutter", "3.175", "--stepover", "5", "--entry", "plunge", "--ramp-angle", "30",
                       "--direction", "conventional", "--flutes", "8", "--origin", "centre" },
                     settings([](GcodeSettings& s) {
                         s.cutter_mm = 3.175;
                         s.stepover_percent = 5;
                         s.entry = PocketEntry::plunge;
                         s.ramp_angle_deg = 30;
                         s.direction = MillingDirection::conventional;
                         s.flutes = 8;
                         s.origin = GcodeOrigin::centre;
                     }) },
        // Read as doubles, in any notation the parameters take.
        MillingCase{ "decimal_forms", { "--gcode", "--depth", ".25", "--feed", "1.5e3", "--spindle", "+12000.5" },
                     settings([](GcodeSettings& s) {
                         s.depth_mm = 0.25;
                         s.feed_mm_per_min = 1500;
                         s.spindle_rpm = 12000.5;
                     }) },
        MillingCase{ "later_value_wins", { "--gcode", "--depth", "2", "--depth", "3" },
                     settings([](GcodeSettings& s) { s.depth_mm = 3; }) },
        // The retract height follows a lower safe Z unless it is given.
        MillingCase{ "low_safe_z_takes_the_retract_along", { "--gcode", "--safe-z", "0.2" },
                     settings([](GcodeSettings& s) {
                         s.safe_z_mm = 0.2;
                         s.retract_mm = 0.2;
                     }) },
        MillingCase{ "retract_up_to_the_safe_z", { "--gcode", "--retract", "3", "--safe-z", "3" },
                     settings([](GcodeSettings& s) {
                         s.safe_z_mm = 3;
                         s.retract_mm = 3;
                     }) },
        MillingCase{ "negative_zero_dwell", { "--gcode", "--dwell", "-0" },
                     settings([](GcodeSettings& s) { s.dwell_s = 0; }) }),
    testing::case_name<MillingCase>);
// clang-format on

struct MillingRefusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* message; // without "domino: "
    bool show_usage;
};

void PrintTo(const MillingRefusal& c, std::ostream* out)
{
    *out << c.name;
}

class MillingRefusalTest : public ::testing::TestWithParam<MillingRefusal> {};

TEST_P(MillingRefusalTest, GivesOneLine)
{
    const MillingRefusal& c = GetParam();
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->message, c.message);
    EXPECT_EQ(parsed.error->show_usage, c.show_usage);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, MillingRefusalTest,
    ::testing::Values(
        MillingRefusal{ "depth_above", { "--depth", "50.001" }, "--depth 50.001: expected a number from 0.001 to 50", false },
        MillingRefusal{ "separator_depth_below", { "--separator-depth", "0.0009" },
                        "--separator-depth 0.0009: expected a number from 0.001 to 50", false },
        MillingRefusal{ "step_down_zero", { "--step-down", "0" }, "--step-down 0: expected a number from 0.001 to 50", false },
        MillingRefusal{ "feed_below", { "--feed", "0.5" }, "--feed 0.5: expected a number from 1 to 100000", false },
        MillingRefusal{ "plunge_above", { "--plunge", "100001" }, "--plunge 100001: expected a number from 1 to 100000", false },
        MillingRefusal{ "spindle_negative", { "--spindle", "-1" }, "--spindle -1: expected 0 or a number from 1 to 100000", false },
        // Below 1 the spindle would start at S0, with the dwell: 0 leaves them out.
        MillingRefusal{ "spindle_below_one", { "--spindle", "0.00001" },
                        "--spindle 0.00001: expected 0 or a number from 1 to 100000", false },
        MillingRefusal{ "spindle_just_below_one", { "--spindle", "0.999" },
                        "--spindle 0.999: expected 0 or a number from 1 to 100000", false },
        MillingRefusal{ "dwell_above", { "--dwell", "61" }, "--dwell 61: expected a number from 0 to 60", false },
        MillingRefusal{ "safe_z_below", { "--safe-z", "0.05" }, "--safe-z 0.05: expected a number from 0.1 to 100", false },
        MillingRefusal{ "retract_below", { "--retract", "0.001" }, "--retract 0.001: expected a number from 0.01 to 100",
                        false },
        MillingRefusal{ "retract_above_the_default_safe_z", { "--retract", "6", "tile" },
                        "--retract 6: expected a number from 0.01 to the safe Z (5)", false },
        MillingRefusal{ "retract_above_a_safe_z_given_later", { "--retract", "2", "--safe-z", "1.5" },
                        "--retract 2: expected a number from 0.01 to the safe Z (1.5)", false },
        MillingRefusal{ "comma_decimal", { "--depth", "0,5" }, "--depth 0,5: expected a number from 0.001 to 50", false },
        MillingRefusal{ "not_a_number", { "--feed", "nan" }, "--feed nan: expected a number from 1 to 100000", false },
        MillingRefusal{ "infinite", { "--safe-z", "inf" }, "--safe-z inf: expected a number from 0.1 to 100", false },
        MillingRefusal{ "unit_after_number", { "--depth", "1mm" }, "--depth 1mm: expected a number from 0.001 to 50", false },
        MillingRefusal{ "dialect_word", { "--dialect", "fanuc" }, "--dialect fanuc: expected grbl|linuxcnc", false },
        MillingRefusal{ "dialect_number", { "--dialect", "1" }, "--dialect 1: expected grbl|linuxcnc", false },
        MillingRefusal{ "origin_spelt_otherwise", { "--origin", "center" },
                        "--origin center: expected tile|lower-left|centre", false },
        // The pockets' options, each at its limits.
        MillingRefusal{ "cutter_below", { "--cutter", "0.009" }, "--cutter 0.009: expected a number from 0.01 to 50", false },
        MillingRefusal{ "cutter_above", { "--cutter", "50.01" }, "--cutter 50.01: expected a number from 0.01 to 50", false },
        MillingRefusal{ "stepover_below", { "--stepover", "4.9" }, "--stepover 4.9: expected a number from 5 to 100", false },
        MillingRefusal{ "stepover_above", { "--stepover", "101" }, "--stepover 101: expected a number from 5 to 100", false },
        MillingRefusal{ "ramp_angle_below", { "--ramp-angle", "0.4" },
                        "--ramp-angle 0.4: expected a number from 0.5 to 30", false },
        MillingRefusal{ "ramp_angle_above", { "--ramp-angle", "31" }, "--ramp-angle 31: expected a number from 0.5 to 30",
                        false },
        MillingRefusal{ "flutes_zero", { "--flutes", "0" }, "--flutes 0: expected a whole number from 1 to 8", false },
        MillingRefusal{ "flutes_nine", { "--flutes", "9" }, "--flutes 9: expected a whole number from 1 to 8", false },
        MillingRefusal{ "flutes_half", { "--flutes", "2.5" }, "--flutes 2.5: expected a whole number from 1 to 8", false },
        MillingRefusal{ "toolpath_word", { "--toolpath", "pixels" }, "--toolpath pixels: expected pockets|template", false },
        MillingRefusal{ "entry_word", { "--entry", "spiral" }, "--entry spiral: expected helix|ramp|plunge", false },
        MillingRefusal{ "direction_word", { "--direction", "up" }, "--direction up: expected climb|conventional", false },
        MillingRefusal{ "missing_value", { "tile", "--depth" }, "option '--depth' needs a value", true },
        MillingRefusal{ "gcode_with_value", { "--gcode=yes" }, "option '--gcode' takes no value", true },
        MillingRefusal{ "no_prefix", { "--gc" }, "unknown option '--gc'", true }),
    testing::case_name<MillingRefusal>);
// clang-format on

// The section of the board after the G-code's: --sheet and each option of
// the board with its range and default, --sheet-only, the board's zero.
TEST(MillingHelpTest, TheHelpHoldsTheSectionOnTheBoard)
{
    const std::string section = board_help_text();
    for (const char* line :
         { "  --sheet WxH               lay the 28 tiles out on a board of W x H mm",
           "  --gap MM                  between the tiles and from the board's edge, at least the outline cutter plus "
           "1 mm, 0 to 100 (default the outline cutter plus 2 mm)\n",
           "  --stock MM                the board's thickness, 1 to 100 (default 10)\n",
           "  --cut-through MM          how far the outlines cut below the board, 0 to 2 (default 0.2)\n",
           "  --tabs N                  tabs a tile, over its long sides, that hold it in the board, 0 to 8 (default "
           "4)\n",
           "  --tab-width MM            each tab's length along the outline, 0.5 to 20 (default 3)\n",
           "  --tab-height MM", "(default 1)\n",
           "  --outline-cutter MM       the end mill that cuts the tiles out, 0.01 to 50 (default the cutter)\n",
           "  --sheet-only              write the board's files alone", "X0 Y0 is the board's lower-left corner" })
        EXPECT_NE(section.find(line), std::string::npos) << line;
}

TEST(MillingHelpTest, TheHelpHoldsTheSectionOnGcode)
{
    const std::string help = help_text();
    EXPECT_NE(
        help.find("\n\n" + wrapped_help(milling_help_text()) + "\n" + wrapped_help(board_help_text()) + "\nOther:\n"),
        std::string::npos)
        << help;
    const std::string section = milling_help_text();
    for (const char* line :
         { "  --gcode                   also write a G-code program",
           "  --dialect grbl|linuxcnc   the controller: GRBL 1.1 (dom1_UL.nc) or LinuxCNC (dom1_UL.ngc) (default "
           "grbl)\n",
           "  --origin tile|lower-left|centre  where X0 Y0 lies: the tile's lower-left corner, the picture's, or the "
           "picture's centre (default tile)\n",
           "  --toolpath pockets|template  what the program mills",
           "  --cutter MM               the end mill's diameter (pockets), 0.01 to 50 (default the head diameter)\n",
           "  --flutes N                the cutter's flutes, for the chip load in the comment block, 1 to 8 (default "
           "2)\n",
           "  --depth MM                depth of the pips below the top face, 0.001 to 50 (default 1)\n",
           "  --step-down MM            the thickest layer, 0.001 to 50 (default half the cutter)",
           "  --spindle RPM             spindle speed, 0 or 1 to 100000 (default 10000); 0 leaves out M3, M5 and the "
           "dwell\n",
           "  --retract MM              height above the top face between the cuts of one element, 0.01 to the safe Z",
           "Z0 the top face of the" })
        EXPECT_NE(section.find(line), std::string::npos) << line;
    // Every option of the table is there.
    for (const MillingOption& option : milling_options)
        EXPECT_NE(section.find("  --" + std::string(option.name) + " "), std::string::npos) << option.name;
}

class MillingWindowTest : public testing::TempDirTest {};

TEST_F(MillingWindowTest, TheOptionsHoldForTheWholeRun)
{
    ScriptedConsole console;
    PaletteGenerator palette;
    Program program{ console, palette };
    program.set_start_values(parse_command_line({ "--gcode", "--depth", "0.7", "--dialect", "linuxcnc" }).line);
    // The first start restarts once to write the factory file, "o" once more.
    console.push_keys({ "", "o", "" });
    EXPECT_THROW(program.run(), ScriptFinished);
    EXPECT_EQ(program.restart_count(), 2);
    const ExportOptions& options = program.state().exports.options;
    EXPECT_TRUE(options.gcode);
    EXPECT_EQ(options.gcode_settings.depth_mm, 0.7);
    EXPECT_EQ(options.gcode_settings.dialect, GcodeDialect::linuxcnc);
}

} // namespace
} // namespace domino
