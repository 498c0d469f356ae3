// The G-code of an export: the programs of real tiles as the export writes
// them, read by LinuxCNC's interpreter
// rs274 and by cncjs's gcode-toolpath and followed over the bitmap files
// (tests/export/gcode_check.py), the same in a German locale, and never a
// byte of the other files changed.
#include "base/numeric.h"
#include "console/scripted_console.h"
#include "export/export.h"
#include "export/export_folder.h"
#include "export/test_support.h"
#include "params/drawn_values.h"
#include "support/case_name.h"
#include "support/must_run.h"
#include "writers/gcode_program.h"
#include "writers/gcode_writer.h"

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
using testing::CommaPunctuation;
using testing::GermanLocale;
using testing::read_bytes;
using testing::read_text;
using testing::RecordingObserver;
using testing::write_text;

// --- Real tiles ----------------------------------------------------------------------------

// The export on the fixture's one console, whose screen the tests read.
class GcodeExportTest : public testing::ExportFolderTest {
protected:
    fs::path export_into(const std::string& folder, const ExportOptions& options, ExportObserver* observer = nullptr)
    {
        return ExportFolderTest::export_into(folder, options, console, observer);
    }

    ScriptedConsole console;
};

// The template's program with its zero on the picture's corner, as these
// tests pin it (pockets and the tile's corner are the defaults now).
ExportOptions with_gcode()
{
    ExportOptions options;
    options.gcode = true;
    options.gcode_settings.toolpath = GcodeToolpath::template_path;
    options.gcode_settings.origin = GcodeOrigin::lower_left;
    return options;
}

// "s" in a window started with --sheet: a board the set does not fit on is
// refused before any file with the window's red line at row 3; the board the
// refusal names then takes the board's files (alone with --sheet-only), the
// DXF among them with --dxf, and both readers read its programs.
TEST_F(GcodeExportTest, TheWindowsSetOnABoardIsRefusedOrWrittenWhole)
{
    ExportOptions options;
    options.gcode_settings.cutter_mm = 0.5;
    options.dxf = true;
    SheetOptions sheet;
    sheet.sheet = SheetSize{ 100, 100 };
    sheet.outline_cutter_mm = 3;
    sheet.sheet_only = true;
    options.sheet = sheet;
    ExportState exports;
    exports.options = options;
    exports.set_saves_settings = false;
    PaletteGenerator generator = palette;
    ExportContext context{ console, params, geometry, exports, generator };
    EXPECT_EQ(export_tile_set(context, nullptr), ExportOutcome::refused);
    EXPECT_TRUE(file_names().empty());
    const std::string line(sheet_refusal_message);
    EXPECT_EQ(console.screen.text_row(3).substr(0, line.size()), line);
    EXPECT_EQ(console.screen.text_cell(3, 1).colour, 4);

    exports.options.sheet->sheet = SheetSize{ 250, 85 }; // the smallest in 7 columns at a 5 mm gap
    EXPECT_EQ(export_tile_set(context, nullptr), ExportOutcome::written);
    EXPECT_EQ(file_names(),
              (std::vector<std::string>{ "set_outlines.nc", "set_pockets.nc", "set_sheet.dxf", "set_sheet.svg" }));
    testing::expect_programs_read_back(".");
}

// A pocket narrower than the cutter cannot be milled: the export is refused
// before any file, with the window's red line at row 3; "m" and "s" alike. A
// separator exactly the cutter wide is a slot, and is milled.
TEST_F(GcodeExportTest, ACutterWiderThanAPocketRefusesBeforeAnyFile)
{
    for (const double cutter : { 2.0, 0.6 }) {
        SCOPED_TRACE(cutter);
        ExportOptions options;
        options.gcode = true;
        options.gcode_settings.cutter_mm = cutter;
        ExportState exports;
        exports.options = options;
        PaletteGenerator generator = palette;
        ExportContext context{ console, params, geometry, exports, generator };
        EXPECT_EQ(export_tile(context), ExportOutcome::refused);
        EXPECT_EQ(export_tile_set(context, nullptr), ExportOutcome::refused);
        EXPECT_TRUE(file_names().empty());
        const std::string line(cutter_refusal_message);
        EXPECT_EQ(console.screen.text_row(3).substr(0, line.size()), line);
        EXPECT_EQ(console.screen.text_cell(3, 1).colour, 4);
        // The template's path mills what the head draws, whatever the cutter.
        options.gcode_settings.toolpath = GcodeToolpath::template_path;
        export_into("template", options);
        EXPECT_TRUE(fs::exists(fs::path("template") / "dom1_34.nc"));
        fs::remove_all("template");
    }
    ExportOptions slot;
    slot.gcode = true;
    slot.gcode_settings.cutter_mm = 0.555;
    const fs::path folder = export_into("slot", slot);
    EXPECT_NE(read_text(folder / "dom1_34.nc").find("(cutter 0.555 mm"), std::string::npos);
}

TEST_F(GcodeExportTest, TheProgramChangesNoByteOfTheOtherFilesInEitherLayout)
{
    for (const float orientation : { 1.0f, 0.0f }) {
        params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        ExportOptions svg;
        svg.svg = true;
        ExportOptions both = with_gcode();
        both.svg = true;
        const fs::path plain = export_into(layout + "_plain", svg);
        const fs::path gcode = export_into(layout + "_gcode", both);
        EXPECT_FALSE(fs::exists(plain / "dom1_34.nc")) << "no program without the option";
        EXPECT_TRUE(fs::exists(gcode / "dom1_34.nc"));
        for (const char* name : { "dom1_34.bmp", "dom4_34.bmp", "dom1_34.svg" })
            EXPECT_TRUE(read_bytes((plain / name).string()) == read_bytes((gcode / name).string()))
                << layout << " " << name;
        testing::expect_programs_read_back(gcode);
    }
}

TEST_F(GcodeExportTest, TheProgramComesLastOrIsLeftOutWithOneLine)
{
    RecordingObserver observer;
    ExportOptions options = with_gcode();
    options.svg = true;
    options.gcode_settings.dialect = GcodeDialect::linuxcnc;
    const fs::path written = export_into("written", options, &observer);
    EXPECT_EQ(observer.events, (std::vector<std::string>{ "written dom4_34.bmp", "written dom1_34.bmp",
                                                          "written dom1_34.svg", "written dom1_34.ngc" }));
    testing::expect_programs_read_back(written);
    EXPECT_EQ(console.screen.text_row(3).substr(0, 38), std::string(38, ' ')) << "no message when it is written";

    struct SkipCase {
        const char* name;
        std::uint64_t svg_max_bytes;
        const char* message;
    };
    // A limit below the factory tile's program (about 40 kB) stands for 256 MiB.
    const SkipCase cases[] = {
        { "program", max_svg_bytes, "G-KOD NEM MENTHETO: tul nagy" },
        { "program_and_svg", 4000, "SVG ES G-KOD NEM MENTHETO: tul nagy" },
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        observer.events.clear();
        options.gcode_max_bytes = 20000;
        options.svg_max_bytes = c.svg_max_bytes;
        const fs::path folder = export_into(c.name, options, &observer);
        EXPECT_EQ(observer.events.back(), "skipped dom1_34.ngc: not written, the G-code program would exceed 256 MiB");
        EXPECT_FALSE(fs::exists(folder / "dom1_34.ngc"));
        EXPECT_TRUE(fs::exists(folder / "dom1_34.bmp"));
        const std::string message = c.message;
        EXPECT_EQ(console.screen.text_row(3).substr(0, message.size()), message);
        for (std::size_t i = 0; i < message.size(); ++i)
            EXPECT_EQ(console.screen.text_cell(3, 1 + static_cast<int>(i)).colour, 4) << "column " << i;
    }
}

TEST_F(GcodeExportTest, TheSetWritesAProgramForEachTile)
{
    ExportState exports;
    exports.options = with_gcode();
    exports.set_saves_settings = false;
    ExportContext context{ console, params, geometry, exports, palette };
    ASSERT_EQ(export_tile_set(context, {}), ExportOutcome::written);
    std::size_t programs = 0;
    for (const std::string& name : file_names()) {
        if (name.ends_with(".nc")) {
            ++programs;
            EXPECT_TRUE(fs::exists(name.substr(0, name.size() - 3) + ".bmp")) << name;
        }
    }
    EXPECT_EQ(programs, 28u);
    EXPECT_NE(read_text("dom1_00.nc").find("(elements in milling order: 1)\n"), std::string::npos)
        << "the blank tile mills its separator only";
    EXPECT_NE(read_text("dom1_66.nc").find("(dom1_66.nc: domino tile 6|6 for GRBL 1.1)\n"), std::string::npos);
    testing::expect_programs_read_back(".");
}

TEST_F(GcodeExportTest, TheSameBytesInAGermanLocale)
{
    // A head and depths with decimals, a feed above a thousand.
    params.working.tool_diameter_mm = 0.13f;
    ExportOptions options = with_gcode();
    options.gcode_settings.depth_mm = 1.25;
    options.gcode_settings.feed_mm_per_min = 1234.5;
    const std::string plain = read_text(export_into("plain", options) / "dom1_34.nc");
    std::string german;
    {
        const GermanLocale locale;
        if (!locale.active())
            DOMINO_SKIP_OR_FAIL_IN_CI("the locale de_DE.UTF-8 is not installed (tools/install-deps makes it)");
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
        german = read_text(export_into("german", options) / "dom1_34.nc");
    }
    EXPECT_NE(plain.find("F1234.5\n"), std::string::npos);
    EXPECT_TRUE(plain == german) << "the program differs under de_DE.UTF-8";
    testing::expect_programs_read_back("plain");
}

// --- Read by LinuxCNC and gcode-toolpath --------------------------------------------------

std::string check_script()
{
    return testing::check_script("gcode_check.py");
}

struct MillCase {
    const char* name;
    float upper;
    float lower;
    float orientation;
    float pip_type;
    float separator_px;
    float pip_size;
    float pip_spacing;
    GcodeDialect dialect = GcodeDialect::grbl;
    GcodeOrigin origin = GcodeOrigin::lower_left;
    double depth_mm = 1;
    double separator_depth_mm = 0.5;
    double step_down_mm = 0; // half the head
    double spindle_rpm = 10000;
    double retract_mm = 0.5;
    // A fault planted into the written program, which the check must see.
    enum class Planted { none, lift_to_safe_z, sideways_rapid } planted = Planted::none;
};

// The program with one fault planted: the first lift to the retract height
// after a cut made a lift to the safe Z, or the first cut along X a rapid.
std::string with_fault(std::string text, MillCase::Planted planted, double retract_mm)
{
    std::ostringstream retract;
    retract << "G0 Z" << retract_mm << "\n";
    std::size_t at = std::string::npos;
    if (planted == MillCase::Planted::lift_to_safe_z) {
        for (std::size_t from = 0; (at = text.find(retract.str(), from)) != std::string::npos; from = at + 1) {
            const std::size_t line = text.rfind('\n', at - 1);
            if (line != std::string::npos && text.compare(text.rfind('\n', line - 1) + 1, 2, "G1") == 0)
                break;
        }
        if (at != std::string::npos)
            text.replace(at, retract.str().size(), "G0 Z5\n");
    } else if (planted == MillCase::Planted::sideways_rapid) {
        at = text.find("\nG1 X");
        if (at != std::string::npos)
            text.replace(at + 1, 2, "G0");
    }
    EXPECT_NE(at, std::string::npos) << "no place for the fault";
    return text;
}

void PrintTo(const MillCase& c, std::ostream* out)
{
    *out << c.name;
}

class GcodeReadTest : public GcodeExportTest, public ::testing::WithParamInterface<MillCase> {
protected:
    void SetUp() override
    {
        GcodeExportTest::SetUp();
        const std::string missing = testing::missing_gcode_readers();
        if (!missing.empty())
            DOMINO_SKIP_OR_FAIL_IN_CI(missing);
    }
};

TEST_P(GcodeReadTest, MillsExactlyTheWhitePixelsAtTheirDepths)
{
    const MillCase& c = GetParam();
    params.working.upper_pips = c.upper;
    params.working.lower_pips = c.lower;
    params.working.orientation = c.orientation;
    params.working.pip_type = c.pip_type;
    params.working.separator_px = c.separator_px;
    params.working.pip_size = c.pip_size;
    params.working.pip_spacing = c.pip_spacing;
    ExportOptions options = with_gcode();
    GcodeSettings& s = options.gcode_settings;
    s.dialect = c.dialect;
    s.origin = c.origin;
    s.depth_mm = c.depth_mm;
    s.separator_depth_mm = c.separator_depth_mm;
    s.step_down_mm = c.step_down_mm;
    s.spindle_rpm = c.spindle_rpm;
    s.retract_mm = c.retract_mm;
    const fs::path folder = export_into(c.name, options);
    const std::string digits = std::to_string(static_cast<int>(c.upper)) + std::to_string(static_cast<int>(c.lower));
    const std::string suffix = c.dialect == GcodeDialect::linuxcnc ? ".ngc" : ".nc";
    fs::rename(folder / ("dom1_" + digits + suffix), std::string(c.name) + suffix);
    if (c.planted != MillCase::Planted::none)
        write_text(std::string(c.name) + suffix,
                   with_fault(read_text(std::string(c.name) + suffix), c.planted, c.retract_mm));
    fs::rename(folder / ("dom1_" + digits + ".bmp"), std::string(c.name) + "_1.bmp");
    fs::rename(folder / ("dom4_" + digits + ".bmp"), std::string(c.name) + "_8.bmp");

    // What the program should do, worked out here on its own: the head of
    // 0.15 mm, half of it the step-down unless given, ceil(depth / step-down)
    // layers, the separator numbered after the upper pips.
    const double head = 0.15;
    const double step = c.step_down_mm > 0 ? c.step_down_mm : head / 2;
    std::ofstream expected(std::string(c.name) + ".txt");
    expected << "head " << head << "\norigin " << (c.origin == GcodeOrigin::centre ? "centre" : "lower-left")
             << "\npip_depth " << c.depth_mm << "\nseparator_depth " << c.separator_depth_mm << "\nstep_down " << step
             << "\nfeed 300\nplunge 100\nspindle " << c.spindle_rpm << "\ndwell 2\nsafe_z 5\nretract " << c.retract_mm
             << "\nseparator " << (c.separator_px > 0 ? static_cast<int>(c.upper) + 1 : 0) << "\nlayers_pip "
             << std::ceil(c.depth_mm / step - 1e-9) << "\nlayers_separator "
             << std::ceil(c.separator_depth_mm / step - 1e-9) << "\n";
    expected.close();

    const std::string command = "/usr/bin/python3 '" + check_script() + "' " + c.name + " >check.log 2>&1";
    const int status = std::system(command.c_str());
    if (c.planted == MillCase::Planted::none)
        EXPECT_EQ(status, 0) << read_text("check.log");
    else
        EXPECT_NE(status, 0) << "the planted fault went unseen";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiles, GcodeReadTest,
    ::testing::Values(
        MillCase{ "factory_lying", 3, 4, 1, 1, 4, 12, 0.9f },
        MillCase{ "factory_standing", 3, 4, 0, 1, 4, 12, 0.9f },
        MillCase{ "factory_lying_linuxcnc", 3, 4, 1, 1, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "square_seven_one_standing_linuxcnc", 7, 1, 0, 2, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "square_seven_one_lying", 7, 1, 1, 2, 4, 12, 0.9f },
        MillCase{ "blank_lying", 0, 0, 1, 1, 4, 12, 0.9f },
        MillCase{ "blank_without_separator", 0, 0, 0, 1, 0, 12, 0.9f },
        MillCase{ "eight_eight_standing", 8, 8, 0, 1, 4, 12, 0.9f },
        MillCase{ "eight_eight_square_lying_linuxcnc", 8, 8, 1, 2, 4, 12, 0.9f, GcodeDialect::linuxcnc },
        MillCase{ "ten_passes_standing", 1, 2, 0, 1, 10, 12, 0.9f },
        MillCase{ "ten_passes_lying_linuxcnc", 1, 2, 1, 1, 10, 12, 0.9f, GcodeDialect::linuxcnc },
        // Pips of 6 mm on the tile's edges and corners, cut by the picture and
        // overlapping the separator.
        MillCase{ "clipped_corners_standing", 2, 5, 0, 1, 4, 40, 2 },
        MillCase{ "clipped_corners_square_lying_linuxcnc", 2, 5, 1, 2, 4, 40, 2, GcodeDialect::linuxcnc },
        MillCase{ "centre_origin_deep_no_spindle", 3, 4, 1, 1, 4, 12, 0.9f, GcodeDialect::grbl, GcodeOrigin::centre,
                  2.5, 1.2, 0.4, 0 },
        MillCase{ "one_layer_each", 6, 5, 0, 2, 3, 12, 0.9f, GcodeDialect::linuxcnc, GcodeOrigin::centre,
                  0.8, 0.3, 1.5 },
        // Pips that overlap one another and the separator; a retract height
        // of its own, which the check holds every lift inside an element to.
        MillCase{ "overlapping_pips_standing", 3, 4, 0, 2, 4, 60, 0.3f, GcodeDialect::grbl, GcodeOrigin::lower_left,
                  1, 0.5, 0, 10000, 1.25 },
        MillCase{ "overlapping_pips_lying_linuxcnc", 8, 8, 1, 1, 4, 60, 0.3f, GcodeDialect::linuxcnc,
                  GcodeOrigin::lower_left, 1, 0.5, 0, 10000, 0.3 },
        // Faults the check must see: a lift to the safe Z inside an element,
        // a sideways rapid at cutting depth.
        MillCase{ "fault_lift_to_safe_z", 3, 4, 1, 1, 4, 60, 0.3f, GcodeDialect::grbl, GcodeOrigin::lower_left, 1,
                  0.5, 0, 10000, 0.5, MillCase::Planted::lift_to_safe_z },
        MillCase{ "fault_sideways_rapid", 3, 4, 0, 2, 4, 60, 0.3f, GcodeDialect::grbl, GcodeOrigin::lower_left,
                  1, 0.5, 0, 10000, 0.5, MillCase::Planted::sideways_rapid }),
    testing::case_name<MillCase>);
// clang-format on

} // namespace
} // namespace domino
