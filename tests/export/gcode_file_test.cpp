// The G-code program of the template: its numbers and names, the final owner
// of every plotted pixel, the layers, the text of a small lopsided picture in
// both layouts and both dialects, its size limit; and the programs of real
// tiles as the export writes them, read by LinuxCNC's interpreter rs274 and
// by cncjs's gcode-toolpath and followed over the bitmap files
// (tests/export/gcode_check.py), the same in a German locale, and never a
// byte of the other files changed.
#include "export/gcode_file.h"

#include "base/numeric.h"
#include "console/scripted_console.h"
#include "export/export.h"
#include "export/test_support.h"
#include "params/drawn_values.h"
#include "support/case_name.h"
#include "support/must_run.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include <gtest/gtest.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::CommaPunctuation;
using testing::GermanLocale;
using testing::read_bytes;
using testing::read_text;
using testing::RecordingObserver;
using testing::write_text;

// --- Numbers and names -----------------------------------------------------------------

struct UnitsCase {
    const char* name;
    // In units of 0.0001 mm, the finest step the program text can hold: 50000 is 5 mm, 1500 is
    // 0.15 mm and -714 is -0.0714 mm.
    std::int64_t units;
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const UnitsCase& c, std::ostream* out)
{
    *out << c.name;
}

class GcodeUnitsTextTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(GcodeUnitsTextTest, HasAtMostFourDecimalsAndNoExponentInAnyLocale)
{
    // std::locale::global returns the locale it replaces, which is kept to be put back. A stream
    // made while the facet is installed takes it over, so a number written through a plain stream
    // would show up here as a difference in the text.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string text = gcode_units_text(GetParam().units);
    // Put back before the comparison, so that neither the failure message nor a later test runs
    // under the comma facet.
    std::locale::global(previous);
    EXPECT_EQ(text, GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, GcodeUnitsTextTest,
    ::testing::Values(UnitsCase{ "zero", 0, "0" }, UnitsCase{ "whole", 50000, "5" },
                      UnitsCase{ "thousands_not_grouped", 1000000000, "100000" },
                      UnitsCase{ "four_decimals", 12345678, "1234.5678" },
                      UnitsCase{ "trailing_zeros_dropped", 1500, "0.15" },
                      UnitsCase{ "leading_zeros_kept", 50, "0.005" },
                      UnitsCase{ "negative", -714, "-0.0714" }, UnitsCase{ "negative_whole", -10000, "-1" },
                      UnitsCase{ "tenth_of_a_thousandth", 1, "0.0001" }),
    testing::case_name<UnitsCase>);
// clang-format on

TEST(GcodeUnitsTest, RoundsToTheUnitAndRefusesWhatCannotBeWritten)
{
    // The value is multiplied by 10000 and rounded to the nearest whole unit: -1/14 mm is -714.28
    // units and gives -714, while 0.00014 and 0.00016 mm are 1.4 and 1.6 units and give 1 and 2.
    EXPECT_EQ(gcode_units(0.15), 1500);
    EXPECT_EQ(gcode_units(-1.0 / 14), -714);
    EXPECT_EQ(gcode_units(10.8750000001), 108750);
    EXPECT_EQ(gcode_units(0.00014), 1);
    EXPECT_EQ(gcode_units(0.00016), 2);
    // The largest length tried that is still accepted: 1e11 mm is 1e15 units. One tenth more gives
    // nothing, as do NaN and infinity, so a caller has to test the optional before using it.
    EXPECT_EQ(gcode_units(1e11), 1000000000000000);
    EXPECT_EQ(gcode_units(1.1e11), std::nullopt);
    EXPECT_EQ(gcode_units(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(gcode_units(-std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(GcodeNameTest, SitsBesideTheOneBitFileWithTheDialectsEnding)
{
    // The program keeps the stem of the one-bit file and swaps the ending by dialect, .nc for GRBL
    // and .ngc for LinuxCNC. The exports further down look for their files under these names.
    EXPECT_EQ(gcode_name_for("dom1_34.bmp", GcodeDialect::grbl), "dom1_34.nc");
    EXPECT_EQ(gcode_name_for("dom1_80.bmp", GcodeDialect::linuxcnc), "dom1_80.ngc");
}

// --- The final owners -------------------------------------------------------------------

struct OwnersCase {
    const char* name;
    std::vector<PlotRun> plotted; // in plotting order
    std::vector<OwnedRun> owners;
};

void PrintTo(const OwnersCase& c, std::ostream* out)
{
    *out << c.name;
}

class FinalOwnersTest : public ::testing::TestWithParam<OwnersCase> {};

// The place in the list decides who owns a pixel, not the element number: columns 0 to 4 by
// element 5, then 2 to 3 by element 1, leave 5 on 0 to 1, 1 on 2 to 3 and 5 on 4. Neighbouring
// pixels of one element in a row come back as a single run, in order of row and then column.
TEST_P(FinalOwnersTest, AreTheLastPlotOfEveryPixelRowByRow)
{
    RecordedPlots plots;
    // Set by hand because the runs are filled in without a recorder. Both sizes lie well beyond
    // the largest row (7) and column (12) of the cases, so no run touches the border of the
    // picture.
    plots.standing_width_px = 40;
    plots.standing_height_px = 40;
    plots.runs = GetParam().plotted;
    const std::vector<OwnedRun> owners = final_owners(plots);
    // Fatal on purpose: the loop below indexes both lists with the same i and would read past the
    // end of the shorter one.
    ASSERT_EQ(owners.size(), GetParam().owners.size());
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const OwnedRun& got = owners[i];
        const OwnedRun& want = GetParam().owners[i];
        EXPECT_EQ(got.row, want.row) << "run " << i;
        EXPECT_EQ(got.first_column, want.first_column) << "run " << i;
        EXPECT_EQ(got.last_column, want.last_column) << "run " << i;
        EXPECT_EQ(got.element, want.element) << "run " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, FinalOwnersTest,
    ::testing::Values(
        OwnersCase{ "a_pass_drawn_twice_is_one_run", { { 3, 2, 9, 1 }, { 3, 2, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "overlapping_passes_of_one_element_join", { { 3, 2, 6, 1 }, { 3, 5, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "touching_passes_join", { { 3, 2, 4, 1 }, { 3, 5, 9, 1 } }, { { 3, 2, 9, 1 } } },
        OwnersCase{ "a_gap_keeps_two_runs", { { 3, 2, 4, 1 }, { 3, 6, 9, 1 } }, { { 3, 2, 4, 1 }, { 3, 6, 9, 1 } } },
        OwnersCase{ "a_later_element_overwrites_the_middle", { { 0, 0, 9, 1 }, { 0, 3, 5, 2 } },
                    { { 0, 0, 2, 1 }, { 0, 3, 5, 2 }, { 0, 6, 9, 1 } } },
        OwnersCase{ "an_earlier_element_covered_whole_is_gone", { { 0, 3, 5, 1 }, { 0, 0, 9, 2 } }, { { 0, 0, 9, 2 } } },
        OwnersCase{ "three_layered_plots", { { 0, 0, 9, 1 }, { 0, 2, 7, 2 }, { 0, 4, 5, 3 } },
                    { { 0, 0, 1, 1 }, { 0, 2, 3, 2 }, { 0, 4, 5, 3 }, { 0, 6, 7, 2 }, { 0, 8, 9, 1 } } },
        OwnersCase{ "the_last_plot_wins_also_for_an_earlier_number", { { 0, 0, 4, 5 }, { 0, 2, 3, 1 } },
                    { { 0, 0, 1, 5 }, { 0, 2, 3, 1 }, { 0, 4, 4, 5 } } },
        OwnersCase{ "rows_and_columns_sorted", { { 7, 10, 12, 2 }, { 1, 5, 5, 1 }, { 7, 0, 3, 1 } },
                    { { 1, 5, 5, 1 }, { 7, 0, 3, 1 }, { 7, 10, 12, 2 } } },
        OwnersCase{ "nothing_plotted", {}, {} }),
    testing::case_name<OwnersCase>);
// clang-format on

// --- Layers -------------------------------------------------------------------------------

struct LayersCase {
    const char* name;
    double depth_mm;
    double step_down_mm;
    std::vector<std::int64_t> depths; // units of 0.0001 mm
};

void PrintTo(const LayersCase& c, std::ostream* out)
{
    *out << c.name;
}

class LayerDepthsTest : public ::testing::TestWithParam<LayersCase> {};

// The number of layers is the depth divided by the step-down, rounded up, and the depth is then
// shared out equally: 0.3 mm at 0.11 mm is 2.73, so 3 layers of 0.1 mm rather than two full ones
// and a thin rest.
TEST_P(LayerDepthsTest, AreCeilOfDepthOverStepDownEqualLayers)
{
    const LayersCase& c = GetParam();
    const std::vector<std::int64_t> depths = layer_depths(c.depth_mm, c.step_down_mm);
    EXPECT_EQ(depths, c.depths);
    // None thicker than the step-down, all within a unit of each other.
    std::int64_t thinnest = std::numeric_limits<std::int64_t>::max();
    std::int64_t thickest = 0;
    // The depths count from the top face, so a layer's thickness is its depth less that of the
    // layer above, starting from 0. For 12, 23, 35 the thicknesses are 12, 11 and 12.
    std::int64_t above = 0;
    for (const std::int64_t depth : depths) {
        thinnest = std::min(thinnest, depth - above);
        thickest = std::max(thickest, depth - above);
        above = depth;
    }
    // The small allowance covers the product in floating point, which may come out a hair below
    // the whole number of units meant.
    EXPECT_LE(static_cast<double>(thickest), c.step_down_mm * 10000 + 1e-9);
    // Rounding each depth to a unit makes thicknesses differ by one at most: the seven layers of
    // 0.5 mm are 714, 715, 714, 714, 714, 715 and 714 units.
    EXPECT_LE(thickest - thinnest, 1);
}

std::vector<std::int64_t> factory_pip_layers()
{
    // 1 mm in 14 layers: k / 14 mm to the unit.
    std::vector<std::int64_t> depths;
    // Each depth is rounded from its own k / 14 instead of adding up a rounded thickness: 14 times
    // 714 would end at 9996 units, while this ends exactly at 10000.
    for (int k = 1; k <= 14; ++k)
        depths.push_back(static_cast<std::int64_t>(std::lround(k * 10000.0 / 14)));
    return depths;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Depths, LayerDepthsTest,
    ::testing::Values(
        LayersCase{ "factory_pips", 1, 0.075, factory_pip_layers() },
        LayersCase{ "factory_separator", 0.5, 0.075, { 714, 1429, 2143, 2857, 3571, 4286, 5000 } },
        LayersCase{ "one_layer_for_an_end_mill", 1, 1.5875, { 10000 } },
        LayersCase{ "exact_multiple", 1, 0.25, { 2500, 5000, 7500, 10000 } },
        LayersCase{ "a_remainder", 0.3, 0.11, { 1000, 2000, 3000 } },
        LayersCase{ "step_down_as_deep_as_the_element", 2, 2, { 20000 } },
        LayersCase{ "shallowest", 0.001, 50, { 10 } },
        // 0.00175 mm is taken as 0.0017: three layers, none thicker.
        LayersCase{ "step_down_beyond_four_decimals", 0.0035, 0.00175, { 12, 23, 35 } }),
    testing::case_name<LayersCase>);
// clang-format on

// --- The program of a small picture ------------------------------------------------------

// A standing picture 6 px wide and 4 high at a 0.5 mm head: pip 1 on rows 0
// to 2 (its middle pass drawn twice), the separator across row 3, pip 3 a
// single pixel (a step) at the top right.
RecordedPlots small_plots()
{
    // Rows count from the top and columns from the left. At 0.5 mm a pixel, the centre of column c
    // in row r lies at X (c + 0.5) * 0.5 and Y (4 - r - 0.5) * 0.5 in the standing program, so row
    // 3 is milled at Y0.25 and row 0 at Y1.75.
    PlotRecorder recorder(6, 4);
    recorder.begin_element(1, ElementKind::pip);
    recorder.plot_run(1, 1, 4, 1);
    recorder.plot_run(1, 1, 4, 1);
    recorder.plot_run(0, 2, 3, 1);
    recorder.plot_run(2, 1, 3, 1);
    recorder.begin_element(2, ElementKind::separator);
    recorder.plot_run(3, 0, 5, 2);
    recorder.begin_element(3, ElementKind::pip);
    // The point falls into column 5 of row 0, the pixel whose centre is X2.75 Y1.75 when standing.
    // The program goes to that centre and not to the point plotted.
    recorder.plot_step(StepPoint{ 5.5f, 0.2f }, 3);
    return recorder.plots();
}

GcodeTile small_tile(bool lying, GcodeDialect dialect = GcodeDialect::grbl)
{
    GcodeTile tile;
    tile.one_bit_name = "dom1_21.bmp";
    tile.element_name = "dom4_21.bmp";
    tile.program_name = gcode_name_for(tile.one_bit_name, dialect);
    // Filled by position, so the order of the fields matters: tile 2|1, 3 x 6 mm, separator 60
    // percent, spacing 0.9, pips 20 percent, head 0.5 mm, and the orientation last. The tile size
    // reaches the program's comments from here, while the picture size there comes from the pixels
    // and the head: 6 x 4 px is 3 x 2 mm.
    tile.working = WorkingValues{ 2, 1, 3, 6, 60, 0.9f, 20, 0.5f, 1, 1, lying ? 1.0f : 0.0f };
    // The file of a lying tile has width and height swapped against the standing picture that
    // small_plots records. The sizes, the flag and the orientation above have to agree, since the
    // path is turned to match the file.
    tile.file_width_px = lying ? 4 : 6;
    tile.file_height_px = lying ? 6 : 4;
    tile.lying = lying;
    tile.head_mm = 0.5;
    return tile;
}

// Pips 0.3 mm deep and the separator 0.2 mm in layers of 0.1 mm.
GcodeSettings small_settings()
{
    // What is not set here keeps its default, and the expected texts below spell those defaults
    // out: feed 300, plunge 100, retract 0.5, safe Z 5, spindle 10000 and dwell 2. Changing a
    // default means changing these texts too.
    GcodeSettings settings;
    settings.depth_mm = 0.3;
    settings.separator_depth_mm = 0.2;
    settings.step_down_mm = 0.1;
    return settings;
}

// Gives back a string of its own, so a caller may pass a program that is a temporary and keep the
// text after it is gone.
std::string program_text(const GcodeProgram& program)
{
    return std::string(program.text());
}

// The lines of a text from the first line `from` on.
std::string lines_from(const std::string& text, const std::string& from)
{
    // The newlines on both sides make it match a whole line and not the start of a longer one; the
    // + 1 then drops the leading newline. A line that is missing gives an empty string, which
    // fails the comparison in the caller. The very first line of a text is not found, as no
    // newline stands before it.
    const std::size_t at = text.find("\n" + from + "\n");
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// The time follows from the moves: 24 mm along the paths at 300 mm/min are 4.8 s and 2.3 mm of
// plunges at 100 mm/min are 1.4 s, together about 6 s. The plunges are counted from the retract
// height, so the first one of an element is 0.5 + 0.1 mm.
const std::string small_comments = "(dom1_21.nc: domino tile 2|1 for GRBL 1.1)\n"
                                   "(the white pixels of dom1_21.bmp, depths by dom4_21.bmp)\n"
                                   "(tile 3 x 6 mm, standing, round pips of 20 percent)\n"
                                   "(pip spacing 0.9, separator 60 percent of the width in 1 pass)\n"
                                   "(head diameter 0.5 mm, one pixel of the picture)\n"
                                   "(picture 6 x 4 pixels, 3 x 2 mm)\n"
                                   "(X0 Y0 at the picture's lower-left corner, X right, Y up as the BMP shows it)\n"
                                   "(Z0 at the top face of the stock, Z up)\n"
                                   "(pips 0.3 mm deep in 3 layers of 0.1 mm)\n"
                                   "(separator 0.2 mm deep in 2 layers of 0.1 mm)\n"
                                   "(step-down at most 0.1 mm)\n"
                                   "(feed 300 mm/min, plunge 100 mm/min)\n"
                                   "(retract 0.5 mm, safe Z 5 mm)\n"
                                   "(spindle 10000 rpm clockwise, dwell 2 s)\n"
                                   "(elements in milling order: 2 1 3)\n"
                                   "(rapid travel 37.3 mm, in element-file order 39.8 mm)\n"
                                   "(estimated cutting time 6 s, rapids not counted)\n"
                                   "(dialect GRBL 1.1)\n";

// A word is written only when its value changes: the cut to the next row is a bare Y, and F comes
// back only where plunge and feed alternate, so the second and third plunge of pip 3 carry none.
// The move to pip 3 has no Y because pip 1 ended on the same row. The last layer of an element has
// no way back; the head lifts where the cut ends.
TEST(GcodeProgramTest, StandingMillsEachElementLayerByLayerAlongItsPath)
{
    // The separator's start is nearest X0 Y0; it is cut along row 3, the head
    // goes back along it and cuts it again deeper. Pip 1 starts at its longest
    // run (row 1, at 2.25 1.25 mm): cut to its other end, down one row where
    // both rows share the column, along row 2, then over row 1, which is cut
    // already, straight on into row 0 and along it; back over rows 0 and 1 to
    // the start for the next layer. Pip 3, a lone pixel, is three plunges.
    const GcodeProgram program = make_gcode_program(small_plots(), true, small_tile(false), small_settings());
    ASSERT_FALSE(program.too_large);
    // Laid out by hand: one line of the program a line.
    // clang-format off
    EXPECT_EQ(program_text(program), small_comments +
              "G21\nG90\nG17\nG94\nG54\n"
              "G0 Z5\nM3 S10000\nG4 P2\n"
              "G0 X0.25 Y0.25\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 X2.75 F300\n"
              "G1 X0.25\n"
              "G1 Z-0.2 F100\nG1 X2.75 F300\n"
              "G0 Z5\n"
              "G0 X2.25 Y1.25\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 X0.75 F300\nG1 Y0.75\nG1 X1.75\nG1 Y1.75\nG1 X1.25\n"
              "G1 Y1.25\nG1 X2.25\n"
              "G1 Z-0.2 F100\nG1 X0.75 F300\nG1 Y0.75\nG1 X1.75\nG1 Y1.75\nG1 X1.25\n"
              "G1 Y1.25\nG1 X2.25\n"
              "G1 Z-0.3 F100\nG1 X0.75 F300\nG1 Y0.75\nG1 X1.75\nG1 Y1.75\nG1 X1.25\n"
              "G0 Z5\n"
              "G0 X2.75\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 Z-0.2\nG1 Z-0.3\n"
              "G0 Z5\nM5\nM30\n");
    // clang-format on
    EXPECT_EQ(program.figures.element_order, (std::vector<int>{ 2, 1, 3 }));
    // 5 up; 0.35 over and 4.5 down; 5.2 up, 1.12 over, 4.5 down; 5.3 up, 1.5
    // over, 4.5 down; 5.3 up.
    EXPECT_NEAR(program.figures.rapid_mm, 37.27, 0.01);
}

// The order changes with the layout, as each next element is chosen from where the head stands.
// Pip 1 begins 1.06 mm from X0 Y0 against 1.77 mm for the separator. It ends at X1.25 Y1.75, from
// where the separator's end at Y2.75 is 1.12 mm away and the one at Y0.25 is 1.58 mm, so the
// separator is now cut from its upper end.
TEST(GcodeProgramTest, LyingTurnsThePathAsTheOneBitFileIsTurned)
{
    // Lying, the standing point (x, y) is file column y and row x from the
    // bottom: pip 1's longest run (row 1) runs up the file at X 0.75 mm from
    // Y 0.75 to 2.25 mm, and its start is now the nearest to X0 Y0.
    const std::string text = program_text(make_gcode_program(small_plots(), true, small_tile(true), small_settings()));
    // clang-format off
    EXPECT_EQ(lines_from(text, "G0 X0.75 Y0.75"),
              "G0 X0.75 Y0.75\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 Y2.25 F300\nG1 Y1.75\nG1 X0.25\nG1 Y1.25\nG1 X0.75\nG1 Y0.75\nG1 X1.25\nG1 Y1.75\n"
              "G1 X0.75\nG1 Y0.75\n"
              "G1 Z-0.2 F100\nG1 Y2.25 F300\nG1 Y1.75\nG1 X0.25\nG1 Y1.25\nG1 X0.75\nG1 Y0.75\nG1 X1.25\nG1 Y1.75\n"
              "G1 X0.75\nG1 Y0.75\n"
              "G1 Z-0.3 F100\nG1 Y2.25 F300\nG1 Y1.75\nG1 X0.25\nG1 Y1.25\nG1 X0.75\nG1 Y0.75\nG1 X1.25\nG1 Y1.75\n"
              "G0 Z5\n"
              "G0 X1.75 Y2.75\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 Y0.25 F300\nG1 Y2.75\nG1 Z-0.2 F100\nG1 Y0.25 F300\n"
              "G0 Z5\n"
              "G0 X0.25 Y2.75\nG0 Z0.5\n"
              "G1 Z-0.1 F100\nG1 Z-0.2\nG1 Z-0.3\n"
              "G0 Z5\nM5\nM30\n");
    // clang-format on
    EXPECT_NE(text.find("(picture 4 x 6 pixels, 2 x 3 mm)\n"), std::string::npos);
    EXPECT_NE(text.find("(tile 3 x 6 mm, lying, round pips of 20 percent)\n"), std::string::npos);
}

TEST(GcodeProgramTest, TheFrameFollowsTheDialectTheSpindleAndTheOrigin)
{
    struct FrameCase {
        const char* name;
        // LinuxCNC gets three more words at the start, G40, G49 and G80, and ends with M2 where
        // GRBL ends with M30.
        GcodeDialect dialect;
        double spindle_rpm;
        // A speed of 0 leaves out M3 and M5, and the dwell with them even when dwell_s is set. A
        // dwell of 0 leaves out just the G4 line and the spindle still starts.
        double dwell_s;
        GcodeOrigin origin;
        const char* head; // from G21 to the first element's start
        const char* tail; // from the last lift on
    };
    // clang-format off
    const FrameCase cases[] = {
        { "linuxcnc", GcodeDialect::linuxcnc, 10000, 2, GcodeOrigin::lower_left,
          "G21\nG90\nG17\nG94\nG54\nG40\nG49\nG80\nG0 Z5\nM3 S10000\nG4 P2\nG0 X0.25 Y0.25\n", "G0 Z5\nM5\nM2\n" },
        { "no_spindle", GcodeDialect::grbl, 0, 2, GcodeOrigin::lower_left,
          "G21\nG90\nG17\nG94\nG54\nG0 Z5\nG0 X0.25 Y0.25\n", "G0 Z5\nM30\n" },
        { "no_dwell", GcodeDialect::grbl, 12000.5, 0, GcodeOrigin::lower_left,
          "G21\nG90\nG17\nG94\nG54\nG0 Z5\nM3 S12000.5\nG0 X0.25 Y0.25\n", "G0 Z5\nM5\nM30\n" },
        // The picture is 3 x 2 mm: its centre at 1.5 1, so the separator's
        // start (0.25 0.25) is -1.25 -0.75, and pip 1 (at -0.75 0.25) is nearest.
        { "centre", GcodeDialect::grbl, 10000, 2, GcodeOrigin::centre,
          "G21\nG90\nG17\nG94\nG54\nG0 Z5\nM3 S10000\nG4 P2\nG0 X-0.75 Y0.25\n", "G0 Z5\nM5\nM30\n" },
    };
    // clang-format on
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        GcodeSettings settings = small_settings();
        settings.dialect = c.dialect;
        settings.spindle_rpm = c.spindle_rpm;
        settings.dwell_s = c.dwell_s;
        settings.origin = c.origin;
        const std::string text =
            program_text(make_gcode_program(small_plots(), true, small_tile(false, c.dialect), settings));
        // The comment block above G21 differs from case to case and is cut off here; the + 1 steps
        // over the newline that belongs to the last comment.
        const std::string from_g21 = text.substr(text.find("\nG21\n") + 1);
        EXPECT_EQ(from_g21.substr(0, std::string(c.head).size()), c.head);
        // The sizes are unsigned: with a text shorter than the tail, the subtraction below would
        // wrap round and substr would throw instead of showing a failed comparison.
        ASSERT_GE(text.size(), std::string(c.tail).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.tail).size()), c.tail);
    }
}

// With no element to mill the frame is still written in full, so the lift to the safe Z stands
// twice, once before the spindle starts and once before it stops. There is no G1 at all, which is
// why the estimated time is 0 s.
TEST(GcodeProgramTest, APictureWithoutWhitePixelsStartsLiftsAndEnds)
{
    RecordedPlots nothing;
    nothing.standing_width_px = 6;
    nothing.standing_height_px = 4;
    const GcodeProgram program = make_gcode_program(nothing, true, small_tile(false), small_settings());
    ASSERT_FALSE(program.too_large);
    const std::string text = program_text(program);
    EXPECT_EQ(text.substr(text.find("\nG21\n") + 1),
              "G21\nG90\nG17\nG94\nG54\nG0 Z5\nM3 S10000\nG4 P2\nG0 Z5\nM5\nM30\n");
    EXPECT_NE(text.find("(elements in milling order: none)\n"), std::string::npos);
    EXPECT_NE(text.find("(estimated cutting time 0 s, rapids not counted)\n"), std::string::npos);
}

TEST(GcodeProgramTest, IsLeftOutOnceItWouldExceedItsLimit)
{
    const std::string whole =
        program_text(make_gcode_program(small_plots(), true, small_tile(false), small_settings()));
    // The limit counts every byte of the finished text, comments included, and is itself still
    // allowed.
    const GcodeProgram at_limit =
        make_gcode_program(small_plots(), true, small_tile(false), small_settings(), whole.size());
    EXPECT_FALSE(at_limit.too_large) << "exactly at the limit it is written";
    EXPECT_EQ(program_text(at_limit), whole);
    // One byte less and the program is given up as a whole: the text is empty, not cut off, so a
    // caller has to look at too_large before writing it.
    const GcodeProgram beyond =
        make_gcode_program(small_plots(), true, small_tile(false), small_settings(), whole.size() - 1);
    EXPECT_TRUE(beyond.too_large);
    EXPECT_TRUE(beyond.text().empty());
    EXPECT_TRUE(make_gcode_program(small_plots(), true, small_tile(false), small_settings(), 100).too_large)
        << "the moves alone exceed it";
    // The second argument says whether the recording is complete. An incomplete one is refused in
    // the same way as a text that is too long, because a program made from it would leave pixels
    // unmilled.
    EXPECT_TRUE(make_gcode_program(small_plots(), false, small_tile(false), small_settings()).too_large)
        << "runs were dropped while recording";
}

TEST(GcodeProgramTest, FiguresAreThoseOfTheMovesWritten)
{
    // Layers repeated from the second one get the figures of their own
    // depths: the program's figures against a sum over its moves.
    GcodeSettings settings = small_settings();
    // 1.3 mm at 0.2 mm gives 7 layers that cannot be equal in whole units: the depths are 1857,
    // 3714, 5571, 7429 and so on, so some layers are 1857 units thick and others 1858. The
    // separator, 0.2 mm deep, is a single layer.
    settings.depth_mm = 1.3;
    settings.step_down_mm = 0.2;
    const GcodeProgram program = make_gcode_program(small_plots(), true, small_tile(false), settings);
    // The head is taken to start at 0 on all three axes, as the program's own figures do, so the
    // first lift to the safe Z counts as 5 mm of rapid travel. Position and feed carry over from
    // line to line, since a move names only what changes.
    double x = 0;
    double y = 0;
    double z = 0;
    double feed = 0;
    double rapid_mm = 0;
    double minutes = 0;
    std::istringstream lines{ std::string(program.text()) };
    std::string line;
    while (std::getline(lines, line)) {
        // The space matters: without it G17 would pass for a G1 move. Comments, the dwell G4 and
        // the M lines are skipped as well, so neither the dwell nor the spindle enters the sums.
        if (!line.starts_with("G0 ") && !line.starts_with("G1 "))
            continue;
        std::istringstream words(line.substr(3));
        double nx = x;
        double ny = y;
        double nz = z;
        std::string word;
        while (words >> word) {
            const double value = std::stod(word.substr(1));
            (word[0] == 'X' ? nx : word[0] == 'Y' ? ny : word[0] == 'Z' ? nz : feed) = value;
        }
        // The straight length over all three axes. A G0 adds it to the rapid travel in mm; a G1
        // adds it divided by the feed in force, which gives minutes because the feed is in mm per
        // minute.
        const double length = std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y) + (nz - z) * (nz - z));
        (line[1] == '0' ? rapid_mm : minutes) += line[1] == '0' ? length : length / feed;
        x = nx;
        y = ny;
        z = nz;
    }
    EXPECT_NEAR(program.figures.rapid_mm, rapid_mm, 1e-9);
    // The tolerance is tight enough to show a layer taken one unit too thick: 0.0001 mm of plunge
    // at 100 mm/min is 1e-6 minutes, a thousand times the 1e-9 allowed.
    EXPECT_NEAR(program.figures.cutting_minutes, minutes, 1e-9);
    EXPECT_EQ(z, 5) << "it ends at the safe Z";
}

TEST(GcodePlotTeeTest, ForwardsEveryCallAndRecordsTheRuns)
{
    // What reaches the wrapped target.
    struct Counting final : PlotTarget {
        void begin_element(int, ElementKind) override { ++elements; }
        void plot_pass(StepPoint, StepPoint, int) override { ++passes; }
        void plot_step(StepPoint, int) override { ++steps; }
        void plot_run(std::int64_t, std::int64_t, std::int64_t, int) override { ++runs; }
        int elements = 0;
        int passes = 0;
        int steps = 0;
        int runs = 0;
    } next;
    GcodePlotTee tee(next, 10, 5);
    tee.begin_element(1, ElementKind::pip);
    tee.plot_pass(StepPoint{ 0, 0 }, StepPoint{ 3, 0 }, 1);
    // Columns -2 and -1 lie left of the picture, so columns 0 to 3 are recorded, while the wrapped
    // target still gets its one call.
    tee.plot_run(0, -2, 3, 1);
    tee.plot_step(StepPoint{ 9.5f, 4.5f }, 1);
    tee.plot_step(StepPoint{ 10.5f, 4.5f }, 1); // outside the picture
    EXPECT_EQ(next.elements, 1);
    EXPECT_EQ(next.passes, 1);
    EXPECT_EQ(next.steps, 2);
    EXPECT_EQ(next.runs, 1);
    // Two runs from five calls: the clipped run and the step at column 9, the last of a picture 10
    // px wide. The pass is passed on without adding a run, and the step at column 10 falls
    // outside. Fatal, because the lines below index the list.
    ASSERT_EQ(tee.plots().runs.size(), 2u);
    EXPECT_EQ(tee.plots().runs[0].first_column, 0) << "clipped to the picture";
    EXPECT_EQ(tee.plots().runs[1].first_column, 9);
    EXPECT_EQ(tee.plots().elements.size(), 1u);
    // Leaving out what lies outside the picture does not make the recording incomplete; otherwise
    // a tile whose pips reach over the edge could get no program.
    EXPECT_TRUE(tee.complete());
}

// Every small program above, written to a file and read back by the readers.
class GcodeReadBackTest : public testing::TempDirTest {};

TEST_F(GcodeReadBackTest, TheSmallProgramsReadWithoutAFault)
{
    RecordedPlots nothing;
    nothing.standing_width_px = 6;
    nothing.standing_height_px = 4;
    write_text("standing.nc",
               program_text(make_gcode_program(small_plots(), true, small_tile(false), small_settings())));
    write_text("lying.nc", program_text(make_gcode_program(small_plots(), true, small_tile(true), small_settings())));
    write_text("nothing.nc", program_text(make_gcode_program(nothing, true, small_tile(false), small_settings())));
    GcodeSettings linuxcnc = small_settings();
    // One program takes together what changes the frame: the extra words and the M2 of LinuxCNC,
    // the negative coordinates of a centred origin, and no spindle or dwell line.
    linuxcnc.dialect = GcodeDialect::linuxcnc;
    linuxcnc.origin = GcodeOrigin::centre;
    linuxcnc.spindle_rpm = 0;
    write_text("linuxcnc_centre_no_spindle.ngc",
               program_text(make_gcode_program(small_plots(), true, small_tile(false, linuxcnc.dialect), linuxcnc)));
    testing::expect_programs_read_back(".");
}

// --- Real tiles ----------------------------------------------------------------------------

class GcodeExportTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        set_factory_working_values(params.working);
        // Worked out from the width, so it has to follow the factory values, which set that width.
        params.working.height_mm = drawn_height_mm(params.working.width_mm);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
    }

    // Exports the working values with `options` into a folder of its own and
    // returns that folder.
    fs::path export_into(const std::string& folder, const ExportOptions& options, ExportObserver* observer = nullptr)
    {
        const fs::path previous = fs::current_path();
        fs::create_directories(folder);
        // The export writes into the current directory, a setting of the whole process, so the
        // folder is made current for the call and the previous one put back after it.
        fs::current_path(folder);
        ExportState exports;
        exports.options = options;
        exports.observer = observer;
        // A copy for each export, so that two exports in one test start from the same generator.
        // The tests that compare files byte by byte rely on that.
        PaletteGenerator generator = palette;
        ExportContext context{ console, params, geometry, exports, generator };
        // A non-fatal check, since GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns one. The directory is also put back when the export
        // fails.
        EXPECT_EQ(export_tile(context), ExportOutcome::written);
        // Must come before the return: fs::absolute resolves the relative folder against the
        // current directory, and from inside the folder the result would name the folder twice.
        fs::current_path(previous);
        return fs::absolute(folder);
    }

    ScriptedConsole console;
    ParameterState params;
    GeometryState geometry;
    PaletteGenerator palette;
};

ExportOptions with_gcode()
{
    ExportOptions options;
    options.gcode = true;
    return options;
}

TEST_F(GcodeExportTest, TheProgramChangesNoByteOfTheOtherFilesInEitherLayout)
{
    for (const float orientation : { 1.0f, 0.0f }) {
        params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        ExportOptions svg;
        svg.svg = true;
        ExportOptions both = with_gcode();
        both.svg = true;
        const fs::path plain = export_into(layout + "_plain", svg);
        const fs::path gcode = export_into(layout + "_gcode", both);
        EXPECT_FALSE(fs::exists(plain / "dom1_34.nc")) << "no program without the option";
        EXPECT_TRUE(fs::exists(gcode / "dom1_34.nc"));
        // Compared with == inside EXPECT_TRUE, so that a difference names the layout and the file
        // instead of printing the contents of both.
        for (const char* name : { "dom1_34.bmp", "dom4_34.bmp", "dom1_34.svg" })
            EXPECT_TRUE(read_bytes((plain / name).string()) == read_bytes((gcode / name).string()))
                << layout << " " << name;
        testing::expect_programs_read_back(gcode);
    }
}

TEST_F(GcodeExportTest, TheProgramComesLastOrIsLeftOutWithOneLine)
{
    RecordingObserver observer;
    ExportOptions options = with_gcode();
    options.svg = true;
    options.gcode_settings.dialect = GcodeDialect::linuxcnc;
    const fs::path written = export_into("written", options, &observer);
    // The program is the last file, after both bitmaps and the SVG, so these are already in place
    // when it is left out.
    EXPECT_EQ(observer.events, (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp",
                                                          "written dom1_34.svg", "written dom1_34.ngc" }));
    testing::expect_programs_read_back(written);
    // 38 columns cover the longest message tested below, which has 35 characters.
    EXPECT_EQ(console.screen.text_row(3).substr(0, 38), std::string(38, ' ')) << "no message when it is written";

    struct SkipCase {
        const char* name;
        std::uint64_t svg_max_bytes;
        const char* message;
    };
    // A limit below the factory tile's program (about 40 kB) stands for 256 MiB.
    const SkipCase cases[] = {
        { "program", max_svg_bytes, "G-KOD NEM MENTHETO: tul nagy" },
        { "program_and_svg", 4000, "SVG ES G-KOD NEM MENTHETO: tul nagy" },
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Observer and options are shared with the export above and with the other case, so the
        // events are cleared and both limits set anew in every round.
        observer.events.clear();
        options.gcode_max_bytes = 20000;
        options.svg_max_bytes = c.svg_max_bytes;
        // export_into expects the outcome to be written here too: a program left out does not make
        // the export fail.
        const fs::path folder = export_into(c.name, options, &observer);
        // The text names 256 MiB although the limit set here is 20000 bytes; the wording does not
        // follow the option.
        EXPECT_EQ(observer.events.back(), "skipped dom1_34.ngc: not written, the G-code program would exceed 256 MiB");
        EXPECT_FALSE(fs::exists(folder / "dom1_34.ngc"));
        EXPECT_TRUE(fs::exists(folder / "dom1_34.bmp"));
        const std::string message = c.message;
        EXPECT_EQ(console.screen.text_row(3).substr(0, message.size()), message);
        // Columns on the screen count from 1 and characters of the string from 0, hence the 1 + i.
        for (std::size_t i = 0; i < message.size(); ++i)
            EXPECT_EQ(console.screen.text_cell(3, 1 + static_cast<int>(i)).colour, 4) << "column " << i;
    }
}

TEST_F(GcodeExportTest, TheSetWritesAProgramForEachTile)
{
    ExportState exports;
    exports.options = with_gcode();
    exports.set_saves_settings = false;
    ExportContext context{ console, params, geometry, exports, palette };
    ASSERT_EQ(export_tile_set(context, {}), ExportOutcome::written);
    std::size_t programs = 0;
    for (const std::string& name : file_names()) {
        if (name.ends_with(".nc")) {
            ++programs;
            // Taking the three characters of .nc off the name and adding .bmp gives the one-bit
            // file the program belongs to, so a program without its bitmap is noticed.
            EXPECT_TRUE(fs::exists(name.substr(0, name.size() - 3) + ".bmp")) << name;
        }
    }
    // The tiles from 0|0 to 6|6 with each pair once: 7 * 8 / 2 = 28.
    EXPECT_EQ(programs, 28u);
    // Elements are numbered from 1 with the upper pips first. A blank tile has none, so its
    // separator is number 1.
    EXPECT_NE(read_text("dom1_00.nc").find("(elements in milling order: 1)\n"), std::string::npos)
        << "the blank tile mills its separator only";
    EXPECT_NE(read_text("dom1_66.nc").find("(dom1_66.nc: domino tile 6|6 for GRBL 1.1)\n"), std::string::npos);
    testing::expect_programs_read_back(".");
}

TEST_F(GcodeExportTest, TheSameBytesInAGermanLocale)
{
    // A head and depths with decimals, a feed above a thousand.
    params.working.tool_diameter_mm = 0.13f;
    ExportOptions options = with_gcode();
    options.gcode_settings.depth_mm = 1.25;
    options.gcode_settings.feed_mm_per_min = 1234.5;
    const std::string plain = read_text(export_into("plain", options) / "dom1_34.nc");
    std::string german;
    {
        const GermanLocale locale;
        if (!locale.active())
            DOMINO_SKIP_OR_FAIL_IN_CI("the locale de_DE.UTF-8 is not installed (tools/install-deps makes it)");
        // Shows that the decimal comma is really in force; with a point the two texts would agree
        // without proving anything.
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
        german = read_text(export_into("german", options) / "dom1_34.nc");
    }
    // The feed has neither a comma nor a grouped thousand in the plain program, so the equality on
    // the next line holds the German one to the same form.
    EXPECT_NE(plain.find("F1234.5\n"), std::string::npos);
    EXPECT_TRUE(plain == german) << "the program differs under de_DE.UTF-8";
    testing::expect_programs_read_back("plain");
}

// --- Read by LinuxCNC and gcode-toolpath --------------------------------------------------

std::string check_script()
{
    return testing::check_script("gcode_check.py");
}

struct MillCase {
    const char* name;
    float upper;
    float lower;
    // 1 is lying and 0 standing; the pip type below is 1 for round and 2 for square.
    float orientation;
    float pip_type;
    float separator_px;
    float pip_size;
    float pip_spacing;
    GcodeDialect dialect = GcodeDialect::grbl;
    GcodeOrigin origin = GcodeOrigin::lower_left;
    double depth_mm = 1;
    double separator_depth_mm = 0.5;
    // 0 leaves the choice to the export. With the factory head of 0.15 mm that is 0.075 mm, which
    // makes 14 layers of the pips' default 1 mm and 7 of the separator's 0.5 mm.
    double step_down_mm = 0; // half the head
    double spindle_rpm = 10000;
};

void PrintTo(const MillCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture is already a GoogleTest Test through GcodeExportTest, so it adds the parameter with
// WithParamInterface; TestWithParam would bring in a second Test base.
class GcodeReadTest : public GcodeExportTest, public ::testing::WithParamInterface<MillCase> {
protected:
    void SetUp() override
    {
        GcodeExportTest::SetUp();
        // An empty string means that all readers were found. It is asked in SetUp because
        // GoogleTest does not run the test body after a skip or a fatal failure there.
        const std::string missing = testing::missing_gcode_readers();
        if (!missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    }
};

TEST_P(GcodeReadTest, MillsExactlyTheWhitePixelsAtTheirDepths)
{
    const MillCase& c = GetParam();
    params.working.upper_pips = c.upper;
    params.working.lower_pips = c.lower;
    params.working.orientation = c.orientation;
    params.working.pip_type = c.pip_type;
    params.working.separator_px = c.separator_px;
    params.working.pip_size = c.pip_size;
    params.working.pip_spacing = c.pip_spacing;
    ExportOptions options = with_gcode();
    GcodeSettings& s = options.gcode_settings;
    s.dialect = c.dialect;
    s.origin = c.origin;
    s.depth_mm = c.depth_mm;
    s.separator_depth_mm = c.separator_depth_mm;
    s.step_down_mm = c.step_down_mm;
    s.spindle_rpm = c.spindle_rpm;
    const fs::path folder = export_into(c.name, options);
    // The digits in the file names are the upper and then the lower pips, 34 for a 3|4 tile.
    const std::string digits = std::to_string(static_cast<int>(c.upper)) + std::to_string(static_cast<int>(c.lower));
    const std::string suffix = c.dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc";
    // The script is given just the case name, so the program, the two bitmaps and the text of
    // expected values are put side by side in the working directory under that name: the one-bit
    // file ends in _1 and the element file in _8.
    fs::rename(folder / ("dom1_" + digits + suffix), std::string(c.name) + suffix);
    fs::rename(folder / ("dom1_" + digits + ".bmp"), std::string(c.name) + "_1.bmp");
    fs::rename(folder / ("dom4_" + digits + ".bmp"), std::string(c.name) + "_8.bmp");

    // What the program should do, worked out here on its own: the head of
    // 0.15 mm, half of it the step-down unless given, ceil(depth / step-down)
    // layers, the separator numbered after the upper pips.
    const double head = 0.15;
    // Has to give the same step-down as the export does for 0. The head is the factory one, as the
    // test does not set a tool diameter.
    const double step = c.step_down_mm > 0 ? c.step_down_mm : head / 2;
    std::ofstream expected(std::string(c.name) + ".txt");
    // Feed, plunge, dwell, safe Z and retract are plain numbers here and must match the defaults
    // of GcodeSettings. The separator is the upper pips plus one, 4 on a 3|4 tile, and 0 when
    // there is none. The 1e-9 taken off before rounding up keeps a quotient a hair above a whole
    // number from adding a layer.
    expected << "head " << head << "\norigin " << (c.origin == GcodeOrigin::centre ? "centre" : "lower-left")
             << "\npip_depth " << c.depth_mm << "\nseparator_depth " << c.separator_depth_mm << "\nstep_down " << step
             << "\nfeed 300\nplunge 100\nspindle " << c.spindle_rpm << "\ndwell 2\nsafe_z 5\nretract 0.5"
             << "\nseparator " << (c.separator_px > 0 ? static_cast<int>(c.upper) + 1 : 0) << "\nlayers_pip "
             << std::ceil(c.depth_mm / step - 1e-9) << "\nlayers_separator "
             << std::ceil(c.separator_depth_mm / step - 1e-9) << "\n";
    // Closed by hand so that the text is on disk before the script opens it; the stream itself
    // lives on to the end of the test.
    expected.close();

    // Both output streams go to the log, which is shown only when the script ends with a status
    // other than 0.
    const std::string command = "/usr/bin/python3 '" + check_script() + "' " + c.name + " >check.log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_text("check.log");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, GcodeReadTest,
    ::testing::Values(
        MillCase{ "factory_lying", 3, 4, 1, 1, 4, 12, 0.9f },
        MillCase{ "factory_standing", 3, 4, 0, 1, 4, 12, 0.9f },
        MillCase{ "factory_lying_linuxcnc", 3, 4, 1, 1, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "square_seven_one_standing_linuxcnc", 7, 1, 0, 2, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "square_seven_one_lying", 7, 1, 1, 2, 4, 12, 0.9f },
        MillCase{ "blank_lying", 0, 0, 1, 1, 4, 12, 0.9f },
        MillCase{ "blank_without_separator", 0, 0, 0, 1, 0, 12, 0.9f },
        MillCase{ "eight_eight_standing", 8, 8, 0, 1, 4, 12, 0.9f },
        MillCase{ "eight_eight_square_lying_linuxcnc", 8, 8, 1, 2, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "ten_passes_standing", 1, 2, 0, 1, 10, 12, 0.9f },
        MillCase{ "ten_passes_lying_linuxcnc", 1, 2, 1, 1, 10, 12, 0.9f, GcodeDialect::linuxcnc },
        // Pips of 6 mm on the tile's edges and corners, cut by the picture and
        // overlapping the separator.
        MillCase{ "clipped_corners_standing", 2, 5, 0, 1, 4, 40, 2 },
        MillCase{ "clipped_corners_square_lying_linuxcnc", 2, 5, 1, 2, 4, 40, 2, GcodeDialect::linuxcnc },
        MillCase{ "centre_origin_deep_no_spindle", 3, 4, 1, 1, 4, 12, 0.9f, GcodeDialect::grbl, GcodeOrigin::centre,
                  2.5, 1.2, 0.4, 0 },
        MillCase{ "one_layer_each", 6, 5, 0, 2, 3, 12, 0.9f, GcodeDialect::linuxcnc, GcodeOrigin::centre,
                  0.8, 0.3, 1.5 }),
    testing::case_name<MillCase>);
// clang-format on

} // namespace
} // namespace domino
