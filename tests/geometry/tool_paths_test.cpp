// The tool paths of the factory tile and the step walk: positions, pass
// spacing and step counts on the numbers the milled tiles depend on, and the
// clipping of walks and pass families checked against plain loops.
#include "geometry/tool_paths.h"

#include "geometry_fixture.h"
#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

using PathsTest = TileFixture;

// A centre is margin plus index times pitch: column 1 at 4.125 + 3.375 = 7.5, column 2 at 10.875.
// Equal margins close the grid on both sides, since 4.125 + 2 * 3.375 + 4.125 = 15. The last
// argument of pip_centre picks the lower field, which adds 15 to y and leaves x alone: row 0 moves
// from 4.125 to 19.125.
TEST_F(PathsTest, FactoryPipLayout)
{
    const paths::TileLayout layout = paths::make_tile_layout(inputs());
    EXPECT_FLOAT_EQ(layout.pip_pitch_x, 3.375f);
    EXPECT_FLOAT_EQ(layout.pip_pitch_y, 3.375f);
    EXPECT_FLOAT_EQ(layout.pip_margin_x, 4.125f);
    EXPECT_FLOAT_EQ(layout.pip_margin_y, 4.125f);
    EXPECT_FLOAT_EQ(layout.pip_diameter_mm, 1.8f);
    const float columns[] = { 4.125f, 7.5f, 10.875f };
    const float upper_rows[] = { 4.125f, 7.5f, 10.875f };
    const float lower_rows[] = { 19.125f, 22.5f, 25.875f };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const paths::PipCentre upper = paths::pip_centre(layout, row, column, false);
            const paths::PipCentre lower = paths::pip_centre(layout, row, column, true);
            EXPECT_FLOAT_EQ(upper.x, columns[column]);
            EXPECT_FLOAT_EQ(upper.y, upper_rows[row]);
            EXPECT_FLOAT_EQ(lower.x, columns[column]);
            EXPECT_FLOAT_EQ(lower.y, lower_rows[row]);
        }
    }
}

// Passes lie half a tool apart, 0.075 mm for the factory tool of 0.15 mm, so the radius of 0.9 mm
// holds 0.9 / 0.075 = 12 steps. last_i is inclusive: a side has the passes 0 to 12, thirteen in
// all.
TEST_F(PathsTest, FactoryRoundPipHasTwelveHalfToolSteps)
{
    const paths::TileLayout layout = paths::make_tile_layout(inputs());
    const paths::PipPasses pip =
        paths::make_pip_passes(working(), geometry.circle_table, layout.pip_diameter_mm, 7.5f, 7.5f);
    EXPECT_EQ(pip.shape, paths::PipPasses::Shape::round);
    EXPECT_FLOAT_EQ(pip.r, 0.9f);
    // Compared exactly, not within a few ulps: a quotient slightly under 12, cut to a whole
    // number, would lose the rim pass.
    EXPECT_EQ(pip.n, 12.0f);
    EXPECT_EQ(pip.last_i, 12);
    // Centre line twice, then passes 0.075 mm apart, running right to left.
    for (const int side : { -1, +1 }) {
        const PathSegment centre = pip.pass(side, 0);
        EXPECT_FLOAT_EQ(centre.y1, 7.5f);
        EXPECT_FLOAT_EQ(centre.x1, 7.5f + 0.9f);
        EXPECT_FLOAT_EQ(centre.x2, 7.5f - 0.9f);
        EXPECT_EQ(centre.colour, path_colour);
        const PathSegment third = pip.pass(side, 3);
        EXPECT_FLOAT_EQ(third.y1, 7.5f + static_cast<float>(side) * 0.225f);
        EXPECT_GT(third.x1, third.x2);
        // The rim pass has no length.
        const PathSegment rim = pip.pass(side, 12);
        EXPECT_FLOAT_EQ(rim.y1, 7.5f + static_cast<float>(side) * 0.9f);
        EXPECT_EQ(rim.x1, rim.x2);
    }
}

// The chords of a round pip shrink to nothing at the rim; here the full 1.8 mm must hold up to and
// including the last pass.
TEST_F(PathsTest, SquarePipPassesAreAsLongAsThePipIsWide)
{
    working().pip_type = 2;
    const paths::PipPasses pip = paths::make_pip_passes(working(), geometry.circle_table, 1.8f, 7.5f, 7.5f);
    for (double i = 0; i <= pip.last_i; ++i)
        EXPECT_FLOAT_EQ(pip.pass(-1, i).x1 - pip.pass(-1, i).x2, 1.8f);
}

TEST_F(PathsTest, PipsWithoutPassesAndAPipOfSizeZero)
{
    working().pip_type = 3;
    EXPECT_EQ(paths::make_pip_passes(working(), geometry.circle_table, 1.8f, 7.5f, 7.5f).shape,
              paths::PipPasses::Shape::none);
    working().pip_type = 1;
    // Size 0 would put 0/0 into the table index: its single centre pass instead.
    const paths::PipPasses dot = paths::make_pip_passes(working(), geometry.circle_table, 0, 7.5f, 7.5f);
    EXPECT_EQ(dot.last_i, 0);
    EXPECT_EQ(dot.pass(-1, 0).x1, dot.pass(-1, 0).x2);
    // A negative size gives a negative last_i, so a loop from 0 to last_i makes no pass at all,
    // while size 0 above still makes pass 0.
    EXPECT_LT(paths::make_pip_passes(working(), geometry.circle_table, -1.8f, 7.5f, 7.5f).last_i, 0);
    // Half a tool of 0 as the spacing would mean infinitely many steps; the centre pass alone must
    // remain, so that loops up to last_i end.
    working().tool_diameter_mm = 0;
    EXPECT_EQ(paths::make_pip_passes(working(), geometry.circle_table, 1.8f, 7.5f, 7.5f).last_i, 0);
}

// Passes are 0.9 tools apart, 0.9 * 0.15 = 0.135 mm, so neighbours overlap. A bitmap row is y
// divided by the tool and floored: 14.73 / 0.15 = 98.2 gives row 98. As the spacing is less than a
// pixel, two passes can share a row, as 99 does here.
TEST_F(PathsTest, FactorySeparatorPassesAndTheirBitmapRows)
{
    const paths::SeparatorPasses band = paths::make_separator_passes(working());
    ASSERT_EQ(band.last_p, 3);
    const float expected_y[] = { 14.73f, 14.865f, 15.0f, 15.135f };
    // The pass at y = 15 falls into row 99, not 100: the single nearest 0.15 is about 0.150000006,
    // so the quotient is about 99.999996 and stays below 100 even when rounded to a single.
    const double expected_row[] = { 98, 99, 99, 100 };
    for (int p = 0; p <= 3; ++p) {
        SCOPED_TRACE(p);
        const PathSegment pass = band.pass(p);
        EXPECT_NEAR(pass.y1, expected_y[p], 1e-5);
        EXPECT_EQ(pass.y1, pass.y2);
        EXPECT_FLOAT_EQ(pass.x1, 3);
        EXPECT_FLOAT_EQ(pass.x2, 12);
        const auto walk = paths::make_step_walk(pass, working().tool_diameter_mm);
        ASSERT_TRUE(walk.has_value());
        // (12 - 3) / 0.15 = 60 pixels, walked as the 61 steps 0 to 60 because both ends count.
        EXPECT_EQ(walk->length, 60);
        EXPECT_EQ(std::floor(walk->y_at(0)), expected_row[p]);
        const whole::Range steps = paths::steps_inside_picture(*walk, picture);
        EXPECT_EQ(steps.first, 0);
        EXPECT_EQ(steps.last, 60);
        // 3 / 0.150000006 is about 19.9999992, whose nearest single is 20. Flooring the unrounded
        // quotient would give column 19.
        EXPECT_EQ(std::floor(walk->x_at(0)), 20);
        EXPECT_EQ(std::floor(walk->x_at(60)), 80);
    }
}

TEST_F(PathsTest, SeparatorPassCountsAndOffsets)
{
    // With n the separator size without its fraction, pass p lies (p - n / 2) * 0.9 tools from the
    // centre line. Size 3 gives -1.35, -0.45 and 0.45, and 4.5 gives the same passes as 4. The
    // band therefore reaches one spacing further up than down.
    const struct {
        float separator_px;
        std::vector<double> offsets_in_tools; // from the centre line, upward negative
    } cases[] = { { 1, { -0.45 } },
                  { 2, { -0.9, 0 } },
                  { 3, { -1.35, -0.45, 0.45 } },
                  { 4, { -1.8, -0.9, 0, 0.9 } },
                  { 4.5f, { -1.8, -0.9, 0, 0.9 } },
                  { 0.5f, {} },
                  { -3, {} },
                  { std::numeric_limits<float>::infinity(), {} } };
    // With a tool of 1 mm, offsets in tools are also offsets in mm; the 15 subtracted below is the
    // y of the centre line.
    working().tool_diameter_mm = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator_px);
        working().separator_px = c.separator_px;
        const paths::SeparatorPasses band = paths::make_separator_passes(working());
        // An empty band must have last_p at exactly -1, for -3 and infinity as well as for 0.5,
        // because last_p + 1 is taken as the number of passes.
        ASSERT_EQ(band.last_p + 1, static_cast<double>(c.offsets_in_tools.size()));
        for (std::size_t p = 0; p < c.offsets_in_tools.size(); ++p)
            EXPECT_NEAR(band.pass(static_cast<double>(p)).y1 - 15, c.offsets_in_tools[p], 1e-5);
    }
}

struct WalkCase {
    const char* name;
    PathSegment segment; // in mm with a tool of 1 mm: mm are pixels
    std::vector<std::pair<float, float>> expected_steps;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// WalkCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class StepWalkTest : public ::testing::TestWithParam<WalkCase> {};

// Steps run from t = 0 to last_t, the whole part of the length: 2.5 pixels give t = 0, 1, 2 and
// the end itself is not reached. The diagonal by 3 and 4 has length 5, so six steps, each moving
// by (0.6, 0.8).
TEST_P(StepWalkTest, StepsOnePixelApartFromTheStart)
{
    const WalkCase& c = GetParam();
    const auto walk = paths::make_step_walk(c.segment, 1);
    std::vector<std::pair<float, float>> steps;
    if (walk)
        for (double t = 0; t <= walk->last_t; ++t)
            steps.emplace_back(walk->x_at(t), walk->y_at(t));
    // Equality is exact. A direction rounded to a single before the multiplication would give 3 *
    // 0.6f = 1.80000007, one ulp above the expected 1.8f.
    EXPECT_EQ(steps, c.expected_steps);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Walks, StepWalkTest,
    ::testing::Values(
        WalkCase{ "two_and_a_half_pixels", { 0, 0.5f, 2.5f, 0.5f, path_colour }, { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.5f } } },
        WalkCase{ "three_pixels_ends_on_the_end", { 0, 0, 3, 0, path_colour }, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } } },
        WalkCase{ "right_to_left", { 3, 1, 1, 1, path_colour }, { { 3, 1 }, { 2, 1 }, { 1, 1 } } },
        WalkCase{ "diagonal", { 0, 0, 3, 4, path_colour }, { { 0, 0 }, { 0.6f, 0.8f }, { 1.2f, 1.6f }, { 1.8f, 2.4f }, { 2.4f, 3.2f }, { 3, 4 } } },
        WalkCase{ "zero_length", { 2, 2, 2, 2, path_colour }, {} }),
    case_name<WalkCase>);
// clang-format on

TEST(StepWalkGuardTest, NoWalkWithoutAFiniteMapping)
{
    const PathSegment segment{ 0, 0, 3, 0, path_colour };
    // 1e-45f is positive and passes a plain check for tool > 0, but 3 divided by it is far beyond
    // the largest single.
    for (const float tool : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e-45f })
        EXPECT_FALSE(paths::make_step_walk(segment, tool).has_value()) << tool;
    // Both ends are finite singles, yet their distance of 6e38 is not.
    EXPECT_FALSE(paths::make_step_walk(PathSegment{ -3e38f, 0, 3e38f, 0, path_colour }, 1).has_value());
}

// The clipped step range holds exactly the steps a plain loop would keep.
TEST(StepClippingTest, MatchesThePlainLoop)
{
    const BitmapSize size{ 10, 20 };
    const PathSegment segments[] = {
        { -5.5f, 3.2f, 14.5f, 3.2f, path_colour }, // through the picture, both ends outside
        { 14.5f, 3.2f, -5.5f, 3.2f, path_colour }, // the same, reversed
        { 2, -4, 7, 30, path_colour },             // steep, leaving at top and bottom
        { -3, -3, 12, 25, path_colour },           // diagonal across a corner
        { 1, 25, 8, 25, path_colour },             // below the picture
        { 3, 3, 6, 6, path_colour },               // inside
        { 9.99f, 0, 9.99f, 19.99f, path_colour },  // on the last column
        { 10, 0, 10, 19, path_colour },            // just right of it
    };
    for (const PathSegment& segment : segments) {
        SCOPED_TRACE(::testing::Message()
                     << segment.x1 << "," << segment.y1 << " to " << segment.x2 << "," << segment.y2);
        const auto walk = paths::make_step_walk(segment, 1);
        ASSERT_TRUE(walk.has_value());
        std::vector<double> expected;
        for (double t = 0; t <= walk->last_t; ++t) {
            const double x = std::floor(walk->x_at(t));
            const double y = std::floor(walk->y_at(t));
            // Flooring puts -0.5 into column -1, where a cast to int would put it into column 0.
            // The first segment has x = -5.5 + t, so it keeps t = 6 (0.5) to t = 15 (9.5); its
            // reverse keeps t = 5 to 14.
            if (x >= 0 && x <= 9 && y >= 0 && y <= 19)
                expected.push_back(t);
        }
        const whole::Range range = paths::steps_inside_picture(*walk, size);
        std::vector<double> clipped;
        // The range is inclusive at both ends. For a walk that misses the picture, first must lie
        // past last, so that this loop yields nothing.
        for (double t = range.first; t <= range.last; ++t)
            clipped.push_back(t);
        EXPECT_EQ(clipped, expected);
    }
}

TEST(StepClippingTest, AWalkOfAstronomicalLengthKeepsOnlyItsStepsInThePicture)
{
    // The walk crosses the picture near t = 1e30, where neighbouring doubles are about 1.4e14
    // apart. Few values of t can land in the picture there, and looping over the steps before them
    // would never finish.
    const auto walk = paths::make_step_walk(PathSegment{ 1e30f, 0.5f, -1e30f, 0.5f, path_colour }, 1);
    ASSERT_TRUE(walk.has_value());
    const whole::Range range = paths::steps_inside_picture(*walk, BitmapSize{ 10, 20 });
    ASSERT_FALSE(range.empty());
    EXPECT_LT(whole::count(range), 100u);
    // whole::next is needed here: at this size t + 1 rounds back to t, so ++t would loop forever.
    for (double t = range.first; t <= range.last; t = whole::next(t)) {
        EXPECT_GE(walk->x_at(t), 0);
        EXPECT_LT(walk->x_at(t), 10);
    }
}

// The passes of a pip whose bitmap row lies in the picture, against a plain loop.
TEST_F(PathsTest, PicturePassRangeMatchesThePlainLoop)
{
    // 60 rows of 0.5 mm cover y from 0 to 30 mm. A pip of 12 mm has passes 0.25 mm apart, 0 to 24
    // on a side.
    working().tool_diameter_mm = 0.5f;
    const BitmapSize size{ 30, 60 };
    // The centres make the pip cross the top edge (5 and 0.3), cross the bottom (29.8), start
    // above the picture and enter it (-3), and miss it entirely (40). At -3, side +1 enters at i =
    // 12, where y is 0.
    for (const float cy : { 5.0f, 0.3f, 29.8f, -3.0f, 40.0f }) {
        const paths::PipPasses pip = paths::make_pip_passes(working(), geometry.circle_table, 12, 7, cy);
        for (const int side : { -1, +1 }) {
            SCOPED_TRACE(::testing::Message() << "cy " << cy << " side " << side);
            std::vector<double> expected;
            for (double i = 0; i <= pip.last_i; ++i) {
                // The quotient is rounded to a single before the floor, because that rounding can
                // lift a value just under a whole row into the next one.
                const double row = std::floor(static_cast<float>(pip.pass(side, i).y1 / 0.5));
                if (row >= 0 && row <= 59)
                    expected.push_back(i);
            }
            // y rises with i for side +1 and falls for side -1, so the range is checked for both
            // directions.
            const whole::Range range = paths::picture_range(
                pip.last_i, [&](double i) { return pip.pass(side, i).y1; }, 0.5f, size);
            std::vector<double> clipped;
            for (double i = range.first; i <= range.last; ++i)
                clipped.push_back(i);
            EXPECT_EQ(clipped, expected);
        }
    }
}

} // namespace
} // namespace domino::testing
