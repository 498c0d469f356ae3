// The outline program of a set on one board: its name by dialect, the
// comment block naming the cutter to load and every tile with its place,
// the refusal that writes nothing, and both dialects read back by rs274 and
// gcode-toolpath with GRBL's and LinuxCNC's lint (gcode_check.py --read).
#include "writers/outline_program.h"

#include "export/test_support.h"
#include "support/temp_directory.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

SheetLayout board(std::size_t tiles)
{
    const auto laid = lay_out_sheet({ 160, 100 }, 5, 20, 40, tiles);
    return std::get<SheetLayout>(laid);
}

std::vector<std::string> names_of(std::size_t tiles)
{
    std::vector<std::string> names;
    for (std::size_t k = 0; k < tiles; ++k)
        names.push_back("t" + std::to_string(k));
    return names;
}

OutlineSettings three_mm()
{
    OutlineSettings s;
    s.cutter_mm = 3;
    return s;
}

TEST(OutlineProgramTest, NamesTheCutterAndEveryTileWithItsPlace)
{
    EXPECT_EQ(outline_program_name(GcodeDialect::grbl), "set_outlines.nc");
    EXPECT_EQ(outline_program_name(GcodeDialect::linuxcnc), "set_outlines.ngc");
    const OutlineProgram program = make_outline_program(board(7), names_of(7), three_mm(), GcodeDialect::grbl);
    ASSERT_FALSE(program.too_large);
    EXPECT_NE(program.text.find("(load the 3 mm end mill, run after the pockets)\n"), std::string::npos);
    // Six a row: the seventh starts the second row.
    EXPECT_NE(program.text.find("(tile t0 at X5 Y5)\n"), std::string::npos) << program.text.substr(0, 2000);
    EXPECT_NE(program.text.find("(tile t5 at X130 Y5)\n"), std::string::npos);
    EXPECT_NE(program.text.find("(tile t6 at X5 Y50)\n"), std::string::npos);
    EXPECT_TRUE(program.text.ends_with("M30\n"));
    EXPECT_EQ(program.line_count, static_cast<std::size_t>(std::count(program.text.begin(), program.text.end(), '\n')));
    EXPECT_GT(program.cutting_minutes, 0);
}

TEST(OutlineProgramTest, RefusedOrTooLargeWritesNothing)
{
    OutlineSettings high = three_mm();
    high.tab_height_mm = high.stock_mm;
    const OutlineProgram refused = make_outline_program(board(2), names_of(2), high, GcodeDialect::grbl);
    EXPECT_TRUE(refused.too_large);
    EXPECT_TRUE(refused.text.empty());
    const OutlineProgram small = make_outline_program(board(2), names_of(2), three_mm(), GcodeDialect::grbl, 4000);
    EXPECT_TRUE(small.too_large);
    EXPECT_TRUE(small.text.empty());
}

class OutlineProgramReadTest : public TempDirTest {};

// A row and a tile of the next, climb and conventional, in both dialects.
TEST_F(OutlineProgramReadTest, BothReadersReadBothDialects)
{
    for (const GcodeDialect dialect : { GcodeDialect::grbl, GcodeDialect::linuxcnc }) {
        for (const bool climb : { true, false }) {
            OutlineSettings s = three_mm();
            s.climb = climb;
            s.tabs = climb ? 4 : 3;
            const OutlineProgram program = make_outline_program(board(7), names_of(7), s, dialect);
            ASSERT_FALSE(program.too_large);
            const std::string name = std::string(climb ? "climb_" : "conventional_") + outline_program_name(dialect);
            std::ofstream(name, std::ios::binary) << program.text;
        }
    }
    expect_programs_read_back(directory());
}

} // namespace
} // namespace domino::testing
