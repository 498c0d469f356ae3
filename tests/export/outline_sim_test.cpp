// What the outline program of a set mills, by simulation: the factory set on
// one board with a 3 mm outline cutter, the program read by LinuxCNC's rs274
// and milled into a heightmap (tests/toolpath/cut_sim.py) for a handful of
// tiles (00, 34, 66 and the last of the first row): each outline cut
// through the board except at its tabs, each tab of its width and height to
// 0.02 mm, nothing cut inside the tile, no rapid at or below the top face
// and no straight plunge into stock (tests/toolpath/outline_check.py).
#include "board_sim.h"
#include "export/sheet_set.h"
#include "support/temp_directory.h"
#include "writers/outline_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

const char* side_name(OutlineSide side)
{
    switch (side) {
    case OutlineSide::left:
        return "left";
    case OutlineSide::right:
        return "right";
    case OutlineSide::top:
        return "top";
    case OutlineSide::bottom:
        return "bottom";
    }
    return "?";
}

using OutlineSimTest = BoardSimTest<bool>;

TEST_P(OutlineSimTest, CutsEachTileOutExceptAtItsTabs)
{
    const bool climb = GetParam();
    SheetOptions options;
    options.sheet = SheetSize{ 300, 90 };
    options.outline_cutter_mm = 3;
    options.tabs = climb ? 4 : 3;
    const auto planned = factory_board(options, 0.15);
    ASSERT_TRUE(std::holds_alternative<SheetPlan>(planned)) << std::get<std::string>(planned);
    const SheetPlan& plan = std::get<SheetPlan>(planned);
    const std::vector<std::string> names = tile_names(plan);

    OutlineSettings s;
    s.cutter_mm = 3;
    s.tabs = options.tabs;
    s.climb = climb;
    const GcodeDialect dialect = climb ? GcodeDialect::grbl : GcodeDialect::linuxcnc;
    const OutlineProgram program = make_outline_program(plan.layout, names, s, dialect);
    ASSERT_FALSE(program.too_large);
    const std::string program_name = outline_program_name(dialect);
    std::ofstream(program_name, std::ios::binary) << program.text;

    const std::string case_name = program_name.substr(0, program_name.find('.'));
    std::ofstream out(case_name + ".outline");
    out.imbue(std::locale::classic());
    out.precision(17);
    out << "cutter " << s.cutter_mm << "\nstock " << s.stock_mm << "\ncut_through " << s.cut_through_mm
        << "\ntab_height " << s.tab_height_mm << '\n';
    for (std::size_t k = 0; k < names.size(); ++k) {
        out << "tile " << names[k] << ' ' << plan.layout.corners[k].x_mm << ' ' << plan.layout.corners[k].y_mm << ' '
            << plan.layout.tile_width_mm << ' ' << plan.layout.tile_height_mm << '\n';
        for (const TileTab& tab : plan.tabs)
            out << "tab " << names[k] << ' ' << side_name(tab.side) << ' ' << tab.centre_mm << ' ' << tab.width_mm
                << '\n';
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (simulated_tile(plan, k))
            out << "check " << names[k] << '\n';
    }
    out.close();

    const std::string command =
        "/usr/bin/python3 '" + toolpath_script("outline_check.py") + "' " + case_name + " >check.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text("check.log");
}

INSTANTIATE_TEST_SUITE_P(Directions, OutlineSimTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "climb_grbl" : "conventional_linuxcnc");
                         });

} // namespace
} // namespace domino::testing
