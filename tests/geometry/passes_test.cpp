// What a plot target learns about whole elements and passes during an
// export: each element once, before its passes, with what it is, and each
// pass once with its first and last step inside the picture, as the plots
// clip it; a pass that plots nothing is not announced.
#include "geometry/geometry_fixture.h"
#include "geometry/tile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

// Records the element and pass announcements as text, in order.
class PassRecorder final : public PlotTarget {
public:
    void begin_element(int element, ElementKind kind) override
    {
        events.push_back((kind == ElementKind::separator ? "separator " : "pip ") + std::to_string(element));
    }
    void plot_pass(StepPoint first, StepPoint last, int element) override
    {
        passes.push_back({ first, last, element });
    }
    void plot_step(StepPoint, int) override { ++steps; }
    void plot_run(std::int64_t, std::int64_t, std::int64_t, int) override { ++steps; }

    struct Pass {
        StepPoint first;
        StepPoint last;
        int element;
    };
    std::vector<std::string> events;
    std::vector<Pass> passes;
    int steps = 0;
};

class PassesTest : public testing::TileFixture {};

TEST_F(PassesTest, FactoryTileAnnouncesItsElementsInDrawingOrder)
{
    PassRecorder recorder;
    draw_tile(console.screen, inputs(), geometry, picture, recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{ "pip 1", "pip 2", "pip 3", "separator 4", "pip 5", "pip 6",
                                                          "pip 7", "pip 8" }));
    // 7 round pips of 24 passes (the two at the rim have no length) and 4
    // separator passes.
    EXPECT_EQ(recorder.passes.size(), 7u * 24 + 4);
    // The separator's first pass: columns 20 to 80 of the row at 98.2 px.
    const auto separator = std::find_if(recorder.passes.begin(), recorder.passes.end(),
                                        [](const PassRecorder::Pass& p) { return p.element == 4; });
    ASSERT_NE(separator, recorder.passes.end());
    EXPECT_FLOAT_EQ(separator->first.x, 20.0f);
    EXPECT_FLOAT_EQ(separator->last.x, 80.0f);
    EXPECT_EQ(std::floor(separator->first.y), 98.0f);
    EXPECT_EQ(separator->first.y, separator->last.y);
}

TEST_F(PassesTest, APassPartlyOutsideThePictureRunsFromItsFirstToItsLastStepInside)
{
    // A picture 3 px wide at a 1 mm head; the pass from x = -2.5 to 5 mm steps
    // at -2.5, -1.5, ..., 4.5: only the steps at 0.5, 1.5 and 2.5 lie inside.
    working().tool_diameter_mm = 1;
    picture = BitmapSize{ 3, 6 };
    PassRecorder recorder;
    draw_path_segment(console.screen, PathSegment{ -2.5f, 1.25f, 5.0f, 1.25f, path_colour }, working(), geometry,
                      picture, recorder, 3);
    ASSERT_EQ(recorder.passes.size(), 1u);
    EXPECT_EQ(recorder.passes[0].first.x, 0.5f);
    EXPECT_EQ(recorder.passes[0].last.x, 2.5f);
    EXPECT_EQ(recorder.passes[0].first.y, 1.25f);
    EXPECT_EQ(recorder.passes[0].element, 3);

    // Right to left, the first step inside is the rightmost one.
    draw_path_segment(console.screen, PathSegment{ 5.0f, 2.0f, -2.5f, 2.0f, path_colour }, working(), geometry, picture,
                      recorder, 3);
    ASSERT_EQ(recorder.passes.size(), 2u);
    EXPECT_EQ(recorder.passes[1].first.x, 2.0f);
    EXPECT_EQ(recorder.passes[1].last.x, 0.0f);
}

TEST_F(PassesTest, APassThatPlotsNothingIsNotAnnounced)
{
    working().tool_diameter_mm = 1;
    picture = BitmapSize{ 3, 6 };
    PassRecorder recorder;
    // Of zero length; wholly right of the picture; on a row below it; the outline's colour.
    draw_path_segment(console.screen, PathSegment{ 1, 1, 1, 1, path_colour }, working(), geometry, picture, recorder,
                      1);
    draw_path_segment(console.screen, PathSegment{ 3, 1, 9, 1, path_colour }, working(), geometry, picture, recorder,
                      1);
    draw_path_segment(console.screen, PathSegment{ 0, 6, 2, 6, path_colour }, working(), geometry, picture, recorder,
                      1);
    draw_path_segment(console.screen, PathSegment{ 0, 1, 2, 1, tile_colour }, working(), geometry, picture, recorder,
                      1);
    EXPECT_TRUE(recorder.passes.empty());
    EXPECT_EQ(recorder.steps, 0);

    // A single step inside is a pass from that step to itself.
    draw_path_segment(console.screen, PathSegment{ 2.5f, 1, 9, 1, path_colour }, working(), geometry, picture, recorder,
                      1);
    ASSERT_EQ(recorder.passes.size(), 1u);
    EXPECT_EQ(recorder.passes[0].first.x, 2.5f);
    EXPECT_EQ(recorder.passes[0].last.x, 2.5f);
}

} // namespace
} // namespace domino
