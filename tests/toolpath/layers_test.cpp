// The layers of an element: ceil(depth / step-down) of them, none thicker
// than the step-down, all within a unit of each other.
#include "toolpath/layers.h"

#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

struct LayersCase {
    const char* name;
    double depth_mm;
    double step_down_mm;
    std::vector<std::int64_t> depths; // units of 0.0001 mm
};

void PrintTo(const LayersCase& c, std::ostream* out)
{
    *out << c.name;
}

class LayerDepthsTest : public ::testing::TestWithParam<LayersCase> {};

TEST_P(LayerDepthsTest, AreCeilOfDepthOverStepDownEqualLayers)
{
    const LayersCase& c = GetParam();
    const std::vector<std::int64_t> depths = layer_depths(c.depth_mm, c.step_down_mm);
    EXPECT_EQ(depths, c.depths);
    // None thicker than the step-down, all within a unit of each other.
    std::int64_t thinnest = std::numeric_limits<std::int64_t>::max();
    std::int64_t thickest = 0;
    std::int64_t above = 0;
    for (const std::int64_t depth : depths) {
        thinnest = std::min(thinnest, depth - above);
        thickest = std::max(thickest, depth - above);
        above = depth;
    }
    EXPECT_LE(static_cast<double>(thickest), c.step_down_mm * 10000 + 1e-9);
    EXPECT_LE(thickest - thinnest, 1);
}

std::vector<std::int64_t> factory_pip_layers()
{
    // 1 mm in 14 layers: k / 14 mm to the unit.
    std::vector<std::int64_t> depths;
    for (int k = 1; k <= 14; ++k)
        depths.push_back(static_cast<std::int64_t>(std::lround(k * 10000.0 / 14)));
    return depths;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Depths, LayerDepthsTest,
    ::testing::Values(
        LayersCase{ "factory_pips", 1, 0.075, factory_pip_layers() },
        LayersCase{ "factory_separator", 0.5, 0.075, { 714, 1429, 2143, 2857, 3571, 4286, 5000 } },
        LayersCase{ "one_layer_for_an_end_mill", 1, 1.5875, { 10000 } },
        LayersCase{ "exact_multiple", 1, 0.25, { 2500, 5000, 7500, 10000 } },
        LayersCase{ "a_remainder", 0.3, 0.11, { 1000, 2000, 3000 } },
        LayersCase{ "step_down_as_deep_as_the_element", 2, 2, { 20000 } },
        LayersCase{ "shallowest", 0.001, 50, { 10 } },
        // 0.00175 mm is taken as 0.0017: three layers, none thicker.
        LayersCase{ "step_down_beyond_four_decimals", 0.0035, 0.00175, { 12, 23, 35 } }),
    testing::case_name<LayersCase>);
// clang-format on

} // namespace
} // namespace domino
