// What the simulations of a set's board share: the fixture that needs the
// G-code readers and numpy, the scripts of tests/toolpath, the factory set
// planned on a board, and the handful of tiles each simulation mills (00,
// 34, 66 and the last of the first row).
#pragma once

#include "export/sheet_set.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {

// A script of tests/toolpath (the cut simulator and its checks).
inline std::string toolpath_script(const std::string& script)
{
    const std::filesystem::path beside = std::filesystem::path(check_script("gcode_check.py")).parent_path();
    return (beside.parent_path() / "toolpath" / script).string();
}

template <typename Param>
class BoardSimTest : public TempDirTest, public ::testing::WithParamInterface<Param> {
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

// The factory set on the board of `options`, its pockets' cutter `cutter_mm`.
inline std::variant<SheetPlan, std::string> factory_board(const SheetOptions& options, double cutter_mm,
                                                          const DesignDepths& depths = {})
{
    ParameterState params;
    set_factory_working_values(params.working);
    init_parameter_table(params);
    return plan_sheet(params, options, cutter_mm, depths);
}

// The names of the tiles of a plan, in its order.
inline std::vector<std::string> tile_names(const SheetPlan& plan)
{
    std::vector<std::string> names;
    for (const SheetTile& tile : plan.tiles)
        names.push_back(tile.name);
    return names;
}

// Whether tile k is one the simulations mill: 00, 34, 66 and the last of the
// first row.
inline bool simulated_tile(const SheetPlan& plan, std::size_t k)
{
    const std::string& name = plan.tiles.at(k).name;
    return name == "00" || name == "34" || name == "66" || k + 1 == plan.layout.columns;
}

} // namespace domino::testing
