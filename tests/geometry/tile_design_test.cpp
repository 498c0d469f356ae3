// The tile's design in millimetres: the factory tile's numbers, each element
// held against the passes the drawing itself plots for it, the lying turn
// held against the files' own turn, and the elements that mill nothing.
#include "geometry/tile_design.h"

#include "geometry/file_turn.h"
#include "geometry_fixture.h"
#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

constexpr DesignDepths depths{ 1.25, 0.375 };

// The passes of each element as the drawing hands them over, in bitmap
// pixels of the standing picture, and each element's kind.
class PassRecorder final : public PlotTarget {
public:
    struct Pass {
        StepPoint first;
        StepPoint last;
    };
    void begin_element(int element, ElementKind kind) override { kinds[element] = kind; }
    void plot_pass(StepPoint first, StepPoint last, int element) override
    {
        passes[element].push_back(Pass{ first, last });
    }
    void plot_step(StepPoint, int) override {}
    void plot_run(std::int64_t, std::int64_t, std::int64_t, int) override {}

    std::map<int, ElementKind> kinds;
    std::map<int, std::vector<Pass>> passes;
};

class DesignTest : public TileFixture {
protected:
    TileDesign design() const { return tile_design(inputs(), depths); }

    // Every pass the drawing plots for each element, drawn once.
    PassRecorder drawn()
    {
        PassRecorder recorder;
        draw_tile(console.screen, inputs(), geometry, picture, recorder);
        return recorder;
    }

    // A step point in the design's frame (mm, y up from the tile's lower edge).
    DesignPoint design_point(StepPoint p) const
    {
        const double d = working().tool_diameter_mm;
        return DesignPoint{ double{ p.x } * d, double{ params.working.height_mm } - double{ p.y } * d };
    }
    const WorkingValues& working() const { return params.working; }
};

TEST_F(DesignTest, FactoryTile)
{
    const TileDesign t = design();
    EXPECT_DOUBLE_EQ(t.width_mm, 15);
    EXPECT_DOUBLE_EQ(t.height_mm, 30);
    EXPECT_FALSE(t.lying);
    ASSERT_EQ(t.elements.size(), 8u);
    // Upper pips top-right, centre, bottom-left; the separator; lower pips
    // top-left, top-right, bottom-left, bottom-right (tile y down from the top).
    const double centres[][2] = { { 10.875, 4.125 }, { 7.5, 7.5 },       { 4.125, 10.875 }, { 7.5, 0 },
                                  { 4.125, 19.125 }, { 10.875, 19.125 }, { 4.125, 25.875 }, { 10.875, 25.875 } };
    for (std::size_t i = 0; i < t.elements.size(); ++i) {
        const DesignElement& e = t.elements[i];
        SCOPED_TRACE(e.element);
        EXPECT_EQ(e.element, static_cast<int>(i) + 1);
        if (e.element == 4)
            continue;
        EXPECT_EQ(e.kind, ElementKind::pip);
        EXPECT_EQ(e.shape, DesignShape::disc);
        EXPECT_NEAR(e.centre.x_mm, centres[i][0], 1e-6);
        EXPECT_NEAR(e.centre.y_mm, 30 - centres[i][1], 1e-6);
        EXPECT_NEAR(e.size_x_mm, 1.8, 1e-6);
        EXPECT_NEAR(e.size_y_mm, 1.8, 1e-6);
        EXPECT_DOUBLE_EQ(e.depth_mm, 1.25);
    }
    // Four passes from x = 3 to 12 at y = 14.73 to 15.135 (down), widened by
    // 0.075 mm: 9.15 x 0.555 mm, its centre 15.0675 mm up.
    const DesignElement& separator = t.elements[3];
    EXPECT_EQ(separator.kind, ElementKind::separator);
    EXPECT_EQ(separator.shape, DesignShape::rectangle);
    EXPECT_NEAR(separator.centre.x_mm, 7.5, 1e-6);
    EXPECT_NEAR(separator.centre.y_mm, 30 - 14.9325, 1e-6);
    EXPECT_NEAR(separator.size_x_mm, 9.15, 1e-6);
    EXPECT_NEAR(separator.size_y_mm, 0.555, 1e-6);
    EXPECT_NEAR(separator.narrowest_mm(), 0.555, 1e-6);
    EXPECT_DOUBLE_EQ(separator.depth_mm, 0.375);
}

struct DesignCase {
    const char* name;
    float width_mm;
    float upper;
    float lower;
    float pip_size;
    float spacing;
    float tool;
    float pip_type;
    float separator_px;
    float separator_percent;
};

void PrintTo(const DesignCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesignAgainstDrawingTest : public DesignTest, public ::testing::WithParamInterface<DesignCase> {};

// Each element of the design is where the drawing puts it: a pip's passes
// lie inside its disc or square and reach its rim to within a head, their
// centre line through its centre; the separator's passes span its rectangle
// less half a head on every side.
TEST_P(DesignAgainstDrawingTest, ElementsAreWhereTheDrawingPutsThem)
{
    const DesignCase& c = GetParam();
    WorkingValues& w = params.working;
    w.width_mm = c.width_mm;
    w.upper_pips = c.upper;
    w.lower_pips = c.lower;
    w.pip_size = c.pip_size;
    w.pip_spacing = c.spacing;
    w.tool_diameter_mm = c.tool;
    w.pip_type = c.pip_type;
    w.separator_px = c.separator_px;
    w.separator_percent = c.separator_percent;
    prepare();
    const TileDesign t = design();
    const PassRecorder recorder = drawn();
    ASSERT_EQ(t.elements.size(), recorder.kinds.size());
    const double d = c.tool;
    // Step points are singles of bitmap pixels: a few ulps of the picture.
    const double slack = 1e-5 * std::max(1.0, double{ c.width_mm });
    for (const DesignElement& e : t.elements) {
        SCOPED_TRACE(e.element);
        ASSERT_EQ(recorder.kinds.at(e.element), e.kind);
        const std::vector<PassRecorder::Pass>& passes = recorder.passes.at(e.element);
        double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
        for (const PassRecorder::Pass& pass : passes) {
            for (const StepPoint p : { pass.first, pass.last }) {
                const DesignPoint q = design_point(p);
                left = std::min(left, q.x_mm);
                right = std::max(right, q.x_mm);
                bottom = std::min(bottom, q.y_mm);
                top = std::max(top, q.y_mm);
                // Inside the element's bounding box: a round pip's passes
                // take their lengths from the circle table, which rounds.
                EXPECT_LE(std::fabs(q.x_mm - e.centre.x_mm), e.size_x_mm / 2 + slack);
                EXPECT_LE(std::fabs(q.y_mm - e.centre.y_mm), e.size_y_mm / 2 + slack);
            }
        }
        // The walks start on the passes' starts and end within a head of
        // their ends (or of the picture's edge).
        if (e.kind == ElementKind::separator) {
            EXPECT_NEAR(left - d / 2, e.centre.x_mm - e.size_x_mm / 2, slack);
            EXPECT_GE(right + d / 2,
                      std::min(e.centre.x_mm + e.size_x_mm / 2, double{ picture.bitmap_width_px } * d) - d - slack);
            EXPECT_NEAR(bottom - d / 2, e.centre.y_mm - e.size_y_mm / 2, slack);
            EXPECT_NEAR(top + d / 2, e.centre.y_mm + e.size_y_mm / 2, slack);
            continue;
        }
        EXPECT_NEAR(e.size_x_mm, double{ c.pip_size } * c.width_mm / 100, 1e-4);
        // The first pass is the centre line, from its right end.
        EXPECT_NEAR(design_point(passes.front().first).y_mm, e.centre.y_mm, slack);
        EXPECT_NEAR(design_point(passes.front().first).x_mm, e.centre.x_mm + e.size_x_mm / 2, slack);
        EXPECT_LE(left, e.centre.x_mm - e.size_x_mm / 2 + d);
        EXPECT_NEAR((bottom + top) / 2, e.centre.y_mm, d);
        EXPECT_GE(top, e.centre.y_mm + e.size_y_mm / 2 - d);
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, DesignAgainstDrawingTest,
                         ::testing::Values(DesignCase{ "factory", 15, 3, 4, 12, 0.9f, 0.15f, 1, 4, 60 },
                                           DesignCase{ "square_sevens", 15, 7, 7, 12, 0.9f, 0.15f, 2, 4, 60 },
                                           DesignCase{ "wide_pips_one_pass", 30, 6, 5, 20, 1, 0.1f, 1, 1, 75 },
                                           DesignCase{ "odd_tool_three_passes", 22.5f, 8, 2, 15, 0.85f, 0.37f, 1, 3,
                                                       45 },
                                           DesignCase{ "overlapping_pips", 15, 8, 8, 60, 0.3f, 0.15f, 2, 7, 100 }),
                         case_name<DesignCase>);

// Lying, every point lands where the files' own quarter turn puts it: the
// standing picture's point (x, y) pixels, turned as the files turn it, in mm
// from the picture's lower-left corner, is the turned design point.
TEST_F(DesignTest, LyingTurnIsTheFilesTurn)
{
    params.working.tool_diameter_mm = 0.2f;
    params.working.width_mm = 16.1f;
    prepare();
    const TileDesign standing = design();
    const TileDesign lying = laid_out(standing, true);
    EXPECT_TRUE(lying.lying);
    EXPECT_DOUBLE_EQ(lying.width_mm, standing.height_mm);
    EXPECT_DOUBLE_EQ(lying.height_mm, standing.width_mm);
    ASSERT_EQ(lying.elements.size(), standing.elements.size());
    const double d = params.working.tool_diameter_mm;
    const FileTurn turn{ true, static_cast<std::int64_t>(picture.bitmap_width_px) };
    const DesignPoint corner = picture_corner(lying, picture, d);
    EXPECT_EQ(corner, (DesignPoint{ 0, 0 }));
    for (const StepPoint px : { StepPoint{ 3.5f, 7.25f }, StepPoint{ 70, 1 }, StepPoint{ 0, 150 } }) {
        const DesignPoint standing_point = design_point(px);
        const FilePoint file = turn.point(px.x, px.y);
        const DesignPoint expected{ corner.x_mm + file.x * d,
                                    corner.y_mm + (static_cast<double>(turn.file_height_px) - file.y) * d };
        const DesignPoint got = lying_point(standing_point, standing.height_mm);
        EXPECT_NEAR(got.x_mm, expected.x_mm, 1e-9);
        EXPECT_NEAR(got.y_mm, expected.y_mm, 1e-9);
    }
    // The separator is long across the lying tile's height.
    const DesignElement& separator = lying.elements[3];
    EXPECT_NEAR(separator.size_x_mm, standing.elements[3].size_y_mm, 1e-12);
    EXPECT_NEAR(separator.size_y_mm, standing.elements[3].size_x_mm, 1e-12);
    EXPECT_NEAR(separator.centre.x_mm, standing.height_mm - standing.elements[3].centre.y_mm, 1e-12);
    // Standing, the picture (a whole number of heads) hangs from the tile's top edge.
    const DesignPoint standing_corner = picture_corner(standing, picture, d);
    EXPECT_DOUBLE_EQ(standing_corner.x_mm, 0);
    EXPECT_NEAR(standing_corner.y_mm, 32.2 - 160 * 0.2, 1e-5);
}

TEST_F(DesignTest, ElementsThatMillNothingKeepTheirNumbers)
{
    params.working.pip_type = 3;
    prepare();
    TileDesign t = design();
    ASSERT_EQ(t.elements.size(), 1u);
    EXPECT_EQ(t.elements[0].element, 4);

    params.working.pip_type = static_cast<float>(PipType::square);
    params.working.separator_percent = 0; // passes of no length
    prepare();
    t = design();
    ASSERT_EQ(t.elements.size(), 7u);
    EXPECT_EQ(t.elements[3].element, 5);
    EXPECT_EQ(t.elements[3].shape, DesignShape::square);

    params.working.separator_px = 0; // no separator: the lower pips follow on
    params.working.upper_pips = 0;
    prepare();
    t = design();
    ASSERT_EQ(t.elements.size(), 4u);
    EXPECT_EQ(t.elements[0].element, 1);
}

} // namespace
} // namespace domino::testing
