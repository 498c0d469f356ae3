// What the pockets mill, simulated: the cut simulator
// (tests/toolpath/cut_sim.py) first proves itself on hand-made programs
// whose result is known, then mills the pockets' programs (as the export
// writes them) as LinuxCNC's interpreter reads them into a heightmap at
// 0.005 mm and holds every element against the design: walls within 0.01 mm,
// under 0.5 % of the area cut outside or left standing, floors at depth, no
// straight plunge into stock, no rapid at or below the top face; the same
// with a cutter 0.01 mm undersize, as micro end mills are ground. Slow: each
// case reads and mills a whole program.
#include "geometry/geometry_fixture.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/must_run.h"
#include "toolpath/pockets.h"
#include "writers/gcode_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

namespace fs = std::filesystem;

std::string script()
{
    if (const char* source = std::getenv("DOMINO_SOURCE_DIR"))
        return (fs::path(source) / "tests" / "toolpath" / "cut_sim.py").string();
    return (fs::path(__FILE__).parent_path().parent_path() / "toolpath" / "cut_sim.py").string();
}

std::string gcode_check()
{
    return (fs::path(script()).parent_path().parent_path() / "export" / "gcode_check.py").string();
}

std::string missing_simulator()
{
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        return "python3-numpy is missing";
    if (std::system("command -v rs274 >/dev/null 2>&1") != 0)
        return "rs274 (linuxcnc-uspace) is missing";
    return "";
}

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

struct SimCase {
    const char* name;
    float width_mm;
    float pip_size;
    float pip_type;
    float tool;
    float separator_px;
    float orientation;
    float upper;
    float lower;
    double cutter;
    double undersize = 0; // the simulated cutter is this much smaller
    GcodeDialect dialect = GcodeDialect::grbl;
    PocketEntry entry = PocketEntry::helix;
    MillingDirection direction = MillingDirection::climb;
    bool mills_design = true; // false: a planted fault the simulator must see
};

SimCase entered(SimCase c, const char* name, PocketEntry entry, MillingDirection direction)
{
    c.name = name;
    c.entry = entry;
    c.direction = direction;
    return c;
}

void PrintTo(const SimCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutSimTest : public TileFixture, public ::testing::WithParamInterface<SimCase> {
protected:
    void SetUp() override
    {
        if (const std::string missing = missing_simulator(); !missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
        std::string pattern = (fs::temp_directory_path() / "domino_cut_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Runs the simulator with `arguments`, its output kept for a failure.
    int simulate(const std::string& arguments, std::string& output) const
    {
        const fs::path log = folder / "cut_sim.log";
        const std::string command =
            "/usr/bin/python3 '" + script() + "' " + arguments + " >'" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        output = read_text(log);
        return status;
    }

    fs::path folder;
};

TEST_P(CutSimTest, PocketsMillTheirDesign)
{
    const SimCase& c = GetParam();
    WorkingValues& w = params.working;
    w.width_mm = c.width_mm;
    w.pip_size = c.pip_size;
    w.pip_type = c.pip_type;
    w.tool_diameter_mm = c.tool;
    w.separator_px = c.separator_px;
    w.orientation = c.orientation;
    w.upper_pips = c.upper;
    w.lower_pips = c.lower;
    prepare();
    const TileDesign design = laid_out(tile_design(inputs(), DesignDepths{ 1, 0.5 }), is_lying(c.orientation));
    GcodeSettings settings;
    settings.cutter_mm = c.cutter;
    settings.entry = c.entry;
    settings.direction = c.direction;
    ASSERT_EQ(pocket_refusal(design, c.cutter), std::nullopt);
    // The program as the export writes it, X0 Y0 on the tile's corner.
    GcodeTile tile;
    tile.program_name = std::string(c.name) + (c.dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc");
    tile.one_bit_name = "dom1_34.bmp";
    tile.element_name = "dom4_34.bmp";
    tile.working = w;
    tile.lying = is_lying(c.orientation);
    tile.head_mm = c.tool;
    tile.design = design;
    tile.file_width_px = static_cast<std::int64_t>(tile.lying ? picture.bitmap_height_px : picture.bitmap_width_px);
    tile.file_height_px = static_cast<std::int64_t>(tile.lying ? picture.bitmap_width_px : picture.bitmap_height_px);
    tile.picture_corner = picture_corner(design, picture, c.tool);
    settings.dialect = c.dialect;
    const GcodeProgram program = make_gcode_program(RecordedPlots{}, tile, settings);
    ASSERT_FALSE(program.too_large);
    const DesignPoint origin{};

    const fs::path base = folder / c.name;
    write_text(folder / tile.program_name, program.text());
    std::ofstream out(base.string() + ".design");
    out.precision(17);
    out << "cutter " << c.cutter - c.undersize << "\n";
    if (c.entry == PocketEntry::plunge)
        out << "bores yes\n"; // asked for: straight plunges

    for (const DesignElement& e : design.elements)
        out << "element " << e.element << " " << shape_word(e.shape) << " " << e.centre.x_mm - origin.x_mm << " "
            << e.centre.y_mm - origin.y_mm << " " << e.size_x_mm << " " << e.size_y_mm << " " << e.depth_mm << "\n";
    out.close();
    std::string output;
    const int status = simulate("'" + base.string() + "'", output);
    if (c.mills_design) {
        EXPECT_EQ(status, 0) << output;
        // Both readers give the same segments, arcs and helices included;
        // the dialect's words and lines, rapids above the stock, the figures.
        const fs::path log = folder / "read_back.log";
        const std::string read_back = "/usr/bin/python3 '" + gcode_check() + "' --read '" +
                                      (folder / tile.program_name).string() + "' >'" + log.string() + "' 2>&1";
        const fs::path reader = fs::path(gcode_check()).parent_path() / "gcode-reader" / "node_modules";
        if (std::system("command -v node >/dev/null 2>&1") == 0 && fs::exists(reader)) {
            EXPECT_EQ(std::system(read_back.c_str()), 0) << read_text(log);
        }
    } else
        EXPECT_NE(status, 0) << "the simulator missed a cutter " << c.undersize << " mm off:\n" << output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, CutSimTest,
    ::testing::Values(
        SimCase{ "factory", 15, 12, 1, 0.15f, 4, 1, 3, 4, 0.15 },
        SimCase{ "factory_undersize", 15, 12, 1, 0.15f, 4, 1, 3, 4, 0.15, 0.01 },
        SimCase{ "thirty_mm_six_mm_pips_one_mm_cutter", 30, 20, 1, 0.5f, 4, 0, 6, 5, 1 },
        SimCase{ "thirty_mm_undersize", 30, 20, 1, 0.5f, 4, 0, 6, 5, 1, 0.01 },
        SimCase{ "fifty_mm_eighth_inch_cutter", 50, 25, 1, 0.5f, 8, 0, 3, 4, 3.175 },
        SimCase{ "fifty_mm_undersize", 50, 25, 1, 0.5f, 8, 0, 3, 4, 3.175, 0.01 },
        SimCase{ "square_pips_point_three", 15, 12, 2, 0.15f, 4, 0, 7, 2, 0.3, 0, GcodeDialect::linuxcnc },
        SimCase{ "square_pips_undersize", 15, 12, 2, 0.15f, 4, 0, 7, 2, 0.3, 0.01, GcodeDialect::linuxcnc },
        // Planted faults: walls 0.015 mm short, and a cutter larger than
        // the program's, which cuts outside.
        SimCase{ "fault_cutter_far_undersize", 15, 12, 1, 0.15f, 4, 1, 3, 4, 0.15, 0.03, GcodeDialect::grbl, PocketEntry::helix,
                 MillingDirection::climb, false },
        SimCase{ "fault_cutter_oversize", 15, 12, 2, 0.15f, 4, 0, 7, 2, 0.3, -0.03, GcodeDialect::grbl, PocketEntry::helix,
                 MillingDirection::climb, false },
        // The other entries and the other turn.
        entered(SimCase{ "", 15, 12, 2, 0.15f, 4, 0, 7, 2, 0.3 }, "square_pips_ramp_conventional", PocketEntry::ramp,
                MillingDirection::conventional),
        entered(SimCase{ "", 30, 20, 1, 0.5f, 4, 0, 6, 5, 1, 0.01 }, "thirty_mm_plunge_undersize", PocketEntry::plunge,
                MillingDirection::climb)),
    case_name<SimCase>);
// clang-format on

class CutSimSelfTest : public ::testing::Test {};

// The simulator on programs whose cut is known: a slot, a plunge, a full
// circle, a ramp, a helix, a rapid into stock.
TEST(CutSimSelfTest, HandMadeProgramsMillAsExpected)
{
    if (const std::string missing = missing_simulator(); !missing.empty())
        DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    const std::string command = "/usr/bin/python3 '" + script() + "' --selftest 2>&1";
    EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << "run " << command;
}

} // namespace
} // namespace domino::testing
