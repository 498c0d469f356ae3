// The drawn tile: what reaches the screen and, while exporting, the plot
// target; the element numbering; and the guards for values that only an
// edited settings file can hold.
#include "geometry/tool_paths.h"
#include "geometry_fixture.h"
#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

using TileTest = TileFixture;

// The element numbers in the order they were first plotted.
std::vector<int> elements_in_order(const std::vector<PlottedPoint>& points)
{
    std::vector<int> order;
    for (const PlottedPoint& point : points)
        if (order.empty() || order.back() != point.element)
            order.push_back(point.element);
    return order;
}

std::vector<int> one_to(int last)
{
    std::vector<int> numbers;
    for (int i = 1; i <= last; ++i)
        numbers.push_back(i);
    return numbers;
}

bool on_frame(int x, int y)
{
    return ((y == 20 || y == 420) && x >= 8 && x <= 288) || ((x == 8 || x == 288) && y >= 20 && y <= 420);
}

TEST_F(TileTest, FactoryTileOnTheScreen)
{
    draw();
    const Screen& screen = console.screen;
    for (int x = 8; x <= 288; ++x) {
        EXPECT_EQ(screen.pixel(x, 20), frame_colour) << x;
        EXPECT_EQ(screen.pixel(x, 420), frame_colour) << x;
    }
    for (int y = 20; y <= 420; ++y) {
        EXPECT_EQ(screen.pixel(8, y), frame_colour) << y;
        EXPECT_EQ(screen.pixel(288, y), frame_colour) << y;
    }
    // Outline and fill: dark grey from (68, 60) to (228, 380), black around it.
    for (const auto& [x, y] :
         { std::pair{ 68, 60 }, { 228, 60 }, { 68, 380 }, { 228, 380 }, { 70, 62 }, { 226, 378 }, { 148, 300 } })
        EXPECT_EQ(screen.pixel(x, y), tile_colour) << x << "," << y;
    for (const auto& [x, y] : { std::pair{ 67, 60 }, { 229, 200 }, { 148, 59 }, { 148, 381 }, { 20, 30 } })
        EXPECT_EQ(screen.pixel(x, y), 0) << x << "," << y;
    // White passes: the centre pip of the upper half and the separator band.
    EXPECT_EQ(screen.pixel(148, 140), path_colour);
    EXPECT_EQ(screen.pixel(148, 219), path_colour);
    EXPECT_EQ(screen.pixel(100, 219), path_colour); // separator from x = 3 mm
    EXPECT_EQ(screen.pixel(90, 219), tile_colour);
    // Nothing outside the preview box.
    for (int y = 0; y < screen_height_px; ++y)
        for (int x = 289; x < screen_width_px; ++x)
            ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
}

TEST_F(TileTest, FactoryExportPlotsTheElementsInDrawingOrder)
{
    draw_exporting();
    ASSERT_FALSE(plot.points.empty());
    // Upper pips 1 to 3, separator 4, lower pips 5 to 8; the outline (0) never.
    EXPECT_EQ(elements_in_order(plot.points), one_to(8));
    EXPECT_EQ(last_element, 8);

    std::map<int, int> separator_rows;
    std::set<int> separator_columns;
    for (const PlottedPoint& point : plot.points) {
        if (point.element != 4)
            continue;
        ++separator_rows[static_cast<int>(std::floor(point.y))];
        separator_columns.insert(static_cast<int>(std::floor(point.x)));
    }
    EXPECT_EQ(separator_rows, (std::map<int, int>{ { 98, 61 }, { 99, 122 }, { 100, 61 } }));
    EXPECT_EQ(*separator_columns.begin(), 20);
    EXPECT_EQ(*separator_columns.rbegin(), 80);
    EXPECT_EQ(separator_columns.size(), 61u);

    // The export count walks the same passes.
    EXPECT_EQ(count_points(), plot.points.size());
}

TEST_F(TileTest, ExportMarksEachStepInRed)
{
    draw_exporting();
    // The first separator step: bitmap (20, 98.2) on the preview.
    const double x = 8 + geometry.scale.preview_offset_x + 20.0 * geometry.scale.preview_tool_px;
    const double y = 20 + geometry.scale.preview_offset_y +
                     double{ static_cast<float>(14.73f / 0.15f) } * geometry.scale.preview_tool_px;
    EXPECT_EQ(console.screen.pixel(static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))),
              mark_colour);
}

TEST_F(TileTest, NoPlotsWithoutAnExport)
{
    draw();
    EXPECT_TRUE(plot.points.empty());
}

struct NumberingCase {
    const char* name;
    float upper_pips;
    float lower_pips;
    float separator_px;
    float pip_type;
    std::vector<int> expected_elements; // in plotting order
    int expected_counter;
};

void PrintTo(const NumberingCase& c, std::ostream* out)
{
    *out << c.name;
}

class NumberingTest : public TileFixture, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingTest, CountsEachPipAndTheSeparatorOnce)
{
    const NumberingCase& c = GetParam();
    working().upper_pips = c.upper_pips;
    working().lower_pips = c.lower_pips;
    working().separator_px = c.separator_px;
    working().pip_type = c.pip_type;
    draw_exporting();
    EXPECT_EQ(elements_in_order(plot.points), c.expected_elements);
    EXPECT_EQ(last_element, c.expected_counter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, NumberingTest,
    ::testing::Values(
        NumberingCase{ "no_upper_pips", 0, 2, 4, 1, { 1, 2, 3 }, 3 },
        NumberingCase{ "no_separator", 3, 4, 0, 1, one_to(7), 7 },
        NumberingCase{ "double_eight", 8, 8, 4, 2, one_to(17), 17 },
        NumberingCase{ "blank_tile", 0, 0, 0, 1, {}, 0 },
        NumberingCase{ "half_rounds_to_even", 2.5f, 3.5f, 4, 1, one_to(7), 7 },
        NumberingCase{ "count_beyond_the_patterns_draws_no_pips", 9, -1, 4, 1, { 1 }, 1 },
        NumberingCase{ "unknown_pip_type_uses_its_numbers", 3, 4, 4, 3, { 4 }, 8 },
        NumberingCase{ "separator_of_half_a_pass", 1, 1, 0.5f, 1, { 1, 3 }, 3 }),
    case_name<NumberingCase>);
// clang-format on

// The factory pip grid in bitmap pixels: rows and columns at 27.5, 50 and 72.5.
int grid_index(double centre_px)
{
    return static_cast<int>(std::lround((centre_px - 27.5) / 22.5));
}

// Grid cells (column, row) of the pips of one half, from their bounding boxes.
std::set<std::pair<int, int>> pip_centres(const std::vector<PlottedPoint>& points, int first, int last, float y_shift)
{
    std::map<int, std::pair<std::pair<float, float>, std::pair<float, float>>> boxes;
    for (const PlottedPoint& p : points) {
        if (p.element < first || p.element > last)
            continue;
        auto [it, fresh] = boxes.try_emplace(p.element, std::pair{ p.x, p.x }, std::pair{ p.y, p.y });
        auto& [xs, ys] = it->second;
        xs = { std::min(xs.first, p.x), std::max(xs.second, p.x) };
        ys = { std::min(ys.first, p.y), std::max(ys.second, p.y) };
    }
    std::set<std::pair<int, int>> centres;
    for (const auto& [element, box] : boxes)
        centres.emplace(grid_index((box.first.first + box.first.second) / 2),
                        grid_index((box.second.first + box.second.second) / 2 - y_shift));
    return centres;
}

TEST_F(TileTest, LowerHalfIsTheUpperTurnedHalfATurn)
{
    working().separator_px = 0;
    for (int count = 0; count <= 8; ++count) {
        SCOPED_TRACE(count);
        working().upper_pips = static_cast<float>(count);
        working().lower_pips = static_cast<float>(count);
        plot.points.clear();
        draw_exporting();
        // The lower half begins 15 mm down: 100 pixels of 0.15 mm.
        constexpr float half_px = 100;
        const auto upper = pip_centres(plot.points, 1, count, 0);
        const auto lower = pip_centres(plot.points, count + 1, 2 * count, half_px);
        EXPECT_EQ(upper.size(), static_cast<std::size_t>(count));
        if (count == 7) {
            EXPECT_NE(upper, lower) << "seven pips show the full row at the top above and at the bottom below";
        } else {
            EXPECT_EQ(upper, lower);
        }
    }
}

// Drawing passes in runs must put the same pixels on the screen as drawing
// every pass; checked here against a plain loop over a pip of 4501 pass pairs.
TEST_F(TileTest, PipDrawnInRunsMatchesEveryPassDrawn)
{
    for (const float pip_type : { 1.0f, 2.0f }) {
        SCOPED_TRACE(pip_type);
        working().pip_type = pip_type;
        working().tool_diameter_mm = 0.01f;
        prepare();
        const paths::PipPasses pip = paths::make_pip_passes(working(), geometry.circle_table, 45, 7.5f, 10);
        ASSERT_EQ(pip.last_i, 4500);

        ScriptedConsole runs;
        draw_pip(runs.screen, inputs(), geometry, 45, 7.5f, 10);

        ScriptedConsole every_pass;
        for (double i = 0; i <= pip.last_i; ++i) {
            for (const int side : { -1, +1 }) {
                const PathSegment pass = pip.pass(side, i);
                const ScreenPoint from = to_preview(geometry.scale, pass.x1, pass.y1);
                const ScreenPoint to = to_preview(geometry.scale, pass.x2, pass.y2);
                every_pass.screen.draw_line(from.x, from.y, to.x, to.y, pass.colour);
            }
        }
        const std::size_t pixel_count = std::size_t{ screen_width_px } * screen_height_px;
        EXPECT_TRUE(std::equal(runs.screen.pixels(), runs.screen.pixels() + pixel_count, every_pass.screen.pixels()));
    }
}

// While exporting, passes are painted once per run of equal screen keys and
// the marks once per preview pixel; the screen must be what painting every
// pass and marking every step in drawing order gives, marks outside the
// picture included: a pip ten times the tile (pip size 1000), a separator of
// 300 %, and the factory tile.
struct ExportScreenCase {
    const char* name;
    float pip_size;
    float separator_percent;
    float tool_diameter_mm;
    float upper_pips;
    float lower_pips;
};

void PrintTo(const ExportScreenCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportScreenTest : public TileFixture, public ::testing::WithParamInterface<ExportScreenCase> {};

TEST_P(ExportScreenTest, MatchesEveryPassAndEveryStepPainted)
{
    const ExportScreenCase& c = GetParam();
    working().pip_size = c.pip_size;
    working().separator_percent = c.separator_percent;
    working().tool_diameter_mm = c.tool_diameter_mm;
    working().upper_pips = c.upper_pips;
    working().lower_pips = c.lower_pips;
    prepare();
    draw_exporting();

    // The reference: the frame, outline and fill of a plain draw, then every
    // pass in drawing order with a mark at every step.
    ScriptedConsole reference;
    draw_tile(reference.screen, inputs(), geometry);
    const PreviewScale& scale = geometry.scale;
    const auto paint = [&](const PathSegment& pass) {
        const ScreenPoint from = to_preview(scale, pass.x1, pass.y1);
        const ScreenPoint to = to_preview(scale, pass.x2, pass.y2);
        reference.screen.draw_line(from.x, from.y, to.x, to.y, pass.colour);
        const auto walk = paths::make_step_walk(pass, working().tool_diameter_mm);
        if (!walk)
            return;
        for (double t = 0; t <= walk->last_t; ++t)
            reference.screen.set_pixel(
                8 + double{ scale.preview_offset_x } + double{ walk->x_at(t) } * scale.preview_tool_px,
                20 + double{ scale.preview_offset_y } + double{ walk->y_at(t) } * scale.preview_tool_px, mark_colour);
    };
    const paths::TileLayout layout = paths::make_tile_layout(inputs());
    const auto paint_pip = [&](int cell, bool lower) {
        const paths::PipCentre centre = paths::pip_centre(layout, cell / 3, cell % 3, lower);
        const paths::PipPasses pip =
            paths::make_pip_passes(working(), geometry.circle_table, layout.pip_diameter_mm, centre.x, centre.y);
        for (double i = 0; i <= pip.last_i; ++i)
            for (const int side : { -1, +1 })
                paint(pip.pass(side, i));
    };
    // The counts used here: 1 (the centre), 3 (cells 2, 4, 6; positions 2, 4, 6) and 4.
    const auto cells_of = [](float count) -> std::vector<int> {
        if (count == 1)
            return { 4 };
        if (count == 3)
            return { 2, 4, 6 };
        return { 0, 2, 6, 8 };
    };
    for (const int cell : cells_of(c.upper_pips))
        paint_pip(cell, false);
    const paths::SeparatorPasses band = paths::make_separator_passes(working());
    for (double p = 0; p <= band.last_p; ++p)
        paint(band.pass(p));
    for (const int cell : cells_of(c.lower_pips))
        paint_pip(cell, true);

    const std::size_t pixel_count = std::size_t{ screen_width_px } * screen_height_px;
    const std::uint8_t* got = console.screen.pixels();
    const std::uint8_t* expected = reference.screen.pixels();
    const auto at = std::mismatch(got, got + pixel_count, expected).first;
    EXPECT_EQ(at, got + pixel_count) << "first difference at x " << (at - got) % screen_width_px << ", y "
                                     << (at - got) / screen_width_px;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, ExportScreenTest,
    ::testing::Values(ExportScreenCase{ "factory", 12, 60, 0.15f, 3, 4 },
                      ExportScreenCase{ "pip_ten_times_the_tile", 1000, 60, 0.5f, 1, 1 },
                      ExportScreenCase{ "separator_of_300_percent", 12, 300, 0.05f, 3, 4 },
                      ExportScreenCase{ "fine_head", 12, 60, 0.01f, 4, 1 }),
    case_name<ExportScreenCase>);
// clang-format on

TEST_F(TileTest, MarksReachBeyondThePicture)
{
    // A pip ten times the tile: its passes reach far past the tile on both
    // sides, and so do their marks, while nothing is plotted outside.
    working().pip_size = 1000;
    working().upper_pips = 1;
    working().lower_pips = 0;
    working().separator_px = 0;
    working().tool_diameter_mm = 0.5f;
    prepare();
    draw_exporting();
    int red_left_of_tile = 0;
    for (int y = 21; y < 420; ++y)
        for (int x = 9; x < 68; ++x)
            red_left_of_tile += console.screen.pixel(x, y) == mark_colour ? 1 : 0;
    EXPECT_GT(red_left_of_tile, 1000);
    for (const PlottedPoint& point : plot.points) {
        ASSERT_GE(point.x, 0);
        ASSERT_LT(point.x, picture.bitmap_width_px);
    }
}

// Exporting a tile that hangs out of the picture plots exactly the in-picture
// steps of every pass, as the plain loops would.
TEST_F(TileTest, ClippedExportPlotsWhatThePlainLoopsKeep)
{
    working().pip_spacing = 2; // outer pips on the tile's edges
    working().pip_size = 40;   // and larger than the gaps between them
    working().upper_pips = 8;
    working().lower_pips = 7;
    working().separator_percent = 100;
    prepare();
    draw_exporting();
    const double width = picture.bitmap_width_px;
    const double height = picture.bitmap_height_px;
    for (const PlottedPoint& point : plot.points) {
        ASSERT_GE(std::floor(point.x), 0);
        ASSERT_LT(std::floor(point.x), width);
        ASSERT_GE(std::floor(point.y), 0);
        ASSERT_LT(std::floor(point.y), height);
    }
    EXPECT_EQ(elements_in_order(plot.points), one_to(16));

    // The same walks unclipped, filtered by the plots' bounds test: the
    // pixels they reach with their element, and how many steps they make.
    std::set<std::tuple<double, double, int>> expected;
    std::uint64_t expected_steps = 0;
    int element = 0;
    const paths::TileLayout layout = paths::make_tile_layout(inputs());
    auto walk_all = [&](const PathSegment& pass) {
        const auto walk = paths::make_step_walk(pass, working().tool_diameter_mm);
        if (!walk)
            return;
        for (double t = 0; t <= walk->last_t; ++t) {
            const double x = std::floor(walk->x_at(t));
            const double y = std::floor(walk->y_at(t));
            if (x >= 0 && x < width && y >= 0 && y < height) {
                expected.emplace(x, y, element);
                ++expected_steps;
            }
        }
    };
    // Upper pips in cell order, the separator, the lower pips in the order
    // of their positions, as they are drawn and numbered.
    const auto walk_pip = [&](int cell, bool lower) {
        ++element;
        const paths::PipCentre centre = paths::pip_centre(layout, cell / 3, cell % 3, lower);
        const paths::PipPasses pip =
            paths::make_pip_passes(working(), geometry.circle_table, layout.pip_diameter_mm, centre.x, centre.y);
        for (double i = 0; i <= pip.last_i; ++i)
            for (const int side : { -1, +1 })
                walk_all(pip.pass(side, i));
    };
    for (const int cell : { 0, 1, 2, 3, 5, 6, 7, 8 }) // eight above lacks the centre
        walk_pip(cell, false);
    ++element;
    const paths::SeparatorPasses band = paths::make_separator_passes(working());
    for (double p = 0; p <= band.last_p; ++p)
        walk_all(band.pass(p));
    for (const int cell : { 0, 2, 3, 5, 6, 7, 8 }) // seven below lacks the centre and the top middle
        walk_pip(cell, true);

    std::set<std::tuple<double, double, int>> plotted;
    for (const PlottedPoint& point : plot.points)
        plotted.emplace(std::floor(point.x), std::floor(point.y), point.element);
    EXPECT_EQ(plotted, expected);
    EXPECT_EQ(count_points(), expected_steps);
    EXPECT_GT(plot.runs, 0) << "the passes are plotted as runs";
}

TEST_F(TileTest, CountStopsOnceItPassesTheLimit)
{
    const std::uint64_t all = count_points();
    const std::uint64_t stopped = count_points(100);
    EXPECT_GT(stopped, 100u);
    EXPECT_LT(stopped, all);
}

// Values an edited settings file can hold. Each redraw must end, must never
// flood the screen from an open outline; an export must plot only inside its
// picture, and exactly the points it counted. A case says whether its count
// stays within the export's limit of points (max_export_points): a tile past
// it is refused by the export, so it is not drawn exporting here, and its
// count must show that it is past it.
struct GuardCase {
    const char* name;
    float WorkingValues::*field;
    float value;
    bool frame_only;         // no outline, no fill, no passes
    bool within_point_limit; // false: the export refuses it for its points, and it is not drawn exporting here
};

// The export's limit of points (max_export_points in export/).
constexpr std::uint64_t export_point_limit = 4'000'000'000;

void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuardTest : public TileFixture, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, RedrawEndsAndStaysInItsPlace)
{
    const GuardCase& c = GetParam();
    working().*c.field = c.value;
    prepare(c.field != &WorkingValues::height_mm);
    console.screen.set_pixel(400, 100, 9); // a pixel of the status panel
    draw();
    const Screen& screen = console.screen;
    if (c.frame_only) {
        for (int y = 0; y < screen_height_px; ++y) {
            for (int x = 0; x < screen_width_px; ++x) {
                if (!on_frame(x, y) && !(x == 400 && y == 100)) {
                    ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
                }
            }
        }
    }
    EXPECT_NE(screen.pixel(20, 30), tile_colour) << "the fill left the tile";

    const std::uint64_t counted = count_points(export_point_limit);
    if (!c.within_point_limit) {
        EXPECT_GT(counted, export_point_limit) << "only a tile the export refuses goes without its export here";
        return;
    }
    ASSERT_LE(counted, export_point_limit);
    const double width = picture.bitmap_width_px;
    const double height = picture.bitmap_height_px;
    draw_exporting();
    if (c.frame_only) {
        EXPECT_TRUE(plot.points.empty());
    }
    for (const PlottedPoint& point : plot.points) {
        ASSERT_GE(std::floor(point.x), 0);
        ASSERT_LT(std::floor(point.x), width);
        ASSERT_GE(std::floor(point.y), 0);
        ASSERT_LT(std::floor(point.y), height);
    }
    EXPECT_EQ(counted, plot.points.size());
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(EditedFiles, GuardTest,
    ::testing::Values(
        GuardCase{ "width_zero", &WorkingValues::width_mm, 0, true, true },
        GuardCase{ "width_nan", &WorkingValues::width_mm, nan, true, true },
        GuardCase{ "width_infinite", &WorkingValues::width_mm, inf, true, true },
        GuardCase{ "width_tiny", &WorkingValues::width_mm, 1e-45f, true, true },
        GuardCase{ "height_zero", &WorkingValues::height_mm, 0, false, true },
        GuardCase{ "width_negative", &WorkingValues::width_mm, -15, false, true },
        GuardCase{ "width_huge", &WorkingValues::width_mm, 1e37f, false, false },
        GuardCase{ "separator_of_a_billion_passes", &WorkingValues::separator_px, 1e9f, false, true },
        GuardCase{ "separator_of_1e30_passes", &WorkingValues::separator_px, 1e30f, false, true },
        GuardCase{ "separator_nan", &WorkingValues::separator_px, nan, false, true },
        GuardCase{ "separator_full_width_and_more", &WorkingValues::separator_percent, 1e30f, false, true },
        GuardCase{ "pip_size_1e30", &WorkingValues::pip_size, 1e30f, false, true },
        GuardCase{ "pip_size_infinite", &WorkingValues::pip_size, inf, false, true },
        GuardCase{ "pip_size_negative", &WorkingValues::pip_size, -12, false, true },
        GuardCase{ "pip_size_zero", &WorkingValues::pip_size, 0, false, true },
        GuardCase{ "pip_spacing_1e30", &WorkingValues::pip_spacing, 1e30f, false, true },
        GuardCase{ "tool_1e_30", &WorkingValues::tool_diameter_mm, 1e-30f, false, false },
        GuardCase{ "tool_zero", &WorkingValues::tool_diameter_mm, 0, false, true },
        GuardCase{ "tool_negative", &WorkingValues::tool_diameter_mm, -0.15f, false, true },
        GuardCase{ "tool_huge", &WorkingValues::tool_diameter_mm, 1e30f, false, true },
        GuardCase{ "pip_count_nan", &WorkingValues::upper_pips, nan, false, true }),
    case_name<GuardCase>);
// clang-format on

TEST_F(TileTest, ClearPreviewBlanksTheLeftPanelOnly)
{
    draw();
    console.screen.set_pixel(304, 100, 9);
    console.screen.set_pixel(303, 447, 9);
    console.screen.set_pixel(10, 448, 9);
    clear_preview(console.screen);
    const Screen& screen = console.screen;
    for (int y = 0; y <= 447; ++y)
        for (int x = 0; x <= 303; ++x)
            ASSERT_EQ(screen.pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(screen.pixel(304, 100), 9);
    EXPECT_EQ(screen.pixel(10, 448), 9);
}

} // namespace
} // namespace domino::testing
