// The picture of the set on its board, read by outside programs: the set of
// real tiles laid out standing and lying, written whole, parsed as XML and
// rendered by librsvg at true size (sheet_check.py), in a locale with a
// decimal comma.
#include "export/sheet_svg.h"

#include "support/case_name.h"
#include "test_support.h"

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

TEST_P(SheetSvgRenderTest, OpensAtTheBoardsSizeWithEveryTile)
{
    const SheetCase& c = GetParam();
    ParameterState params;
    set_factory_working_values(params.working);
    init_parameter_table(params);
    params.working.orientation = c.orientation;
    params.working.width_mm = c.width_mm;
    const std::vector<SheetTile> tiles = set_tiles(params, DesignDepths{});
    ASSERT_EQ(tiles.size(), 28u);
    const double gap = default_sheet_gap_mm(c.cutter_mm);
    const auto laid =
        lay_out_sheet(c.sheet, gap, tiles.front().design.width_mm, tiles.front().design.height_mm, tiles.size());
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(laid)) << std::get<SheetRefusal>(laid).message;
    const SheetLayout& layout = std::get<SheetLayout>(laid);
    const std::vector<TileTab> tabs = tile_tabs(layout.tile_width_mm, layout.tile_height_mm, c.tabs, 3);

    const fs::path svg = fs::path(std::string(c.name) + ".svg");
    write_sheet_svg(svg.string(), sheet_svg_document(layout, tiles, tabs, c.cutter_mm));
    const fs::path expected = fs::path(std::string(c.name) + ".txt");
    {
        std::ofstream out(expected);
        out.imbue(std::locale::classic());
        out.precision(17);
        out << c.sheet.width_mm << ' ' << c.sheet.height_mm << ' ' << layout.tile_width_mm << ' '
            << layout.tile_height_mm << ' ' << gap << '\n';
        for (std::size_t k = 0; k < tiles.size(); ++k)
            out << tiles[k].name << ' ' << layout.corners[k].x_mm << ' ' << layout.corners[k].y_mm << '\n';
    }
    const fs::path log = fs::path("check.log");
    const std::string command = "/usr/bin/python3 '" + check_script("sheet_check.py") + "' '" + svg.string() + "' '" +
                                expected.string() + "' >'" + log.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text(log);
}

INSTANTIATE_TEST_SUITE_P(Sets, SheetSvgRenderTest,
                         ::testing::Values(
                             // The factory tile, lying 30 x 15, on the smallest board of 9 columns.
                             SheetCase{ "factory_lying", 1, 15, { 291.5, 70.75 }, 0.15, 4 },
                             // Standing 20 x 40 with a 3 mm outline cutter and odd tabs.
                             SheetCase{ "standing", 0, 20, { 300, 250 }, 3, 3 }),
                         case_name<SheetCase>);

} // namespace
} // namespace domino::testing
