// The built program stopped at the moment a file comes into being: a signal
// right after a temporary's creation (before the program does anything
// else) removes it and names it, and a full disk at the second file of a
// pair; either way standard output has listed exactly the files in place.
// Also: files of a temporary's name that are not this program's survive a
// run. Each with unnamed and with named temporaries.
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_directory.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef DOMINO_CREATE_SHIM
#error "DOMINO_CREATE_SHIM is set by the build to the path of the creation shim"
#endif

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_text;
using testing::write_text;

const std::string program_path = DOMINO_PROGRAM;

// A headless run with the creation shim preloaded and its variables set;
// named temporaries where `named`.
testing::ChildResult run_with_shim(const std::vector<std::string>& arguments, const fs::path& directory,
                                   const std::vector<std::string>& shim_variables, bool named)
{
    testing::ChildRun run;
    run.arguments = arguments;
    run.directory = directory.string();
    run.unset_variables = { "DISPLAY",      "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                            "ASAN_OPTIONS", "LD_PRELOAD",      "DOMINO_TEST_NAMED_TEMPORARIES" };
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    run.set_variables = { std::string("LD_PRELOAD=") + DOMINO_CREATE_SHIM,
                          "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
                              ":verify_asan_link_order=0" };
    run.set_variables.insert(run.set_variables.end(), shim_variables.begin(), shim_variables.end());
    if (named)
        run.set_variables.emplace_back("DOMINO_TEST_NAMED_TEMPORARIES=1");
    run.time_limit = std::chrono::seconds(60);
    return testing::run_child(program_path, run);
}

// The files earlier runs left, each of which must stay unless replaced whole.
const std::map<std::string, std::string> earlier_files = {
    { "dom4_34.bmp", "an earlier element file" },
    { "dom1_34.bmp", "an earlier one-bit file" },
    { "dom1_34.svg", "an earlier SVG" },
};

// The files of a clean run, for comparison.
std::map<std::string, std::string> clean_files(const std::vector<std::string>& arguments, const fs::path& folder)
{
    fs::create_directories(folder);
    const testing::ChildResult clean = run_with_shim(arguments, folder, {}, false);
    EXPECT_EQ(clean.status, 0) << clean.err;
    return files_in(folder);
}

// --- A stop at the creation of a file ----------------------------------------------

struct MomentCase {
    const char* name;
    std::vector<std::string> arguments;
    int creation;         // the file created, counted from 1
    bool full_disk;       // that creation fails with ENOSPC; else a signal right after it
    std::string out;      // the files listed
    std::string err_line; // after "domino: "
};

void PrintTo(const MomentCase& c, std::ostream* out)
{
    *out << c.name;
}

using MomentParam = std::tuple<MomentCase, bool>;

class CreationMomentTest : public testing::TempDirTest, public ::testing::WithParamInterface<MomentParam> {};

TEST_P(CreationMomentTest, ListsExactlyTheFilesInPlaceAndLeavesNoTemporary)
{
    const auto& [c, named] = GetParam();
    const auto clean = clean_files(c.arguments, directory() / "clean");
    const fs::path folder = directory() / "stopped";
    fs::create_directories(folder);
    for (const auto& [name, bytes] : earlier_files)
        write_text(folder / name, bytes);
    std::vector<std::string> variables = { "DOMINO_TEST_CREATE_AT=" + std::to_string(c.creation) };
    variables.emplace_back(c.full_disk ? "DOMINO_TEST_CREATE_FAILS=1"
                                       : "DOMINO_TEST_CREATE_SIGNAL=" + std::to_string(SIGINT));
    const testing::ChildResult result = run_with_shim(c.arguments, folder, variables, named);

    EXPECT_EQ(result.status, c.full_disk ? 255 : 128 + SIGINT) << result.err;
    EXPECT_EQ(result.err, "domino: " + c.err_line + "\n");
    EXPECT_EQ(result.out, c.out);
    // The listed files are the clean run's; every other one is the earlier file.
    std::vector<std::string> listed;
    for (std::size_t start = 0; start < c.out.size();) {
        const std::size_t end = c.out.find('\n', start);
        listed.push_back(c.out.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& [name, bytes] : files_in(folder)) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " is left";
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
            EXPECT_TRUE(clean.count(name) == 1 && clean.at(name) == bytes) << name << " is not the clean run's";
        } else {
            EXPECT_TRUE(earlier_files.count(name) == 1 && earlier_files.at(name) == bytes) << name << " changed";
        }
    }
    for (const std::string& name : listed)
        EXPECT_TRUE(fs::exists(folder / name)) << name << " listed but missing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Moments, CreationMomentTest, ::testing::Combine(
    ::testing::Values(
        MomentCase{ "signal_at_the_element_file", { "tile" }, 1, false, "",
                    "interrupted; dom4_34.bmp not written" },
        MomentCase{ "signal_at_the_one_bit_file", { "tile" }, 2, false, "dom4_34.bmp\n",
                    "interrupted; dom1_34.bmp not written" },
        MomentCase{ "signal_at_the_svg", { "--svg", "tile" }, 3, false, "dom4_34.bmp\ndom1_34.bmp\n",
                    "interrupted; dom1_34.svg not written" },
        // The program's text is built before its file is created: one name.
        MomentCase{ "signal_at_the_program", { "--gcode", "tile" }, 3, false, "dom4_34.bmp\ndom1_34.bmp\n",
                    "interrupted; dom1_34.nc not written" },
        MomentCase{ "signal_at_the_saved_settings", { "--save", "--width", "20", "tile" }, 1, false, "",
                    "interrupted; domino.set not written" },
        MomentCase{ "full_disk_at_the_one_bit_file", { "tile" }, 2, true, "dom4_34.bmp\n",
                    "dom1_34.bmp: Disk full" },
        MomentCase{ "full_disk_at_the_svg", { "--svg", "tile" }, 3, true, "dom4_34.bmp\ndom1_34.bmp\n",
                    "dom1_34.svg: Disk full" }),
    ::testing::Bool()),
    [](const ::testing::TestParamInfo<MomentParam>& param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "_named" : "_unnamed");
    });
// clang-format on

// --- Files that are not this program's ------------------------------------------------

// A user's file of a temporary's name, and a file another program is still
// writing under one (open, neither locked nor marked): a run leaves both.
class OtherFilesTest : public testing::TempDirTest {};

TEST_F(OtherFilesTest, OtherFilesOfATemporarysNameSurviveARun)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const fs::path folder = directory() / (named ? "named" : "unnamed");
        fs::create_directories(folder);
        write_text(folder / "domino.set.tmp1", "the user's own");
        write_text(folder / "dom4_34.bmp.tmp1", "another program's, still being written");
        int ready[2];
        int done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = ::open((folder / "dom4_34.bmp.tmp1").c_str(), O_WRONLY | O_APPEND);
            char byte = 'r';
            if (fd < 0 || ::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1)
                ::_exit(1);
            ::_exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        const testing::ChildResult result = run_with_shim({ "--save", "tile" }, folder, {}, named);
        EXPECT_EQ(::write(done[1], "d", 1), 1);
        ::waitpid(writer, nullptr, 0);
        for (const int fd : { ready[0], ready[1], done[0], done[1] })
            ::close(fd);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_text(folder / "domino.set.tmp1"), "the user's own");
        EXPECT_EQ(read_text(folder / "dom4_34.bmp.tmp1"), "another program's, still being written");
        EXPECT_TRUE(fs::exists(folder / "domino.set"));
        EXPECT_TRUE(fs::exists(folder / "dom4_34.bmp"));
        EXPECT_TRUE(fs::exists(folder / "dom1_34.bmp"));
        EXPECT_EQ(files_in(folder).size(), 5u);
    }
}

} // namespace
} // namespace domino
