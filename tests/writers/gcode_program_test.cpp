// The G-code program of the template: its name, the text of a small
// lopsided picture in both layouts and both dialects, its frame, its size
// limit and its figures; every small program read back by LinuxCNC's
// interpreter rs274 and by cncjs's gcode-toolpath (tests/export/gcode_check.py).
#include "writers/gcode_program.h"

#include "export/test_support.h"
#include "toolpath/small_plots.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::small_plots;
using testing::write_text;

TEST(GcodeNameTest, SitsBesideTheOneBitFileWithTheDialectsEnding)
{
    EXPECT_EQ(gcode_name_for("dom1_34.bmp", GcodeDialect::grbl), "dom1_34.nc");
    EXPECT_EQ(gcode_name_for("dom1_80.bmp", GcodeDialect::linuxcnc), "dom1_80.ngc");
}

// --- The program of a small picture ------------------------------------------------------

GcodeTile small_tile(bool lying, GcodeDialect dialect = GcodeDialect::grbl)
{
    GcodeTile tile;
    tile.one_bit_name = "dom1_21.bmp";
    tile.element_name = "dom4_21.bmp";
    tile.program_name = gcode_name_for(tile.one_bit_name, dialect);
    tile.working = WorkingValues{ 2, 1, 3, 6, 60, 0.9f, 20, 0.5f, 1, 1, lying ? 1.0f : 0.0f };
    tile.file_width_px = lying ? 4 : 6;
    tile.file_height_px = lying ? 6 : 4;
    tile.lying = lying;
    tile.head_mm = 0.5;
    return tile;
}

// Pips 0.3 mm deep and the separator 0.2 mm in layers of 0.1 mm.
GcodeSettings small_settings()
{
    GcodeSettings settings;
    // The template's program, its zero on the picture's corner, as it was
    // before pockets and the tile's corner became the defaults.
    settings.toolpath = GcodeToolpath::template_path;
    settings.origin = GcodeOrigin::lower_left;
    settings.depth_mm = 0.3;
    settings.separator_depth_mm = 0.2;
    settings.step_down_mm = 0.1;
    return settings;
}

std::string program_text(const GcodeProgram& program)
{
    return std::string(program.text());
}

// The lines of a text from the first line `from` on.
std::string lines_from(const std::string& text, const std::string& from)
{
    const std::size_t at = text.find("\n" + from + "\n");
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

const std::string small_comments = "(dom1_21.nc: domino tile 2|1 for GRBL 1.1)\n"
                                   "(the white pixels of dom1_21.bmp, depths by dom4_21.bmp)\n"
                                   "(tile 3 x 6 mm, standing, round pips of 20 percent)\n"
                                   "(pip spacing 0.9, separator 60 percent of the width in 1 pass)\n"
                                   "(head diameter 0.5 mm, one pixel of the picture)\n"
                                   "(picture 6 x 4 pixels, 3 x 2 mm)\n"
                                   "(X0 Y0 at the picture's lower-left corner, X right, Y up as the BMP shows it)\n"
                                   "(the picture's lower-left corner at X0 Y0 from the tile's)\n"
                                   "(Z0 at the top face of the stock, Z up)\n"
                                   "(pips 0.3 mm deep in 3 layers of 0.1 mm)\n"
                                   "(separator 0.2 mm deep in 2 layers of 0.1 mm)\n"
                                   "(step-down at most 0.1 mm)\n"
                                   "(feed 300 mm/min, plunge 100 mm/min)\n"
                                   "(retract 0.5 mm, safe Z 5 mm)\n"
                                   "(spindle 10000 rpm clockwise, dwell 2 s)\n"
                                   "(tool path template: the head's centre over every white pixel)\n"
                                   "(cutter the head, 0.5 mm, one pixel a pass)\n"
                                   "(chip load 0.015 mm a tooth: the feed over the spindle speed times 2 flutes)\n"
                                   "(elements in milling order: 2 1 3)\n"
                                   "(rapid travel 37.3 mm, in element-file order 39.8 mm)\n"
                                   "(estimated cutting time 6 s, rapids not counted)\n"
                                   "(dialect GRBL 1.1)\n";

TEST(GcodeProgramTest, StandingMillsEachElementLayerByLayerAlongItsPath)
{
    // The separator's start is nearest X0 Y0; it is cut along row 3, the head
    // goes back along it and cuts it again deeper. Pip 1 starts at its longest
    // run (row 1, at 2.25 1.25 mm): cut to its other end, down one row where
    // both rows share the column, along row 2, then over row 1, which is cut
    // already, straight on into row 0 and along it; back over rows 0 and 1 to
    // the start for the next layer. Pip 3, a lone pixel, is three plunges.
    const GcodeProgram program = make_gcode_program(small_plots(), small_tile(false), small_settings());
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

TEST(GcodeProgramTest, LyingTurnsThePathAsTheOneBitFileIsTurned)
{
    // Lying, the standing point (x, y) is file column y and row x from the
    // bottom: pip 1's longest run (row 1) runs up the file at X 0.75 mm from
    // Y 0.75 to 2.25 mm, and its start is now the nearest to X0 Y0.
    const std::string text = program_text(make_gcode_program(small_plots(), small_tile(true), small_settings()));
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
        GcodeDialect dialect;
        double spindle_rpm;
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
            program_text(make_gcode_program(small_plots(), small_tile(false, c.dialect), settings));
        const std::string from_g21 = text.substr(text.find("\nG21\n") + 1);
        EXPECT_EQ(from_g21.substr(0, std::string(c.head).size()), c.head);
        ASSERT_GE(text.size(), std::string(c.tail).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.tail).size()), c.tail);
    }
}

TEST(GcodeProgramTest, APictureWithoutWhitePixelsStartsLiftsAndEnds)
{
    RecordedPlots nothing;
    nothing.standing_width_px = 6;
    nothing.standing_height_px = 4;
    const GcodeProgram program = make_gcode_program(nothing, small_tile(false), small_settings());
    ASSERT_FALSE(program.too_large);
    const std::string text = program_text(program);
    EXPECT_EQ(text.substr(text.find("\nG21\n") + 1),
              "G21\nG90\nG17\nG94\nG54\nG0 Z5\nM3 S10000\nG4 P2\nG0 Z5\nM5\nM30\n");
    EXPECT_NE(text.find("(elements in milling order: none)\n"), std::string::npos);
    EXPECT_NE(text.find("(estimated cutting time 0 s, rapids not counted)\n"), std::string::npos);
}

TEST(GcodeProgramTest, IsLeftOutOnceItWouldExceedItsLimit)
{
    const std::string whole = program_text(make_gcode_program(small_plots(), small_tile(false), small_settings()));
    const GcodeProgram at_limit = make_gcode_program(small_plots(), small_tile(false), small_settings(), whole.size());
    EXPECT_FALSE(at_limit.too_large) << "exactly at the limit it is written";
    EXPECT_EQ(program_text(at_limit), whole);
    const GcodeProgram beyond =
        make_gcode_program(small_plots(), small_tile(false), small_settings(), whole.size() - 1);
    EXPECT_TRUE(beyond.too_large);
    EXPECT_TRUE(beyond.text().empty());
    EXPECT_TRUE(make_gcode_program(small_plots(), small_tile(false), small_settings(), 100).too_large)
        << "the moves alone exceed it";
}

TEST(GcodeProgramTest, FiguresAreThoseOfTheMovesWritten)
{
    // Every layer is measured at its own depth: the program's figures
    // against a sum over its lines.
    GcodeSettings settings = small_settings();
    settings.depth_mm = 1.3;
    settings.step_down_mm = 0.2;
    const GcodeProgram program = make_gcode_program(small_plots(), small_tile(false), settings);
    double x = 0;
    double y = 0;
    double z = 0;
    double feed = 0;
    double rapid_mm = 0;
    double minutes = 0;
    std::istringstream lines{ std::string(program.text()) };
    std::string line;
    while (std::getline(lines, line)) {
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
        const double length = std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y) + (nz - z) * (nz - z));
        (line[1] == '0' ? rapid_mm : minutes) += line[1] == '0' ? length : length / feed;
        x = nx;
        y = ny;
        z = nz;
    }
    EXPECT_NEAR(program.figures.rapid_mm, rapid_mm, 1e-9);
    EXPECT_NEAR(program.figures.cutting_minutes, minutes, 1e-9);
    EXPECT_EQ(z, 5) << "it ends at the safe Z";
}

// Every small program above, written to a file and read back by the readers.
class GcodeReadBackTest : public testing::TempDirTest {};

TEST_F(GcodeReadBackTest, TheSmallProgramsReadWithoutAFault)
{
    RecordedPlots nothing;
    nothing.standing_width_px = 6;
    nothing.standing_height_px = 4;
    write_text("standing.nc", program_text(make_gcode_program(small_plots(), small_tile(false), small_settings())));
    write_text("lying.nc", program_text(make_gcode_program(small_plots(), small_tile(true), small_settings())));
    write_text("nothing.nc", program_text(make_gcode_program(nothing, small_tile(false), small_settings())));
    GcodeSettings linuxcnc = small_settings();
    linuxcnc.dialect = GcodeDialect::linuxcnc;
    linuxcnc.origin = GcodeOrigin::centre;
    linuxcnc.spindle_rpm = 0;
    write_text("linuxcnc_centre_no_spindle.ngc",
               program_text(make_gcode_program(small_plots(), small_tile(false, linuxcnc.dialect), linuxcnc)));
    testing::expect_programs_read_back(".");
}

} // namespace
} // namespace domino
