// What the outline program of a set mills, by simulation: the factory set on
// one board with a 3 mm outline cutter, the program read by LinuxCNC's rs274
// and milled into a heightmap (tests/toolpath/cut_sim.py) for a handful of
// tiles (00, 34, 66 and the last of the first row): each outline cut
// through the board except at its tabs, each tab of its width and height to
// 0.02 mm, nothing cut inside the tile, no rapid at or below the top face
// and no straight plunge into stock (tests/toolpath/outline_check.py).
#include "export/sheet_set.h"
#include "support/temp_directory.h"
#include "test_support.h"
#include "writers/outline_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

std::string outline_check_script()
{
    const std::filesystem::path beside = std::filesystem::path(check_script("gcode_check.py")).parent_path();
    return (beside.parent_path() / "toolpath" / "outline_check.py").string();
}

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

class OutlineSimTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (const std::string missing = missing_gcode_readers(); !missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
        if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
            DOMINO_SKIP_OR_FAIL_IN_CI("python3-numpy is missing");
    }
};

TEST_P(OutlineSimTest, CutsEachTileOutExceptAtItsTabs)
{
    const bool climb = GetParam();
    ParameterState params;
    set_factory_working_values(params.working);
    init_parameter_table(params);
    SheetOptions options;
    options.sheet = SheetSize{ 300, 90 };
    options.outline_cutter_mm = 3;
    options.tabs = climb ? 4 : 3;
    const auto planned = plan_sheet(params, options, 0.15, DesignDepths{});
    ASSERT_TRUE(std::holds_alternative<SheetPlan>(planned)) << std::get<std::string>(planned);
    const SheetPlan& plan = std::get<SheetPlan>(planned);
    std::vector<std::string> names;
    for (const SheetTile& tile : plan.tiles)
        names.push_back(tile.name);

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
    const std::string last_of_row = names[plan.layout.columns - 1];
    for (std::size_t k = 0; k < names.size(); ++k) {
        out << "tile " << names[k] << ' ' << plan.layout.corners[k].x_mm << ' ' << plan.layout.corners[k].y_mm << ' '
            << plan.layout.tile_width_mm << ' ' << plan.layout.tile_height_mm << '\n';
        for (const TileTab& tab : plan.tabs)
            out << "tab " << names[k] << ' ' << side_name(tab.side) << ' ' << tab.centre_mm << ' ' << tab.width_mm
                << '\n';
    }
    for (const std::string& name : { std::string("00"), std::string("34"), std::string("66"), last_of_row })
        out << "check " << name << '\n';
    out.close();

    const std::string command = "/usr/bin/python3 '" + outline_check_script() + "' " + case_name + " >check.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text("check.log");
}

INSTANTIATE_TEST_SUITE_P(Directions, OutlineSimTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "climb_grbl" : "conventional_linuxcnc");
                         });

} // namespace
} // namespace domino::testing
