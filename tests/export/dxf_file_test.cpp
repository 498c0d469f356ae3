// The DXF for CAD and CAM programs: its numbers; the pocket outlines of
// hand-placed passes against an independent integration of the head's discs
// along them; the document of a small lopsided picture in both layouts and
// its size limit; the export around it (the other files and the screen
// unchanged, the DXF last or left out with one line, the same bytes in any
// locale, a window closed while it is drawn); and real tiles read by ezdxf,
// compared with their SVG and printed by LibreCAD over the one-bit file
// (tests/export/dxf_check.py).
#include "writers/dxf_file.h"

#include "console/scripted_console.h"
#include "export/export.h"
#include "export/export_folder.h"
#include "export/test_support.h"
#include "export/tile_frame.h"
#include "params/drawn_values.h"
#include "support/case_name.h"
#include "support/must_run.h"
#include "writers/svg_file.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <map>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CommaPunctuation;
using testing::read_bytes;
using testing::read_text;
using testing::RecordingObserver;

// --- Numbers ------------------------------------------------------------------------

struct NumberCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class DxfNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DxfNumberTest, HasAtMostNineDecimalsAndNoExponentInAnyLocale)
{
    const NumberCase& c = GetParam();
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string text = dxf_number(c.value);
    std::locale::global(previous);
    EXPECT_EQ(text, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, DxfNumberTest,
    ::testing::Values(NumberCase{ "zero", 0.0, "0" }, NumberCase{ "negative_zero", -0.0, "0" },
                      NumberCase{ "whole", 12.0, "12" }, NumberCase{ "decimal", 29.7, "29.7" },
                      NumberCase{ "rounded_to_nine", 0.1234567894, "0.123456789" },
                      NumberCase{ "rounded_up_to_whole", 2.9999999999, "3" },
                      NumberCase{ "tiny_is_zero", 1e-12, "0" }, NumberCase{ "tiny_negative_is_zero", -4e-10, "0" },
                      NumberCase{ "negative", -0.15, "-0.15" }, NumberCase{ "small", 0.000000123, "0.000000123" },
                      NumberCase{ "thousands_not_grouped", 150000.0, "150000" },
                      NumberCase{ "large_without_exponent", 1e21, "1000000000000000000000" },
                      NumberCase{ "not_finite", std::numeric_limits<double>::quiet_NaN(), "0" }),
    testing::case_name<NumberCase>);
// clang-format on

TEST(DxfNameTest, SitsBesideTheOneBitFile)
{
    EXPECT_EQ(dxf_name_for("dom1_34.bmp"), "dom1_34.dxf");
    EXPECT_EQ(dxf_name_for("dom1_80.bmp"), "dom1_80.dxf");
}

// --- Pockets of hand-placed passes --------------------------------------------------------

// The union of the discs of radius r along the passes, cut to [0, w] x [0,
// h], integrated height by height: at height y a pass less than r away
// covers its span widened by sqrt(r^2 - (y - y_k)^2) on both sides. Fails the
// test where a height meets the union in more than one span.
struct Integral {
    double area = 0;
    double centre_x = 0;
    double centre_y = 0;
};

Integral integrate_union(const std::vector<PocketPass>& passes, double r, double w, double h)
{
    Integral sums;
    if (passes.empty())
        return sums;
    double low = h;
    double high = 0;
    for (const PocketPass& p : passes) {
        low = std::fmin(low, p.y_mm - r);
        high = std::fmax(high, p.y_mm + r);
    }
    low = std::fmax(low, 0.0);
    high = std::fmin(high, h);
    constexpr int samples = 200000;
    const double dy = (high - low) / samples;
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < samples; ++i) {
        const double y = low + (i + 0.5) * dy;
        spans.clear();
        for (const PocketPass& p : passes) {
            const double t = y - p.y_mm;
            if (std::fabs(t) >= r)
                continue;
            const double widen = std::sqrt(r * r - t * t);
            spans.emplace_back(std::fmax(p.left_x_mm - widen, 0.0), std::fmin(p.right_x_mm + widen, w));
        }
        if (spans.empty())
            continue;
        std::sort(spans.begin(), spans.end());
        double left = spans.front().first;
        double right = spans.front().second;
        bool one_span = true;
        for (const auto& [from, to] : spans) {
            one_span = one_span && from <= right;
            right = std::fmax(right, to);
        }
        EXPECT_TRUE(one_span) << "two spans at height " << y;
        const double length = right - left;
        sums.area += length * dy;
        sums.centre_x += (right * right - left * left) / 2 * dy;
        sums.centre_y += y * length * dy;
    }
    sums.centre_x /= sums.area;
    sums.centre_y /= sums.area;
    return sums;
}

// The area inside a closed outline of lines and arcs, each arc cut into a
// thousand chords.
double flattened_area(const std::vector<OutlineVertex>& loop)
{
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const OutlineVertex& p = loop[i];
        const OutlineVertex& q = loop[(i + 1) % loop.size()];
        points.emplace_back(p.x_mm, p.y_mm);
        if (p.bulge == 0)
            continue;
        // The arc's centre from the chord, the angle and the side it bulges to.
        const double angle = 4 * std::atan(p.bulge);
        const double dx = q.x_mm - p.x_mm;
        const double dy = q.y_mm - p.y_mm;
        const double chord = std::hypot(dx, dy);
        const double radius = chord / (2 * std::sin(std::fabs(angle) / 2));
        const double to_centre = radius * std::cos(std::fabs(angle) / 2) * (p.bulge > 0 ? 1 : -1);
        const double cx = (p.x_mm + q.x_mm) / 2 - dy / chord * to_centre;
        const double cy = (p.y_mm + q.y_mm) / 2 + dx / chord * to_centre;
        const double start = std::atan2(p.y_mm - cy, p.x_mm - cx);
        for (int k = 1; k < 1000; ++k) {
            const double a = start + angle * k / 1000;
            points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
    }
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& [x0, y0] = points[i];
        const auto& [x1, y1] = points[(i + 1) % points.size()];
        twice += x0 * y1 - x1 * y0;
    }
    return twice / 2;
}

// The distance from a point to the nearest pass.
double distance_to_passes(const std::vector<PocketPass>& passes, double x, double y)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const PocketPass& p : passes) {
        const double along = std::clamp(x, p.left_x_mm, p.right_x_mm);
        nearest = std::fmin(nearest, std::hypot(x - along, y - p.y_mm));
    }
    return nearest;
}

struct PocketCase {
    const char* name;
    std::vector<PocketPass> passes;
    double width_mm;
    double height_mm;
    bool round_pip;
    PocketOutline::Shape shape;
};

void PrintTo(const PocketCase& c, std::ostream* out)
{
    *out << c.name;
}

class PocketOutlineTest : public ::testing::TestWithParam<PocketCase> {};

constexpr double radius = 0.5; // a head of 1 mm

TEST_P(PocketOutlineTest, EnclosesWhatTheHeadRemovesInsideThePicture)
{
    const PocketCase& c = GetParam();
    const PocketOutline outline = pocket_outline(c.passes, radius, c.width_mm, c.height_mm, c.round_pip);
    ASSERT_EQ(outline.shape, c.shape);
    if (c.shape == PocketOutline::Shape::none)
        return;
    const Integral expected = integrate_union(c.passes, radius, c.width_mm, c.height_mm);
    EXPECT_NEAR(outline.area_mm2, expected.area, 1e-6 * expected.area);
    if (c.shape == PocketOutline::Shape::circle) {
        EXPECT_NEAR(std::numbers::pi * outline.radius_mm * outline.radius_mm, expected.area, 1e-6 * expected.area);
        EXPECT_NEAR(outline.centre_x_mm, expected.centre_x, 1e-5);
        EXPECT_NEAR(outline.centre_y_mm, expected.centre_y, 1e-5);
        return;
    }
    EXPECT_NEAR(flattened_area(outline.vertices), expected.area, 1e-5 * expected.area)
        << "the vertices and bulges enclose another area";
    const std::vector<OutlineVertex>& v = outline.vertices;
    ASSERT_GE(v.size(), 2u);
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        const OutlineVertex& next = v[(i + 1) % v.size()];
        EXPECT_FALSE(v[i].x_mm == next.x_mm && v[i].y_mm == next.y_mm) << "repeated";
        EXPECT_LE(std::fabs(v[i].bulge), 1.0 + 1e-12) << "more than half a turn";
        // On the union's edge, or on the picture's edge inside the union.
        const double distance = distance_to_passes(c.passes, v[i].x_mm, v[i].y_mm);
        const bool on_picture_edge =
            v[i].x_mm == 0 || v[i].x_mm == c.width_mm || v[i].y_mm == 0 || v[i].y_mm == c.height_mm;
        if (on_picture_edge) {
            EXPECT_LE(distance, radius + 1e-9);
        } else {
            EXPECT_NEAR(distance, radius, 1e-9);
        }
        EXPECT_TRUE(v[i].x_mm >= 0 && v[i].x_mm <= c.width_mm && v[i].y_mm >= 0 && v[i].y_mm <= c.height_mm);
    }
}

// A round pip of radius 3 mm, centre (cx, cy), at a head of 1 mm: passes
// half a head apart up to the rim (whose passes have no length), each from
// its right end left in whole steps as the stepping walks it.
std::vector<PocketPass> round_pip_passes(double cx, double cy)
{
    std::vector<PocketPass> passes;
    constexpr double r = 3;
    for (int i = 0; i < 6; ++i) {
        const double h = i * 0.5;
        const double half = std::sqrt(r * r - h * h);
        const double right = cx + half;
        const double left = right - std::floor(2 * half);
        for (const double side : { -1.0, 1.0 })
            passes.push_back(PocketPass{ left, right, cy + side * h });
    }
    return passes;
}

// Seventy passes on one height, as single precision may leave the passes
// of a tile far from its origin: more than the crossings looked at.
std::vector<PocketPass> passes_on_one_height()
{
    std::vector<PocketPass> passes;
    for (int k = 0; k < 70; ++k)
        passes.push_back(PocketPass{ 1 + k * 0.01, 2 + (k % 7) * 0.1, 2 });
    return passes;
}

// Four separator passes 0.9 heads apart.
const std::vector<PocketPass> separator = { { 1, 9, 2 }, { 1, 9, 2.9 }, { 1, 9, 3.8 }, { 1, 9, 4.7 } };

using Shape = PocketOutline::Shape;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passes, PocketOutlineTest,
    ::testing::Values(
        PocketCase{ "one_pass", { { 1, 3, 2 } }, 10, 6, false, Shape::polyline },
        PocketCase{ "one_pass_of_a_round_pip", { { 1, 3, 2 } }, 10, 6, true, Shape::circle },
        PocketCase{ "one_step", { { 2, 2, 2 } }, 10, 6, false, Shape::polyline },
        PocketCase{ "shorter_pass_above", { { 0.5, 3, 2 }, { 1, 2, 2.5 } }, 10, 6, false, Shape::polyline },
        PocketCase{ "longer_pass_above", { { 1, 2, 2 }, { 0.5, 3.25, 2.5 } }, 10, 6, false, Shape::polyline },
        PocketCase{ "repeated_and_reversed", { { 3, 1, 2 }, { 1, 3, 2 }, { 1, 3, 2 } }, 10, 6, false,
                    Shape::polyline },
        PocketCase{ "separator_band", separator, 10, 6, false, Shape::polyline },
        PocketCase{ "passes_on_one_height", passes_on_one_height(), 10, 6, false, Shape::polyline },
        PocketCase{ "round_pip", round_pip_passes(5, 5), 11, 10, true, Shape::circle },
        PocketCase{ "round_pip_as_square", round_pip_passes(5, 5), 11, 10, false, Shape::polyline },
        PocketCase{ "round_pip_at_the_left_edge", round_pip_passes(2.25, 5), 11, 10, true, Shape::polyline },
        PocketCase{ "round_pip_at_a_corner", round_pip_passes(8.75, 1.5), 11, 10, true, Shape::polyline },
        PocketCase{ "cut_by_the_right_edge", { { 1, 3, 2 } }, 3.25, 6, true, Shape::polyline },
        PocketCase{ "cut_by_the_left_edge", { { 0, 3, 2 } }, 10, 6, true, Shape::polyline },
        PocketCase{ "cut_by_the_top", separator, 10, 5, false, Shape::polyline },
        PocketCase{ "cut_by_the_bottom", { { 1, 9, 0.25 }, { 1, 9, 1.15 } }, 10, 6, false, Shape::polyline },
        PocketCase{ "cut_on_all_sides", { { 0, 2, 0.2 }, { 0, 2, 0.7 } }, 2, 0.9, true, Shape::polyline },
        PocketCase{ "none", {}, 10, 6, true, Shape::none },
        PocketCase{ "not_finite", { { std::numeric_limits<double>::quiet_NaN(), 1, 1 } }, 10, 6, true,
                    Shape::none }),
    testing::case_name<PocketCase>);
// clang-format on

TEST(PocketOutlineTest, OnePassIsItsStadium)
{
    // Up the right cap, along the top, down the left cap, along the bottom.
    const PocketOutline outline = pocket_outline({ { 1, 3, 2 } }, radius, 10, 6, false);
    ASSERT_EQ(outline.vertices.size(), 4u);
    const double expected[4][3] = { { 3, 1.5, 1 }, { 3, 2.5, 0 }, { 1, 2.5, 1 }, { 1, 1.5, 0 } };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(outline.vertices[i].x_mm, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(outline.vertices[i].y_mm, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(outline.vertices[i].bulge, expected[i][2], 1e-12) << i;
    }
    EXPECT_NEAR(outline.area_mm2, 2 + std::numbers::pi / 4, 1e-12);
}

TEST(PocketOutlineTest, TheEdgeTakesThePlaceOfWhatItCuts)
{
    // The right cap of centre (3, 2) crosses x = 3.25 at 60 degrees from
    // its axis: a sixth of a turn up the cap, the edge, the rest of the cap.
    const PocketOutline outline = pocket_outline({ { 1, 3, 2 } }, radius, 3.25, 6, false);
    const double cut = std::sqrt(0.25 - 0.0625);
    ASSERT_EQ(outline.vertices.size(), 6u);
    const double bulge = std::tan(std::numbers::pi / 6 / 4);
    const double expected[6][3] = { { 3, 1.5, bulge }, { 3.25, 2 - cut, 0 }, { 3.25, 2 + cut, bulge },
                                    { 3, 2.5, 0 },     { 1, 2.5, 1 },        { 1, 1.5, 0 } };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(outline.vertices[i].x_mm, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(outline.vertices[i].y_mm, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(outline.vertices[i].bulge, expected[i][2], 1e-12) << i;
    }
    // The stadium less the circular segment beyond the edge.
    const double segment = 0.25 * std::acos(0.5) - 0.25 * cut;
    EXPECT_NEAR(outline.area_mm2, 2 + std::numbers::pi / 4 - segment, 1e-12);
}

// --- The document of a small picture -------------------------------------------------

// The group codes and values of a document, in order.
using Tags = std::vector<std::pair<int, std::string>>;

Tags tags_of(const std::string& document)
{
    Tags tags;
    std::istringstream in(document);
    std::string code;
    std::string value;
    while (std::getline(in, code) && std::getline(in, value))
        tags.emplace_back(std::stoi(code), value);
    return tags;
}

// Each entity of the ENTITIES section: its tags from its type on.
std::vector<Tags> entities_of(const Tags& tags)
{
    std::vector<Tags> entities;
    bool in_entities = false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == std::pair<int, std::string>{ 2, "ENTITIES" }) {
            in_entities = true;
            continue;
        }
        if (!in_entities)
            continue;
        if (tags[i].first == 0) {
            if (tags[i].second == "ENDSEC")
                break;
            entities.emplace_back();
        }
        entities.back().push_back(tags[i]);
    }
    return entities;
}

// The values of one group code in an entity, in order.
std::vector<std::string> values(const Tags& entity, int code)
{
    std::vector<std::string> found;
    for (const auto& [c, v] : entity)
        if (c == code)
            found.push_back(v);
    return found;
}

// A standing picture 5 px wide and 3 high at a 0.5 mm head, a tile of 2.6 x
// 1.6 mm: a pip whose first pass comes twice and a pass of one step, the
// separator of one pass, a pip without a pass.
std::string small_document(bool lying, std::uint64_t max_bytes = max_dxf_bytes, const DxfDesign& design = {})
{
    const FilePicture picture =
        lying ? FilePicture{ 3, 5, true, 0.5, 2.6, 1.6, false } : FilePicture{ 5, 3, false, 0.5, 2.6, 1.6, false };
    DxfDrawing drawing(picture, max_bytes, design);
    drawing.begin_element(1, ElementKind::pip);
    drawing.plot_pass(StepPoint{ 4.25f, 0.5f }, StepPoint{ 1.25f, 0.5f }, 1);
    drawing.plot_pass(StepPoint{ 4.25f, 0.5f }, StepPoint{ 1.25f, 0.5f }, 1);
    drawing.plot_pass(StepPoint{ 3.0f, 1.75f }, StepPoint{ 3.0f, 1.75f }, 1);
    drawing.begin_element(2, ElementKind::separator);
    drawing.plot_pass(StepPoint{ 0.0f, 2.5f }, StepPoint{ 4.0f, 2.5f }, 2);
    drawing.begin_element(3, ElementKind::pip);
    return drawing.take_document();
}

struct LineOf {
    std::vector<std::string> coordinates; // x1, y1, x2, y2
    std::string element;
};

std::vector<LineOf> lines_of(const std::vector<Tags>& entities)
{
    std::vector<LineOf> lines;
    for (const Tags& e : entities) {
        if (e.front().second != "LINE")
            continue;
        EXPECT_EQ(values(e, 8), std::vector<std::string>{ "PASSES" });
        EXPECT_EQ(values(e, 30), std::vector<std::string>{ "0" });
        EXPECT_EQ(values(e, 1001), std::vector<std::string>{ "DOMINO" });
        lines.push_back(LineOf{ { values(e, 10).at(0), values(e, 20).at(0), values(e, 11).at(0), values(e, 21).at(0) },
                                values(e, 1070).at(0) });
    }
    return lines;
}

// The vertices of the LWPOLYLINE on `layer`, as "x y" texts.
std::vector<std::vector<std::string>> rectangles_on(const std::vector<Tags>& entities, const std::string& layer)
{
    std::vector<std::vector<std::string>> found;
    for (const Tags& e : entities) {
        if (e.front().second != "LWPOLYLINE" || values(e, 8) != std::vector<std::string>{ layer })
            continue;
        std::vector<std::string> corners;
        const std::vector<std::string> xs = values(e, 10);
        const std::vector<std::string> ys = values(e, 20);
        for (std::size_t i = 0; i < xs.size(); ++i)
            corners.push_back(xs[i] + " " + ys[i]);
        found.push_back(corners);
    }
    return found;
}

TEST(DxfDocumentTest, StandingShowsThePassesAsTheyAreWithYUp)
{
    const std::vector<Tags> entities = entities_of(tags_of(small_document(false)));
    // 3 px high at 0.5 mm: the standing row 0.5 is 1.25 mm up.
    EXPECT_EQ(lines_of(entities).size(), 3u) << "the repeated first pass is one line";
    const std::vector<LineOf> lines = lines_of(entities);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].coordinates, (std::vector<std::string>{ "2.125", "1.25", "0.625", "1.25" }));
    EXPECT_EQ(lines[0].element, "1");
    EXPECT_EQ(lines[1].coordinates, (std::vector<std::string>{ "1.5", "0.625", "1.5", "0.625" }));
    EXPECT_EQ(lines[2].coordinates, (std::vector<std::string>{ "0", "0.25", "2", "0.25" }));
    EXPECT_EQ(lines[2].element, "2");
    EXPECT_EQ(rectangles_on(entities, "PICTURE"),
              (std::vector<std::vector<std::string>>{ { "0 0", "2.5 0", "2.5 1.5", "0 1.5" } }));
    // The tile's top edge on the picture's: 1.6 mm down from 1.5 mm.
    EXPECT_EQ(rectangles_on(entities, "OUTLINE"),
              (std::vector<std::vector<std::string>>{ { "0 -0.1", "2.6 -0.1", "2.6 1.5", "0 1.5" } }));
}

TEST(DxfDocumentTest, LyingTurnsThePassesAsTheOneBitFileIsTurned)
{
    // The file is 3 px wide and 5 high: the standing point (x, y) lies at
    // column y and x up from the bottom, so (4.25, 0.5) is at (0.25, 2.125) mm.
    const std::vector<Tags> entities = entities_of(tags_of(small_document(true)));
    const std::vector<LineOf> lines = lines_of(entities);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].coordinates, (std::vector<std::string>{ "0.25", "2.125", "0.25", "0.625" }));
    EXPECT_EQ(lines[1].coordinates, (std::vector<std::string>{ "0.875", "1.5", "0.875", "1.5" }));
    EXPECT_EQ(lines[2].coordinates, (std::vector<std::string>{ "1.25", "0", "1.25", "2" }));
    EXPECT_EQ(rectangles_on(entities, "PICTURE"),
              (std::vector<std::vector<std::string>>{ { "0 0", "1.5 0", "1.5 2.5", "0 2.5" } }));
    // The standing top edge is the left edge; the standing width runs up.
    EXPECT_EQ(rectangles_on(entities, "OUTLINE"),
              (std::vector<std::vector<std::string>>{ { "1.6 0", "1.6 2.6", "0 2.6", "0 0" } }));
}

TEST(DxfDocumentTest, HoldsTheSectionsTablesAndPocketsOfAnR2000Drawing)
{
    for (const bool lying : { false, true }) {
        SCOPED_TRACE(lying ? "lying" : "standing");
        const Tags tags = tags_of(small_document(lying));
        std::vector<std::string> sections;
        std::map<std::string, std::string> header;
        std::vector<std::string> layers;
        std::vector<std::uint64_t> handles;
        for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
            if (tags[i] == std::pair<int, std::string>{ 0, "SECTION" })
                sections.push_back(tags[i + 1].second);
            if (tags[i].first == 9)
                header[tags[i].second] = tags[i + 1].second;
            if (tags[i] == std::pair<int, std::string>{ 0, "LAYER" }) {
                for (std::size_t j = i + 1; tags[j].first != 0; ++j)
                    if (tags[j].first == 2)
                        layers.push_back(tags[j].second);
            }
            if ((tags[i].first == 5 || tags[i].first == 105) && sections.size() > 1)
                handles.push_back(std::stoull(tags[i].second, nullptr, 16));
        }
        EXPECT_EQ(sections,
                  (std::vector<std::string>{ "HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS" }));
        EXPECT_EQ(header["$ACADVER"], "AC1015");
        EXPECT_EQ(header["$INSUNITS"], "4");
        EXPECT_EQ(header["$MEASUREMENT"], "1");
        EXPECT_EQ(layers, (std::vector<std::string>{ "0", "POCKETS", "PASSES", "PICTURE", "OUTLINE", "PIPS_1MM",
                                                     "SEPARATOR_0.5MM" }));
        std::sort(handles.begin(), handles.end());
        EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "a handle twice";
        EXPECT_EQ(std::stoull(header["$HANDSEED"], nullptr, 16), handles.back() + 1);
        EXPECT_EQ(tags.back(), (std::pair<int, std::string>{ 0, "EOF" }));

        // One pocket for each element with passes, after every line, each
        // with its element number; square pips are polylines.
        std::vector<std::string> pockets;
        bool after_pockets = false;
        for (const Tags& e : entities_of(tags)) {
            if (values(e, 8) == std::vector<std::string>{ "POCKETS" }) {
                pockets.push_back(e.front().second + " " + values(e, 1070).at(0));
                after_pockets = true;
            } else {
                EXPECT_FALSE(after_pockets) << "a line after the pockets";
            }
        }
        EXPECT_EQ(pockets, (std::vector<std::string>{ "LWPOLYLINE 1", "LWPOLYLINE 2" }));
    }
}

// The small picture's tile with a disc, the separator and a square of its
// design, at depths of their own.
DxfDesign small_design()
{
    DxfDesign design;
    design.standing.width_mm = 2.6;
    design.standing.height_mm = 1.6;
    design.standing.elements = {
        { 1, ElementKind::pip, DesignShape::disc, { 1, 0.8 }, 0.6, 0.6, 0.75 },
        { 2, ElementKind::separator, DesignShape::rectangle, { 1.3, 0.4 }, 2, 0.2, 0.25 },
        { 3, ElementKind::pip, DesignShape::square, { 2, 1.2 }, 0.4, 0.4, 0.75 },
    };
    design.depths = { 0.75, 0.25 };
    return design;
}

TEST(DxfDocumentTest, HoldsTheDesignOnALayerPerDepthBeforeThePasses)
{
    for (const bool lying : { false, true }) {
        SCOPED_TRACE(lying ? "lying" : "standing");
        const std::vector<Tags> entities = entities_of(tags_of(small_document(lying, max_dxf_bytes, small_design())));
        std::vector<std::string> design;
        std::size_t first_line = entities.size();
        std::size_t last_design = 0;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const std::string layer = values(entities[i], 8).at(0);
            if (entities[i].front().second == "LINE")
                first_line = std::min(first_line, i);
            if (layer != "PIPS_0.75MM" && layer != "SEPARATOR_0.25MM")
                continue;
            last_design = i;
            design.push_back(entities[i].front().second + " " + layer + " " + values(entities[i], 1070).at(0));
        }
        EXPECT_EQ(design, (std::vector<std::string>{ "CIRCLE PIPS_0.75MM 1", "LWPOLYLINE SEPARATOR_0.25MM 2",
                                                     "LWPOLYLINE PIPS_0.75MM 3" }));
        EXPECT_LT(last_design, first_line) << "the design comes before the passes";
        // The disc about its centre, 0.1 mm lower standing (the tile hangs
        // from the picture's top edge), turned lying: (1.6 - y, x).
        const Tags& disc = entities.at(2);
        EXPECT_EQ(values(disc, 10), std::vector<std::string>{ lying ? "0.8" : "1" });
        EXPECT_EQ(values(disc, 20), std::vector<std::string>{ lying ? "1" : "0.7" });
        EXPECT_EQ(values(disc, 40), std::vector<std::string>{ "0.3" });
        EXPECT_EQ(values(entities.at(3), 70), std::vector<std::string>{ "1" }) << "closed";
        EXPECT_EQ(rectangles_on(entities, "SEPARATOR_0.25MM"),
                  (std::vector<std::vector<std::string>>{
                      lying ? std::vector<std::string>{ "1.1 0.3", "1.3 0.3", "1.3 2.3", "1.1 2.3" }
                            : std::vector<std::string>{ "0.3 0.2", "2.3 0.2", "2.3 0.4", "0.3 0.4" } }));
    }
}

TEST(DxfDocumentTest, APocketHasNoPieceThatAnImporterTakesForAPoint)
{
    // Below a pass of the small picture one of a single float's step
    // (0.00000012 mm): the pocket's flat top runs along it, a piece that
    // nine decimals still show but no importer joins.
    DxfDrawing drawing(FilePicture{ 5, 3, false, 0.5, 2.6, 1.6, false });
    drawing.begin_element(1, ElementKind::pip);
    drawing.plot_pass(StepPoint{ 1.0f, 1.5f }, StepPoint{ 4.0f, 1.5f }, 1);
    drawing.plot_pass(StepPoint{ 2.0f, 1.0f }, StepPoint{ std::nextafter(2.0f, 3.0f), 1.0f }, 1);
    const std::vector<Tags> entities = entities_of(tags_of(drawing.take_document()));
    const auto pocket = std::find_if(entities.begin(), entities.end(), [](const Tags& e) {
        return values(e, 8) == std::vector<std::string>{ "POCKETS" };
    });
    ASSERT_NE(pocket, entities.end());
    const std::vector<std::string> xs = values(*pocket, 10);
    const std::vector<std::string> ys = values(*pocket, 20);
    ASSERT_EQ(xs.size(), ys.size());
    ASSERT_GE(xs.size(), 3u);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::size_t next = (i + 1) % xs.size();
        EXPECT_GE(std::hypot(std::stod(xs[next]) - std::stod(xs[i]), std::stod(ys[next]) - std::stod(ys[i])), 1e-6)
            << "from " << xs[i] << " " << ys[i] << " to " << xs[next] << " " << ys[next];
    }
}

TEST(DxfDocumentTest, IsLeftOutOnceItWouldExceedItsLimit)
{
    const std::string whole = small_document(false);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(small_document(false, whole.size()), whole) << "exactly at the limit it is written";
    EXPECT_EQ(small_document(false, whole.size() - 1), "");
    EXPECT_EQ(small_document(false, 100), "") << "not even the tables fit";
}

std::string check_script()
{
    if (const char* source = std::getenv("DOMINO_SOURCE_DIR"))
        return (fs::path(source) / "tests" / "export" / "dxf_check.py").string();
    return (fs::path(__FILE__).parent_path() / "dxf_check.py").string();
}

// Why the check cannot run here, or "" when it can.
std::string missing_checkers()
{
    if (!fs::exists("/usr/bin/python3"))
        return "/usr/bin/python3 is missing";
    for (const char* module : { "PIL", "ezdxf", "shapely" }) {
        const std::string command = "/usr/bin/python3 -c 'import " + std::string(module) + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::string("the Python module ") + module + " is missing (tools/install-deps)";
    }
    for (const char* program : { "librecad", "pdftoppm", "pdfinfo" }) {
        const std::string command = "command -v " + std::string(program) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::string(program) + " is missing (tools/install-deps)";
    }
    return "";
}

class DxfReadTest : public testing::TempDirTest {};

TEST_F(DxfReadTest, SmallDocumentsReadWithoutAnErrorInEzdxf)
{
    const std::string missing = missing_checkers();
    if (!missing.empty())
        DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    std::string command = "/usr/bin/python3 '" + check_script() + "'";
    for (const bool lying : { false, true }) {
        const std::string name = lying ? "small_lying" : "small_standing";
        testing::write_text(name + ".dxf", small_document(lying));
        testing::write_text(name + ".txt", "read\n");
        command += " " + name;
    }
    command += " >check.log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_text("check.log");
}

// --- The export -----------------------------------------------------------------------------

using DxfExportTest = testing::ExportFolderTest;

ExportOptions with(bool svg, bool dxf)
{
    ExportOptions options;
    options.svg = svg;
    options.dxf = dxf;
    return options;
}

TEST_F(DxfExportTest, TheDxfChangesNoByteOfTheOtherFilesNorTheScreen)
{
    for (const float orientation : { 1.0f, 0.0f }) {
        params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        ScriptedConsole plain_console;
        ScriptedConsole dxf_console;
        const fs::path plain = export_into(layout + "_plain", with(true, false), plain_console);
        const fs::path dxf = export_into(layout + "_dxf", with(true, true), dxf_console);
        EXPECT_FALSE(fs::exists(plain / "dom1_34.dxf")) << "no DXF without the option";
        EXPECT_TRUE(fs::exists(dxf / "dom1_34.dxf"));
        for (const char* name : { "dom1_34.bmp", "dom4_34.bmp", "dom1_34.svg" })
            EXPECT_TRUE(read_bytes(plain / name) == read_bytes(dxf / name)) << layout << " " << name;
        const std::size_t screen_bytes = std::size_t{ screen_width_px } * screen_height_px;
        EXPECT_TRUE(std::equal(plain_console.screen.pixels(), plain_console.screen.pixels() + screen_bytes,
                               dxf_console.screen.pixels()))
            << layout << ": the screen differs";
        for (int row = 1; row <= text_rows; ++row)
            EXPECT_EQ(plain_console.screen.text_row(row), dxf_console.screen.text_row(row)) << "row " << row;
    }
}

// The text at row `row` from column 1, and whether all of it is red.
std::string red_text(const Screen& screen, int row, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (screen.text_cell(row, 1 + static_cast<int>(i)).colour != 4)
            return "not red";
    return screen.text_row(row).substr(0, length);
}

TEST_F(DxfExportTest, TheDxfComesLastOrIsLeftOutWithOneLine)
{
    const std::string written = read_text(export_into("whole", with(true, true)) / "dom1_34.dxf");
    ASSERT_FALSE(written.empty());

    struct Case {
        const char* name;
        std::uint64_t svg_max_bytes;
        std::uint64_t dxf_max_bytes;
        std::vector<std::string> events;
        int dxf_message_row; // 0: none
    };
    const std::string svg_left_out = "skipped dom1_34.svg: not written, the SVG would exceed 256 MiB";
    // The earlier DXF goes with it: no DXF of other values beside the new files.
    const std::string dxf_left_out =
        "skipped dom1_34.dxf: not written, the DXF would exceed 256 MiB; the earlier file is removed";
    // A limit below the factory tile's DXF stands for 256 MiB; exactly its
    // size lets it through.
    const Case cases[] = {
        { "both_written",
          max_svg_bytes,
          written.size(),
          { "written dom4_34.bmp", "written dom1_34.bmp", "written dom1_34.svg", "written dom1_34.dxf" },
          0 },
        { "dxf_left_out",
          max_svg_bytes,
          written.size() - 1,
          { "written dom4_34.bmp", "written dom1_34.bmp", "written dom1_34.svg", dxf_left_out },
          3 },
        { "both_left_out",
          4000,
          4000,
          { "written dom4_34.bmp", "written dom1_34.bmp", svg_left_out, dxf_left_out },
          4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions options = with(true, true);
        options.svg_max_bytes = c.svg_max_bytes;
        options.dxf_max_bytes = c.dxf_max_bytes;
        // An earlier DXF is replaced, or removed when the new one is left out.
        fs::create_directories(c.name);
        testing::write_text(fs::path(c.name) / "dom1_34.dxf", "earlier");
        ScriptedConsole console;
        RecordingObserver observer;
        const fs::path folder = export_into(c.name, options, console, &observer);
        EXPECT_EQ(observer.events, c.events);
        const std::string message = "DXF NEM MENTHETO: tul nagy";
        if (c.dxf_message_row == 0) {
            EXPECT_EQ(read_text(folder / "dom1_34.dxf"), written);
            EXPECT_EQ(console.screen.text_row(3).substr(0, 26), std::string(26, ' '));
        } else {
            EXPECT_FALSE(fs::exists(folder / "dom1_34.dxf"));
            EXPECT_EQ(red_text(console.screen, c.dxf_message_row, message.size()), message);
        }
        if (c.dxf_message_row == 4) {
            EXPECT_EQ(red_text(console.screen, 3, 26), "SVG NEM MENTHETO: tul nagy");
        }
    }
}

TEST_F(DxfExportTest, APictureOfNoPixelWritesNoDxf)
{
    // 0.1 mm at a 0.15 mm head: a picture of 0 x 0 pixels, whose bitmap
    // files hold their headers only.
    params.working.width_mm = 0.1f;
    params.working.height_mm = drawn_height_mm(params.working.width_mm);
    ScriptedConsole console;
    RecordingObserver observer;
    const fs::path folder = export_into("empty", with(false, true), console, &observer);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp",
                                         "skipped dom1_34.dxf: not written, the picture has no pixel" }));
    EXPECT_FALSE(fs::exists(folder / "dom1_34.dxf"));
    EXPECT_EQ(red_text(console.screen, 3, 26), "DXF NEM MENTHETO: ures kep");
}

TEST_F(DxfExportTest, GivesTheSameBytesInEveryLocale)
{
    params.working.orientation = 0;
    // Depths of fractions of a millimetre, which the design's layers are named after.
    ExportOptions options = with(false, true);
    options.gcode_settings.depth_mm = 0.75;
    options.gcode_settings.separator_depth_mm = 0.25;
    const std::string plain = read_text(export_into("plain", options) / "dom1_34.dxf");
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(plain.find("\nPIPS_0.75MM\n"), std::string::npos);
    EXPECT_NE(plain.find("\nSEPARATOR_0.25MM\n"), std::string::npos);

    // The C++ locale with a decimal comma and grouped thousands.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string comma = read_text(export_into("comma", options) / "dom1_34.dxf");
    std::locale::global(previous);
    EXPECT_EQ(comma, plain);

    // The C library's: German numbers have a decimal comma too.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        DOMINO_SKIP_OR_FAIL_IN_CI("the locale de_DE.UTF-8 cannot be made here");
    const bool decimal_comma = std::string(std::localeconv()->decimal_point) == ",";
    const std::string german = read_text(export_into("german", options) / "dom1_34.dxf");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(decimal_comma) << "de_DE.UTF-8 writes a decimal point";
    EXPECT_EQ(german, plain);
}

// Closes the window at the first keep-alive that comes once both bitmap files
// carry their final names, whatever the flushes before took in time.
class ClosedOnceTheBitmapsStand : public ScriptedConsole {
public:
    explicit ClosedOnceTheBitmapsStand(fs::path folder)
        : m_folder(std::move(folder))
    {
    }
    void keep_alive() override
    {
        if (!quit_requested() && fs::exists(m_folder / "dom1_34.bmp") && fs::exists(m_folder / "dom4_34.bmp"))
            request_quit_after_keep_alives(0);
        ScriptedConsole::keep_alive();
    }

private:
    fs::path m_folder;
};

TEST_F(DxfExportTest, AWindowClosedWhileTheDxfIsDrawnLeavesTheOtherFilesAndNoDxf)
{
    // 100 mm with a 0.1 mm head: the drawing of the DXF keeps the window
    // alive many times; a close at the first of those ends the export.
    params.working.width_mm = 100;
    params.working.height_mm = drawn_height_mm(params.working.width_mm);
    params.working.tool_diameter_mm = 0.1f;
    ScriptedConsole whole;
    export_into("whole", with(false, true), whole);

    fs::create_directories("closed");
    fs::current_path("closed");
    ClosedOnceTheBitmapsStand closing{ fs::current_path() };
    ExportState exports;
    exports.options = with(false, true);
    PaletteGenerator generator = palette;
    ExportContext context{ closing, params, geometry, exports, generator };
    EXPECT_THROW(export_tile(context), ExportCancelled);
    fs::current_path("..");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("closed"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" }));
    EXPECT_TRUE(read_bytes("closed/dom1_34.bmp") == read_bytes("whole/dom1_34.bmp"));
    EXPECT_TRUE(read_bytes("closed/dom4_34.bmp") == read_bytes("whole/dom4_34.bmp"));
}

// --- Read, compared and printed by other programs ---------------------------------------------

struct TileCase {
    const char* name;
    float upper;
    float lower;
    float orientation;
    float pip_type;
    float pip_size;
    float pip_spacing;
    float separator_percent;
    float separator_px = 4;
    float tool_diameter_mm = 0.15f;
    DesignDepths depths{}; // --depth and --separator-depth
};

void PrintTo(const TileCase& c, std::ostream* out)
{
    *out << c.name;
}

class DxfCheckTest : public DxfExportTest, public ::testing::WithParamInterface<TileCase> {
protected:
    void SetUp() override
    {
        DxfExportTest::SetUp();
        const std::string missing = missing_checkers();
        if (!missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    }
};

TEST_P(DxfCheckTest, ReadsAsMillimetresAndLiesOverTheOneBitFile)
{
    const TileCase& c = GetParam();
    params.working.upper_pips = c.upper;
    params.working.lower_pips = c.lower;
    params.working.orientation = c.orientation;
    params.working.pip_type = c.pip_type;
    params.working.pip_size = c.pip_size;
    params.working.pip_spacing = c.pip_spacing;
    params.working.separator_percent = c.separator_percent;
    params.working.separator_px = c.separator_px;
    params.working.tool_diameter_mm = c.tool_diameter_mm;
    ExportOptions options = with(true, true);
    options.gcode_settings.depth_mm = c.depths.pip_mm;
    options.gcode_settings.separator_depth_mm = c.depths.separator_mm;
    const fs::path folder = export_into(c.name, options);
    // The design as its owner gives it, standing in the tile's frame: the
    // check lays it out over the picture on its own.
    const TileFrame frame = build_tile_frame(params.working);
    const TileDesign design = tile_design(tile_inputs(frame, params.pip_patterns), c.depths);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(17);
    text << "depths " << c.depths.pip_mm << " " << c.depths.separator_mm << "\ntile " << design.width_mm << " "
         << design.height_mm << " " << (c.orientation != 0 ? 1 : 0) << "\n";
    for (const DesignElement& e : design.elements)
        text << (e.shape == DesignShape::disc     ? "disc"
                 : e.shape == DesignShape::square ? "square"
                                                  : "rectangle")
             << " " << e.element << " " << e.centre.x_mm << " " << e.centre.y_mm << " " << e.size_x_mm << " "
             << e.size_y_mm << " " << e.depth_mm << "\n";
    testing::write_text(std::string(c.name) + ".design", text.str());
    const std::string digits = std::to_string(static_cast<int>(c.upper)) + std::to_string(static_cast<int>(c.lower));
    for (const char* suffix : { ".dxf", ".svg", ".bmp" })
        fs::rename(folder / ("dom1_" + digits + suffix), std::string(c.name) + suffix);
    testing::write_text(std::string(c.name) + ".txt", c.pip_type == 1 ? "round\n" : "square\n");

    const std::string command = "/usr/bin/python3 '" + check_script() + "' " + c.name + " >check.log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_text("check.log");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, DxfCheckTest,
    ::testing::Values(
        TileCase{ "factory_lying", 3, 4, 1, 1, 12, 0.9f, 60 },
        TileCase{ "factory_standing", 3, 4, 0, 1, 12, 0.9f, 60 },
        // Depths of their own, which the design's layers are named after.
        TileCase{ "square_seven_one_lying", 7, 1, 1, 2, 12, 0.9f, 60, 4, 0.15f, { 0.3, 0.25 } },
        TileCase{ "square_seven_one_standing", 7, 1, 0, 2, 12, 0.9f, 60, 4, 0.15f, { 2.125, 0.001 } },
        TileCase{ "eight_eight_lying", 8, 8, 1, 1, 12, 0.9f, 60 },
        TileCase{ "eight_eight_standing", 8, 8, 0, 1, 12, 0.9f, 60 },
        // Pips of 6 mm on the tile's edges and corners, cut by the picture
        // (14.85 x 29.7 mm of a 15 x 30 mm tile).
        TileCase{ "cut_pips_standing", 2, 5, 0, 1, 40, 2, 60 },
        TileCase{ "cut_pips_lying", 2, 5, 1, 1, 40, 2, 60 },
        TileCase{ "cut_square_pips_lying", 6, 3, 1, 2, 40, 2, 60 },
        // The separator across the whole width, cut by the picture's left
        // edge, and of no length, without a pass and without a pocket.
        TileCase{ "full_separator_standing", 1, 0, 0, 1, 12, 0.9f, 100 },
        TileCase{ "full_separator_lying", 0, 1, 1, 2, 12, 0.9f, 100 },
        TileCase{ "no_separator_standing", 4, 5, 0, 1, 12, 0.9f, 0 },
        TileCase{ "no_separator_lying", 5, 4, 1, 1, 12, 0.9f, 0 },
        // The table's far ends: pips ten tile widths across, the widest
        // spacing, a separator of 1000 passes, the largest head; every
        // pocket runs along the picture's edges.
        TileCase{ "wild_values_lying", 3, 4, 1, 1, 1000, 2, 100, 1000, 0.5f }),
    testing::case_name<TileCase>);
// clang-format on

} // namespace
} // namespace domino
