// The preview scale, the bitmap size and the circle table, on the numbers the
// milled tiles depend on.
#include "geometry/scale.h"

#include "geometry/tile.h"
#include "params/drawn_values.h"
#include "support/case_name.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::case_name;

// Builds working values whose height follows from the width through drawn_height_mm, so the cases
// vary only the width and the tool. The fields not set here keep the defaults of WorkingValues.
WorkingValues tile(float width_mm, float tool_diameter_mm)
{
    WorkingValues w;
    w.width_mm = width_mm;
    w.height_mm = drawn_height_mm(width_mm);
    w.tool_diameter_mm = tool_diameter_mm;
    return w;
}

struct SizeCase {
    const char* name;
    float width_mm;
    float tool_diameter_mm;
    // A negative value marks the cases without a size, because 0 is a valid result: a tile
    // narrower than the head still has a picture.
    float expected_width_px; // -1: no size defined
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSizeTest, FloorsTheUnroundedQuotientAndDoublesIt)
{
    const SizeCase& c = GetParam();
    const std::optional<BitmapSize> size = compute_bitmap_size(tile(c.width_mm, c.tool_diameter_mm));
    if (c.expected_width_px < 0) {
        EXPECT_FALSE(size.has_value());
        return;
    }
    // ASSERT ends the test here, so an empty optional is never dereferenced below.
    ASSERT_TRUE(size.has_value());
    // The quotient must be floored before any rounding to a single: 30 / 0.1f is about 299.9999955
    // and gives 299, while the nearest single is already 300.
    EXPECT_EQ(size->bitmap_width_px, c.expected_width_px);
    // The height is twice the floored width, not a floor of its own: 15 mm at 0.15f gives 99 and
    // so 198, although 30 / 0.15f would floor to 199.
    EXPECT_EQ(size->bitmap_height_px, 2 * c.expected_width_px);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapSizeTest,
    ::testing::Values(
        // The single 0.15 lies above 0.15, so 15 / 0.15 falls short of 100.
        SizeCase{ "width_15_tool_0_15", 15, 0.15f, 99 }, SizeCase{ "width_30_tool_0_1", 30, 0.1f, 299 },
        SizeCase{ "width_30_tool_0_125", 30, 0.125f, 240 },
        SizeCase{ "width_1000_tool_0_01", 1000, 0.01f, 100000 },
        SizeCase{ "width_1000_tool_0_5", 1000, 0.5f, 2000 }, SizeCase{ "width_0", 0, 0.15f, 0 },
        // A tile narrower than one head: a picture of 0 x 0 pixels.
        SizeCase{ "narrower_than_the_head", 0.1f, 0.15f, 0 },
        // Guards: no mapping, no picture.
        SizeCase{ "tool_0", 15, 0, -1 }, SizeCase{ "tool_negative", 15, -0.15f, -1 },
        SizeCase{ "tool_nan", 15, nan, -1 }, SizeCase{ "width_nan", nan, 0.15f, -1 },
        SizeCase{ "width_infinite", inf, 0.15f, -1 }, SizeCase{ "quotient_beyond_the_single_range", 1e30f, 1e-30f, -1 },
        SizeCase{ "height_beyond_the_single_range", 3e38f, 1e-8f, -1 }),
    case_name<SizeCase>);
// clang-format on

struct PreviewCase {
    const char* name;
    float width_mm;
    float preview_scale;    // 200 / width, times the single 0.8, as a single
    float preview_tool_px;  // the scale times the single 0.15
    float preview_offset_x; // 60 but for the roundings
    float preview_offset_y; // 40 but for the roundings
};

void PrintTo(const PreviewCase& c, std::ostream* out)
{
    *out << c.name;
}

class PreviewScaleTest : public ::testing::TestWithParam<PreviewCase> {};

// The scale fields are compared exactly, so a changed order of operations or precision shows up
// even where the drawn tile stays the same.
TEST_P(PreviewScaleTest, EveryWidthGivesTheSameTileOnTheScreen)
{
    const PreviewCase& c = GetParam();
    const WorkingValues w = tile(c.width_mm, 0.15f);
    PreviewScale scale;
    compute_preview_scale(w, scale);
    EXPECT_EQ(scale.preview_scale, c.preview_scale);
    EXPECT_EQ(scale.preview_tool_px, c.preview_tool_px);
    EXPECT_EQ(scale.preview_offset_x, c.preview_offset_x);
    EXPECT_EQ(scale.preview_offset_y, c.preview_offset_y);
    const ScreenPoint top_left = to_preview(scale, 0, 0);
    const ScreenPoint bottom_right = to_preview(scale, w.width_mm, w.height_mm);
    // Offsets such as 59.9999962 put the corner just below 68, so the test rounds to the nearest
    // pixel; truncating would give 67.
    EXPECT_EQ(std::nearbyint(top_left.x), 68);
    EXPECT_EQ(std::nearbyint(top_left.y), 60);
    EXPECT_EQ(std::nearbyint(bottom_right.x), 228);
    EXPECT_EQ(std::nearbyint(bottom_right.y), 380);
}

// For a width of 0.5, 200 / 0.5 * 0.8 gives 320 px per mm, the 0.15 mm tool becomes 48 px and the
// tile 0.5 * 320 = 160 px wide.
INSTANTIATE_TEST_SUITE_P(
    Widths, PreviewScaleTest,
    ::testing::Values(PreviewCase{ "width_0_5", 0.5f, 320, 48, 60, 40 },
                      PreviewCase{ "width_1", 1.0f, 160, 24, 60, 40 },
                      PreviewCase{ "width_7_5", 7.5f, 21.333334f, 3.20000029f, 59.9999962f, 39.9999962f },
                      PreviewCase{ "width_15", 15.0f, 10.666667f, 1.60000014f, 59.9999962f, 39.9999962f },
                      PreviewCase{ "width_333_5", 333.5f, 0.47976014f, 0.0719640255f, 59.9999962f, 39.9999924f },
                      PreviewCase{ "width_1000", 1000.0f, 0.159999996f, 0.0240000002f, 60, 40.0000038f }),
    case_name<PreviewCase>);

TEST(PreviewScaleGuardTest, AWidthOfZeroLeavesNoFiniteScale)
{
    PreviewScale scale;
    compute_preview_scale(tile(0, 0.15f), scale);
    // One non-finite value among the three is enough to pass; which one it is stays open.
    EXPECT_FALSE(std::isfinite(scale.preview_scale) && std::isfinite(scale.preview_offset_x) &&
                 std::isfinite(scale.preview_offset_y));
}

TEST(ToBitmapTest, DividesByTheToolDiameterUnrounded)
{
    // The single 0.15 is 0.1500000059604644775390625; nothing is rounded to a
    // single afterwards.
    EXPECT_EQ(to_bitmap_px(3, 0.15f), 19.999999205271436);
    EXPECT_EQ(to_bitmap_px(14.73, 0.15f), 98.19999609788275);
}

TEST(CircleTableTest, HoldsTheSampledHalfWidths)
{
    // The degree factor is the single nearest pi / 180.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::numbers::pi / 180)), 0x3C8EFA35u);
    CircleTable table;
    // An entry the build skipped keeps -1 and fails the lower bound below, even at k = 200, where
    // that bound is -0.372.
    table.fill(-1);
    build_circle_table(table);
    const struct {
        int k;
        float expected;
    } rows[] = { { 0, 200.0f },       { 1, 199.99654f },   { 50, 193.61859f },  { 100, 173.13959f },
                 { 150, 132.26237f }, { 190, 62.176758f }, { 199, 19.603428f }, { 200, 0.0f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(row.k)], row.expected) << "k = " << row.k;
    for (int k = 0; k <= 200; ++k) {
        const double exact = std::sqrt(40000.0 - k * k);
        // Entries may fall short of the exact half width but hardly exceed it. The shortfall grows
        // towards the rim: at k = 199 the exact value is about 19.975 and the table holds 19.603,
        // close to the 0.372 allowed.
        EXPECT_LE(table[static_cast<std::size_t>(k)], exact + 1e-4) << "k = " << k;
        EXPECT_GE(table[static_cast<std::size_t>(k)], exact - 0.372) << "k = " << k;
    }
}

} // namespace
} // namespace domino
