// The picture of the set on its board and its DXF, read by outside programs:
// the set of real tiles laid out standing and lying, written whole, the
// picture parsed as XML and rendered by librsvg at true size
// (sheet_check.py), the DXF read by ezdxf against the layout and the tiles'
// designs (sheet_dxf_check.py), in a locale with a decimal comma.
#include "export/sheet_svg.h"

#include "support/case_name.h"
#include "test_support.h"
#include "writers/sheet_dxf.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

namespace fs = std::filesystem;

struct SheetCase {
    const char* name;
    float orientation; // 0 standing, 1 lying
    float width_mm;
    SheetSize sheet;
    double cutter_mm;
    int tabs;
    float pip_type = 1; // 1 round, 2 square
};

void PrintTo(const SheetCase& c, std::ostream* out)
{
    *out << c.name;
}

class SheetSvgRenderTest : public TempDirTest, public ::testing::WithParamInterface<SheetCase> {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (const std::string missing = missing_python_with_pillow(); !missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
        if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
            DOMINO_SKIP_OR_FAIL_IN_CI("rsvg-convert (librsvg2-bin) is missing");
    }
    // The numbers of the picture stay plain in a locale with a decimal comma.
    GermanLocale german;
};

// The board of a case: its tiles, their layout and their tabs.
struct Board {
    std::vector<SheetTile> tiles;
    SheetLayout layout;
    std::vector<TileTab> tabs;
    double gap = 0;
};

Board board_of(const SheetCase& c, const DesignDepths& depths = {})
{
    ParameterState params;
    set_factory_working_values(params.working);
    init_parameter_table(params);
    params.working.orientation = c.orientation;
    params.working.width_mm = c.width_mm;
    params.working.pip_type = c.pip_type;
    Board board;
    board.tiles = set_tiles(params, depths);
    EXPECT_EQ(board.tiles.size(), 28u);
    if (board.tiles.empty())
        return board;
    board.gap = default_sheet_gap_mm(c.cutter_mm);
    const auto laid = lay_out_sheet(c.sheet, board.gap, board.tiles.front().design.width_mm,
                                    board.tiles.front().design.height_mm, board.tiles.size());
    EXPECT_TRUE(std::holds_alternative<SheetLayout>(laid)) << std::get<SheetRefusal>(laid).message;
    if (std::holds_alternative<SheetLayout>(laid))
        board.layout = std::get<SheetLayout>(laid);
    board.tabs = tile_tabs(board.layout.tile_width_mm, board.layout.tile_height_mm, c.tabs, 3);
    return board;
}

// "W H TILE_W TILE_H GAP", then "NAME X Y" for each tile.
void write_layout(const fs::path& path, const SheetCase& c, const Board& board)
{
    std::ofstream out(path);
    out.imbue(std::locale::classic());
    out.precision(17);
    out << c.sheet.width_mm << ' ' << c.sheet.height_mm << ' ' << board.layout.tile_width_mm << ' '
        << board.layout.tile_height_mm << ' ' << board.gap << '\n';
    for (std::size_t k = 0; k < board.tiles.size() && k < board.layout.corners.size(); ++k)
        out << board.tiles[k].name << ' ' << board.layout.corners[k].x_mm << ' ' << board.layout.corners[k].y_mm
            << '\n';
}

std::string run_check(const char* script, const std::vector<fs::path>& files)
{
    const fs::path log = fs::path("check.log");
    std::string command = "/usr/bin/python3 '" + check_script(script) + "'";
    for (const fs::path& file : files)
        command += " '" + file.string() + "'";
    command += " >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + read_text(log);
}

TEST_P(SheetSvgRenderTest, OpensAtTheBoardsSizeWithEveryTile)
{
    const SheetCase& c = GetParam();
    const Board board = board_of(c);
    ASSERT_FALSE(board.layout.corners.empty());
    const fs::path svg = fs::path(std::string(c.name) + ".svg");
    write_text(svg, sheet_svg_document(board.layout, board.tiles, board.tabs, c.cutter_mm));
    const fs::path expected = fs::path(std::string(c.name) + ".txt");
    write_layout(expected, c, board);
    EXPECT_EQ(run_check("sheet_check.py", { svg, expected }), "");
}

// The board's DXF as a CAM program reads it: every tile's outline, tabs,
// name and design where the layout puts them, the design's layers named
// after depths other than the factory's.
TEST_P(SheetSvgRenderTest, DxfHoldsEveryTileForACamProgram)
{
    const SheetCase& c = GetParam();
    const DesignDepths depths{ 1.25, 0.4 };
    const Board board = board_of(c, depths);
    ASSERT_FALSE(board.layout.corners.empty());
    std::vector<std::string> names;
    std::vector<TileDesign> designs;
    for (const SheetTile& tile : board.tiles) {
        names.push_back(tile.name);
        designs.push_back(tile.design);
    }
    const fs::path dxf = fs::path(std::string(c.name) + ".dxf");
    write_text(dxf, sheet_dxf_document(board.layout, names, designs, board.tabs, c.cutter_mm, depths));
    const fs::path layout = fs::path(std::string(c.name) + ".txt");
    write_layout(layout, c, board);
    const fs::path design = fs::path(std::string(c.name) + ".design");
    {
        std::ofstream out(design);
        out.imbue(std::locale::classic());
        out.precision(17);
        out << "depths " << depths.pip_mm << ' ' << depths.separator_mm << "\ncutter " << c.cutter_mm << "\ntabs "
            << board.tabs.size() << '\n';
        for (const SheetTile& tile : board.tiles) {
            for (const DesignElement& e : tile.design.elements) {
                const char* shape = e.shape == DesignShape::disc     ? "disc"
                                    : e.shape == DesignShape::square ? "square"
                                                                     : "rectangle";
                out << tile.name << ' ' << shape << ' ' << e.element << ' ' << e.centre.x_mm << ' ' << e.centre.y_mm
                    << ' ' << e.size_x_mm << ' ' << e.size_y_mm << '\n';
            }
        }
    }
    EXPECT_EQ(run_check("sheet_dxf_check.py", { dxf, layout, design }), "");
}

INSTANTIATE_TEST_SUITE_P(Sets, SheetSvgRenderTest,
                         ::testing::Values(
                             // The factory tile, lying 30 x 15, on the smallest board of 9 columns.
                             SheetCase{ "factory_lying", 1, 15, { 291.5, 70.75 }, 0.15, 4 },
                             // Standing 20 x 40 with a 3 mm outline cutter and odd tabs.
                             SheetCase{ "standing", 0, 20, { 300, 250 }, 3, 3 },
                             // Square pips, lying, no tabs.
                             SheetCase{ "square_pips", 1, 15, { 300, 100 }, 1, 0, 2 }),
                         case_name<SheetCase>);

} // namespace
} // namespace domino::testing
