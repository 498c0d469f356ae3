// The contract every writer of an export keeps (export/file_writer.h), typed
// over the writers: the same bytes in a German locale, its limit, no byte of
// any other file changed, its place in the order or its line when left out,
// and the lying layout's quarter turn. Beside it, the export's own promises
// to every writer: the tile is drawn once, and the window answers while each
// file is flushed.
#include "writers/file_writer.h"

#include "console/scripted_console.h"
#include "export/export.h"
#include "export/export_folder.h"
#include "export/test_support.h"
#include "params/drawn_values.h"
#include "writers/dxf_file.h"
#include "writers/gcode_program.h"
#include "writers/gcode_writer.h"
#include "writers/svg_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::read_text;
using testing::RecordingObserver;

// What the tests know of each writer: how to ask for it with a limit, its
// place after the BMP pair, the file of the factory tile, the line it leaves
// when it is too large, and how it states its picture's size in mm.
template <typename Writer>
struct Traits;

template <>
struct Traits<SvgWriter> {
    static void want(ExportOptions& o, std::uint64_t max_bytes)
    {
        o.svg = true;
        o.svg_max_bytes = max_bytes;
    }
    static constexpr std::size_t place = 0;
    static constexpr const char* factory_name = "dom1_34.svg";
    static constexpr std::string_view too_large_line = svg_skipped_message;
    static std::string size_text(const char* width, const char* height)
    {
        return std::string("width=\"") + width + "mm\" height=\"" + height + "mm\"";
    }
};

template <>
struct Traits<GcodeWriter> {
    static void want(ExportOptions& o, std::uint64_t max_bytes)
    {
        o.gcode = true;
        o.gcode_max_bytes = max_bytes;
    }
    static constexpr std::size_t place = 1;
    static constexpr const char* factory_name = "dom1_34.nc";
    static constexpr std::string_view too_large_line = gcode_skipped_message;
    static std::string size_text(const char* width, const char* height)
    {
        return std::string(" pixels, ") + width + " x " + height + " mm)";
    }
};

template <>
struct Traits<DxfWriter> {
    static void want(ExportOptions& o, std::uint64_t max_bytes)
    {
        o.dxf = true;
        o.dxf_max_bytes = max_bytes;
    }
    static constexpr std::size_t place = 2;
    static constexpr const char* factory_name = "dom1_34.dxf";
    static constexpr std::string_view too_large_line = dxf_too_large_message;
    static std::string size_text(const char* width, const char* height)
    {
        // The PICTURE layer's rectangle from the origin.
        return std::string("PICTURE\n100\nAcDbPolyline\n 90\n4\n 70\n1\n 10\n0\n 20\n0\n 10\n") + width +
               "\n 20\n0\n 10\n" + width + "\n 20\n" + height + "\n";
    }
};

// The files every writer is checked beside, in the order of the list.
const std::vector<std::string> all_writer_files = { "dom1_34.svg", "dom1_34.nc", "dom1_34.dxf" };

ExportOptions every_writer()
{
    ExportOptions options;
    options.svg = options.gcode = options.dxf = true;
    return options;
}

using ExportFolder = testing::ExportFolderTest;

template <typename Writer>
class WriterContractTest : public ExportFolder {
protected:
    static ExportOptions only(std::uint64_t max_bytes = max_svg_bytes)
    {
        ExportOptions options;
        Traits<Writer>::want(options, max_bytes);
        return options;
    }
};

using Writers = ::testing::Types<SvgWriter, GcodeWriter, DxfWriter>;
TYPED_TEST_SUITE(WriterContractTest, Writers);

TYPED_TEST(WriterContractTest, TheSameBytesInAGermanLocale)
{
    using T = Traits<TypeParam>;
    const std::string plain = read_text(this->export_into("c", this->only()) / T::factory_name);
    ASSERT_FALSE(plain.empty());
    testing::GermanLocale german;
    if (!german.active())
        DOMINO_SKIP_OR_FAIL_IN_CI("the German locale (de_DE.UTF-8) is not installed");
    EXPECT_TRUE(read_text(this->export_into("de", this->only()) / T::factory_name) == plain);
}

TYPED_TEST(WriterContractTest, ItsLimitLetsItsExactSizeThroughAndLeavesOutOneByteLess)
{
    using T = Traits<TypeParam>;
    const std::string whole = read_text(this->export_into("whole", this->only()) / T::factory_name);
    ASSERT_FALSE(whole.empty());

    ScriptedConsole exact_console;
    const fs::path exact = this->export_into("exact", this->only(whole.size()), exact_console);
    EXPECT_TRUE(read_text(exact / T::factory_name) == whole);

    RecordingObserver observer;
    ScriptedConsole short_console;
    const fs::path cut = this->export_into("short", this->only(whole.size() - 1), short_console, &observer);
    EXPECT_FALSE(fs::exists(cut / T::factory_name));
    ASSERT_EQ(observer.events.size(), 3u);
    EXPECT_TRUE(observer.events[2].starts_with(std::string("skipped ") + T::factory_name + ": not written"))
        << observer.events[2];
    const std::string line(T::too_large_line);
    EXPECT_EQ(short_console.screen.text_row(3).substr(0, line.size()), line);
    EXPECT_EQ(short_console.screen.text_cell(3, 1).colour, 4) << "the line is red";
    EXPECT_EQ(exact_console.screen.text_row(3), ScriptedConsole{}.screen.text_row(3)) << "no line";
}

TYPED_TEST(WriterContractTest, ItChangesNoByteOfAnyOtherFileInEitherLayout)
{
    using T = Traits<TypeParam>;
    for (const float orientation : { 1.0f, 0.0f }) {
        this->params.working.orientation = orientation;
        const std::string layout = orientation != 0 ? "lying" : "standing";
        ExportOptions without = every_writer();
        if constexpr (T::place == 0)
            without.svg = false;
        else if constexpr (T::place == 1)
            without.gcode = false;
        else
            without.dxf = false;
        const fs::path plain = this->export_into(layout + "_without", without);
        const fs::path with = this->export_into(layout + "_with", every_writer());
        EXPECT_FALSE(fs::exists(plain / T::factory_name));
        EXPECT_TRUE(fs::exists(with / T::factory_name));
        std::vector<std::string> others = { "dom1_34.bmp", "dom4_34.bmp" };
        for (const std::string& name : all_writer_files)
            if (name != T::factory_name)
                others.push_back(name);
        for (const std::string& name : others)
            EXPECT_TRUE(read_bytes(plain / name) == read_bytes(with / name)) << layout << " " << name;
    }
}

TYPED_TEST(WriterContractTest, ItComesInItsOrderOrIsLeftOutWithItsLine)
{
    using T = Traits<TypeParam>;
    RecordingObserver observer;
    ScriptedConsole all_console;
    this->export_into("all", every_writer(), all_console, &observer);
    std::vector<std::string> expected = { "written dom4_34.bmp", "written dom1_34.bmp" };
    for (const std::string& name : all_writer_files)
        expected.push_back("written " + name);
    EXPECT_EQ(observer.events, expected);

    // Left out alone among the others: its place in the events, its line
    // the only one, at the first message row.
    ExportOptions options = every_writer();
    T::want(options, 1);
    RecordingObserver left_out;
    ScriptedConsole console;
    this->export_into("left_out", options, console, &left_out);
    ASSERT_EQ(left_out.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i == 2 + T::place)
            EXPECT_TRUE(left_out.events[i].starts_with(std::string("skipped ") + T::factory_name)) << i;
        else
            EXPECT_EQ(left_out.events[i], expected[i]) << i;
    }
    const std::string line(T::too_large_line);
    EXPECT_EQ(console.screen.text_row(3).substr(0, line.size()), line);
    EXPECT_EQ(console.screen.text_row(4), ScriptedConsole{}.screen.text_row(4));
}

TYPED_TEST(WriterContractTest, TheLyingLayoutTurnsItsPictureAQuarterTurn)
{
    using T = Traits<TypeParam>;
    // The factory tile: 99 x 198 pixels of 0.15 mm standing, 198 x 99 lying.
    this->params.working.orientation = 1;
    const std::string lying = read_text(this->export_into("lying", this->only()) / T::factory_name);
    this->params.working.orientation = 0;
    const std::string standing = read_text(this->export_into("standing", this->only()) / T::factory_name);
    EXPECT_NE(lying.find(T::size_text("29.7", "14.85")), std::string::npos) << "lying: 29.7 mm wide";
    EXPECT_NE(standing.find(T::size_text("14.85", "29.7")), std::string::npos) << "standing: 14.85 mm wide";
    EXPECT_EQ(lying.find(T::size_text("14.85", "29.7")), std::string::npos);
}

// --- The export around the writers -----------------------------------------------------------

using ExportAroundWritersTest = ExportFolder;

TEST_F(ExportAroundWritersTest, TheTileIsDrawnOncePerExportWhateverItWrites)
{
    for (const bool all : { false, true }) {
        SCOPED_TRACE(all ? "every writer" : "the BMP pair alone");
        const std::uint64_t before = tiles_stepped_into_targets();
        export_into(all ? "all" : "pair", all ? every_writer() : ExportOptions{});
        EXPECT_EQ(tiles_stepped_into_targets() - before, 1u);
    }
}

// Notes, at every keep-alive, which of the export's temporaries exist: a
// keep-alive while one does is the window answering during its write.
class TemporaryWatcher : public ScriptedConsole {
public:
    void keep_alive() override
    {
        for (const auto& entry : fs::directory_iterator(fs::current_path())) {
            const std::string name = entry.path().filename().string();
            const std::size_t tmp = name.find(".tmp");
            if (tmp != std::string::npos)
                ++seen[name.substr(0, tmp)];
        }
        ScriptedConsole::keep_alive();
    }
    std::map<std::string, int> seen;
};

TEST_F(ExportAroundWritersTest, TheWindowAnswersWhileEveryFileIsFlushed)
{
#ifndef DOMINO_TEST_SEAMS
    GTEST_SKIP() << "only the test build's export can slow its flushes down";
#endif
    // Named temporaries, so that the watcher sees each file while it is written.
    ::setenv("DOMINO_TEST_NAMED_TEMPORARIES", "1", 1);
    ::setenv("DOMINO_TEST_FLUSH_DELAY_MS", "200", 1);
    TemporaryWatcher console;
    export_into("slow", every_writer(), console);
    ::unsetenv("DOMINO_TEST_FLUSH_DELAY_MS");
    ::unsetenv("DOMINO_TEST_NAMED_TEMPORARIES");
    for (const char* name : { "dom4_34.bmp", "dom1_34.bmp", "dom1_34.svg", "dom1_34.nc", "dom1_34.dxf" })
        EXPECT_GE(console.seen[name], 3) << name << ": the window did not answer while it was flushed";
}

} // namespace
} // namespace domino
