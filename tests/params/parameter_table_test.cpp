// The parameter table: its fixed rows bit for bit, the two copies between the
// table and the working values, the factory values, the pip patterns and the
// tile list.
#include "params/parameter_table.h"

#include "params/float_bits.h"

#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace domino {
namespace {

using test::bits_of;

// Limits are kept as raw bits because a decimal in a failure message can hide a last-bit
// difference. Row 4, for instance, runs from 0 to 0x42C80000 (100) in steps of 0x40A00000 (5).
struct RowCase {
    int row;
    const char* name;
    std::uint32_t min_bits;
    std::uint32_t max_bits;
    std::uint32_t step_bits;
};

// Limits and steps as bit patterns: the nearest single of each decimal
// constant (0.1 is 0x3DCCCCCD, 0.05 is 0x3D4CCCCD, 0.01 is 0x3C23D70A).
const RowCase row_cases[] = {
    { 0, "fenti pontok szama(0-6)", 0x00000000, 0x41000000, 0x3F800000 },
    { 1, "lenti pontok szama(0-6)", 0x00000000, 0x41000000, 0x3F800000 },
    { 2, "egesz kep X-kiterjedes(mm)", 0x00000000, 0x447A0000, 0x3F000000 },
    { 3, "egesz kep Y-kiterjedes(mm)", 0x00000000, 0x447A0000, 0x3F000000 },
    { 4, "elvalaszto %-ban(0-100)", 0x00000000, 0x42C80000, 0x40A00000 },
    { 5, "pontok tavolsaga(0.1-2)", 0x3DCCCCCD, 0x40000000, 0x3D4CCCCD },
    { 6, "pontok nagysag    ", 0x3DCCCCCD, 0x447A0000, 0x3F800000 },
    { 7, "marofej atmero(mm)", 0x3C23D70A, 0x3F000000, 0x3C23D70A },
    { 8, "pont tipusa       ", 0x3F800000, 0x40000000, 0x3F800000 },
    { 9, "elvalaszto px szel", 0x00000000, 0x447A0000, 0x3F800000 },
    { 10, "allo/fekvo        ", 0x00000000, 0x3F800000, 0x3F800000 },
};

TEST(ParameterTable, RowsHoldTheirLabelsLimitsAndSteps)
{
    ParameterState state;
    init_parameter_table(state);
    // Stops the test at once if the table gains or loses a row, since the loop below visits the
    // rows listed in row_cases and would pass over a new one.
    ASSERT_EQ(std::size(row_cases), static_cast<std::size_t>(PARAM_COUNT));
    for (const RowCase& c : row_cases) {
        const ParamEntry& entry = state.parameter_table[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(entry.name, c.name) << "row " << c.row;
        EXPECT_EQ(bits_of(entry.min), c.min_bits) << "min of row " << c.row;
        EXPECT_EQ(bits_of(entry.max), c.max_bits) << "max of row " << c.row;
        EXPECT_EQ(bits_of(entry.step), c.step_bits) << "step of row " << c.row;
    }
    // The labels of the lower block line up: 18 characters, blanks included.
    for (int r = row::pip_size; r < PARAM_COUNT; ++r)
        EXPECT_EQ(state.parameter_table[static_cast<std::size_t>(r)].name.size(), 18u) << "row " << r;
}

// Distinct values in every field, so that two rows swapped or a row copied
// from the wrong field shows.
WorkingValues lopsided_working_values()
{
    WorkingValues w;
    w.upper_pips = 1.0f;
    w.lower_pips = 2.0f;
    w.width_mm = 3.5f;
    w.height_mm = 7.25f;
    w.separator_percent = 45.0f;
    w.pip_spacing = 0.35f;
    w.pip_size = 17.0f;
    w.tool_diameter_mm = 0.03f;
    w.pip_type = 2.0f;
    w.separator_px = 9.0f;
    w.orientation = 0.0f;
    return w;
}

// Written out by hand instead of being gathered through working_value_of_row, so that a wrong
// entry in that mapping cannot also bend the expected values. Index 5, for example, is pip_spacing
// with 0.35.
const float lopsided_in_row_order[PARAM_COUNT] = {
    1.0f, 2.0f, 3.5f, 7.25f, 45.0f, 0.35f, 17.0f, 0.03f, 2.0f, 9.0f, 0.0f
};

TEST(ParameterTable, InitCopiesEachWorkingValueIntoItsRow)
{
    ParameterState state;
    state.working = lopsided_working_values();
    // A row that init_parameter_table failed to write would keep -99, which is none of the
    // expected values.
    for (ParamEntry& entry : state.parameter_table)
        entry.value = -99.0f; // whatever a previous run left
    init_parameter_table(state);
    for (std::size_t i = 0; i < static_cast<std::size_t>(PARAM_COUNT); ++i) {
        EXPECT_EQ(state.parameter_table[i].value, lopsided_in_row_order[i]) << "row " << i;
        // Checks the mapping itself: entry i must point at the member that belongs to row i. It
        // also shows that the copy into the table leaves the working values as they were.
        EXPECT_EQ(state.working.*working_value_of_row[i], lopsided_in_row_order[i]) << "row " << i;
    }
}

TEST(ParameterTable, ApplyCopiesEachRowIntoItsWorkingValue)
{
    ParameterState state;
    init_parameter_table(state);
    // The reverse direction: here the rows are changed after the table is built, so the working
    // values can only get these numbers from apply_parameters.
    for (std::size_t i = 0; i < static_cast<std::size_t>(PARAM_COUNT); ++i)
        state.parameter_table[i].value = lopsided_in_row_order[i];
    apply_parameters(state);

    const WorkingValues expected = lopsided_working_values();
    const WorkingValues& w = state.working;
    // The members are named one by one, not reached through working_value_of_row, so an error in
    // the mapping cannot cancel itself out between the code and this check.
    EXPECT_EQ(w.upper_pips, expected.upper_pips);
    EXPECT_EQ(w.lower_pips, expected.lower_pips);
    EXPECT_EQ(w.width_mm, expected.width_mm);
    EXPECT_EQ(w.height_mm, expected.height_mm);
    EXPECT_EQ(w.separator_percent, expected.separator_percent);
    EXPECT_EQ(w.pip_spacing, expected.pip_spacing);
    EXPECT_EQ(w.pip_size, expected.pip_size);
    EXPECT_EQ(w.tool_diameter_mm, expected.tool_diameter_mm);
    EXPECT_EQ(w.pip_type, expected.pip_type);
    EXPECT_EQ(w.separator_px, expected.separator_px);
    EXPECT_EQ(w.orientation, expected.orientation);

    // Only the values move: labels and limits stay.
    EXPECT_EQ(state.parameter_table[7].name, "marofej atmero(mm)");
    // 0x3C23D70A is 0.01, the lower limit of the tool diameter as init_parameter_table set it.
    EXPECT_EQ(bits_of(state.parameter_table[7].min), 0x3C23D70Au);
}

TEST(ParameterTable, FactoryValuesLeaveTheHeightAlone)
{
    // Apart from the height, each field starts at a value other than its factory value (pip_size
    // 17 against 12, orientation 0 against 1), so a field that the call forgets to set shows up.
    WorkingValues w = lopsided_working_values();
    set_factory_working_values(w);
    // The values are copied into the array here, so it has to be filled after
    // set_factory_working_values has run. The height must still hold the 7.25 it was given above.
    const struct {
        float value;
        std::uint32_t bits;
        const char* name;
    } expected[] = {
        { w.upper_pips, 0x40400000, "upper_pips 3" },
        { w.lower_pips, 0x40800000, "lower_pips 4" },
        { w.width_mm, 0x41700000, "width_mm 15" },
        { w.height_mm, 0x40E80000, "height_mm untouched at 7.25" },
        { w.separator_percent, 0x42700000, "separator_percent 60" },
        { w.pip_spacing, 0x3F666666, "pip_spacing 0.9" },
        { w.pip_size, 0x41400000, "pip_size 12" },
        { w.tool_diameter_mm, 0x3E19999A, "tool_diameter_mm 0.15" },
        { w.pip_type, 0x3F800000, "pip_type 1" },
        { w.separator_px, 0x40800000, "separator_px 4" },
        { w.orientation, 0x3F800000, "orientation 1" },
    };
    for (const auto& e : expected)
        EXPECT_EQ(bits_of(e.value), e.bits) << e.name;
}

TEST(ParameterTable, PipPatternsNameTheCellsOfEachCount)
{
    ParameterState state;
    init_parameter_table(state);
    // The index is the pip count and the string has one digit per pip: count 3 gives "357", three
    // cells. Nine entries cover counts 0 to 8, which matches the upper limit of 8 in rows 0 and 1.
    // The strings are compared whole, so the order of the digits counts too: "13579" would not
    // pass for five pips.
    const char* expected[9] = { "", "5", "37", "357", "1379", "13795", "134679", "1234679", "12346789" };
    for (std::size_t count = 0; count < 9; ++count)
        EXPECT_EQ(state.pip_patterns[count], expected[count]) << count << " pips";
}

// Each tile takes two characters without a separator, so tile 26 is read from positions 52 and 53.
// With 56 characters, n = 28 would give an empty string and a larger n would make substr throw.
std::string tile(const ParameterState& state, std::size_t n)
{
    return state.tile_list.substr(2 * n, 2);
}

TEST(ParameterTable, TileListHoldsTheDoubleSixSet)
{
    ParameterState state;
    init_parameter_table(state);
    // 28 tiles of two characters each. This has to hold before anything below cuts pieces out of
    // the list, because a shorter one would give incomplete tiles or an exception.
    ASSERT_EQ(state.tile_list.size(), 56u);
    EXPECT_EQ(state.tile_list.substr(0, 6), "000102");
    EXPECT_EQ(state.tile_list.substr(50), "555666"); // tiles 55, 56, 66
    // The tiles are grouped by their first count a, and each group has 7 - a members. The groups
    // for 0, 1 and 2 hold 7, 6 and 5 tiles, so 11 stands at 7, 22 at 13 and 33 at 18. The last two
    // entries check the end of the list.
    const struct {
        std::size_t n;
        const char* pips;
    } tiles[] = { { 0, "00" }, { 6, "06" }, { 7, "11" }, { 13, "22" }, { 18, "33" }, { 26, "56" }, { 27, "66" } };
    for (const auto& t : tiles)
        EXPECT_EQ(tile(state, t.n), t.pips) << "tile " << t.n;

    // Every pair from 0-0 to 6-6 exactly once, the smaller count on top.
    std::set<std::string> seen;
    // Exactly 28 pairs exist with the first count no larger than the second and both within 0 to 6
    // (7 * 8 / 2). Once 28 tiles are in range, in order and all different, no pair can be absent,
    // so no separate search for gaps is needed.
    for (std::size_t n = 0; n < 28; ++n) {
        const std::string pips = tile(state, n);
        EXPECT_LE(pips[0], pips[1]) << "tile " << n;
        // Together with the order check above, these two comparisons bound both characters: the
        // first is at least '0' and the second, which is no smaller, at most '6'.
        EXPECT_TRUE(pips[0] >= '0' && pips[1] <= '6') << "tile " << n;
        // insert reports false in second when the pair is already in the set, which is how a
        // repeated tile is found.
        EXPECT_TRUE(seen.insert(pips).second) << "tile " << n << " repeats " << pips;
    }
}

} // namespace
} // namespace domino
