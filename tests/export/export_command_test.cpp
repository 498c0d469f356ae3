// The commands "m" and "s" end to end on the real drawing: which files are
// written under which names and in which order, what the screen shows, the
// refusal of pictures too large, and the state left after a failure.
#include "base/numeric.h"
#include "console/scripted_console.h"
#include "export/export.h"
#include "export/test_support.h"
#include "params/drawn_values.h"
#include "params/settings.h"
#include "support/case_name.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace domino {
namespace {

using testing::Bytes;
using testing::read_bytes;

// Hands the name of each bitmap file an export creates to `created`, at the
// moment of its creation; tells nothing else.
class CreationObserver final : public ExportObserver {
public:
    explicit CreationObserver(std::function<void(const std::string&)> created)
        : m_created(std::move(created))
    {
    }
    void set_tile_started(std::size_t, std::size_t) override {}
    void tile_started(const ExportNames&, std::uint64_t) override {}
    void file_created(const std::string& name) override { m_created(name); }
    void tile_progress(std::uint64_t) override {}
    void file_written(const std::string&) override {}

private:
    std::function<void(const std::string&)> m_created;
};

class ExportCommandTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        set_factory_working_values(params.working);
        set_width(15);
        init_parameter_table(params);
        build_circle_table(geometry.circle_table);
        compute_preview_scale(params.working, geometry.scale);
    }

    // Width and height as the main loop keeps them (height twice the width).
    void set_width(float width_mm)
    {
        params.working.width_mm = width_mm;
        params.working.height_mm = drawn_values(params.working).working.height_mm;
    }

    // count_export_points for the working values with the tile's pips, as
    // the guard counts them: the drawn values and their picture.
    std::uint64_t points_of(float upper_pips, float lower_pips) const
    {
        DrawnValues drawn = drawn_values(params.working);
        drawn.working.upper_pips = upper_pips;
        drawn.working.lower_pips = lower_pips;
        const TileInputs inputs{ drawn.working, params.pip_patterns, drawn.width_hundredth_mm };
        return count_export_points(inputs, geometry, compute_bitmap_size(drawn.working).value());
    }

    // Widths and a milling head that give a picture no BMP file can hold.
    void make_picture_too_large()
    {
        set_width(1000);
        params.working.tool_diameter_mm = 0.0001f;
    }

    ExportContext context() { return { console, params, geometry, exports, palette }; }

    // The text of a row from a column on, as printed.
    std::string text_from(int row, int column, std::size_t length) const
    {
        return console.screen.text_row(row).substr(static_cast<std::size_t>(column - 1), length);
    }

    void expect_red_text(int row, int column, const std::string& text) const
    {
        EXPECT_EQ(text_from(row, column, text.size()), text);
        for (std::size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(console.screen.text_cell(row, column + static_cast<int>(i)).colour, 4) << "column " << i;
    }

    void expect_plotting_off() const { EXPECT_FALSE(exports.files.any_open()); }

    // Any red pixel left in the preview box (the marks of exported steps).
    bool preview_has_marks() const
    {
        for (int y = 20; y <= 420; ++y) {
            for (int x = 8; x <= 288; ++x) {
                if (console.screen.pixel(x, y) == 4)
                    return true;
            }
        }
        return false;
    }

    // A guard that must refuse before any file exists: should it let the
    // export through, the creation of the first (huge) file stops the test
    // instead of writing gigabytes.
    void stop_at_any_creation() { exports.observer = &stop_at_creation; }

    struct UnexpectedCreation {
        std::string name;
    };
    CreationObserver stop_at_creation{ [](const std::string& name) { throw UnexpectedCreation{ name }; } };

    ScriptedConsole console;
    ParameterState params;
    GeometryState geometry;
    ExportState exports;
    PaletteGenerator palette;
};

// The one-bit file and the element file must hold the same set of pixels:
// every set bit has a non-zero element byte and the other way round.
void expect_same_pixels(const Bytes& one_bit, const Bytes& element, std::size_t one_bit_stride,
                        std::size_t element_stride)
{
    const std::int32_t width = static_cast<std::int32_t>(testing::le32_at(one_bit, 18));
    const std::int32_t height = static_cast<std::int32_t>(testing::le32_at(one_bit, 22));
    ASSERT_EQ(testing::le32_at(element, 18), static_cast<std::uint32_t>(width));
    ASSERT_EQ(testing::le32_at(element, 22), static_cast<std::uint32_t>(height));
    ASSERT_EQ(one_bit.size(), 62 + one_bit_stride * static_cast<std::size_t>(height));
    ASSERT_EQ(element.size(), 1078 + element_stride * static_cast<std::size_t>(height));
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        for (std::size_t column = 0; column < static_cast<std::size_t>(width); ++column) {
            const bool bit = (one_bit.at(62 + row * one_bit_stride + column / 8) & (0x80 >> (column % 8))) != 0;
            const bool element_set = element.at(1078 + row * element_stride + column) != 0;
            ASSERT_EQ(bit, element_set) << "row " << row << " column " << column;
        }
    }
}

TEST_F(ExportCommandTest, FactoryTileWritesItsTwoFiles)
{
    std::string message_at_creation;
    int message_colour = -1;
    CreationObserver observer{ [&](const std::string&) {
        message_at_creation = text_from(3, 1, 40);
        message_colour = console.screen.text_cell(3, 1).colour;
    } };
    exports.observer = &observer;

    ExportContext ctx = context();
    EXPECT_EQ(export_tile(ctx), ExportOutcome::written);

    EXPECT_EQ(file_names(), (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" })) << "no domX_ file";
    EXPECT_EQ(message_at_creation, "MENTES  dom1_34.bmp,dom4_34.bmp         ");
    EXPECT_EQ(message_colour, 4);
    EXPECT_EQ(text_from(3, 1, 38), std::string(38, ' ')) << "the preview is cleared after the export";
    EXPECT_FALSE(preview_has_marks()) << "the redraw after the export removes the red marks";
    EXPECT_EQ(console.screen.pixel(80, 72), 8) << "the tile is drawn again, filled";
    expect_plotting_off();

    const Bytes one_bit = read_bytes("dom1_34.bmp");
    const Bytes element = read_bytes("dom4_34.bmp");
    ASSERT_EQ(one_bit.size(), 2834u);
    ASSERT_EQ(element.size(), 20878u);
    EXPECT_EQ(testing::le32_at(one_bit, 18), 198u) << "factory settings lie";
    // 198 pixels: 25 bytes of bits padded to 28, 198 bytes padded to 200.
    expect_same_pixels(one_bit, element, 28, 200);

    // 3 upper pips, the separator and 4 lower pips: elements 1 to 8, each drawn.
    std::array<int, 256> element_pixels{};
    for (std::size_t i = 1078; i < element.size(); ++i)
        ++element_pixels[element[i]];
    for (int number = 1; number <= 8; ++number)
        EXPECT_GT(element_pixels[static_cast<std::size_t>(number)], 0) << "element " << number;
    for (std::size_t number = 9; number < 256; ++number)
        EXPECT_EQ(element_pixels[number], 0) << "element " << number;
}

// Keeps the one-bit name an export announces for its tile.
class NamesObserver final : public ExportObserver {
public:
    void set_tile_started(std::size_t, std::size_t) override {}
    void tile_started(const ExportNames& names, std::uint64_t) override { one_bit_name = names.one_bit_name; }
    void tile_progress(std::uint64_t) override {}
    void file_written(const std::string&) override {}
    std::string one_bit_name;
};

TEST_F(ExportCommandTest, NamesFollowThePipCounts)
{
    struct NameCase {
        float upper;
        float lower;
        std::vector<std::string> files;
    };
    const NameCase cases[] = {
        { 3, 4, { "dom1_34.bmp", "dom4_34.bmp" } },
        { 8, 0, { "dom1_80.bmp", "dom4_80.bmp" } },
        { 2.5f, 4, { "dom1_54.bmp", "dom4_54.bmp" } },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.files.front());
        for (const std::string& name : file_names())
            std::filesystem::remove(name);
        params.working.upper_pips = c.upper;
        params.working.lower_pips = c.lower;
        NamesObserver told;
        exports.observer = &told;
        ExportContext ctx = context();
        EXPECT_EQ(export_tile(ctx), ExportOutcome::written);
        EXPECT_EQ(file_names(), c.files);
        EXPECT_EQ(told.one_bit_name, c.files[0]);
    }
}

TEST_F(ExportCommandTest, TwiceGivesTheSameTemplateAndANewPalette)
{
    ExportContext ctx = context();
    export_tile(ctx);
    const Bytes one_bit_first = read_bytes("dom1_34.bmp");
    const Bytes element_first = read_bytes("dom4_34.bmp");
    export_tile(ctx);
    const Bytes one_bit_second = read_bytes("dom1_34.bmp");
    const Bytes element_second = read_bytes("dom4_34.bmp");

    EXPECT_EQ(one_bit_first, one_bit_second);
    ASSERT_EQ(element_first.size(), element_second.size());
    for (std::size_t i = 0; i < element_first.size(); ++i) {
        if (i < 54 || i >= 1078) {
            EXPECT_EQ(element_first[i], element_second[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(Bytes(element_first.begin() + 58, element_first.begin() + 62), (Bytes{ 180, 136, 148, 0 }));
    EXPECT_EQ(Bytes(element_second.begin() + 58, element_second.begin() + 62), (Bytes{ 173, 101, 213, 0 }));
}

TEST_F(ExportCommandTest, WorksBeforeAnyNamesWereBuilt)
{
    // A fresh start: no status screen has shown a frame yet.
    ExportContext ctx = context();
    EXPECT_EQ(export_tile(ctx), ExportOutcome::written);
    EXPECT_EQ(file_names(), (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" }));
    const Bytes one_bit = read_bytes("dom1_34.bmp");
    EXPECT_EQ(one_bit.size(), 2834u);
    EXPECT_EQ(testing::le32_at(one_bit, 22), 99u) << "the standing picture is 99 pixels wide, lying here";
}

TEST_F(ExportCommandTest, SizesTheFilesForValuesChangedSinceTheLastStatusScreen)
{
    const TileFrame shown = build_tile_frame(params.working);
    ASSERT_EQ(shown.shown_size().bitmap_width_px, 99.0f);
    // Changed after the names were last built: 10 mm gives 66 x 132, lying.
    set_width(10);
    params.working.upper_pips = 5;
    ExportContext ctx = context();
    EXPECT_EQ(export_tile(ctx), ExportOutcome::written);

    EXPECT_EQ(file_names(), (std::vector<std::string>{ "dom1_54.bmp", "dom4_54.bmp" }));
    const Bytes one_bit = read_bytes("dom1_54.bmp");
    const Bytes element = read_bytes("dom4_54.bmp");
    EXPECT_EQ(one_bit.size(), 62u + 20u * 66u);
    EXPECT_EQ(element.size(), 1078u + 132u * 66u);
    EXPECT_EQ(testing::le32_at(one_bit, 18), 132u);
    EXPECT_EQ(testing::le32_at(one_bit, 22), 66u);
    expect_same_pixels(one_bit, element, 20, 132);
}

TEST_F(ExportCommandTest, DrawsWithTheWorkingValuesWhateverTheLoopLastComputed)
{
    // The reference: an export after an ordinary redraw.
    ExportContext reference_ctx = context();
    ASSERT_EQ(export_tile(reference_ctx), ExportOutcome::written);
    const Bytes one_bit_reference = read_bytes("dom1_34.bmp");
    const Bytes element_reference = read_bytes("dom4_34.bmp");

    struct StaleCase {
        const char* name;
        bool preview_scale_computed;
    };
    const StaleCase cases[] = {
        // "m" typed ahead reaches the first pass after a start: no redraw has
        // computed a preview scale yet.
        { "first pass after a start", false },
        // Shift held after a change of the width: the table moved on, the
        // working values and the last redraw's scale have not.
        { "width changed in the table only", true },
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.preview_scale_computed)
            geometry.scale = PreviewScale{};
        ExportContext ctx = context();
        ASSERT_EQ(export_tile(ctx), ExportOutcome::written);
        const Bytes one_bit = read_bytes("dom1_34.bmp");
        const Bytes element = read_bytes("dom4_34.bmp");
        EXPECT_EQ(one_bit, one_bit_reference) << "the template differs from the ordinary one";
        ASSERT_EQ(element.size(), element_reference.size());
        EXPECT_TRUE(std::equal(element.begin() + 1078, element.end(), element_reference.begin() + 1078))
            << "the element pixels differ from the ordinary ones";
        EXPECT_EQ(console.screen.pixel(80, 72), 8) << "the preview shows the filled tile after the export";
        EXPECT_EQ(console.screen.pixel(68, 60), 8) << "the tile's top-left corner";
    }
}

// The set bits of a one-bit file's pixels (its padding holds none): each
// pixel plotted at least once.
std::uint64_t set_bits(const Bytes& one_bit)
{
    std::uint64_t count = 0;
    for (std::size_t i = testing::le32_at(one_bit, 10); i < one_bit.size(); ++i)
        count += static_cast<std::uint64_t>(std::popcount(one_bit[i]));
    return count;
}

TEST_F(ExportCommandTest, LongExportKeepsTheWindowAlive)
{
    // 100 mm with a 0.1 mm head: 999 x 1998 pixels, pips 120 pixels across.
    set_width(100);
    params.working.tool_diameter_mm = 0.1f;
    const int calls_before = console.keep_alive_calls();
    ExportContext ctx = context();
    ASSERT_EQ(export_tile(ctx), ExportOutcome::written);
    const auto calls = static_cast<std::uint64_t>(console.keep_alive_calls() - calls_before);

    // Every pixel set in the template was plotted at least once, so the
    // plots were at least as many, and a keep-alive follows each
    // plots_per_keep_alive of them: counted from the file, not from the
    // export's own count of its points.
    const std::uint64_t plotted = set_bits(read_bytes("dom1_34.bmp"));
    ASSERT_GT(plotted, 4 * plots_per_keep_alive);
    EXPECT_GE(calls, plotted / plots_per_keep_alive);

    // Plots outside an export no longer reach the console.
    for (std::uint64_t i = 0; i < 2 * plots_per_keep_alive; ++i)
        exports.files.plot_step(StepPoint{ 1, 1 }, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(console.keep_alive_calls() - calls_before), calls);
}

TEST_F(ExportCommandTest, ClosingTheWindowDuringAnExportLeavesOnlyWholeFiles)
{
    // 100 mm with a 0.1 mm head: many keep-alives while the tile is drawn,
    // more while each file is written. A close at any of them ends the
    // export: the file being written is removed, the earlier file of its name
    // stays, and an element file already in place is whole.
    set_width(100);
    params.working.tool_diameter_mm = 0.1f;
    const PaletteGenerator start_palette = palette;
    ExportContext clean_context = context();
    ASSERT_EQ(export_tile(clean_context), ExportOutcome::written);
    const Bytes clean_one_bit = read_bytes("dom1_34.bmp");
    const Bytes clean_element = read_bytes("dom4_34.bmp");
    ASSERT_GT(console.keep_alive_calls(), 6);

    // A close at one of the first keep-alives, while the tile is drawn, or
    // as soon as the one-bit file is begun, with the element file in place.
    const Bytes earlier = { 'e', 'a', 'r', 'l', 'i', 'e', 'r' };
    constexpr int at_one_bit_file = -1;
    for (const int quit_at : { 0, 1, 4, at_one_bit_file }) {
        SCOPED_TRACE("quit at keep-alive " + std::to_string(quit_at));
        testing::write_bytes("dom1_34.bmp", earlier);
        testing::write_bytes("dom4_34.bmp", earlier);
        ScriptedConsole closing;
        ExportState fresh;
        CreationObserver quit_at_one_bit{ [&closing](const std::string& name) {
            if (name == "dom1_34.bmp")
                closing.request_quit_after_keep_alives(0);
        } };
        if (quit_at == at_one_bit_file) {
            fresh.observer = &quit_at_one_bit;
        } else {
            closing.request_quit_after_keep_alives(quit_at);
        }
        PaletteGenerator same_palette = start_palette;
        ExportContext ctx{ closing, params, geometry, fresh, same_palette };
        EXPECT_THROW(export_tile(ctx), ExportCancelled);
        EXPECT_FALSE(fresh.files.any_open());
        EXPECT_EQ(file_names(), (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" })) << "a temporary is left";
        EXPECT_EQ(read_bytes("dom1_34.bmp"), earlier) << "the one-bit file is never finished before the close";
        EXPECT_EQ(read_bytes("dom4_34.bmp"), quit_at == at_one_bit_file ? clean_element : earlier);
    }
    EXPECT_NE(clean_one_bit, earlier);
}

// The guard on the picture: only a tile without a picture the files can hold
// is refused, with the message and nothing written; a picture of 0 pixels
// still gives its two header-only files.
struct GuardCase {
    const char* name;
    float width_mm;
    float tool_diameter_mm;
    bool written;
    std::uint64_t one_bit_size;
    std::uint64_t element_size;
};

void PrintTo(const GuardCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportGuardTest : public ExportCommandTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ExportGuardTest, RefusesOnlyTilesWithoutAWritablePicture)
{
    const GuardCase& c = GetParam();
    set_width(c.width_mm);
    params.working.tool_diameter_mm = c.tool_diameter_mm;
    const std::uint32_t palette_state = palette.rng_state;

    ExportContext ctx = context();
    const ExportOutcome outcome = export_tile(ctx);
    expect_plotting_off();
    if (!c.written) {
        EXPECT_EQ(outcome, ExportOutcome::refused);
        EXPECT_TRUE(file_names().empty());
        expect_red_text(3, 1, "NEM MENTHETO: tul nagy kep");
        EXPECT_EQ(console.screen.cursor_row(), 4) << "the message ends its line";
        EXPECT_EQ(palette.rng_state, palette_state) << "no element file was begun";
        return;
    }
    EXPECT_EQ(outcome, ExportOutcome::written);
    ASSERT_EQ(file_names(), (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" }));
    const Bytes one_bit = read_bytes("dom1_34.bmp");
    const Bytes element = read_bytes("dom4_34.bmp");
    EXPECT_EQ(one_bit.size(), c.one_bit_size);
    EXPECT_EQ(element.size(), c.element_size);
    EXPECT_EQ(testing::le32_at(one_bit, 2), c.one_bit_size);
    EXPECT_EQ(testing::le32_at(element, 2), c.element_size);
    EXPECT_NE(text_from(3, 1, 26), "NEM MENTHETO: tul nagy kep");
}

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pictures, ExportGuardTest,
    ::testing::Values(GuardCase{ "factory", 15, 0.15f, true, 2834, 20878 },
                      GuardCase{ "zero_width_gives_header_only_files", 0, 0.15f, true, 62, 1078 },
                      GuardCase{ "narrower_than_the_head_gives_header_only_files", 0.1f, 0.15f, true, 62, 1078 },
                      GuardCase{ "head_of_zero", 15, 0, false, 0, 0 },
                      GuardCase{ "zero_width_with_a_head_of_zero", 0, 0, false, 0, 0 },
                      GuardCase{ "negative_head", 15, -0.15f, false, 0, 0 },
                      GuardCase{ "negative_width", -15, 0.15f, false, 0, 0 },
                      GuardCase{ "nan_width", nan_value, 0.15f, false, 0, 0 },
                      GuardCase{ "infinite_width", inf_value, 0.15f, false, 0, 0 },
                      GuardCase{ "nan_head", 15, nan_value, false, 0, 0 },
                      GuardCase{ "size_beyond_the_single_range", 1e10f, 1e-30f, false, 0, 0 },
                      GuardCase{ "tiny_head_on_a_tiny_tile", 1e-30f, 1e-30f, true, 66, 1082 },
                      GuardCase{ "element_file_beyond_4_gib", 1000, 0.0001f, false, 0, 0 }),
    testing::case_name<GuardCase>);
// clang-format on

TEST_F(ExportCommandTest, GuardCountsThePointsBeforeAnyFileExists)
{
    // 46000 x 92000 pixels: both files fit the format (the element file is
    // 4232001078 bytes), but a separator band over the whole height would
    // plot about 4.7 * 10^9 points.
    set_width(46000);
    params.working.tool_diameter_mm = 1;
    params.working.separator_percent = 100;
    params.working.separator_px = 1e6f;
    const BitmapSize size = compute_bitmap_size(params.working).value();
    ASSERT_TRUE(element_layout(size, params.working.orientation).has_value());
    ASSERT_TRUE(one_bit_layout(size, params.working.orientation).has_value());
    ASSERT_GT(points_of(params.working.upper_pips, params.working.lower_pips), max_export_points);

    stop_at_any_creation();
    ExportContext ctx = context();
    try {
        EXPECT_EQ(export_tile(ctx), ExportOutcome::refused);
    } catch (const UnexpectedCreation& created) {
        ADD_FAILURE() << created.name << " was created";
    }
    EXPECT_TRUE(file_names().empty());
    expect_red_text(3, 1, "NEM MENTHETO: tul nagy kep");
    expect_plotting_off();
}

TEST_F(ExportCommandTest, FailedCreationLeavesNoPlottingBehind)
{
    struct FailureCase {
        const char* blocked_name;
        std::vector<std::string> files_after;
    };
    // A directory of the file's name makes its creation fail.
    const FailureCase cases[] = {
        { "dom4_34.bmp", { "dom4_34.bmp" } },
        { "dom1_34.bmp", { "dom1_34.bmp", "dom4_34.bmp" } },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.blocked_name);
        for (const std::string& name : file_names())
            std::filesystem::remove_all(name);
        std::filesystem::create_directory(c.blocked_name);
        ExportContext ctx = context();
        EXPECT_THROW(export_tile(ctx), FileError);
        expect_plotting_off();
        EXPECT_EQ(file_names(), c.files_after);

        // The next "m" starts afresh once the name is free again.
        std::filesystem::remove_all(c.blocked_name);
        EXPECT_EQ(export_tile(ctx), ExportOutcome::written);
        EXPECT_EQ(read_bytes("dom1_34.bmp").size(), 2834u);
        EXPECT_EQ(read_bytes("dom4_34.bmp").size(), 20878u);
    }
}

// ---------------------------------------------------------------- the set

TEST_F(ExportCommandTest, SetWritesAllTilesInOrderAfterSavingTheSettings)
{
    const std::string settings_before = settings_text(params);
    const std::uint32_t palette_start = palette.rng_state;

    struct Creation {
        std::string name;
        std::string progress;
        bool settings_saved;
    };
    std::vector<Creation> creations;
    CreationObserver observer{ [&](const std::string& name) {
        creations.push_back({ name, text_from(27, 40, 30), std::filesystem::exists("domino.set") });
    } };
    exports.observer = &observer;
    std::vector<std::pair<float, float>> status_pips;
    std::vector<std::string> status_names;
    const auto show_status_screen = [&](const TileFrame& frame) {
        status_pips.emplace_back(params.working.upper_pips, params.working.lower_pips);
        status_names.push_back(frame.names.one_bit_name);
    };

    ExportContext ctx = context();
    EXPECT_EQ(export_tile_set(ctx, show_status_screen), ExportOutcome::written);

    const std::string tiles = "00010203040506111213141516222324252633343536444546555666";
    ASSERT_EQ(params.tile_list, tiles);
    ASSERT_EQ(creations.size(), 56u);
    ASSERT_EQ(status_pips.size(), 28u);
    ASSERT_EQ(status_names.size(), 28u);
    for (std::size_t n = 0; n < 28; ++n) {
        const std::string digits = tiles.substr(2 * n, 2);
        SCOPED_TRACE("tile " + digits);
        EXPECT_EQ(creations[2 * n].name, "dom4_" + digits + ".bmp") << "element file first";
        EXPECT_EQ(creations[2 * n + 1].name, "dom1_" + digits + ".bmp");
        const std::string progress = "28 DOMINO mentese! 28/ " + std::to_string(n) + " ";
        EXPECT_EQ(creations[2 * n].progress.substr(0, progress.size()), progress);
        EXPECT_TRUE(creations[2 * n].settings_saved) << "settings saved before the first file";
        EXPECT_EQ(status_pips[n].first, static_cast<float>(digits[0] - '0'));
        EXPECT_EQ(status_pips[n].second, static_cast<float>(digits[1] - '0'));
        EXPECT_EQ(status_names[n], "dom1_" + digits + ".bmp") << "the status screen shows the tile's frame";
    }
    EXPECT_EQ(file_names().size(), 57u) << "56 bitmap files and the settings";
    expect_red_text(27, 40, "28 DOMINO mentese! 28/ 27 ");
    EXPECT_GE(console.keep_alive_calls(), 28);
    expect_plotting_off();

    // The saved settings and the table are those from before the command;
    // only the working pip counts moved.
    EXPECT_EQ(read_bytes("domino.set"), Bytes(settings_before.begin(), settings_before.end()));
    EXPECT_EQ(settings_text(params), settings_before);
    EXPECT_EQ(params.parameter_table[row::upper_pips].value, 3.0f);
    EXPECT_EQ(params.parameter_table[row::lower_pips].value, 4.0f);
    EXPECT_EQ(params.working.width_mm, 15.0f);

    // 28 successive palettes.
    PaletteGenerator reference;
    reference.rng_state = palette_start;
    for (int i = 0; i < 28 * 765; ++i)
        reference.next_random();
    EXPECT_EQ(palette.rng_state, reference.rng_state);
    const Bytes last = read_bytes("dom4_66.bmp");
    EXPECT_EQ(last.size(), 20878u);
    expect_same_pixels(read_bytes("dom1_66.bmp"), last, 28, 200);
}

TEST_F(ExportCommandTest, AfterTheSetAFreshStateReloadsTheValuesAndThePaletteRunsOn)
{
    const std::string settings_before = settings_text(params);
    const WorkingValues working_before = params.working;
    ExportContext ctx = context();
    ASSERT_EQ(export_tile_set(ctx, {}), ExportOutcome::written);
    const Bytes last_element = read_bytes("dom4_66.bmp");

    // The restart: every program state is replaced by a fresh one and started
    // up again from the saved settings; the palette generator is not part of it.
    ParameterState restarted;
    GeometryState restarted_geometry;
    ExportState restarted_exports;
    build_circle_table(restarted_geometry.circle_table);
    ASSERT_TRUE(load_settings(restarted));
    init_parameter_table(restarted);
    EXPECT_EQ(settings_text(restarted), settings_before);
    EXPECT_EQ(restarted.working.upper_pips, working_before.upper_pips);
    EXPECT_EQ(restarted.working.lower_pips, working_before.lower_pips);
    EXPECT_EQ(restarted.working.width_mm, working_before.width_mm);
    EXPECT_EQ(restarted.working.orientation, working_before.orientation);

    PaletteGenerator reference;
    for (int i = 0; i < 28 * 765; ++i)
        reference.next_random();
    ExportContext restarted_ctx{ console, restarted, restarted_geometry, restarted_exports, palette };
    ASSERT_EQ(export_tile(restarted_ctx), ExportOutcome::written);
    const Bytes next = read_bytes("dom4_34.bmp");
    const Bytes first_entry{ reference.next_palette_byte(), reference.next_palette_byte(),
                             reference.next_palette_byte(), 0 };
    EXPECT_EQ(Bytes(next.begin() + 58, next.begin() + 62), first_entry);
    EXPECT_NE(Bytes(next.begin() + 58, next.begin() + 62), (Bytes{ 180, 136, 148, 0 })) << "the palette started again";
    EXPECT_FALSE(std::equal(next.begin() + 54, next.begin() + 1078, last_element.begin() + 54))
        << "the palette of the set's last file again";
}

TEST_F(ExportCommandTest, SetIsRefusedWholeWhenOneTileIsRefused)
{
    // 46000 x 92000 pixels with square pips 30 % of the width and no
    // separator: a pip plots about 3.8 * 10^8 points, so the tiles with 11
    // and 12 pips exceed the limit and the blank tile does not.
    set_width(46000);
    params.working.tool_diameter_mm = 1;
    params.working.pip_type = 2;
    params.working.pip_size = 30;
    params.working.separator_px = 0;
    init_parameter_table(params);
    ASSERT_LE(points_of(0, 0), max_export_points);
    ASSERT_LE(points_of(5, 5), max_export_points);
    ASSERT_GT(points_of(6, 6), max_export_points);

    const std::string settings_before = settings_text(params);
    int status_calls = 0;
    stop_at_any_creation();
    ExportContext ctx = context();
    try {
        EXPECT_EQ(export_tile_set(ctx, [&](const TileFrame&) { ++status_calls; }), ExportOutcome::refused);
    } catch (const UnexpectedCreation& created) {
        ADD_FAILURE() << created.name << " was created";
    }
    EXPECT_TRUE(file_names().empty()) << "not even the settings file";
    EXPECT_EQ(status_calls, 0);
    expect_red_text(3, 1, "NEM MENTHETO: tul nagy kep");
    EXPECT_EQ(params.working.upper_pips, 3.0f);
    EXPECT_EQ(params.working.lower_pips, 4.0f);
    EXPECT_EQ(settings_text(params), settings_before);
    expect_plotting_off();
}

TEST_F(ExportCommandTest, RefusedSetWritesNothingNotEvenTheSettings)
{
    make_picture_too_large();
    int status_calls = 0;
    ExportContext ctx = context();
    EXPECT_EQ(export_tile_set(ctx, [&](const TileFrame&) { ++status_calls; }), ExportOutcome::refused);
    EXPECT_TRUE(file_names().empty());
    EXPECT_EQ(status_calls, 0);
    expect_red_text(3, 1, "NEM MENTHETO: tul nagy kep");
    EXPECT_EQ(params.working.upper_pips, 3.0f) << "the working values are untouched";
    EXPECT_EQ(params.working.lower_pips, 4.0f);
    expect_plotting_off();
}

} // namespace
} // namespace domino
