// The built program started as a user or a script starts it: `tile` and
// `set` without a display give the files a fresh window gives, their names on
// standard output, and the exit statuses and one-line messages of refused
// command lines, missing directories, full disks and unwritable folders; the
// window refuses to run unseen where no display opens.
#include "app/program.h"
#include "console/scripted_console.h"
#include "export/test_support.h"
#include "params/settings.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#ifndef DOMINO_PROGRAM
#error "DOMINO_PROGRAM is set by the build to the path of the program"
#endif

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::read_text;
using testing::write_text;

const std::string program_path = DOMINO_PROGRAM;

const std::string factory_file = " 3 \r\n 4 \r\n 15 \r\n 0 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n";

// A run of the program without a display of any kind, as over ssh without X.
testing::ChildRun headless_run(const std::vector<std::string>& arguments, const fs::path& directory)
{
    testing::ChildRun run;
    run.arguments = arguments;
    run.unset_variables = { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" };
    run.directory = directory.string();
    return run;
}

testing::ChildResult run_headless(const std::vector<std::string>& arguments, const fs::path& directory)
{
    return testing::run_child(program_path, headless_run(arguments, directory));
}

// The files a fresh window writes in `directory` for a settings file (none
// for a first start) and its keys.
std::map<std::string, std::string> window_files(const fs::path& directory, const std::optional<std::string>& settings,
                                                const std::vector<std::string>& keys,
                                                const std::vector<std::string>& start_arguments = {})
{
    fs::create_directories(directory);
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    if (settings)
        write_text("domino.set", *settings);
    {
        ScriptedConsole console;
        PaletteGenerator palette;
        Program program{ console, palette };
        if (!start_arguments.empty())
            program.set_start_values(parse_command_line(start_arguments).line);
        console.push_keys(keys);
        EXPECT_THROW(program.run(), ScriptFinished);
    }
    fs::current_path(previous);
    std::map<std::string, std::string> files = files_in(directory);
    files.erase("domino.set");
    return files;
}

// The names `set` prints: each tile's element file, then its one-bit file
// and, with --svg, its SVG, with --gcode its program (".nc" or ".ngc"), with
// --dxf its DXF.
std::string set_names(bool svg = false, const std::string& program_suffix = "", bool dxf = false)
{
    const std::string tiles = "00010203040506111213141516222324252633343536444546555666";
    std::string names;
    for (std::size_t i = 0; i < tiles.size(); i += 2) {
        const std::string digits = tiles.substr(i, 2);
        names += "dom4_" + digits + ".bmp\ndom1_" + digits + ".bmp\n";
        if (svg)
            names += "dom1_" + digits + ".svg\n";
        if (!program_suffix.empty())
            names += "dom1_" + digits + program_suffix + "\n";
        if (dxf)
            names += "dom1_" + digits + ".dxf\n";
    }
    return names;
}

class CommandProcessTest : public testing::TempDirTest {};

// --- tile and set give the window's files -------------------------------------------

struct SameFilesCase {
    const char* name;
    std::optional<std::string> settings; // the command line's settings file, if any
    std::vector<std::string> arguments;
    std::optional<std::string> window_settings;  // the same values for the window
    std::string window_key;                      // "m" or "s"
    std::string names;                           // printed on standard output
    std::vector<std::string> window_arguments{}; // the window's command line, if any
};

void PrintTo(const SameFilesCase& c, std::ostream* out)
{
    *out << c.name;
}

class SameFilesTest : public CommandProcessTest, public ::testing::WithParamInterface<SameFilesCase> {};

TEST_P(SameFilesTest, WithoutADisplayGivesTheBytesOfAFreshWindow)
{
    const SameFilesCase& c = GetParam();
    const fs::path command_dir = directory() / "command";
    fs::create_directories(command_dir);
    if (c.settings)
        write_text(command_dir / "domino.set", *c.settings);

    const testing::ChildResult result = run_headless(c.arguments, command_dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "nothing on standard error when it is no terminal";
    EXPECT_EQ(result.out, c.names);

    std::map<std::string, std::string> written = files_in(command_dir);
    if (c.settings) {
        EXPECT_EQ(written["domino.set"], *c.settings) << "the settings file is left as it was";
    } else {
        EXPECT_EQ(written.count("domino.set"), 0u) << "no settings file without --save";
    }
    written.erase("domino.set");
    const std::map<std::string, std::string> expected =
        window_files(directory() / "window", c.window_settings, { c.window_key }, c.window_arguments);
    ASSERT_EQ(written.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        ASSERT_EQ(written.count(name), 1u) << name;
        EXPECT_TRUE(written[name] == bytes) << name << " differs from the window's";
    }
    // The programs, the same bytes as the window's, read back by the G-code readers.
    const bool programs = std::any_of(written.begin(), written.end(), [](const auto& file) {
        return file.first.ends_with(".nc") || file.first.ends_with(".ngc");
    });
    if (programs)
        testing::expect_programs_read_back(command_dir);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Exports, SameFilesTest,
    ::testing::Values(
        SameFilesCase{ "tile_first_start", std::nullopt, { "tile" }, std::nullopt, "m",
                       "dom4_34.bmp\ndom1_34.bmp\n" },
        SameFilesCase{ "tile_options_on_factory_values", std::nullopt,
                       { "--upper", "6", "--lower=6", "--tool", "0.2", "tile" },
                       " 6 \r\n 6 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .2 \r\n 1 \r\n 4 \r\n 1 \r\n", "m",
                       "dom4_66.bmp\ndom1_66.bmp\n" },
        // Odd sizes, standing, square pips; the file's rows without an option stay.
        SameFilesCase{ "tile_options_on_a_file",
                       " 1 \r\n 5 \r\n 11 \r\n 0 \r\n 35 \r\n 1.25 \r\n 17 \r\n .13 \r\n 1 \r\n 3 \r\n 1 \r\n",
                       { "tile", "--layout", "standing", "--pip-type", "square", "--width", "12.5" },
                       " 1 \r\n 5 \r\n 12.5 \r\n 0 \r\n 35 \r\n 1.25 \r\n 17 \r\n .13 \r\n 2 \r\n 3 \r\n 0 \r\n", "m",
                       "dom4_15.bmp\ndom1_15.bmp\n" },
        SameFilesCase{ "set_first_start", std::nullopt, { "set" }, std::nullopt, "s", set_names() },
        SameFilesCase{ "set_another_width", std::nullopt, { "--width", "9.5", "--layout", "0", "set" },
                       " 3 \r\n 4 \r\n 9.5 \r\n 19 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 0 \r\n", "s",
                       set_names() },
        SameFilesCase{ "quiet_set", std::nullopt, { "--quiet", "set" }, std::nullopt, "s", "" },
        // The opt-in outputs: the SVG after the two bitmap files, in the window as well.
        SameFilesCase{ "tile_svg_and_true_resolution", std::nullopt, { "--svg", "tile", "--true-resolution" },
                       std::nullopt, "m", "dom4_34.bmp\ndom1_34.bmp\ndom1_34.svg\n",
                       { "--svg", "--true-resolution" } },
        SameFilesCase{ "set_svg_standing", std::nullopt, { "--svg", "--layout", "standing", "set" },
                       " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 0 \r\n", "s",
                       set_names(true), { "--svg" } },
        // The G-code program after the other files, in the window as well.
        SameFilesCase{ "tile_gcode", std::nullopt, { "--gcode", "tile" }, std::nullopt, "m",
                       "dom4_34.bmp\ndom1_34.bmp\ndom1_34.nc\n", { "--gcode" } },
        SameFilesCase{ "tile_gcode_options", std::nullopt,
                       { "tile", "--gcode", "--depth", "0.8", "--step-down", "0.2", "--origin", "centre", "--svg" },
                       std::nullopt, "m", "dom4_34.bmp\ndom1_34.bmp\ndom1_34.svg\ndom1_34.nc\n",
                       { "--gcode", "--depth", "0.8", "--step-down", "0.2", "--origin", "centre", "--svg" } },
        SameFilesCase{ "set_gcode_linuxcnc", std::nullopt, { "--gcode", "--dialect", "linuxcnc", "set" }, std::nullopt,
                       "s", set_names(false, ".ngc"), { "--gcode", "--dialect", "linuxcnc" } },
        // The DXF last, in the window as well; the set writes one for each of its 28 tiles.
        SameFilesCase{ "tile_dxf_and_svg", std::nullopt, { "tile", "--dxf", "--svg" }, std::nullopt, "m",
                       "dom4_34.bmp\ndom1_34.bmp\ndom1_34.svg\ndom1_34.dxf\n", { "--svg", "--dxf" } },
        SameFilesCase{ "set_dxf_square_pips", std::nullopt, { "--dxf", "--pip-type", "square", "set" },
                       " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 2 \r\n 4 \r\n 1 \r\n", "s",
                       set_names(false, "", true), { "--dxf" } }),
    testing::case_name<SameFilesCase>);
// clang-format on

// --- --save ------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    std::optional<std::string> settings;
    std::vector<std::string> arguments;
    int status;
    std::optional<std::string> saved; // the settings file afterwards; nothing: none
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveTest : public CommandProcessTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, StoresTheValuesOnlyWhenAskedAsEscapeWould)
{
    const SaveCase& c = GetParam();
    if (c.settings)
        write_text("domino.set", *c.settings);
    const testing::ChildResult result = run_headless(c.arguments, directory());
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.saved) {
        EXPECT_EQ(read_text("domino.set"), *c.saved);
    } else {
        EXPECT_FALSE(fs::exists("domino.set"));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, SaveTest,
    ::testing::Values(
        SaveCase{ "first_start", std::nullopt, { "--save", "tile" }, 0,
                  " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n" },
        SaveCase{ "options_over_a_file_with_set", factory_file, { "set", "--width", "20", "--tool", "0.25", "--save" },
                  0, " 3 \r\n 4 \r\n 20 \r\n 40 \r\n 60 \r\n .9 \r\n 12 \r\n .25 \r\n 1 \r\n 4 \r\n 1 \r\n" },
        // A short file is the factory values, as in the window.
        SaveCase{ "short_file_replaced", " 7 \r\n", { "--save", "--upper", "1", "tile" }, 0,
                  " 1 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n" },
        SaveCase{ "no_save_keeps_the_file", factory_file, { "--width", "20", "set" }, 0, factory_file },
        SaveCase{ "no_save_writes_no_file", std::nullopt, { "--width", "20", "tile" }, 0, std::nullopt },
        // Stored before the files, so a refused picture still has them saved.
        SaveCase{ "saved_before_a_refusal", std::nullopt, { "--width", "1000", "--tool", "0.01", "--save", "tile" }, 1,
                  " 3 \r\n 4 \r\n 1000 \r\n 2000 \r\n 60 \r\n .9 \r\n 12 \r\n .01 \r\n 1 \r\n 4 \r\n 1 \r\n" },
        SaveCase{ "refused_value_saves_nothing", factory_file, { "--save", "--width", "2000", "tile" }, 2, factory_file },
        SaveCase{ "usage_error_saves_nothing", std::nullopt, { "--save", "tile", "set" }, 2, std::nullopt }),
    testing::case_name<SaveCase>);
// clang-format on

// --- Messages and statuses ------------------------------------------------------------

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string first_line; // of standard error
    bool usage_follows;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class MessageTest : public CommandProcessTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTest, EndsWithItsStatusAndOneLineAndWritesNothing)
{
    const MessageCase& c = GetParam();
    const testing::ChildResult result = run_headless(c.arguments, directory());
    EXPECT_EQ(result.status, c.status);
    const std::size_t end = result.err.find('\n');
    ASSERT_NE(end, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(0, end), c.first_line);
    const std::string rest = result.err.substr(end + 1);
    // A malformed command line: exactly one more line, where the help is.
    EXPECT_EQ(rest, c.usage_follows ? "Try 'domino --help'.\n" : "");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(file_names().empty()) << "nothing written";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, MessageTest,
    ::testing::Values(
        MessageCase{ "value_outside", { "--pip-size", "0.05", "tile" }, 2,
                     "domino: --pip-size 0.05: expected a number from 0.1 to 1000", false },
        MessageCase{ "unknown_option", { "--colour", "red", "tile" }, 2, "domino: unknown option '--colour'", true },
        MessageCase{ "missing_value", { "set", "--tool" }, 2, "domino: option '--tool' needs a value", true },
        MessageCase{ "second_command", { "set", "tile" }, 2, "domino: one command word only: 'set' and 'tile'", true },
        MessageCase{ "missing_directory", { "-C", "no/such/folder", "--save", "set" }, 2,
                     "domino: no/such/folder: No such file or directory (create it first)", false },
        MessageCase{ "directory_is_a_file", { "--directory=/dev/null", "tile" }, 2,
                     "domino: /dev/null: Not a directory", false },
        MessageCase{ "directory_name_kept_on_one_line", { "-C", "no\nsuch", "tile" }, 2,
                     "domino: no?such: No such file or directory (create it first)", false },
        MessageCase{ "double_dash_ends_the_options", { "--", "--version" }, 2,
                     "domino: unknown command '--version' (tile or set)", true },
        MessageCase{ "refused_picture", { "--width", "1000", "--tool", "0.01", "tile" }, 1,
                     "domino: refused: the picture of 100000 x 200000 pixels is too large to write", false },
        MessageCase{ "refused_set", { "--width", "1000", "--tool", "0.01", "set" }, 1,
                     "domino: refused: the picture of 100000 x 200000 pixels is too large to write", false },
        MessageCase{ "gcode_value_outside", { "--gcode", "--feed", "0", "tile" }, 2,
                     "domino: --feed 0: expected a number from 1 to 100000", false },
        MessageCase{ "retract_above_the_safe_z", { "--safe-z", "2", "--retract", "3", "--gcode", "set" }, 2,
                     "domino: --retract 3: expected a number from 0.01 to the safe Z (2)", false }),
    testing::case_name<MessageCase>);
// clang-format on

TEST_F(CommandProcessTest, HelpAndVersionNeedNoDisplay)
{
    const testing::ChildResult help = run_headless({ "--help" }, directory());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: domino [OPTION]... [tile|set]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const testing::ChildResult version = run_headless({ "--version" }, directory());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "domino 1.0.0\n");
    EXPECT_TRUE(file_names().empty());
}

TEST_F(CommandProcessTest, DirectoryOptionPutsEveryFileThere)
{
    fs::create_directory("out");
    write_text("out/domino.set",
               " 6 \r\n 6 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n");
    const testing::ChildResult result = run_headless({ "-C", "out", "--tool", "0.2", "--save", "tile" }, directory());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "dom4_66.bmp\ndom1_66.bmp\n") << "the pip counts were read from the folder's file";
    EXPECT_EQ(file_names(), std::vector<std::string>{ "out" });
    EXPECT_EQ(files_in("out").size(), 3u);
    EXPECT_EQ(read_text("out/domino.set"),
              " 6 \r\n 6 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .2 \r\n 1 \r\n 4 \r\n 1 \r\n");
}

// Standard output that cannot take the names: the files are written, but a
// script reading the names would miss them, so the command fails.
TEST_F(CommandProcessTest, NamesThatCannotBePrintedEndWith255)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("no /dev/full here");
    testing::ChildRun run = headless_run({ "tile" }, directory());
    run.stdout_fd = full;
    const testing::ChildResult result = testing::run_child(program_path, run);
    ::close(full);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "domino: standard output: Device I/O error\n");
    EXPECT_EQ(file_names(), (std::vector<std::string>{ "dom1_34.bmp", "dom4_34.bmp" }));
}

// --- The window where no display opens -------------------------------------------------

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string saved_settings{}; // what --save stored before the window was tried; "" for nothing
};

void PrintTo(const NoDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoDisplayTest : public CommandProcessTest, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplayTest, EndsAtOnceWithOneLineAndWritesOnlyWhatSaveStores)
{
    testing::ChildRun run;
    run.arguments = GetParam().arguments;
    // A display that names no X server, no Wayland, and SDL left to choose:
    // its stand-in drivers must not be taken.
    fs::create_directory("runtime");
    ::chmod("runtime", 0700);
    run.unset_variables = { "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR", "ASAN_OPTIONS" };
    run.set_variables = { "DISPLAY=:64999", "XDG_RUNTIME_DIR=" + (directory() / "runtime").string(),
                          // The X and SDL libraries' own leaks are theirs.
                          "ASAN_OPTIONS=detect_leaks=0" };
    run.directory = directory().string();
    run.time_limit = std::chrono::seconds(30);
    const testing::ChildResult result = testing::run_child(program_path, run);
    ASSERT_FALSE(result.timed_out) << "the program ran on without a window";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "domino: cannot open the window: no display to show the window on; 'domino tile' and 'domino set' "
              "write the files without one\n");
    EXPECT_EQ(result.out, "");
    if (GetParam().saved_settings.empty()) {
        EXPECT_EQ(file_names(), std::vector<std::string>{ "runtime" }) << "nothing written";
    } else {
        // --save comes before anything else, the window included.
        EXPECT_EQ(file_names(), (std::vector<std::string>{ "domino.set", "runtime" }));
        EXPECT_EQ(read_text("domino.set"), GetParam().saved_settings);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Window, NoDisplayTest,
    ::testing::Values(NoDisplayCase{ "plain", {} },
                      NoDisplayCase{ "with_save", { "--save", "--width", "20" },
                                     " 3 \r\n 4 \r\n 20 \r\n 40 \r\n 60 \r\n .9 \r\n 12 \r\n .15 \r\n 1 \r\n 4 \r\n 1 \r\n" }),
    testing::case_name<NoDisplayCase>);
// clang-format on

// --- File failures --------------------------------------------------------------------

// A small file system of its own at `target`, in a mount namespace of this
// test process only (each test runs in a process of its own), so nothing is
// left mounted for anyone else.
bool mount_small_file_system(const fs::path& target, const char* size)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", target.c_str(), "tmpfs", 0, size) == 0;
}

struct FullDiskCase {
    const char* name;
    const char* size; // of the file system: its pages
    std::vector<std::string> arguments;
    std::string message;
    std::vector<std::string> left; // the files afterwards
};

void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullDiskTest : public CommandProcessTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskTest, EndsWith255AndTheFileAndItsFailureAndKeepsTheSettings)
{
    const FullDiskCase& c = GetParam();
    const fs::path disk = directory() / "disk";
    fs::create_directory(disk);
    if (!mount_small_file_system(disk, c.size))
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot mount a small file system here (needs the right to mount)");
    // One page of the file system holds the settings file.
    write_text(disk / "domino.set", factory_file);
    const testing::ChildResult result = run_headless(c.arguments, disk);
    const std::map<std::string, std::string> files = files_in(disk);
    std::vector<std::string> left;
    for (const auto& entry : files)
        left.push_back(entry.first);
    const std::string settings = read_text(disk / "domino.set");
    ::umount2(disk.c_str(), MNT_DETACH);

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(settings, factory_file) << "the settings file is never damaged";
    EXPECT_EQ(left, c.left);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, FullDiskTest,
    ::testing::Values(
        // Seven pages: the settings file, then the element file of the factory
        // tile (21078 bytes, six pages) fits and the one-bit file does not.
        FullDiskCase{ "second_file_of_a_tile", "size=28k", { "tile" }, "domino: dom1_34.bmp: Disk full\n",
                      { "dom4_34.bmp", "domino.set" } },
        FullDiskCase{ "first_file_of_the_set", "size=8k", { "--quiet", "set" }, "domino: dom4_00.bmp: Disk full\n",
                      { "domino.set" } },
        // One page, already taken: the new settings cannot be written beside the old.
        FullDiskCase{ "settings_on_a_full_disk", "size=4k", { "--save", "--width", "20", "tile" },
                      "domino: domino.set: Disk full\n", { "domino.set" } }),
    testing::case_name<FullDiskCase>);
// clang-format on

TEST_F(CommandProcessTest, UnwritableFolderEndsWith255AndPermissionDenied)
{
    const fs::path folder = directory() / "locked";
    fs::create_directory(folder);
    write_text(folder / "domino.set", factory_file);
    ::chmod(folder.c_str(), 0555);
    ::chmod(directory().c_str(), 0755);
    testing::ChildRun run = headless_run({ "tile" }, folder);
    // The root user writes anywhere: it runs as an ordinary user. That user
    // may not reach the build folder (a clone under /root, mode 700), so it
    // runs a copy of the program from this test's folder, which it may read.
    std::string program = program_path;
    if (::geteuid() == 0) {
        const fs::path copies = directory() / "bin";
        fs::create_directory(copies);
        program = (copies / "domino").string();
        fs::copy_file(program_path, program);
        constexpr fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(copies, readable);
        fs::permissions(program, readable);
        run.before_exec = [] {
            constexpr uid_t nobody = 65534;
            return ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        };
    }
    const testing::ChildResult result = testing::run_child(program, run);
    ::chmod(folder.c_str(), 0755);
    if (result.status == testing::before_exec_failed)
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot become the ordinary user 65534 here: setgid or setuid was refused");
    if (result.status == 126 || result.status == 127)
        DOMINO_SKIP_OR_FAIL_IN_CI("the ordinary user 65534 cannot start " + program +
                                  " (is the temporary folder mounted noexec?)");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "domino: dom4_34.bmp: Permission denied\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(files_in(folder).size(), 1u);
    EXPECT_EQ(read_text(folder / "domino.set"), factory_file);
}

// --- Progress on a terminal ---------------------------------------------------------

TEST_F(CommandProcessTest, SetShowsItsProgressOnATerminalAndClearsIt)
{
    int terminal = -1;
    int program_side = -1;
    if (::openpty(&terminal, &program_side, nullptr, nullptr, nullptr) != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("no pseudo-terminal here");
    testing::ChildRun run = headless_run({ "set" }, directory());
    run.stderr_fd = program_side;
    const testing::ChildResult result = testing::run_child(program_path, run);
    ::close(program_side);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, set_names()) << "the names still go to standard output";
    EXPECT_EQ(shown.rfind("\rtile 1 of 28", 0), 0u) << shown;
    EXPECT_NE(shown.find("\rtile 28 of 28"), std::string::npos) << shown;
    const std::string blank = "\r" + std::string(std::string("tile 28 of 28").size(), ' ') + "\r";
    EXPECT_TRUE(shown.ends_with(blank)) << "the line is cleared at the end: " << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, redrawn in place";
}

} // namespace
} // namespace domino
