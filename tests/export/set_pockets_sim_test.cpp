// What the pockets program of a set mills, by simulation: the factory set on
// one board with a 0.5 mm cutter, set_pockets as the export writes it, read
// by LinuxCNC's rs274 and milled into a heightmap (tests/toolpath/cut_sim.py)
// for a handful of tiles (00, 34, 66 and the last of the first row): each
// element within 0.01 mm of the tile's design at the tile's place on the
// board, its floor at its depth, every cut of those tiles inside their
// elements.
#include "board_sim.h"
#include "export/sheet_set.h"
#include "support/temp_directory.h"
#include "toolpath/gcode_settings.h"
#include "writers/set_pockets_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

const char* shape_word(DesignShape shape)
{
    switch (shape) {
    case DesignShape::disc:
        return "disc";
    case DesignShape::square:
        return "square";
    case DesignShape::rectangle:
        return "rectangle";
    }
    return "";
}

using SetPocketsSimTest = BoardSimTest<GcodeDialect>;

TEST_P(SetPocketsSimTest, MillsEachTilesDesignAtItsPlace)
{
    const GcodeDialect dialect = GetParam();
    GcodeSettings settings;
    settings.cutter_mm = 0.5;
    settings.dialect = dialect;
    settings.direction = dialect == GcodeDialect::grbl ? MillingDirection::climb : MillingDirection::conventional;
    SheetOptions options;
    options.sheet = SheetSize{ 300, 100 };
    const auto planned =
        factory_board(options, settings.cutter_mm, DesignDepths{ settings.depth_mm, settings.separator_depth_mm });
    ASSERT_TRUE(std::holds_alternative<SheetPlan>(planned)) << std::get<std::string>(planned);
    const SheetPlan& plan = std::get<SheetPlan>(planned);
    const std::vector<std::string> names = tile_names(plan);
    std::vector<TileDesign> designs;
    for (const SheetTile& tile : plan.tiles)
        designs.push_back(tile.design);
    const SetPocketsProgram program = make_set_pockets_program(plan.layout, names, designs, settings);
    ASSERT_FALSE(program.too_large);
    const std::string program_name = set_pockets_program_name(dialect);
    std::ofstream(program_name, std::ios::binary) << program.text;

    const std::string case_name = program_name.substr(0, program_name.find('.'));
    std::ofstream out(case_name + ".design");
    out.imbue(std::locale::classic());
    out.precision(17);
    out << "cutter " << settings.cutter_mm << '\n';
    int number = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!simulated_tile(plan, k))
            continue;
        const DesignPoint corner = plan.layout.corners[k];
        out << "region " << corner.x_mm << ' ' << corner.y_mm << ' ' << corner.x_mm + designs[k].width_mm << ' '
            << corner.y_mm + designs[k].height_mm << '\n';
        for (const DesignElement& e : designs[k].elements)
            out << "element " << ++number << ' ' << shape_word(e.shape) << ' ' << corner.x_mm + e.centre.x_mm << ' '
                << corner.y_mm + e.centre.y_mm << ' ' << e.size_x_mm << ' ' << e.size_y_mm << ' ' << e.depth_mm << '\n';
    }
    out.close();
    ASSERT_GT(number, 0);

    const std::string command =
        "/usr/bin/python3 '" + toolpath_script("cut_sim.py") + "' " + case_name + " >sim.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_text("sim.log");
}

INSTANTIATE_TEST_SUITE_P(Dialects, SetPocketsSimTest, ::testing::Values(GcodeDialect::grbl, GcodeDialect::linuxcnc),
                         [](const ::testing::TestParamInfo<GcodeDialect>& param) {
                             return std::string(param.param == GcodeDialect::grbl ? "climb_grbl"
                                                                                  : "conventional_linuxcnc");
                         });

} // namespace
} // namespace domino::testing
