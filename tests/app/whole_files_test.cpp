// Every file whole or absent, against what really happens to a running
// export: signals at random moments, two sets written into one folder at
// once, a file-size limit, and a copy-on-write file system that fills up.
// Afterwards every file under a final name is a clean run's file of that
// name or the earlier file of that name byte for byte, or absent; the next
// run leaves no temporary behind.
#include "params/settings.h"
#include "support/files.h"
#include "support/must_run.h"
#include "support/temp_directory.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef DOMINO_PROGRAM
#error "DOMINO_PROGRAM is set by the build to the path of the program"
#endif

extern char** environ;

namespace domino {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::files_in;
using testing::read_text;
using testing::write_text;

const std::string program_path = DOMINO_PROGRAM;

bool is_temporary(const std::string& name)
{
    return name.find(".tmp") != std::string::npos;
}

// One run of the program in the background: standard output to /dev/null,
// standard error collected once it ends.
class ProgramRun {
public:
    ProgramRun(const std::vector<std::string>& arguments, const fs::path& directory,
               std::optional<rlim_t> file_size_limit = std::nullopt)
    {
        int err_pipe[2];
        if (::pipe2(err_pipe, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> texts{ program_path };
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        const std::string where = directory.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null_device = ::open("/dev/null", O_RDWR);
            ::dup2(null_device, STDIN_FILENO);
            ::dup2(null_device, STDOUT_FILENO);
            ::dup2(err_pipe[1], STDERR_FILENO);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (file_size_limit) {
                const rlimit limit{ *file_size_limit, *file_size_limit };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (::chdir(where.c_str()) != 0)
                ::_exit(125);
            ::execve(program_path.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::close(err_pipe[1]);
        m_err_fd = err_pipe[0];
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    void signal(int number) const { ::kill(m_pid, number); }

    // The exit status, or 128 + the signal that ended it (as a shell says).
    int wait()
    {
        char buffer[4096];
        ssize_t got = 0;
        while (m_err_fd >= 0 && (got = ::read(m_err_fd, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            m_err.append(buffer, static_cast<std::size_t>(got));
        }
        if (m_err_fd >= 0)
            ::close(m_err_fd);
        m_err_fd = -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        m_killed_by_signal = WIFSIGNALED(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& err() const { return m_err; }
    bool killed_by_signal() const { return m_killed_by_signal; }

private:
    pid_t m_pid = -1;
    int m_err_fd = -1;
    bool m_waited = false;
    bool m_killed_by_signal = false;
    std::string m_err;
};

// A clean run's files of a command, in a folder of their own.
std::map<std::string, std::string> clean_files(const std::vector<std::string>& arguments, const fs::path& folder,
                                               double* seconds = nullptr)
{
    fs::create_directories(folder);
    const auto start = Clock::now();
    ProgramRun run(arguments, folder);
    EXPECT_EQ(run.wait(), 0) << run.err();
    if (seconds != nullptr)
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return files_in(folder);
}

// Every file in `folder` is the clean run's file of its name or the earlier
// one, or a temporary when `temporaries_allowed`; says which is not.
void expect_only_whole_files(const fs::path& folder, const std::map<std::string, std::string>& clean,
                             const std::map<std::string, std::string>& earlier, bool temporaries_allowed)
{
    for (const auto& [name, bytes] : files_in(folder)) {
        if (is_temporary(name)) {
            EXPECT_TRUE(temporaries_allowed) << "a temporary is left: " << name;
            continue;
        }
        const auto made = clean.find(name);
        const auto was = earlier.find(name);
        const bool whole = made != clean.end() && made->second == bytes;
        const bool kept = was != earlier.end() && was->second == bytes;
        EXPECT_TRUE(whole || kept) << name << " is neither whole nor the earlier file (" << bytes.size() << " bytes)";
    }
}

class WholeFilesTest : public testing::TempDirTest {};

// --- Signals at random moments -------------------------------------------------

struct InterruptCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST_F(WholeFilesTest, InterruptedExportsLeaveOnlyWholeFilesAndSayWhat)
{
    // A set of small tiles (many files, each short) and one large tile (a long
    // write and a long flush).
    const InterruptCase cases[] = {
        { "set", { "--width", "10", "--tool", "0.02", "set" } },
        { "tile", { "--width", "120", "--tool", "0.02", "tile" } },
    };
    std::mt19937 random(20261224);
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        double seconds = 0;
        const auto clean = clean_files(c.arguments, directory() / (std::string("clean_") + c.name), &seconds);
        ASSERT_FALSE(clean.empty());
        // Two names hold earlier files that must survive unless replaced whole.
        std::map<std::string, std::string> earlier;
        for (const auto& [name, bytes] : clean) {
            if (earlier.size() < 2 && (name.rfind("dom4_", 0) == 0 || name.rfind("dom1_", 0) == 0))
                earlier[name] = "earlier " + name;
        }
        for (const int signal_number : { SIGINT, SIGTERM, SIGHUP }) {
            for (int round = 0; round < 3; ++round) {
                const fs::path folder = directory() / (std::string(c.name) + "_" + std::to_string(signal_number) + "_" +
                                                       std::to_string(round));
                fs::create_directories(folder);
                for (const auto& [name, bytes] : earlier)
                    write_text(folder / name, bytes);
                std::uniform_real_distribution<double> moment(0.0, seconds * 1.1);
                const double delay = moment(random);
                SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " + std::to_string(delay) + " s");
                ProgramRun run(c.arguments, folder);
                std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                run.signal(signal_number);
                const int status = run.wait();
                if (status == 0) {
                    EXPECT_EQ(run.err().find("interrupted"), std::string::npos) << run.err();
                } else if (run.killed_by_signal()) {
                    // Before the program took the signal over, it ends the
                    // program outright; nothing has been written by then.
                    EXPECT_EQ(status, 128 + signal_number);
                    EXPECT_EQ(run.err(), "");
                } else {
                    EXPECT_EQ(status, 128 + signal_number) << run.err();
                    EXPECT_EQ(run.err().rfind("domino: interrupted", 0), 0u) << run.err();
                    EXPECT_EQ(run.err().back(), '\n');
                }
                expect_only_whole_files(folder, clean, earlier, true);
                if (round > 0)
                    continue;
                // The next run replaces everything and leaves no temporary.
                ProgramRun next(c.arguments, folder);
                ASSERT_EQ(next.wait(), 0) << next.err();
                expect_only_whole_files(folder, clean, {}, false);
            }
        }
    }
}

TEST_F(WholeFilesTest, KilledExportLeavesWholeFilesAndTheNextRunSweepsItsTemporaries)
{
    const std::vector<std::string> arguments = { "--width", "120", "--tool", "0.02", "tile" };
    double seconds = 0;
    const auto clean = clean_files(arguments, directory() / "clean", &seconds);
    const std::map<std::string, std::string> earlier = { { "dom1_34.bmp", "earlier one-bit" },
                                                         { "dom4_34.bmp", "earlier elements" } };
    for (const double part : { 0.2, 0.5, 0.8 }) {
        const fs::path folder = directory() / ("killed_" + std::to_string(part));
        fs::create_directories(folder);
        for (const auto& [name, bytes] : earlier)
            write_text(folder / name, bytes);
        ProgramRun run(arguments, folder);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * part));
        run.signal(SIGKILL);
        run.wait();
        expect_only_whole_files(folder, clean, earlier, true);
        ProgramRun next(arguments, folder);
        ASSERT_EQ(next.wait(), 0) << next.err();
        expect_only_whole_files(folder, clean, {}, false);
    }
}

// --- Two writers in one folder -----------------------------------------------------

TEST_F(WholeFilesTest, TwoSetsInOneFolderAtOnceBothWriteWholeFiles)
{
    const std::vector<std::string> arguments = { "--width", "20", "--tool", "0.02", "set" };
    const auto clean = clean_files(arguments, directory() / "clean");
    for (int round = 0; round < 3; ++round) {
        const fs::path folder = directory() / ("shared_" + std::to_string(round));
        fs::create_directories(folder);
        ProgramRun first(arguments, folder);
        ProgramRun second(arguments, folder);
        EXPECT_EQ(first.wait(), 0) << first.err();
        EXPECT_EQ(second.wait(), 0) << second.err();
        EXPECT_EQ(files_in(folder), clean);
    }
}

// --- A file-size limit ---------------------------------------------------------------

// The settings of a tile 300 x 600 pixels: an element file of 181078 bytes
// and a one-bit file of 24062 bytes.
const std::string settings_300_px =
    " 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .05 \r\n 1 \r\n 4 \r\n 0 \r\n";

TEST_F(WholeFilesTest, FileSizeLimitIsTheFilesFailureAndLeavesNothingPartial)
{
    struct LimitCase {
        std::vector<std::string> arguments;
        rlim_t limit;
        const char* line;
    };
    const LimitCase cases[] = {
        { { "tile" }, 100000, "domino: dom4_34.bmp: Overflow\n" },
        { { "set" }, 100000, "domino: dom4_00.bmp: Overflow\n" },
        { { "--save", "tile" }, 0, "domino: domino.set: Overflow\n" },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path folder = directory() / std::to_string(&c - cases);
        fs::create_directories(folder);
        write_text(folder / std::string(settings_file_name), settings_300_px);
        write_text(folder / "dom4_34.bmp", "earlier");
        ProgramRun run(c.arguments, folder, c.limit);
        EXPECT_EQ(run.wait(), 255);
        EXPECT_EQ(run.err(), c.line);
        const auto files = files_in(folder);
        EXPECT_EQ(files, (std::map<std::string, std::string>{ { "dom4_34.bmp", "earlier" },
                                                              { std::string(settings_file_name), settings_300_px } }));
    }
}

// --- A copy-on-write file system that fills ----------------------------------------

// Runs `body` in a child with a private mount namespace over a small file
// system of `type` ("btrfs" or "ext4") mounted on `target` (a loop file
// beside it), so that nothing stays mounted whatever happens; the child's
// report, or "skip" where that file system cannot be made here.
std::string on_small_file_system(const fs::path& target, const std::string& type,
                                 const std::function<std::string()>& body)
{
    int report_pipe[2];
    if (::pipe(report_pipe) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report_pipe[0]);
        std::string report;
        const std::string image = (target.parent_path() / (target.filename().string() + "." + type)).string();
        const std::string make = type == "btrfs" ? "mkfs.btrfs -q -f '" : "mkfs.ext4 -q -F '";
        const std::string commands = "truncate -s 128M '" + image + "' && " + make + image +
                                     "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + target.string() + "'";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            std::system(commands.c_str()) != 0 || ::chdir(target.c_str()) != 0)
            report = "skip";
        else
            report = body();
        const ssize_t ignored = ::write(report_pipe[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report_pipe[1]);
    std::string report;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(report_pipe[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(report_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Leaves about `free_bytes` free on the file system of the working directory.
bool fill_leaving(std::uint64_t free_bytes)
{
    struct statvfs space {};
    if (::statvfs(".", &space) != 0)
        return false;
    const std::uint64_t available = std::uint64_t{ space.f_bavail } * space.f_frsize;
    if (available <= free_bytes)
        return true;
    const int filler = ::open("filler", O_WRONLY | O_CREAT, 0600);
    if (filler < 0)
        return false;
    const bool filled = ::posix_fallocate(filler, 0, static_cast<off_t>(available - free_bytes)) == 0;
    ::fsync(filler);
    ::close(filler);
    return filled;
}

TEST_F(WholeFilesTest, FullCopyOnWriteDiskIsDiskFullWithNothingPartial)
{
    // A tile of 3000 x 6000 pixels: an element file of 18 MB, a one-bit file of
    // 2.3 MB; the set writes 28 of each.
    const std::vector<std::string> values = { "--width", "30", "--tool", "0.01" };
    struct FillCase {
        const char* name;
        const char* command;
        std::uint64_t free_bytes;
    };
    const FillCase cases[] = {
        { "tile, the element file does not fit", "tile", 10u << 20 },
        { "tile, the one-bit file does not fit", "tile", 19u << 20 },
        { "set, fills after some tiles", "set", 50u << 20 },
    };
    // The palette of an element file depends on the files written before it
    // in the run, so each command has its own clean files.
    std::map<std::string, std::map<std::string, std::string>> clean_of;
    for (const char* command : { "tile", "set" }) {
        std::vector<std::string> arguments = values;
        arguments.emplace_back(command);
        clean_of[command] = clean_files(arguments, directory() / (std::string("clean_") + command));
    }
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = directory() / ("fs_" + std::to_string(&c - cases));
        fs::create_directories(target);
        std::vector<std::string> arguments = values;
        arguments.emplace_back(c.command);
        const std::map<std::string, std::string>& clean = clean_of[c.command];
        const std::string report = on_small_file_system(target, "btrfs", [&] {
            if (!fill_leaving(c.free_bytes))
                return std::string("cannot fill the file system");
            ProgramRun run(arguments, ".");
            const int status = run.wait();
            std::string outcome = "status " + std::to_string(status) + ", " + run.err();
            for (const auto& [name, bytes] : files_in(".")) {
                if (name == "filler")
                    continue;
                const auto made = clean.find(name);
                if (is_temporary(name) || made == clean.end() || made->second != bytes)
                    outcome += "partial " + name + "\n";
            }
            return outcome;
        });
        if (report == "skip")
            DOMINO_SKIP_OR_FAIL_IN_CI("cannot make a small btrfs here (needs root, loop devices and btrfs-progs)");
        EXPECT_EQ(report.rfind("status 255, domino: dom", 0), 0u) << report;
        EXPECT_NE(report.find(": Disk full\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("partial"), std::string::npos) << report;
    }
}

// --- A kill that leaves the disk full --------------------------------------------------

// kill -9 in the middle of a large tile on a disk with room for one copy of
// its files: the next run succeeds. An unnamed temporary leaves nothing and
// holds no space; a named one is left, and goes before the next run creates
// its own.
TEST_F(WholeFilesTest, KilledLargeTileLeavesRoomForTheNextRun)
{
    // A tile of 3000 x 6000 pixels: an element file of 18 MB, a one-bit file of 2.3 MB.
    const std::vector<std::string> arguments = { "--width", "30", "--tool", "0.01", "tile" };
    const auto clean = clean_files(arguments, directory() / "clean");
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        const fs::path target = directory() / (named ? "named" : "unnamed");
        fs::create_directories(target);
        const std::string report = on_small_file_system(target, "ext4", [&] {
            if (named)
                ::setenv("DOMINO_TEST_NAMED_TEMPORARIES", "1", 1);
            ::rmdir("lost+found"); // only files here
            // Room for the two files and a little more, not for two element files.
            if (!fill_leaving(28u << 20))
                return std::string("cannot fill the file system");
            struct statvfs space {};
            ::statvfs(".", &space);
            const std::uint64_t free_before = std::uint64_t{ space.f_bavail } * space.f_frsize;
            ProgramRun run(arguments, ".");
            // Killed once the element file's space is reserved.
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (Clock::now() < deadline && ::statvfs(".", &space) == 0 &&
                   std::uint64_t{ space.f_bavail } * space.f_frsize > free_before - (10u << 20))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            run.signal(SIGKILL);
            run.wait();
            std::string outcome = "left:";
            for (const auto& [name, bytes] : files_in(".")) {
                if (name != "filler")
                    outcome += " " + name;
            }
            ProgramRun next(arguments, ".");
            outcome += "; next: status " + std::to_string(next.wait()) + " " + next.err();
            for (const auto& [name, bytes] : files_in(".")) {
                if (name == "filler")
                    continue;
                const auto made = clean.find(name);
                if (made == clean.end() || made->second != bytes)
                    outcome += "; not whole: " + name;
            }
            return outcome;
        });
        if (report == "skip")
            DOMINO_SKIP_OR_FAIL_IN_CI("cannot make a small ext4 here (needs root, loop devices and e2fsprogs)");
        EXPECT_EQ(report, named ? "left: dom4_34.bmp.tmp1; next: status 0 " : "left:; next: status 0 ");
    }
}

} // namespace
} // namespace domino
