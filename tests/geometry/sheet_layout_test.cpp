// The set on one board: the sizes a --sheet text gives or the line that
// refuses it, each tile's corner by the row-by-row rule, the refusal of a
// board too small with the smallest board it names then accepted, and the
// tabs spread over the long sides.
#include "geometry/sheet_layout.h"

#include "support/case_name.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

struct SheetTextCase {
    const char* text;
    bool accepted;
    SheetSize size; // when accepted
};

class SheetTextTest : public ::testing::TestWithParam<SheetTextCase> {};

TEST_P(SheetTextTest, ReadsOrRefusesOnOneLine)
{
    const SheetTextCase& c = GetParam();
    const std::variant<SheetSize, std::string> read = parse_sheet_size(c.text);
    if (c.accepted) {
        ASSERT_TRUE(std::holds_alternative<SheetSize>(read)) << std::get<std::string>(read);
        EXPECT_EQ(std::get<SheetSize>(read), c.size);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    const std::string& refusal = std::get<std::string>(read);
    EXPECT_TRUE(refusal.starts_with("--sheet ")) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
    for (const char ch : refusal)
        EXPECT_GE(static_cast<unsigned char>(ch), 32) << refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SheetTextTest,
    ::testing::Values(SheetTextCase{ "300x200", true, { 300, 200 } }, SheetTextCase{ "300X200", true, { 300, 200 } },
                      SheetTextCase{ "297.5x210.25", true, { 297.5, 210.25 } },
                      SheetTextCase{ "1x10000", true, { 1, 10000 } }, SheetTextCase{ "300", false, {} },
                      SheetTextCase{ "x200", false, {} }, SheetTextCase{ "300x", false, {} },
                      SheetTextCase{ "300x200x5", false, {} }, SheetTextCase{ "-300x200", false, {} },
                      SheetTextCase{ "+300x200", false, {} }, SheetTextCase{ "3e2x200", false, {} },
                      SheetTextCase{ "infx200", false, {} }, SheetTextCase{ "300 x 200", false, {} },
                      SheetTextCase{ "0x200", false, {} }, SheetTextCase{ "0.5x200", false, {} },
                      SheetTextCase{ "300x10000.01", false, {} }, SheetTextCase{ "1.2.3x4", false, {} },
                      SheetTextCase{ ".x4", false, {} }, SheetTextCase{ "30\n0x200", false, {} },
                      SheetTextCase{ "", false, {} }));

TEST(SheetGapTest, FollowsTheOutlineCutter)
{
    EXPECT_DOUBLE_EQ(min_sheet_gap_mm(3), 4);
    EXPECT_DOUBLE_EQ(default_sheet_gap_mm(3), 5);
    EXPECT_DOUBLE_EQ(default_sheet_gap_mm(0.15), 2.15);
}

struct LayoutCase {
    const char* name;
    SheetSize sheet;
    double gap;
    double tile_width;
    double tile_height;
    std::size_t columns;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class SheetLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Tile k at column k mod n, row k div n, n the columns the width holds.
TEST_P(SheetLayoutTest, PlacesEachTileByItsColumnAndRow)
{
    const LayoutCase& c = GetParam();
    const auto laid = lay_out_sheet(c.sheet, c.gap, c.tile_width, c.tile_height, 28);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(laid)) << std::get<SheetRefusal>(laid).message;
    const SheetLayout& layout = std::get<SheetLayout>(laid);
    ASSERT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, (28 + c.columns - 1) / c.columns);
    ASSERT_EQ(layout.corners.size(), 28u);
    for (std::size_t k = 0; k < 28; ++k) {
        const double column = static_cast<double>(k % c.columns);
        const double row = static_cast<double>(k / c.columns);
        EXPECT_DOUBLE_EQ(layout.corners[k].x_mm, c.gap + column * (c.tile_width + c.gap)) << k;
        EXPECT_DOUBLE_EQ(layout.corners[k].y_mm, c.gap + row * (c.tile_height + c.gap)) << k;
        // Inside the board with a gap to its edge.
        EXPECT_LE(layout.corners[k].x_mm + c.tile_width + c.gap, c.sheet.width_mm + 1e-6) << k;
        EXPECT_LE(layout.corners[k].y_mm + c.tile_height + c.gap, c.sheet.height_mm + 1e-6) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, SheetLayoutTest,
                         ::testing::Values(
                             // The factory tile lying (30 x 15) at the default gap of a 0.15 mm cutter.
                             LayoutCase{ "FactoryLying", { 300, 200 }, 2.15, 30, 15, 9 },
                             // Standing 20 x 40 with a 3 mm cutter's gap: 7 columns exactly (5 + 7 x 25 = 180).
                             LayoutCase{ "ExactWidth", { 180, 185 }, 5, 20, 40, 7 },
                             // A hair under the exact width holds one column fewer.
                             LayoutCase{ "HairUnderWidth", { 179.99, 300 }, 5, 20, 40, 6 },
                             // One column: the tiles in a single file up the board.
                             LayoutCase{ "OneColumn", { 30, 1300 }, 4, 20, 40, 1 },
                             // Wider than 28 tiles: one row of 28.
                             LayoutCase{ "OneRow", { 2000, 50 }, 5, 20, 40, 28 }),
                         case_name<LayoutCase>);

struct TooSmallCase {
    const char* name;
    SheetSize sheet;
    double gap;
    double tile_width;
    double tile_height;
    std::size_t fitting;
    SheetSize smallest;
};

void PrintTo(const TooSmallCase& c, std::ostream* out)
{
    *out << c.name;
}

class SheetRefusalTest : public ::testing::TestWithParam<TooSmallCase> {};

// The refusal says how many fit and names the smallest board of the same
// arrangement, which is then accepted, and a hair less of it is not.
TEST_P(SheetRefusalTest, NamesTheSmallestBoardWhichIsThenAccepted)
{
    const TooSmallCase& c = GetParam();
    const auto laid = lay_out_sheet(c.sheet, c.gap, c.tile_width, c.tile_height, 28);
    ASSERT_TRUE(std::holds_alternative<SheetRefusal>(laid));
    const SheetRefusal& refusal = std::get<SheetRefusal>(laid);
    EXPECT_EQ(refusal.fitting, c.fitting);
    EXPECT_EQ(refusal.smallest, c.smallest);
    EXPECT_EQ(refusal.message.find('\n'), std::string::npos);
    EXPECT_NE(refusal.message.find("(" + std::to_string(c.fitting) + " fit)"), std::string::npos) << refusal.message;
    EXPECT_NE(refusal.message.find(sheet_number_text(c.smallest.width_mm) + " x " +
                                   sheet_number_text(c.smallest.height_mm) + " mm"),
              std::string::npos)
        << refusal.message;

    const auto named = lay_out_sheet(refusal.smallest, c.gap, c.tile_width, c.tile_height, 28);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(named)) << std::get<SheetRefusal>(named).message;
    EXPECT_EQ(std::get<SheetLayout>(named).corners.size(), 28u);
    const SheetSize shorter{ refusal.smallest.width_mm, refusal.smallest.height_mm - 0.01 };
    EXPECT_TRUE(std::holds_alternative<SheetRefusal>(lay_out_sheet(shorter, c.gap, c.tile_width, c.tile_height, 28)));
}

INSTANTIATE_TEST_SUITE_P(Boards, SheetRefusalTest,
                         ::testing::Values(
                             // 9 columns of 32.15 mm; 4 rows of 17.15 mm needed, 3 held on 60 mm.
                             TooSmallCase{ "TooShort", { 300, 60 }, 2.15, 30, 15, 27, { 291.5, 70.75 } },
                             // 11 columns in 300 mm of 25 mm pitches, 2 rows in 100 mm: 22 fit, 3 rows need 140 mm.
                             TooSmallCase{ "TwoRowsOfEleven", { 300, 100 }, 5, 20, 40, 22, { 280, 140 } },
                             // Narrower than one tile: the squarest board, 7 x 4 standing tiles.
                             TooSmallCase{ "NarrowerThanATile", { 20, 500 }, 5, 20, 40, 0, { 180, 185 } },
                             // Thirds that no double holds exactly, rounded up to the hundredth.
                             TooSmallCase{
                                 "RoundedUp", { 100, 10 }, 1.0 / 3, 10.0 / 3, 20.0 / 3, 27, { 99.34, 14.34 } }),
                         case_name<TooSmallCase>);

TEST(SheetRefusalTest, RefusesSizesThatAreNotPositive)
{
    for (const double bad : { 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity() }) {
        EXPECT_TRUE(std::holds_alternative<SheetRefusal>(lay_out_sheet({ 300, 200 }, 2, bad, 40, 28))) << bad;
        EXPECT_TRUE(std::holds_alternative<SheetRefusal>(lay_out_sheet({ 300, 200 }, 2, 20, bad, 28))) << bad;
        EXPECT_TRUE(std::holds_alternative<SheetRefusal>(lay_out_sheet({ bad, 200 }, 2, 20, 40, 28))) << bad;
    }
    EXPECT_TRUE(std::holds_alternative<SheetRefusal>(lay_out_sheet({ 300, 200 }, -1, 20, 40, 28)));
    // A tile so small that the quotient overflows any count still lays out.
    EXPECT_TRUE(std::holds_alternative<SheetLayout>(lay_out_sheet({ 300, 200 }, 0, 1e-300, 1e-300, 28)));
}

struct TabCase {
    const char* name;
    double width;
    double height;
    int count;
    std::vector<TileTab> tabs;
};

void PrintTo(const TabCase& c, std::ostream* out)
{
    *out << c.name;
}

class TileTabsTest : public ::testing::TestWithParam<TabCase> {};

TEST_P(TileTabsTest, SpreadsThemOverTheLongSides)
{
    const TabCase& c = GetParam();
    EXPECT_EQ(tile_tabs(c.width, c.height, c.count, 3), c.tabs);
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileTabsTest,
                         ::testing::Values(TabCase{ "None", 20, 40, 0, {} },
                                           TabCase{ "FourStanding",
                                                    20,
                                                    40,
                                                    4,
                                                    { { OutlineSide::left, 10, 3 },
                                                      { OutlineSide::left, 30, 3 },
                                                      { OutlineSide::right, 10, 3 },
                                                      { OutlineSide::right, 30, 3 } } },
                                           TabCase{ "ThreeLying",
                                                    40,
                                                    20,
                                                    3,
                                                    { { OutlineSide::bottom, 10, 3 },
                                                      { OutlineSide::bottom, 30, 3 },
                                                      { OutlineSide::top, 20, 3 } } },
                                           TabCase{ "One", 20, 40, 1, { { OutlineSide::left, 20, 3 } } },
                                           TabCase{ "MoreThanEightTakesEight", 40, 80, 9,
                                                    std::vector<TileTab>{ { OutlineSide::left, 10, 3 },
                                                                          { OutlineSide::left, 30, 3 },
                                                                          { OutlineSide::left, 50, 3 },
                                                                          { OutlineSide::left, 70, 3 },
                                                                          { OutlineSide::right, 10, 3 },
                                                                          { OutlineSide::right, 30, 3 },
                                                                          { OutlineSide::right, 50, 3 },
                                                                          { OutlineSide::right, 70, 3 } } }),
                         case_name<TabCase>);

TEST(TileTabsTest, RefusesTabsThatCrowdASide)
{
    // 4 per side on 40 mm: 10 mm each; 3 + 6 + 1 = 10 fits, a hair more does not.
    EXPECT_EQ(tab_refusal(20, 40, 8, 3, 6), std::nullopt);
    const std::optional<std::string> crowded = tab_refusal(20, 40, 8, 3.01, 6);
    ASSERT_TRUE(crowded);
    EXPECT_NE(crowded->find("4 tabs of 3.01 mm"), std::string::npos) << *crowded;
    EXPECT_EQ(tab_refusal(20, 40, 0, 100, 100), std::nullopt);
}

} // namespace
} // namespace domino::testing
