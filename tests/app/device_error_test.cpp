// The built program on a disk that loses a write: with tests/support's
// failing disk preloaded, the flush or the close of one file fails with EIO.
// The program ends with 255 and the file's "Device I/O error", the earlier
// file of that name stays byte for byte, and no temporary is left.
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifndef DOMINO_PROGRAM
#error "DOMINO_PROGRAM is set by the build to the path of the program"
#endif
#ifndef DOMINO_EIO_SHIM
#error "DOMINO_EIO_SHIM is set by the build to the path of the failing disk"
#endif

namespace domino {
namespace {

namespace fs = std::filesystem;

const std::string factory_file = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

struct DeviceErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* failing_path; // the text in the path of the file that fails
    const char* failing_call; // "fsync" or "close"
    std::string earlier_file; // written before the start, with earlier_content
    std::string earlier_content;
    std::string message; // on standard error
};

void PrintTo(const DeviceErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the path of an unnamed temporary holds.
constexpr std::string_view unnamed_file = " (deleted)";

class DeviceErrorTest : public testing::TempDirTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(DeviceErrorTest, EndsWith255AndKeepsTheEarlierFile)
{
    const DeviceErrorCase& c = GetParam();
    testing::write_text(c.earlier_file, c.earlier_content);

    testing::ChildRun run;
    run.arguments = c.arguments;
    run.directory = directory().string();
    run.unset_variables = { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ASAN_OPTIONS", "LD_PRELOAD" };
    // The sanitizers' runtime would rather come first; the failing disk
    // needs none of it.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    run.set_variables = { std::string("LD_PRELOAD=") + DOMINO_EIO_SHIM,
                          std::string("DOMINO_TEST_EIO_PATH=") + c.failing_path,
                          std::string("DOMINO_TEST_EIO_CALL=") + c.failing_call,
                          "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
                              ":verify_asan_link_order=0" };
    // The failing disk knows a file by its path: named temporaries, but for
    // the unnamed one, whose path is the folder's "#<inode> (deleted)".
    if (std::string_view(c.failing_path) != unnamed_file)
        run.set_variables.emplace_back("DOMINO_TEST_NAMED_TEMPORARIES=1");
    const testing::ChildResult result = testing::run_child(DOMINO_PROGRAM, run);

    EXPECT_EQ(result.status, 255) << result.err;
    EXPECT_EQ(result.err, c.message);
    EXPECT_TRUE(testing::read_text(c.earlier_file) == c.earlier_content) << "the earlier file is replaced";
    for (const std::string& name : file_names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " is left";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, DeviceErrorTest,
    ::testing::Values(
        DeviceErrorCase{ "settings_flush", { "--save", "--width", "20", "tile" }, "domino.set", "fsync",
                         "domino.set", factory_file, "domino: domino.set: Device I/O error\n" },
        DeviceErrorCase{ "settings_close", { "--save", "--width", "20", "tile" }, "domino.set", "close",
                         "domino.set", factory_file, "domino: domino.set: Device I/O error\n" },
        DeviceErrorCase{ "settings_of_a_set", { "set", "--save", "--upper", "5" }, "domino.set", "fsync",
                         "domino.set", factory_file, "domino: domino.set: Device I/O error\n" },
        DeviceErrorCase{ "one_bit_file_flush", { "tile" }, "dom1_", "fsync", "dom1_34.bmp", "an earlier file",
                         "domino: dom1_34.bmp: Device I/O error\n" },
        DeviceErrorCase{ "one_bit_file_close", { "tile" }, "dom1_", "close", "dom1_34.bmp", "an earlier file",
                         "domino: dom1_34.bmp: Device I/O error\n" },
        DeviceErrorCase{ "element_file_flush", { "tile" }, "dom4_", "fsync", "dom4_34.bmp", "an earlier file",
                         "domino: dom4_34.bmp: Device I/O error\n" },
        DeviceErrorCase{ "element_file_of_a_set", { "set" }, "dom4_05", "fsync", "dom4_05.bmp", "an earlier file",
                         "domino: dom4_05.bmp: Device I/O error\n" },
        // The first file written, unnamed until whole.
        DeviceErrorCase{ "unnamed_element_file_flush", { "tile" }, " (deleted)", "fsync", "dom4_34.bmp",
                         "an earlier file", "domino: dom4_34.bmp: Device I/O error\n" },
        DeviceErrorCase{ "unnamed_settings_close", { "--save", "tile" }, " (deleted)", "close", "domino.set",
                         factory_file, "domino: domino.set: Device I/O error\n" },
        DeviceErrorCase{ "svg_flush", { "--svg", "tile" }, ".svg", "fsync", "dom1_34.svg", "an earlier file",
                         "domino: dom1_34.svg: Device I/O error\n" },
        DeviceErrorCase{ "svg_close", { "--svg", "tile" }, ".svg", "close", "dom1_34.svg", "an earlier file",
                         "domino: dom1_34.svg: Device I/O error\n" },
        DeviceErrorCase{ "dxf_flush", { "--dxf", "tile" }, ".dxf", "fsync", "dom1_34.dxf", "an earlier file",
                         "domino: dom1_34.dxf: Device I/O error\n" },
        DeviceErrorCase{ "dxf_close", { "--dxf", "--svg", "tile" }, ".dxf", "close", "dom1_34.dxf",
                         "an earlier file", "domino: dom1_34.dxf: Device I/O error\n" }),
    testing::case_name<DeviceErrorCase>);
// clang-format on

} // namespace
} // namespace domino
