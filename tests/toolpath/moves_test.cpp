// The units of the moves: a value rounded half to even to 0.0001, nothing
// where it cannot be written exactly; differences without overflow; a tee
// hands every move to both sinks in order.
#include "toolpath/moves.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace domino {
namespace {

TEST(ToolUnitsTest, RoundsToTheUnitAndRefusesWhatCannotBeWritten)
{
    EXPECT_EQ(tool_units(0.15), 1500);
    EXPECT_EQ(tool_units(-1.0 / 14), -714);
    EXPECT_EQ(tool_units(10.8750000001), 108750);
    EXPECT_EQ(tool_units(0.00014), 1);
    EXPECT_EQ(tool_units(0.00016), 2);
    EXPECT_EQ(tool_units(1e11), 1000000000000000);
    EXPECT_EQ(tool_units(1.1e11), std::nullopt);
    EXPECT_EQ(tool_units(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(tool_units(-std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(value_of_units(-714), -0.0714);
}

TEST(ToolUnitsTest, DifferencesAreExactInsideTheRangeAndNeverOverflow)
{
    EXPECT_EQ(units_difference(1000000000000000, -1000000000000000), 2000000000000000);
    EXPECT_EQ(units_difference(-5, 7), -12);
    constexpr ToolUnits lowest = std::numeric_limits<ToolUnits>::min();
    constexpr ToolUnits highest = std::numeric_limits<ToolUnits>::max();
    // Beyond the range it wraps instead of being undefined.
    EXPECT_EQ(units_difference(highest, -1), lowest);
    EXPECT_EQ(units_difference(lowest, 1), highest);
}

TEST(MoveTeeTest, HandsEveryMoveToBothSinksInOrder)
{
    MoveRecorder first;
    MoveRecorder second;
    MoveTee tee(first, second);
    Move a;
    a.end = ToolPoint{ 1, 2, 3 };
    Move b;
    b.kind = MoveKind::dwell;
    b.dwell = 20000;
    tee.move(a);
    tee.move(b);
    const std::vector<Move> both{ a, b };
    EXPECT_EQ(first.moves, both);
    EXPECT_EQ(second.moves, both);
}

} // namespace
} // namespace domino
