// The preview scale, the bitmap size and the circle table, on the numbers the
// milled tiles depend on.
#include "geometry/scale.h"
#include "geometry/tile.h"

#include <gtest/gtest.h>

#include <optional>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace domino {
namespace {

WorkingValues tile(float width_mm, float tool_diameter_mm)
{
    WorkingValues w;
    w.width_mm = width_mm;
    w.height_mm = static_cast<float>(double{ width_mm } * 2);
    w.tool_diameter_mm = tool_diameter_mm;
    return w;
}

struct SizeCase {
    float width_mm;
    float tool_diameter_mm;
    float expected_width_px; // -1: no size defined
};

class BitmapSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSizeTest, FloorsTheUnroundedQuotientAndDoublesIt)
{
    const SizeCase& c = GetParam();
    const std::optional<BitmapSize> size = compute_bitmap_size(tile(c.width_mm, c.tool_diameter_mm));
    if (c.expected_width_px < 0) {
        EXPECT_FALSE(size.has_value());
        return;
    }
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->bitmap_width_px, c.expected_width_px);
    EXPECT_EQ(size->bitmap_height_px, 2 * c.expected_width_px);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSizeTest,
    ::testing::Values(
        // The single 0.15 lies above 0.15, so 15 / 0.15 falls short of 100.
        SizeCase{ 15, 0.15f, 99 }, SizeCase{ 30, 0.1f, 299 }, SizeCase{ 30, 0.125f, 240 },
        SizeCase{ 1000, 0.01f, 100000 }, SizeCase{ 1000, 0.5f, 2000 }, SizeCase{ 0, 0.15f, 0 },
        // A tile narrower than one head: a picture of 0 x 0 pixels.
        SizeCase{ 0.1f, 0.15f, 0 },
        // Guards: no mapping, no picture.
        SizeCase{ 15, 0, -1 }, SizeCase{ 15, -0.15f, -1 }, SizeCase{ 15, nan, -1 }, SizeCase{ nan, 0.15f, -1 },
        SizeCase{ inf, 0.15f, -1 }, SizeCase{ 1e30f, 1e-30f, -1 }, SizeCase{ 3e38f, 1e-8f, -1 }));

TEST(PreviewScaleTest, EveryWidthGivesTheSameTileOnTheScreen)
{
    for (const float width : { 0.5f, 1.0f, 7.5f, 15.0f, 333.5f, 1000.0f }) {
        SCOPED_TRACE(width);
        const WorkingValues w = tile(width, 0.15f);
        PreviewScale scale;
        compute_preview_scale(w, scale);
        EXPECT_NEAR(scale.preview_scale, 160 / width, 1e-6 * 160 / width);
        EXPECT_NEAR(scale.preview_offset_x, 60, 1e-4);
        EXPECT_NEAR(scale.preview_offset_y, 40, 1e-4);
        EXPECT_FLOAT_EQ(scale.preview_tool_px, static_cast<float>(scale.preview_scale * 0.15f));
        const ScreenPoint top_left = to_preview(scale, 0, 0);
        const ScreenPoint bottom_right = to_preview(scale, w.width_mm, w.height_mm);
        EXPECT_EQ(std::nearbyint(top_left.x), 68);
        EXPECT_EQ(std::nearbyint(top_left.y), 60);
        EXPECT_EQ(std::nearbyint(bottom_right.x), 228);
        EXPECT_EQ(std::nearbyint(bottom_right.y), 380);
    }
}

TEST(PreviewScaleTest, AWidthOfZeroLeavesNoFiniteScale)
{
    PreviewScale scale;
    compute_preview_scale(tile(0, 0.15f), scale);
    EXPECT_FALSE(std::isfinite(scale.preview_scale) && std::isfinite(scale.preview_offset_x)
                 && std::isfinite(scale.preview_offset_y));
}

TEST(ToBitmapTest, DividesByTheToolDiameterUnrounded)
{
    const ScreenPoint p = to_bitmap(tile(15, 0.15f), 3, 14.73);
    EXPECT_DOUBLE_EQ(p.x, 3 / double{ 0.15f });
    EXPECT_DOUBLE_EQ(p.y, 14.73 / double{ 0.15f });
}

TEST(CircleTableTest, HoldsTheSampledHalfWidths)
{
    // The degree factor is the single nearest pi / 180.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::numbers::pi / 180)), 0x3C8EFA35u);
    CircleTable table;
    table.fill(-1);
    build_circle_table(table);
    const struct {
        int k;
        float expected;
    } rows[] = { { 0, 200.0f },       { 1, 199.99654f },   { 50, 193.61859f }, { 100, 173.13959f },
                 { 150, 132.26237f }, { 190, 62.176758f }, { 199, 19.603428f }, { 200, 0.0f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(row.k)], row.expected) << "k = " << row.k;
    for (int k = 0; k <= 200; ++k) {
        const double exact = std::sqrt(40000.0 - k * k);
        EXPECT_LE(table[static_cast<std::size_t>(k)], exact + 1e-4) << "k = " << k;
        EXPECT_GE(table[static_cast<std::size_t>(k)], exact - 0.372) << "k = " << k;
    }
}

} // namespace
} // namespace domino
