// The program against real faults of the file system, each in a directory of
// its own and run through the main loop: a disk that fills during an export,
// a directory the program may not write, and a settings file that is no
// regular file. Each ends in a clear outcome, the report and its status, and
// loses nothing: the settings file stays as it was.
#include "app/program.h"
#include "app/program_run.h"
#include "console/scripted_console.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/child_report.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::report_from_child;
using testing::write_text;

// The settings of a tile 300 x 600 pixels: an element file of 181078 bytes
// and a one-bit file of 24062 bytes.
const std::string settings_300_px =
    " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .05 \r\n 1 \r\n 4 \r\n 0 \r\n";

// Plays the keys through the whole program, the key that acknowledges a
// report last, and says how it ended: the exit status and the failure text
// the report shows, if any of `texts` is on the screen.
std::string run_program(const std::vector<std::string>& keys)
{
    return testing::run_program_with_keys(keys, { report_text::disk_full, report_text::permission_denied,
                                                  report_text::access_error, report_text::path_not_found,
                                                  report_text::overflow });
}

std::vector<std::string> listing()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- A disk that fills during an export --------------------------------------

struct DiskFullCase {
    const char* name;
    std::vector<std::string> keys;
    std::uint64_t free_bytes; // left free on the small file system before the start
    const char* files_after;  // the directory afterwards
};

void PrintTo(const DiskFullCase& c, std::ostream* out)
{
    *out << c.name;
}

class DiskFullTest : public testing::TempDirTest, public ::testing::WithParamInterface<DiskFullCase> {};

// A small file system mounted over the test's directory in a child process
// with a private mount namespace, so nothing stays mounted whatever happens;
// a filler file leaves the case's free space. Needs the right to mount (root,
// as in CI).
TEST_P(DiskFullTest, ReportsDiskFullWithStatus255AndKeepsTheSettings)
{
    const DiskFullCase& c = GetParam();
    const std::string target = directory().string();
    const std::string report = report_from_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=2m") != 0 || ::chdir(target.c_str()) != 0)
            return std::string("skip");
        write_text(std::string(settings_file_name), settings_300_px);
        struct statvfs space {};
        if (::statvfs(".", &space) != 0)
            return std::string("no statvfs");
        const std::uint64_t free_bytes = std::uint64_t{ space.f_bavail } * space.f_frsize;
        if (free_bytes < c.free_bytes)
            return std::string("the file system is too small");
        const int filler = ::open("filler", O_WRONLY | O_CREAT, 0600);
        if (filler < 0 || ::posix_fallocate(filler, 0, static_cast<off_t>(free_bytes - c.free_bytes)) != 0)
            return std::string("cannot fill the file system");
        ::close(filler);

        std::string outcome = run_program(c.keys);
        outcome +=
            read_text(std::string(settings_file_name)) == settings_300_px ? ", settings kept" : ", settings changed";
        for (const auto& name : listing())
            outcome += ", " + name;
        return outcome;
    });
    if (report == "skip")
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot mount a small file system here");
    EXPECT_EQ(report, std::string("status 255, report \"Disk full\", settings kept, ") + c.files_after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Exports, DiskFullTest,
    ::testing::Values(
        DiskFullCase{ "element_file_does_not_fit", { "m" }, 64 * 1024, "domino.set, filler" },
        // The element file's 45 pages fit, the one-bit file's 6 do not, and
        // the one-bit file that could not be made whole is removed.
        DiskFullCase{ "one_bit_file_does_not_fit", { "m" }, 200 * 1024, "dom4_34.bmp, domino.set, filler" },
        // The set saves the settings first (the same values), then fills
        // the disk at the one-bit file of its third tile.
        DiskFullCase{ "set_fills_after_some_tiles", { "s" }, 600 * 1024,
                      "dom1_00.bmp, dom1_01.bmp, dom4_00.bmp, dom4_01.bmp, dom4_02.bmp, domino.set, filler" }),
    testing::case_name<DiskFullCase>);
// clang-format on

// --- A directory the program may not write -----------------------------------

struct ReadOnlyCase {
    const char* name;
    bool settings_present;
    std::vector<std::string> keys;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOnlyDirectoryTest : public testing::TempDirTest, public ::testing::WithParamInterface<ReadOnlyCase> {
protected:
    void TearDown() override
    {
        ::chmod(directory().c_str(), 0700);
        testing::TempDirTest::TearDown();
    }
};

// The program runs as an ordinary user in a directory it may read but not
// write (root may write anywhere, so as root the child becomes nobody first).
TEST_P(ReadOnlyDirectoryTest, ReportsPermissionDeniedWithStatus255AndLosesNothing)
{
    const ReadOnlyCase& c = GetParam();
    if (c.settings_present) {
        write_text(std::string(settings_file_name), settings_300_px);
        ASSERT_EQ(::chmod(std::string(settings_file_name).c_str(), 0644), 0);
    }
    ASSERT_EQ(::chmod(directory().c_str(), 0555), 0);
    const std::string report = report_from_child([&] {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return std::string("could not become an ordinary user");
        }
        return run_program(c.keys);
    });
    EXPECT_EQ(report, "status 255, report \"Permission denied\"");
    if (c.settings_present) {
        EXPECT_EQ(listing(), std::vector<std::string>{ std::string(settings_file_name) });
        EXPECT_EQ(read_text(std::string(settings_file_name)), settings_300_px);
    } else {
        EXPECT_EQ(listing(), std::vector<std::string>{});
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, ReadOnlyDirectoryTest,
    ::testing::Values(
        ReadOnlyCase{ "first_start_writes_the_factory_file", false, {} },
        ReadOnlyCase{ "m_creates_the_files", true, { "m" } },
        ReadOnlyCase{ "escape_saves_a_changed_value", true, { "6", std::string(1, key_escape) } }),
    testing::case_name<ReadOnlyCase>);
// clang-format on

// --- A settings file that is no regular file ---------------------------------

struct SpecialFileCase {
    const char* name;
    std::function<void()> make;
    const char* outcome;     // of starting and pressing Escape
    const char* settings_is; // what stands at the settings file's name afterwards
};

void PrintTo(const SpecialFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpecialSettingsFileTest : public testing::TempDirTest, public ::testing::WithParamInterface<SpecialFileCase> {};

std::string kind_of(const std::string& name)
{
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0)
        return "nothing";
    if (S_ISLNK(info.st_mode))
        return "a symbolic link";
    if (S_ISDIR(info.st_mode))
        return "a directory";
    if (S_ISFIFO(info.st_mode))
        return "a pipe";
    if (S_ISREG(info.st_mode))
        return read_text(name) == "" ? "an empty file"
                                     : "a file of " + std::to_string(read_text(name).size()) + " bytes";
    return "something else";
}

// Started in a child with an alarm, so that a program that hangs on the
// file shows as a child ended by signal 14 instead of a test that never ends.
TEST_P(SpecialSettingsFileTest, StartGivesAClearOutcomeWithoutHanging)
{
    const SpecialFileCase& c = GetParam();
    c.make();
    const std::string report = report_from_child([&] {
        ::alarm(20);
        return run_program({ std::string(1, key_escape) });
    });
    EXPECT_EQ(report, c.outcome);
    EXPECT_EQ(kind_of(std::string(settings_file_name)), c.settings_is);
    if (c.settings_is == std::string("a symbolic link")) {
        EXPECT_EQ(kind_of("missing.set"), "a file of 61 bytes") << "the file the link names is made";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFileTest,
    ::testing::Values(
        SpecialFileCase{ "directory", [] { fs::create_directory(std::string(settings_file_name)); },
                         "status 255, report \"Path/File access error\"", "a directory" },
        SpecialFileCase{ "dangling_symbolic_link",
                         [] { fs::create_symlink("missing.set", std::string(settings_file_name)); },
                         "status 0", "a symbolic link" },
        // A pipe is no file to replace: refused like the directory, and left.
        SpecialFileCase{ "fifo", [] { ::mkfifo(std::string(settings_file_name).c_str(), 0644); },
                         "status 255, report \"Path/File access error\"", "a pipe" }),
    testing::case_name<SpecialFileCase>);
// clang-format on

} // namespace
} // namespace domino
