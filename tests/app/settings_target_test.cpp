// What stands at the settings file's name and may not be replaced by a
// file: a device, a pipe or a directory (through a link or not), another
// user's file this user may not write. The command line's --save and the
// window's factory save at its start end with 255 and the failure named;
// what was there stays exactly as it was; a command without --save still
// runs on the factory values. And root saving another user's file keeps its
// owner, group and mode.
#include "app/program.h"
#include "app/program_run.h"
#include "console/scripted_console.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/child_report.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef DOMINO_PROGRAM
#error "DOMINO_PROGRAM is set by the build to the path of the program"
#endif

namespace domino {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

const std::string factory_file = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

// What stands at `name`, not followed, with everything a replacement would
// change: its kind, mode, owner, group, device numbers, link target, bytes.
std::string description_of(const std::string& name)
{
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0)
        return name + ": nothing";
    std::string text = name + ": mode " + std::to_string(info.st_mode) + ", owner " + std::to_string(info.st_uid) +
                       ":" + std::to_string(info.st_gid);
    if (S_ISLNK(info.st_mode))
        text += ", link to " + fs::read_symlink(name).string();
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        text += ", device " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev));
    if (S_ISREG(info.st_mode)) {
        const std::optional<std::string> bytes = testing::try_read_text(name);
        text += bytes ? ", bytes \"" + *bytes + "\"" : ", unreadable";
    }
    if (S_ISDIR(info.st_mode)) {
        for (const auto& entry : fs::directory_iterator(name))
            text += ", holds " + entry.path().filename().string();
    }
    return text;
}

// Plays the window's start with the keys given, the key that acknowledges a
// report last, and says how it ended: the status and the report shown.
std::string run_window(const std::vector<std::string>& keys)
{
    return testing::run_program_with_keys(keys, { report_text::permission_denied, report_text::access_error });
}

bool become_ordinary_user()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0;
}

testing::ChildResult run_command(const std::vector<std::string>& arguments, bool as_ordinary_user)
{
    testing::ChildRun run;
    run.arguments = arguments;
    run.unset_variables = { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" };
    if (as_ordinary_user)
        run.before_exec = become_ordinary_user;
    return testing::run_child(DOMINO_PROGRAM, run);
}

// --- Refused ----------------------------------------------------------------------------

struct RefusedTargetCase {
    const char* name;
    // Makes what stands at "domino.set"; false where it cannot be made here.
    std::function<bool()> make;
    std::vector<std::string> watched; // besides "domino.set", what must stay as it is
    bool as_ordinary_user;            // the program runs as nobody
    std::string text;                 // the failure named
};

void PrintTo(const RefusedTargetCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedTargetTest : public testing::TempDirTest, public ::testing::WithParamInterface<RefusedTargetCase> {};

TEST_P(RefusedTargetTest, SavesEndWith255AndLeaveItAsItWas)
{
    const RefusedTargetCase& c = GetParam();
    if (!c.make())
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot make it here (needs root)");
    std::vector<std::string> watched = c.watched;
    watched.insert(watched.begin(), "domino.set");
    std::vector<std::string> before;
    for (const std::string& name : watched)
        before.push_back(description_of(name));
    const auto expect_unchanged = [&](const char* after) {
        for (std::size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(description_of(watched[i]), before[i]) << "after " << after;
    };

    const testing::ChildResult saved = run_command({ "--save", "--width", "20", "tile" }, c.as_ordinary_user);
    if (saved.status == testing::before_exec_failed)
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot run the program as an ordinary user here");
    EXPECT_EQ(saved.status, 255);
    EXPECT_EQ(saved.err, "domino: domino.set: " + c.text + "\n");
    EXPECT_EQ(saved.out, "") << "nothing exported after the failed save";
    expect_unchanged("--save");

    // The load refuses it and takes the factory values, as ever.
    const testing::ChildResult unsaved = run_command({ "tile" }, c.as_ordinary_user);
    EXPECT_EQ(unsaved.status, 0) << unsaved.err;
    EXPECT_EQ(unsaved.out, "dom4_34.bmp\ndom1_34.bmp\n");
    expect_unchanged("a tile without --save");

    // The window's start replaces a file it cannot load with the factory
    // file: refused, so the start reports it.
    const std::string window = testing::report_from_child([&] {
        ::alarm(20);
        if (c.as_ordinary_user && !become_ordinary_user())
            return std::string("could not become an ordinary user");
        return run_window({});
    });
    EXPECT_EQ(window, "status 255, report \"" + c.text + "\"");
    expect_unchanged("the window's start");
}

// A device node of this test's own, so that nothing of the system's is at
// stake; only root may make one.
bool device_link(const char* node, unsigned minor_number)
{
    if (::mknod(node, S_IFCHR | 0666, ::makedev(1, minor_number)) != 0)
        return false;
    fs::create_symlink(node, "domino.set");
    return true;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest,
    ::testing::Values(
        RefusedTargetCase{ "link_to_a_zero_device", [] { return device_link("zero", 5); }, { "zero" }, false,
                           "Path/File access error" },
        RefusedTargetCase{ "link_to_a_null_device",
                           [] {
                               if (::geteuid() == 0)
                                   return device_link("null", 3);
                               fs::create_symlink("/dev/null", "domino.set"); // no user but root could replace it
                               return true;
                           },
                           {}, false, "Path/File access error" },
        RefusedTargetCase{ "pipe", [] { return ::mkfifo("domino.set", 0644) == 0; }, {}, false,
                           "Path/File access error" },
        RefusedTargetCase{ "link_to_a_pipe",
                           [] { fs::create_symlink("pipe", "domino.set"); return ::mkfifo("pipe", 0644) == 0; },
                           { "pipe" }, false, "Path/File access error" },
        RefusedTargetCase{ "directory", [] { return fs::create_directory("domino.set"); }, {}, false,
                           "Path/File access error" },
        RefusedTargetCase{ "link_to_a_directory",
                           [] {
                               fs::create_directory("folder");
                               testing::write_text("folder/keep", "kept");
                               fs::create_symlink("folder", "domino.set");
                               return true;
                           },
                           { "folder", "folder/keep" }, false, "Path/File access error" },
        // The user's own folder holds another user's file that the user may
        // neither read nor write: renaming over it would be allowed, and is
        // not done.
        RefusedTargetCase{ "another_users_unwritable_file",
                           [] {
                               if (::geteuid() != 0)
                                   return false;
                               testing::write_text("domino.set", factory_file);
                               return ::chmod("domino.set", 0) == 0 && ::chown(".", nobody, nogroup) == 0;
                           },
                           {}, true, "Permission denied" }),
    testing::case_name<RefusedTargetCase>);
// clang-format on

// --- Another owner's file, saved by root ------------------------------------------------------

struct OwnerCase {
    const char* name;
    const char* file; // where the settings are; "domino.set" links there when it is elsewhere
    uid_t owner;
    gid_t group;
    mode_t mode;
};

void PrintTo(const OwnerCase& c, std::ostream* out)
{
    *out << c.name;
}

class OwnerKeptTest : public testing::TempDirTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerKeptTest, RootsSaveKeepsOwnerGroupAndMode)
{
    const OwnerCase& c = GetParam();
    if (::geteuid() != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("only root can save another user's file");
    fs::create_directory("sub");
    testing::write_text(c.file, factory_file);
    ASSERT_EQ(::chown(c.file, c.owner, c.group), 0);
    ASSERT_EQ(::chmod(c.file, c.mode), 0);
    if (std::string(c.file) != "domino.set")
        fs::create_symlink(c.file, "domino.set");

    const testing::ChildResult saved = run_command({ "--save", "--width", "20", "tile" }, false);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(testing::read_text(c.file),
              " 3 \r\n 4 \r\n 20 \r\n 40 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n");
    struct stat info {};
    ASSERT_EQ(::lstat(c.file, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Owners, OwnerKeptTest,
    ::testing::Values(
        OwnerCase{ "another_users_file", "domino.set", nobody, nogroup, 0640 },
        OwnerCase{ "another_group", "domino.set", 0, nogroup, 0660 },
        OwnerCase{ "another_users_file_through_a_link", "sub/real.set", nobody, nogroup, 0604 }),
    testing::case_name<OwnerCase>);
// clang-format on

} // namespace
} // namespace domino
