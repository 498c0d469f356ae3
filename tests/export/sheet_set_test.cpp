// The plan of a set on one board: the factory set laid out with its names
// and tabs, the outline cutter's part in the gap, and each refusal before
// any file, one line naming the option at fault.
#include "export/sheet_set.h"

#include "support/case_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

ParameterState factory_params()
{
    ParameterState params;
    set_factory_working_values(params.working);
    init_parameter_table(params);
    return params;
}

SheetOptions on_board(double width, double height)
{
    SheetOptions options;
    options.sheet = SheetSize{ width, height };
    return options;
}

TEST(SheetPlanTest, LaysOutTheFactorySetInItsOrder)
{
    const ParameterState params = factory_params();
    const auto planned = plan_sheet(params, on_board(300, 200), 0.15, DesignDepths{});
    ASSERT_TRUE(std::holds_alternative<SheetPlan>(planned)) << std::get<std::string>(planned);
    const SheetPlan& plan = std::get<SheetPlan>(planned);
    ASSERT_EQ(plan.tiles.size(), 28u);
    for (std::size_t k = 0; k < 28; ++k)
        EXPECT_EQ(plan.tiles[k].name, params.tile_list.substr(2 * k, 2)) << k;
    EXPECT_EQ(plan.tiles.front().name, "00");
    EXPECT_EQ(plan.tiles.back().name, "66");
    // The factory tile lies: 30 x 15 mm, at the 0.15 mm cutter's gap of 2.15 mm.
    EXPECT_DOUBLE_EQ(plan.layout.tile_width_mm, 30);
    EXPECT_DOUBLE_EQ(plan.layout.tile_height_mm, 15);
    EXPECT_DOUBLE_EQ(plan.layout.gap_mm, 2.15);
    EXPECT_EQ(plan.layout.columns, 9u);
    EXPECT_EQ(plan.tabs, tile_tabs(30, 15, 4, 3));
    EXPECT_DOUBLE_EQ(plan.outline_cutter_mm, 0.15);
    // The pips of 66 are in its design: 12 pips and the separator.
    EXPECT_EQ(plan.tiles.back().design.elements.size(), 13u);
    EXPECT_TRUE(plan.tiles.back().design.lying);
}

TEST(SheetPlanTest, TheOutlineCutterWidensTheDefaultGap)
{
    const ParameterState params = factory_params();
    // 4 rows of 15 mm: 70.75 mm at a 2.15 mm gap, 85 mm at the 3 mm cutter's 5 mm.
    SheetOptions options = on_board(300, 80);
    EXPECT_TRUE(std::holds_alternative<SheetPlan>(plan_sheet(params, options, 0.15, DesignDepths{})));
    options.outline_cutter_mm = 3;
    const auto planned = plan_sheet(params, options, 0.15, DesignDepths{});
    ASSERT_TRUE(std::holds_alternative<std::string>(planned));
    EXPECT_NE(std::get<std::string>(planned).find("at a 5 mm gap"), std::string::npos)
        << std::get<std::string>(planned);
    options.gap_mm = 4; // the least for a 3 mm cutter
    const auto narrower = plan_sheet(params, options, 0.15, DesignDepths{});
    ASSERT_TRUE(std::holds_alternative<SheetPlan>(narrower)) << std::get<std::string>(narrower);
    EXPECT_DOUBLE_EQ(std::get<SheetPlan>(narrower).outline_cutter_mm, 3);
}

struct PlanRefusalCase {
    const char* name;
    SheetOptions options;
    const char* starts_with;
};

void PrintTo(const PlanRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

SheetOptions with(SheetOptions options, void (*change)(SheetOptions&))
{
    change(options);
    return options;
}

class SheetPlanRefusalTest : public ::testing::TestWithParam<PlanRefusalCase> {};

TEST_P(SheetPlanRefusalTest, RefusesOnOneLine)
{
    const PlanRefusalCase& c = GetParam();
    const auto planned = plan_sheet(factory_params(), c.options, 0.15, DesignDepths{});
    ASSERT_TRUE(std::holds_alternative<std::string>(planned));
    const std::string& refusal = std::get<std::string>(planned);
    EXPECT_TRUE(refusal.starts_with(c.starts_with)) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Options, SheetPlanRefusalTest,
    ::testing::Values(
        PlanRefusalCase{ "GapUnderCutterPlusOne", with(on_board(300, 200), [](SheetOptions& o) { o.gap_mm = 1.1; }),
                         "--gap 1.1: expected at least the outline cutter plus 1 mm (1.15)" },
        PlanRefusalCase{ "TabsAsHighAsTheBoard",
                         with(on_board(300, 200),
                              [](SheetOptions& o) {
                                  o.stock_mm = 2;
                                  o.tab_height_mm = 2;
                              }),
                         "--tab-height 2: expected less than the board's thickness (--stock 2)" },
        PlanRefusalCase{ "TabsCrowdingTheLongSide",
                         with(on_board(300, 200), [](SheetOptions& o) { o.tab_width_mm = 14; }),
                         "--tabs 4: 2 tabs of 14 mm do not fit on the tile's 30 mm side" },
        PlanRefusalCase{ "BoardTooSmall", on_board(200, 60),
                         "28 tiles of 30 x 15 mm do not fit on the 200 x 60 mm board at a 2.15 mm gap (18 fit)" }),
    case_name<PlanRefusalCase>);

} // namespace
} // namespace domino::testing
