// The opt-in outputs at true scale: the SVG of the tool paths (its numbers,
// its text for a small lopsided picture in both layouts, its size limit, and
// the SVG of real tiles parsed as XML and rendered by librsvg over the
// one-bit file, tests/export/svg_check.py), and the true resolution of the
// headers, which changes those two fields and nothing else.
#include "writers/svg_file.h"

#include "base/numeric.h"
#include "console/scripted_console.h"
#include "export/export.h"
#include "export/test_support.h"
#include "params/drawn_values.h"
#include "support/case_name.h"
#include "support/must_run.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include <gtest/gtest.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CommaPunctuation;
using testing::GermanLocale;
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

class SvgNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SvgNumberTest, IsTheSinglesShortestDigitsWithAtMostSixDecimalsAndNoExponentInAnyLocale)
{
    const NumberCase& c = GetParam();
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string text = svg_number(c.value);
    std::locale::global(previous);
    EXPECT_EQ(text, c.text);
}

// The C library's own locale too: a number written through printf would
// take the German decimal comma.
TEST_P(SvgNumberTest, IsTheSameUnderTheGermanLocaleOfTheCLibrary)
{
    const NumberCase& c = GetParam();
    std::string text;
    {
        const GermanLocale locale;
        if (!locale.active())
            DOMINO_SKIP_OR_FAIL_IN_CI("the locale de_DE.UTF-8 is not installed (tools/install-deps makes it)");
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
        text = svg_number(c.value);
    }
    EXPECT_EQ(text, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, SvgNumberTest,
    ::testing::Values(NumberCase{ "zero", 0.0, "0" }, NumberCase{ "negative_zero", -0.0, "0" },
                      NumberCase{ "whole", 12.0, "12" }, NumberCase{ "decimal", 29.7, "29.7" },
                      NumberCase{ "rounded_to_six", 0.1234567, "0.123457" },
                      // 11.77499925 and 11.775 are the same single.
                      NumberCase{ "rounded_to_a_single", 11.77499925, "11.775" },
                      // Eight digits are all a single holds of 123456.789.
                      NumberCase{ "digits_of_a_single", 123456.789, "123456.79" },
                      // The factory separator's first pass, 98.2 px of 0.15 mm as a single and a double.
                      NumberCase{ "pass_of_a_single", 98.19999694824219 * 0.15, "14.73" },
                      NumberCase{ "rounded_up_to_whole", 2.9999999, "3" },
                      NumberCase{ "tiny_is_zero", 1e-9, "0" }, NumberCase{ "tiny_negative_is_zero", -4e-7, "0" },
                      NumberCase{ "negative", -0.15, "-0.15" }, NumberCase{ "small", 0.000123, "0.000123" },
                      NumberCase{ "thousands_not_grouped", 150000.0, "150000" },
                      NumberCase{ "large_without_exponent", 1e21, "1000000000000000000000" },
                      // A double beyond the largest single is written as the double it is.
                      NumberCase{ "beyond_a_single", 0x1p130, "1361129467683753853853498429727072845824" },
                      NumberCase{ "not_finite", std::numeric_limits<double>::infinity(), "0" }),
    testing::case_name<NumberCase>);
// clang-format on

TEST(SvgNameTest, SitsBesideTheOneBitFile)
{
    EXPECT_EQ(svg_name_for("dom1_34.bmp"), "dom1_34.svg");
    EXPECT_EQ(svg_name_for("dom1_80.bmp"), "dom1_80.svg");
}

// --- True resolution ----------------------------------------------------------------

struct ResolutionCase {
    const char* name;
    float tool_mm;
    std::uint32_t px_per_m;
};

void PrintTo(const ResolutionCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrueResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(TrueResolutionTest, IsRoundedThousandOverTheDiameter)
{
    EXPECT_EQ(true_resolution_px_per_m(GetParam().tool_mm), GetParam().px_per_m);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Heads, TrueResolutionTest,
    ::testing::Values(ResolutionCase{ "a_tenth", 0.1f, 10000 }, ResolutionCase{ "factory", 0.15f, 6667 },
                      ResolutionCase{ "a_fifth", 0.2f, 5000 }, ResolutionCase{ "half", 0.5f, 2000 },
                      ResolutionCase{ "smallest_in_the_table", 0.01f, 100000 },
                      ResolutionCase{ "odd", 0.13f, 7692 },
                      // 1000 / 0.16 = 6250 exactly; 1000 / 0.32 = 3125.
                      ResolutionCase{ "whole_quotient", 0.32f, 3125 },
                      // Only an edited settings file holds these; no picture is written for the last two.
                      ResolutionCase{ "beyond_the_field", 1e-30f, 4294967295u },
                      ResolutionCase{ "zero", 0.0f, 2834 },
                      ResolutionCase{ "not_a_number", std::numeric_limits<float>::quiet_NaN(), 2834 }),
    testing::case_name<ResolutionCase>);
// clang-format on

TEST(HeadDiameterTest, IsTheDecimalTheUserGave)
{
    EXPECT_EQ(head_diameter_mm(0.15f), 0.15);
    EXPECT_EQ(head_diameter_mm(0.01f), 0.01);
    EXPECT_EQ(head_diameter_mm(0.5f), 0.5);
}

// --- The document of a small picture -------------------------------------------------

constexpr const char* stroke = "fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\" stroke-linecap=\"round\" "
                               "stroke-linejoin=\"round\"";

// A standing picture 5 px wide and 3 high at a 0.5 mm head, a tile of 2.6 x
// 1.6 mm: a pip of two passes, the separator of one, a pip without a pass
// (which has no path).
std::string small_document(bool lying, std::uint64_t max_bytes = max_svg_bytes)
{
    const FilePicture picture =
        lying ? FilePicture{ 3, 5, true, 0.5, 2.6, 1.6 } : FilePicture{ 5, 3, false, 0.5, 2.6, 1.6 };
    SvgToolPaths paths(picture, max_bytes);
    paths.begin_element(1, ElementKind::pip);
    paths.add_pass(StepPoint{ 4.25f, 0.5f }, StepPoint{ 1.25f, 0.5f });
    paths.add_pass(StepPoint{ 3.0f, 1.75f }, StepPoint{ 3.0f, 1.75f });
    paths.begin_element(2, ElementKind::separator);
    paths.add_pass(StepPoint{ 0.0f, 2.5f }, StepPoint{ 4.0f, 2.5f });
    paths.begin_element(3, ElementKind::pip);
    if (paths.too_large())
        return "";
    return paths.take_document();
}

TEST(SvgDocumentTest, StandingShowsThePassesAsTheyAre)
{
    // Laid out by hand: one element of the document a line.
    // clang-format off
    EXPECT_EQ(small_document(false),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"2.5mm\" height=\"1.5mm\" "
                          "viewBox=\"0 0 2.5 1.5\">\n")
                  + "<path id=\"pip-1\" " + stroke + " d=\"M2.125 0.25 L0.625 0.25 M1.5 0.875 L1.5 0.875\"/>\n"
                  + "<path id=\"separator\" " + stroke + " d=\"M0 1.25 L2 1.25\"/>\n"
                  + "<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n"
                    "<path d=\"M0 1.5 L0 0 L2.5 0\"/>\n</g>\n</svg>\n");
    // clang-format on
}

TEST(SvgDocumentTest, LyingTurnsThePassesAsTheOneBitFileIsTurned)
{
    // The file is 3 px wide and 5 high: the standing point (x, y) lies at
    // column y, row 5 - x from the top, so (4.25, 0.5) is at (0.5, 0.75) px.
    // The outline's standing top edge becomes its left edge; its standing
    // width (2.6 mm) runs up from the bottom edge at 2.5 mm, so its top and
    // right edges lie beyond the picture and are not drawn.
    // Laid out by hand: one element of the document a line.
    // clang-format off
    EXPECT_EQ(small_document(true),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1.5mm\" height=\"2.5mm\" "
                          "viewBox=\"0 0 1.5 2.5\">\n")
                  + "<path id=\"pip-1\" " + stroke + " d=\"M0.25 0.375 L0.25 1.875 M0.875 1 L0.875 1\"/>\n"
                  + "<path id=\"separator\" " + stroke + " d=\"M1.25 2.5 L1.25 0.5\"/>\n"
                  + "<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n"
                    "<path d=\"M1.5 2.5 L0 2.5 L0 0\"/>\n</g>\n</svg>\n");
    // clang-format on
}

TEST(SvgDocumentTest, WritesAPassThatRepeatsTheOneBeforeItOnce)
{
    SvgToolPaths paths(FilePicture{ 5, 3, false, 0.5, 2.5, 1.5 });
    paths.begin_element(1, ElementKind::pip);
    paths.add_pass(StepPoint{ 3.0f, 1.0f }, StepPoint{ 1.0f, 1.0f });
    paths.add_pass(StepPoint{ 3.0f, 1.0f }, StepPoint{ 1.0f, 1.0f });
    // Steps apart by less than the file's digits are the same subpath.
    paths.add_pass(StepPoint{ 3.0f, 1.0000001f }, StepPoint{ 1.0f, 1.0f });
    paths.add_pass(StepPoint{ 2.0f, 2.0f }, StepPoint{ 2.0f, 2.0f });
    // Not the one just before: written again.
    paths.add_pass(StepPoint{ 3.0f, 1.0f }, StepPoint{ 1.0f, 1.0f });
    // The same pass in the next element starts that element's path.
    paths.begin_element(2, ElementKind::separator);
    paths.add_pass(StepPoint{ 3.0f, 1.0f }, StepPoint{ 1.0f, 1.0f });
    const std::string document = paths.take_document();
    EXPECT_NE(document.find("<path id=\"pip-1\" " + std::string(stroke) +
                            " d=\"M1.5 0.5 L0.5 0.5 M1 1 L1 1 M1.5 0.5 L0.5 0.5\"/>\n"
                            "<path id=\"separator\" " +
                            stroke + " d=\"M1.5 0.5 L0.5 0.5\"/>\n"),
              std::string::npos)
        << document;
}

// --- The outline -------------------------------------------------------------------------

struct OutlineCase {
    const char* name;
    FilePicture picture;
    const char* d; // of the outline's path
};

void PrintTo(const OutlineCase& c, std::ostream* out)
{
    *out << c.name;
}

class SvgOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(SvgOutlineTest, IsDrawnWhereItLiesInThePicture)
{
    const OutlineCase& c = GetParam();
    const std::string document = SvgToolPaths(c.picture).take_document();
    EXPECT_NE(document.find("<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n<path d=\"" +
                            std::string(c.d) + "\"/>\n</g>\n</svg>\n"),
              std::string::npos)
        << document;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, SvgOutlineTest,
    ::testing::Values(
        // A picture of whole heads holds the tile: all four edges, closed.
        OutlineCase{ "whole_standing", { 5, 10, false, 0.5, 2.5, 5 }, "M0 0 L2.5 0 L2.5 5 L0 5 Z" },
        OutlineCase{ "whole_lying", { 10, 5, true, 0.5, 2.5, 5 }, "M0 0 L5 0 L5 2.5 L0 2.5 Z" },
        // The picture is floor(width / head) heads: the right and bottom edges
        // standing, the top and right edges lying, lie beyond it.
        OutlineCase{ "cut_standing", { 5, 10, false, 0.5, 2.7, 5.4 }, "M0 5 L0 0 L2.5 0" },
        OutlineCase{ "cut_lying", { 10, 5, true, 0.5, 2.7, 5.4 }, "M5 2.5 L0 2.5 L0 0" }),
    testing::case_name<OutlineCase>);
// clang-format on

TEST(SvgDocumentTest, IsLeftOutOnceItWouldExceedItsLimit)
{
    const std::string whole = small_document(false);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(small_document(false, whole.size()), whole) << "exactly at the limit it is written";
    EXPECT_EQ(small_document(false, whole.size() - 1), "");
    EXPECT_EQ(small_document(false, 10), "") << "not even the header fits";
}

// --- Real tiles -------------------------------------------------------------------------

// A dark-grey-and-white one-bit file and an SVG in the current directory, and
// the export of tiles into them.
class TrueScaleExportTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        set_factory_working_values(params.working);
        params.working.height_mm = drawn_height_mm(params.working.width_mm);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
    }

    // Exports the working values with `options` into a folder of its own and
    // returns that folder.
    fs::path export_into(const std::string& folder, const ExportOptions& options, PaletteGenerator generator)
    {
        const fs::path previous = fs::current_path();
        fs::create_directories(folder);
        fs::current_path(folder);
        ScriptedConsole console;
        ExportState exports;
        exports.options = options;
        ExportContext context{ console, params, geometry, exports, generator };
        EXPECT_EQ(export_tile(context), ExportOutcome::written);
        last_screen_row_3 = console.screen.text_row(3);
        last_row_3_colour = console.screen.text_cell(3, 1).colour;
        fs::current_path(previous);
        return fs::absolute(folder);
    }

    ParameterState params;
    GeometryState geometry;
    PaletteGenerator palette;
    std::string last_screen_row_3;
    int last_row_3_colour = 0;
};

ExportOptions with_svg()
{
    ExportOptions options;
    options.svg = true;
    return options;
}

TEST_F(TrueScaleExportTest, TheSvgChangesNoByteOfTheBitmapsInEitherLayout)
{
    for (const float orientation : { 1.0f, 0.0f }) {
        params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        const fs::path plain = export_into(layout + "_plain", ExportOptions{}, palette);
        const fs::path svg = export_into(layout + "_svg", with_svg(), palette);
        EXPECT_FALSE(fs::exists(plain / "dom1_34.svg")) << "no SVG without the option";
        EXPECT_TRUE(fs::exists(svg / "dom1_34.svg"));
        for (const char* name : { "dom1_34.bmp", "dom4_34.bmp" })
            EXPECT_TRUE(read_bytes(plain / name) == read_bytes(svg / name)) << layout << " " << name;
    }
}

TEST_F(TrueScaleExportTest, TrueResolutionChangesOnlyTheTwoResolutionFields)
{
    ExportOptions true_resolution;
    true_resolution.true_resolution = true;
    for (const float orientation : { 1.0f, 0.0f }) {
        params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        const fs::path plain = export_into(layout + "_plain", ExportOptions{}, palette);
        const fs::path scaled = export_into(layout + "_true", true_resolution, palette);
        EXPECT_FALSE(fs::exists(scaled / "dom1_34.svg"));
        for (const char* name : { "dom1_34.bmp", "dom4_34.bmp" }) {
            const Bytes before = read_bytes(plain / name);
            const Bytes after = read_bytes(scaled / name);
            ASSERT_EQ(before.size(), after.size()) << layout << " " << name;
            // 2834 = 0x0B12 by default, 6667 = 0x1A0B for the 0.15 mm head.
            const Bytes default_fields = { 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0 };
            const Bytes true_fields = { 0x0B, 0x1A, 0, 0, 0x0B, 0x1A, 0, 0 };
            EXPECT_EQ(Bytes(before.begin() + 38, before.begin() + 46), default_fields) << layout << " " << name;
            EXPECT_EQ(Bytes(after.begin() + 38, after.begin() + 46), true_fields) << layout << " " << name;
            for (std::size_t offset = 0; offset < before.size(); ++offset) {
                if (offset >= 38 && offset < 46)
                    continue;
                ASSERT_EQ(before[offset], after[offset]) << layout << " " << name << " offset " << offset;
            }
        }
    }
}

TEST_F(TrueScaleExportTest, TheSvgComesAfterTheTwoBitmapsOrIsLeftOutWithOneLine)
{
    ScriptedConsole console;
    RecordingObserver observer;
    ExportState exports;
    exports.observer = &observer;
    exports.options = with_svg();
    ExportContext context{ console, params, geometry, exports, palette };
    ASSERT_EQ(export_tile(context), ExportOutcome::written);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp", "written dom1_34.svg" }));
    EXPECT_EQ(console.screen.text_row(3).substr(0, 26), std::string(26, ' ')) << "no message when it is written";

    // A limit below the factory tile's SVG (about 7 kB) stands for 256 MiB.
    fs::remove("dom1_34.svg");
    observer.events.clear();
    exports.options.svg_max_bytes = 4000;
    ASSERT_EQ(export_tile(context), ExportOutcome::written);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp",
                                         "skipped dom1_34.svg: not written, the SVG would exceed 256 MiB" }));
    EXPECT_FALSE(fs::exists("dom1_34.svg"));
    EXPECT_TRUE(fs::exists("dom1_34.bmp"));
    const std::string message = "SVG NEM MENTHETO: tul nagy";
    EXPECT_EQ(console.screen.text_row(3).substr(0, message.size()), message);
    for (std::size_t i = 0; i < message.size(); ++i)
        EXPECT_EQ(console.screen.text_cell(3, 1 + static_cast<int>(i)).colour, 4) << "column " << i;

    // A tile narrower than the head, floor(0.3 / 0.5) = 0 pixels a side: the
    // bitmaps as without the option, no SVG, and nothing in the window.
    params.working.width_mm = 0.3f;
    params.working.height_mm = drawn_height_mm(params.working.width_mm);
    params.working.tool_diameter_mm = 0.5f;
    exports.options.svg_max_bytes = max_svg_bytes;
    const fs::path plain = export_into("plain", ExportOptions{}, palette);
    observer.events.clear();
    ASSERT_EQ(export_tile(context), ExportOutcome::written);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp",
                                         "skipped dom1_34.svg: not written, the picture has no pixel" }));
    EXPECT_FALSE(fs::exists("dom1_34.svg"));
    for (const char* name : { "dom1_34.bmp", "dom4_34.bmp" })
        EXPECT_TRUE(read_bytes(plain / name) == read_bytes(name)) << name << " as without the SVG";
    EXPECT_EQ(console.screen.text_row(3).substr(0, 26), std::string(26, ' '));
}

TEST_F(TrueScaleExportTest, FactorySeparatorRunsFromItsFirstToItsLastStepInBothLayouts)
{
    // Four passes from x = 3 to 12 mm: steps on columns 20 to 80 (L = 60), on
    // the rows at 98.2, 99.1, 99.99999 and 100.9 px, each times 0.15 mm and
    // written as the single it gives.
    params.working.orientation = 0;
    const std::string standing = read_text(export_into("standing", with_svg(), palette) / "dom1_34.svg");
    EXPECT_NE(standing.find("<path id=\"separator\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.15\" "
                            "stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M3 14.729999 L12 14.729999 "
                            "M3 14.864999 L12 14.864999 M3 14.999999 L12 14.999999 M3 15.134999 L12 15.134999\"/>"),
              std::string::npos)
        << standing;
    EXPECT_NE(standing.find("width=\"14.85mm\" height=\"29.7mm\" viewBox=\"0 0 14.85 29.7\""), std::string::npos);
    // The tile is 15 x 30 mm: its right and bottom edges lie beyond the picture.
    EXPECT_NE(standing.find("<path d=\"M0 29.7 L0 0 L14.85 0\"/>"), std::string::npos);

    // Lying, the 99 px of the standing width run up the file: column 20 is
    // 79 px from the top (11.85 mm), column 80 is 19 px (2.85 mm).
    params.working.orientation = 1;
    const std::string lying = read_text(export_into("lying", with_svg(), palette) / "dom1_34.svg");
    EXPECT_NE(lying.find("d=\"M14.729999 11.85 L14.729999 2.85 M14.864999 11.85 L14.864999 2.85 "
                         "M14.999999 11.85 L14.999999 2.85 M15.134999 11.85 L15.134999 2.85\"/>"),
              std::string::npos)
        << lying;
    EXPECT_NE(lying.find("width=\"29.7mm\" height=\"14.85mm\" viewBox=\"0 0 29.7 14.85\""), std::string::npos);
    // Lying, the tile's top edge lies 0.15 mm above the picture, its right
    // edge 0.3 mm beyond it.
    EXPECT_NE(lying.find("<path d=\"M29.7 14.85 L0 14.85 L0 0\"/>"), std::string::npos);
    // The first two passes of pip 1 (top right, centre 10.875, 4.125 mm) run
    // right to left on the centre line, written once: 11.775 mm is 78.5 px,
    // 20.5 px from the top lying; its 1.8 mm are a hair under 12 px, so the
    // last step is 11 px on.
    EXPECT_NE(lying.find("<path id=\"pip-1\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.15\" "
                         "stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M4.125 3.075001 L4.125 4.725001 "
                         "M4.05 "),
              std::string::npos)
        << lying;
}

// --- Parsed and rendered -------------------------------------------------------------------

std::string check_script()
{
    return testing::check_script("svg_check.py");
}

// Why the check cannot run here, or "" when it can.
std::string missing_checkers()
{
    if (const std::string missing = testing::missing_python_with_pillow(); !missing.empty())
        return missing;
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
        return "rsvg-convert (librsvg2-bin) is missing";
    return "";
}

struct ElementPaths {
    std::string id;
    int subpaths; // -1: not counted by hand (a tile clipped by the picture)
};

struct RenderCase {
    const char* name;
    float upper;
    float lower;
    float orientation;
    float pip_type;
    float separator_px;
    float pip_size;
    float pip_spacing;
    const char* width; // as the SVG gives them
    const char* height;
    std::vector<ElementPaths> elements;
};

void PrintTo(const RenderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SvgRenderTest : public TrueScaleExportTest, public ::testing::WithParamInterface<RenderCase> {
protected:
    void SetUp() override
    {
        TrueScaleExportTest::SetUp();
        const std::string missing = missing_checkers();
        if (!missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    }
};

// A round pip of 1.8 mm at a 0.15 mm head: 12 half-head steps to the rim, two
// passes for each of the 13 heights, the two at the rim of zero length, the
// two on the centre line one.
std::vector<ElementPaths> round_pips(int first, int last)
{
    std::vector<ElementPaths> pips;
    for (int n = first; n <= last; ++n)
        pips.push_back({ "pip-" + std::to_string(n), 23 });
    return pips;
}

std::vector<ElementPaths> operator+(std::vector<ElementPaths> a, const std::vector<ElementPaths>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void set_tile(WorkingValues& working, const RenderCase& c)
{
    working.upper_pips = c.upper;
    working.lower_pips = c.lower;
    working.orientation = c.orientation;
    working.pip_type = c.pip_type;
    working.separator_px = c.separator_px;
    working.pip_size = c.pip_size;
    working.pip_spacing = c.pip_spacing;
}

std::string digits_of(const RenderCase& c)
{
    return std::to_string(static_cast<int>(c.upper)) + std::to_string(static_cast<int>(c.lower));
}

TEST_P(SvgRenderTest, ParsesAndLiesOverTheOneBitFile)
{
    const RenderCase& c = GetParam();
    set_tile(params.working, c);
    const fs::path folder = export_into(c.name, with_svg(), palette);
    const std::string digits = digits_of(c);
    fs::rename(folder / ("dom1_" + digits + ".svg"), std::string(c.name) + ".svg");
    fs::rename(folder / ("dom1_" + digits + ".bmp"), std::string(c.name) + ".bmp");

    const std::string view_w = std::string(c.width).substr(0, std::string(c.width).size() - 2);
    const std::string view_h = std::string(c.height).substr(0, std::string(c.height).size() - 2);
    std::ofstream expected(std::string(c.name) + ".txt");
    expected << c.width << ' ' << c.height << ' ' << view_w << ' ' << view_h << " 0.15\n";
    for (const ElementPaths& element : c.elements)
        expected << element.id << ' ' << element.subpaths << '\n';
    expected.close();

    const std::string command = "/usr/bin/python3 '" + check_script() + "' " + c.name + " >check.log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_text("check.log");
}

// Square pips of 1.8 mm: 13 heights, two passes each, none of zero length,
// the two on the centre line one.
std::vector<ElementPaths> square_pips(int first, int last)
{
    std::vector<ElementPaths> pips;
    for (int n = first; n <= last; ++n)
        pips.push_back({ "pip-" + std::to_string(n), 25 });
    return pips;
}

const std::vector<ElementPaths> factory_separator = { { "separator", 4 } };

// clang-format off
std::vector<RenderCase> test_tiles()
{
    return {
        RenderCase{ "factory_lying", 3, 4, 1, 1, 4, 12, 0.9f, "29.7mm", "14.85mm",
                    round_pips(1, 3) + factory_separator + round_pips(5, 8) },
        RenderCase{ "factory_standing", 3, 4, 0, 1, 4, 12, 0.9f, "14.85mm", "29.7mm",
                    round_pips(1, 3) + factory_separator + round_pips(5, 8) },
        RenderCase{ "square_seven_one_standing", 7, 1, 0, 2, 4, 12, 0.9f, "14.85mm", "29.7mm",
                    square_pips(1, 7) + factory_separator + square_pips(9, 9) },
        RenderCase{ "square_seven_one_lying", 7, 1, 1, 2, 4, 12, 0.9f, "29.7mm", "14.85mm",
                    square_pips(1, 7) + factory_separator + square_pips(9, 9) },
        RenderCase{ "eight_zero_lying", 8, 0, 1, 1, 4, 12, 0.9f, "29.7mm", "14.85mm",
                    round_pips(1, 8) + factory_separator },
        RenderCase{ "eight_zero_standing", 8, 0, 0, 1, 4, 12, 0.9f, "14.85mm", "29.7mm",
                    round_pips(1, 8) + factory_separator },
        RenderCase{ "ten_passes_standing", 1, 2, 0, 1, 10, 12, 0.9f, "14.85mm", "29.7mm",
                    round_pips(1, 1) + std::vector<ElementPaths>{ { "separator", 10 } } + round_pips(3, 4) },
        RenderCase{ "ten_passes_lying", 1, 2, 1, 1, 10, 12, 0.9f, "29.7mm", "14.85mm",
                    round_pips(1, 1) + std::vector<ElementPaths>{ { "separator", 10 } } + round_pips(3, 4) },
        // Pips of 6 mm on the tile's edges and corners, cut by the picture
        // (14.85 x 29.7 mm of a 15 x 30 mm tile) as the plots cut them.
        RenderCase{ "clipped_corners_standing", 2, 5, 0, 1, 4, 40, 2, "14.85mm", "29.7mm",
                    { { "pip-1", -1 }, { "pip-2", -1 }, { "separator", 4 }, { "pip-4", -1 }, { "pip-5", -1 },
                      { "pip-6", -1 }, { "pip-7", -1 }, { "pip-8", -1 } } },
        RenderCase{ "clipped_corners_lying", 2, 5, 1, 2, 4, 40, 2, "29.7mm", "14.85mm",
                    { { "pip-1", -1 }, { "pip-2", -1 }, { "separator", 4 }, { "pip-4", -1 }, { "pip-5", -1 },
                      { "pip-6", -1 }, { "pip-7", -1 }, { "pip-8", -1 } } } };
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Tiles, SvgRenderTest, ::testing::ValuesIn(test_tiles()), testing::case_name<RenderCase>);

// --- The text of real tiles, read without a parser -----------------------------------------

// The value of every `attribute="..."` in the text, in order.
std::vector<std::string> attribute_values(const std::string& text, const std::string& attribute)
{
    std::vector<std::string> values;
    const std::string opening = " " + attribute + "=\"";
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        at += opening.size();
        const std::size_t end = text.find('"', at);
        if (end == std::string::npos)
            break;
        values.push_back(text.substr(at, end - at));
        at = end;
    }
    return values;
}

// The numbers of a text of numbers and path commands.
std::vector<double> numbers_in(std::string text)
{
    for (char& c : text)
        if (c == 'M' || c == 'L' || c == 'Z')
            c = ' ';
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<double> numbers;
    for (double number = 0; in >> number;)
        numbers.push_back(number);
    return numbers;
}

class SvgTileTextTest : public TrueScaleExportTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(SvgTileTextTest, WritesEachPassOnceAndNoEmptyPathAndTheOutlineInsideTheViewBox)
{
    const RenderCase& c = GetParam();
    set_tile(params.working, c);
    const std::string document =
        read_text(export_into(c.name, with_svg(), palette) / ("dom1_" + digits_of(c) + ".svg"));
    const std::vector<std::string> view_box = attribute_values(document, "viewBox");
    ASSERT_EQ(view_box.size(), 1u);
    const std::vector<double> view = numbers_in(view_box[0]);
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[1], 0);

    std::vector<std::string> paths = attribute_values(document, "d");
    ASSERT_FALSE(paths.empty());
    const std::string outline = paths.back();
    paths.pop_back();
    EXPECT_EQ(paths.size(), c.elements.size()) << "one path for each element";
    for (const std::string& d : paths) {
        ASSERT_FALSE(d.empty()) << "a path without subpaths";
        std::vector<std::string> subpaths;
        for (std::size_t start = 0; start < d.size();) {
            const std::size_t next = d.find(" M", start);
            subpaths.push_back(d.substr(start, next == std::string::npos ? std::string::npos : next - start));
            start = next == std::string::npos ? d.size() : next + 1;
        }
        for (std::size_t i = 1; i < subpaths.size(); ++i)
            EXPECT_NE(subpaths[i], subpaths[i - 1]) << "written twice in a row, in " << d;
    }

    EXPECT_NE(document.find("<g id=\"outline\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.01\">\n<path d=\"" +
                            outline + "\"/>\n</g>\n</svg>\n"),
              std::string::npos)
        << "the last path is the outline's";
    const std::vector<double> corners = numbers_in(outline);
    ASSERT_GE(corners.size(), 4u) << outline;
    ASSERT_EQ(corners.size() % 2, 0u) << outline;
    for (std::size_t i = 0; i < corners.size(); i += 2) {
        EXPECT_TRUE(corners[i] >= 0 && corners[i] <= view[2]) << "x " << corners[i] << " in " << outline;
        EXPECT_TRUE(corners[i + 1] >= 0 && corners[i + 1] <= view[3]) << "y " << corners[i + 1] << " in " << outline;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, SvgTileTextTest, ::testing::ValuesIn(test_tiles()), testing::case_name<RenderCase>);

} // namespace
} // namespace domino
