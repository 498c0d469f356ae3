// The design's layers of the DXF: their names from the depths in any locale,
// and a small lopsided design laid out in the DXF's frame, standing and lying.
#include "writers/dxf_design_layers.h"

#include "export/test_support.h"
#include "support/case_name.h"

#include <locale>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct LayerNameCase {
    const char* name;
    DesignDepths depths;
    const char* pips;
    const char* separator;
};

void PrintTo(const LayerNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class DxfDesignLayerNameTest : public ::testing::TestWithParam<LayerNameCase> {};

TEST_P(DxfDesignLayerNameTest, CarriesTheDepthInMillimetresInAnyLocale)
{
    const LayerNameCase& c = GetParam();
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new testing::CommaPunctuation));
    const std::array<DxfDesignLayer, 2> layers = dxf_design_layers(c.depths);
    std::locale::global(previous);
    EXPECT_EQ(layers[dxf_pips_layer].name, c.pips);
    EXPECT_EQ(layers[dxf_separator_layer].name, c.separator);
    EXPECT_NE(layers[dxf_pips_layer].colour, layers[dxf_separator_layer].colour);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Depths, DxfDesignLayerNameTest,
    ::testing::Values(
        LayerNameCase{ "defaults", {}, "PIPS_1MM", "SEPARATOR_0.5MM" },
        LayerNameCase{ "equal_depths", { 0.5, 0.5 }, "PIPS_0.5MM", "SEPARATOR_0.5MM" },
        LayerNameCase{ "the_limits", { 0.001, 50 }, "PIPS_0.001MM", "SEPARATOR_50MM" },
        LayerNameCase{ "a_sum_that_is_not_exact", { 0.1 + 0.2, 1.25 }, "PIPS_0.3MM", "SEPARATOR_1.25MM" },
        LayerNameCase{ "nine_decimals_at_most", { 1.23456789012, 0.0000000004 }, "PIPS_1.23456789MM",
                       "SEPARATOR_0MM" }),
    testing::case_name<LayerNameCase>);
// clang-format on

// A standing tile of 2.6 x 1.6 mm over a picture of 5 x 3 px at 0.5 mm (2.5
// x 1.5 mm; its top edge on the tile's, so the tile's lower-left corner lies
// 0.1 mm below the picture's): a disc, the separator and a square, and a
// pip too small for nine decimals.
DxfDesign small_design()
{
    DxfDesign design;
    design.standing.width_mm = 2.6;
    design.standing.height_mm = 1.6;
    design.standing.elements = {
        { 1, ElementKind::pip, DesignShape::disc, { 1, 0.8 }, 0.6, 0.6, 1 },
        { 2, ElementKind::separator, DesignShape::rectangle, { 1.3, 0.4 }, 2, 0.2, 0.5 },
        { 3, ElementKind::pip, DesignShape::square, { 2, 1.2 }, 0.4, 0.4, 1 },
        { 4, ElementKind::pip, DesignShape::square, { 2, 0.2 }, 1e-10, 1e-10, 1 },
    };
    return design;
}

using Corners = std::vector<DesignPoint>;

TEST(DxfDesignShapesTest, StandingTheTileHangsFromThePicturesTopEdge)
{
    const std::vector<DxfDesignShape> shapes = dxf_design_shapes(small_design(), { 5, 3, false, 0.5, 2.6, 1.6 });
    ASSERT_EQ(shapes.size(), 3u) << "the pip of 1e-10 mm is left out";
    EXPECT_EQ(shapes[0].element, 1);
    EXPECT_EQ(shapes[0].layer, dxf_pips_layer);
    EXPECT_TRUE(shapes[0].circle);
    EXPECT_DOUBLE_EQ(shapes[0].centre.x_mm, 1);
    EXPECT_DOUBLE_EQ(shapes[0].centre.y_mm, 0.7);
    EXPECT_DOUBLE_EQ(shapes[0].radius_mm, 0.3);

    EXPECT_EQ(shapes[1].element, 2);
    EXPECT_EQ(shapes[1].layer, dxf_separator_layer);
    EXPECT_FALSE(shapes[1].circle);
    const Corners separator = { { 0.3, 0.2 }, { 2.3, 0.2 }, { 2.3, 0.4 }, { 0.3, 0.4 } };
    ASSERT_EQ(shapes[1].corners.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(shapes[1].corners[i].x_mm, separator[i].x_mm, 1e-12) << i;
        EXPECT_NEAR(shapes[1].corners[i].y_mm, separator[i].y_mm, 1e-12) << i;
    }
    EXPECT_EQ(shapes[2].layer, dxf_pips_layer);
    EXPECT_FALSE(shapes[2].circle);
    const Corners square = { { 1.8, 0.9 }, { 2.2, 0.9 }, { 2.2, 1.3 }, { 1.8, 1.3 } };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(shapes[2].corners[i].x_mm, square[i].x_mm, 1e-12) << i;
        EXPECT_NEAR(shapes[2].corners[i].y_mm, square[i].y_mm, 1e-12) << i;
    }
}

TEST(DxfDesignShapesTest, LyingTheTileIsTurnedAsTheFileIsAboutItsCorner)
{
    // The file 3 px wide and 5 high: the standing point (x, y) lies at
    // (1.6 - y, x), and a rectangle's sides swap.
    const std::vector<DxfDesignShape> shapes = dxf_design_shapes(small_design(), { 3, 5, true, 0.5, 2.6, 1.6 });
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_DOUBLE_EQ(shapes[0].centre.x_mm, 0.8);
    EXPECT_DOUBLE_EQ(shapes[0].centre.y_mm, 1);
    EXPECT_DOUBLE_EQ(shapes[0].radius_mm, 0.3);
    const Corners separator = { { 1.1, 0.3 }, { 1.3, 0.3 }, { 1.3, 2.3 }, { 1.1, 2.3 } };
    const Corners square = { { 0.2, 1.8 }, { 0.6, 1.8 }, { 0.6, 2.2 }, { 0.2, 2.2 } };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(shapes[1].corners[i].x_mm, separator[i].x_mm, 1e-12) << i;
        EXPECT_NEAR(shapes[1].corners[i].y_mm, separator[i].y_mm, 1e-12) << i;
        EXPECT_NEAR(shapes[2].corners[i].x_mm, square[i].x_mm, 1e-12) << i;
        EXPECT_NEAR(shapes[2].corners[i].y_mm, square[i].y_mm, 1e-12) << i;
    }
}

TEST(DxfDesignShapesTest, NoDesignNoShapes)
{
    EXPECT_TRUE(dxf_design_shapes(DxfDesign{}, { 5, 3, false, 0.5, 2.6, 1.6 }).empty());
}

} // namespace
} // namespace domino
