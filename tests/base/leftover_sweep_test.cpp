// The sweep of leftovers: a temporary of this program's (marked) that no
// process holds locked goes; one that a live writer holds stays, in
// whichever PID namespace that writer runs; nothing but the marked
// temporaries of the final name is touched (not a user's file of such a
// name), and nothing this user may not open. A killed writer leaves nothing
// where its temporary had no name yet.
#include "base/output_file.h"
#include "base/text_files.h"
#include "file_test_support.h"
#include "support/case_name.h"
#include "support/lock_holder.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace domino::testing {
namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// --- What a sweep removes --------------------------------------------------------------

struct SweepCase {
    const char* name;
    // Makes one entry beside "dom1_34.bmp" and returns its name.
    std::function<std::string()> make;
    bool held_by_a_live_process;
    bool removed;
};

void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string regular_file(const std::string& name)
{
    write_text(name, "half");
    return name;
}

class SweepTest : public FilesTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTest, RemovesOnlyTemporariesNobodyHolds)
{
    const SweepCase& c = GetParam();
    write_text("dom1_34.bmp", "whole");
    const std::string entry = c.make();
    std::optional<LockHolder> holder;
    if (c.held_by_a_live_process)
        holder.emplace(std::vector<std::string>{ entry });
    // Each entry is probed once: a pipe must not stall the sweep.
    ::alarm(20);
    remove_leftover_temporaries("dom1_34.bmp");
    ::alarm(0);
    EXPECT_EQ(fs::symlink_status(entry).type() == fs::file_type::not_found, c.removed);
    if (fs::is_symlink(entry)) {
        EXPECT_EQ(read_text("elsewhere"), "half") << "a link is not followed";
    }
    EXPECT_EQ(read_text("dom1_34.bmp"), "whole");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Entries, SweepTest,
    ::testing::Values(
        SweepCase{ "dead_writers_temporary", [] { return marked_leftover("dom1_34.bmp.tmp1"); }, false, true },
        SweepCase{ "dead_writers_last_temporary", [] { return marked_leftover("dom1_34.bmp.tmp16"); }, false, true },
        SweepCase{ "live_writers_temporary", [] { return marked_leftover("dom1_34.bmp.tmp2"); }, true, false },
        // Without the mark it is no file of this program's: a user's, or
        // one another program writes.
        SweepCase{ "users_file_of_a_temporarys_name", [] { return regular_file("dom1_34.bmp.tmp1"); }, false, false },
        SweepCase{ "marked_beyond_the_names_made", [] { return marked_leftover("dom1_34.bmp.tmp17"); }, false, false },
        SweepCase{ "marked_with_a_leading_zero", [] { return marked_leftover("dom1_34.bmp.tmp01"); }, false, false },
        SweepCase{ "link_of_a_temporarys_name",
                   [] { marked_leftover("elsewhere"); fs::create_symlink("elsewhere", "dom1_34.bmp.tmp12"); return std::string("dom1_34.bmp.tmp12"); },
                   false, false },
        SweepCase{ "pipe_of_a_temporarys_name",
                   [] { ::mkfifo("dom1_34.bmp.tmp12", 0644); return std::string("dom1_34.bmp.tmp12"); }, false, false },
        SweepCase{ "directory_of_a_temporarys_name",
                   [] { fs::create_directory("dom1_34.bmp.tmp12"); return std::string("dom1_34.bmp.tmp12"); }, false, false },
        SweepCase{ "another_files_temporary", [] { return marked_leftover("dom4_34.bmp.tmp12"); }, false, false },
        SweepCase{ "longer_name", [] { return marked_leftover("xdom1_34.bmp.tmp12"); }, false, false },
        SweepCase{ "no_digits", [] { return marked_leftover("dom1_34.bmp.tmp"); }, false, false }),
    case_name<SweepCase>);
// clang-format on

// A writer killed between its creation and its rename: an unnamed
// temporary leaves nothing; a named one stays, unlocked once the process is
// gone, and the next sweep (the next create of that name) removes it.
TEST_F(FilesTest, KilledWritersTemporaryLeavesNothingOrGoesAtTheNextCreate)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        std::optional<NamedTemporaries> named_only;
        if (named)
            named_only.emplace();
        write_text("dom4_34.bmp", "whole");
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            OutputFile file;
            file.create("dom4_34.bmp", 100);
            file.write_at(0, "BM", 2);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<std::string> whole = { "dom4_34.bmp" };
        if (!named) {
            EXPECT_EQ(directory_listing(), whole);
            continue;
        }
        ASSERT_EQ(directory_listing(), (std::vector<std::string>{ "dom4_34.bmp", "dom4_34.bmp.tmp1" }));
        OutputFile next;
        next.create("dom4_34.bmp", 10);
        EXPECT_EQ(next.temporary_name(), "dom4_34.bmp.tmp1") << "the leftover went first";
        next.abandon();
        EXPECT_EQ(directory_listing(), whole);
        EXPECT_EQ(read_text("dom4_34.bmp"), "whole");
    }
}

// An open file's temporary is locked from its creation on: another process
// can take no lock on it, and its sweep leaves it.
TEST_F(NamedFilesTest, OpenFilesTemporaryIsLockedAgainstOtherProcesses)
{
    OutputFile file;
    file.create("dom1_34.bmp", 10);
    const std::string temporary = file.temporary_name();
    const std::string report = report_from_child([&] {
        // The descriptor inherited from the parent shares its lock: closed
        // first, as an unrelated process has none.
        ::close(file.descriptor());
        const int fd = ::open(temporary.c_str(), O_RDONLY);
        if (fd < 0)
            return std::string("cannot open");
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        remove_leftover_temporaries("dom1_34.bmp");
        return std::string(locked ? "held" : "not held") + (fs::exists(temporary) ? ", kept" : ", removed");
    });
    EXPECT_EQ(report, "held, kept");
    file.abandon();
    EXPECT_EQ(directory_listing(), std::vector<std::string>{});
}

// --- PID namespaces -------------------------------------------------------------------------

// Runs `action` as the first process of a new PID namespace (so with the id
// 1 there), in a child; returns its answer, or "skip" where no namespace can
// be made.
std::string report_from_new_pid_namespace(const std::function<std::string()>& action)
{
    return report_from_child([&] {
        if (::unshare(CLONE_NEWPID) != 0)
            return std::string("skip");
        return report_from_child(action);
    });
}

struct NamespaceCase {
    const char* name;
    bool writer_in_new_namespace; // else the sweeper is
};

void PrintTo(const NamespaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class PidNamespaceTest : public NamedFilesTest, public ::testing::WithParamInterface<NamespaceCase> {};

// A writer and a sweeper that see different process ids (a container that
// shares the folder): the sweep keeps the live writer's temporary, and the
// writer's save then completes.
TEST_P(PidNamespaceTest, LiveWritersTemporarySurvivesTheSweepAndItsSaveSucceeds)
{
    // Asked first, before either side starts: where no namespace can be made
    // (an ordinary user without CAP_SYS_ADMIN) the test skips with its reason.
    if (report_from_new_pid_namespace([] { return std::string("made"); }) != "made")
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot make a PID namespace here (needs CAP_SYS_ADMIN)");
    // A side that ends early closes its ends of the pipes: the other's write
    // then fails with EPIPE and is reported, instead of a SIGPIPE ending the
    // whole test.
    struct IgnoredSigpipe {
        struct sigaction previous {};
        IgnoredSigpipe()
        {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &previous);
        }
        ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &previous, nullptr); }
        IgnoredSigpipe(const IgnoredSigpipe&) = delete;
        IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
    } const ignored_sigpipe;
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    // Each side always answers the other, so neither waits for ever.
    const auto writer = [&] {
        ::close(ready[0]);
        ::close(go[1]);
        OutputFile file;
        std::string outcome = "create: " + failure_of([&] { file.create("domino.set", 5); });
        if (file.is_open()) {
            file.write_at(0, " 3 \r\n", 5);
            file.flush();
        }
        const std::string temporary = (file.is_open() ? file.temporary_name() : std::string()) + "\n";
        if (::write(ready[1], temporary.data(), temporary.size()) != static_cast<ssize_t>(temporary.size()))
            return outcome + ", cannot report";
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1)
            return outcome + ", not told to go on";
        if (!file.is_open())
            return outcome;
        return "commit: " + failure_of([&] { file.commit(); });
    };
    const auto sweeper = [&] {
        ::close(ready[1]);
        ::close(go[0]);
        std::string temporary;
        char byte = 0;
        while (::read(ready[0], &byte, 1) == 1 && byte != '\n')
            temporary += byte;
        std::string outcome = "the writer made no temporary";
        if (!temporary.empty()) {
            remove_leftover_temporaries("domino.set");
            outcome = fs::exists(temporary) ? "kept" : "removed";
        }
        if (::write(go[1], "g", 1) != 1)
            outcome += ", cannot tell the writer";
        return outcome;
    };
    std::string writer_report;
    std::string sweeper_report;
    const bool inside = GetParam().writer_in_new_namespace;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const std::string report = report_from_new_pid_namespace(inside ? std::function<std::string()>(writer)
                                                                        : std::function<std::string()>(sweeper));
        ::_exit(report == "skip" ? 77 : 0);
    }
    (inside ? sweeper_report : writer_report) = inside ? sweeper() : writer();
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(go[0]);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot make a PID namespace here (needs CAP_SYS_ADMIN)");
    if (inside) {
        EXPECT_EQ(sweeper_report, "kept");
    } else {
        EXPECT_EQ(writer_report, "commit: no failure");
    }
    EXPECT_EQ(read_text("domino.set"), " 3 \r\n") << "the writer's save completes";
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "domino.set" });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Namespaces, PidNamespaceTest,
    ::testing::Values(NamespaceCase{ "writer_in_a_new_namespace", true },
                      // Here the writer's process id names no process the sweeper can see.
                      NamespaceCase{ "sweeper_in_a_new_namespace", false }),
    case_name<NamespaceCase>);
// clang-format on

// --- Through a link and as an ordinary user ----------------------------------------------------

// A settings file that is a link into a folder: the save writes in the
// target's folder, so the leftovers of earlier saves are there, and go.
TEST_F(FilesTest, SaveThroughALinkSweepsTheFolderOfItsTarget)
{
    fs::create_directory("sub");
    write_text("sub/real.set", "old");
    fs::create_symlink("sub/real.set", "domino.set");
    marked_leftover("sub/real.set.tmp1");
    marked_leftover("sub/real.set.tmp2");
    marked_leftover("sub/held.set.tmp3");
    marked_leftover("real.set.tmp4");
    const LockHolder live_writer({ "sub/real.set.tmp2" });
    replace_file_atomically("domino.set", "new");
    EXPECT_EQ(read_text("sub/real.set"), "new");
    EXPECT_TRUE(fs::is_symlink("domino.set"));
    std::vector<std::string> in_sub;
    for (const auto& entry : fs::directory_iterator("sub"))
        in_sub.push_back(entry.path().filename().string());
    std::sort(in_sub.begin(), in_sub.end());
    EXPECT_EQ(in_sub, (std::vector<std::string>{ "held.set.tmp3", "real.set", "real.set.tmp2" }));
    EXPECT_TRUE(fs::exists("real.set.tmp4")) << "not the folder of the link";
}

struct ForeignCase {
    const char* name;
    mode_t mode;
    bool held_by_its_owner;
    bool removed;
};

void PrintTo(const ForeignCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForeignTemporaryTest : public FilesTest, public ::testing::WithParamInterface<ForeignCase> {};

// Root's temporaries in a folder every user may write, swept by an
// ordinary user.
TEST_P(ForeignTemporaryTest, OrdinaryUsersSweepLeavesWhatItMayNotOpenOrLock)
{
    const ForeignCase& c = GetParam();
    if (::geteuid() != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("only root can leave a temporary of another user");
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    const std::string temporary = marked_leftover("domino.set.tmp1");
    ASSERT_EQ(::chmod(temporary.c_str(), c.mode), 0);
    std::optional<LockHolder> owner;
    if (c.held_by_its_owner)
        owner.emplace(std::vector<std::string>{ temporary });
    const std::string report = report_from_child([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
            return std::string("could not become an ordinary user");
        remove_leftover_temporaries("domino.set");
        return std::string(fs::exists(temporary) ? "kept" : "removed");
    });
    EXPECT_EQ(report, c.removed ? "removed" : "kept");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Owners, ForeignTemporaryTest,
    ::testing::Values(
        ForeignCase{ "held_by_its_live_owner", 0644, true, false },
        ForeignCase{ "unreadable_to_this_user", 0600, false, false },
        ForeignCase{ "dead_and_readable", 0644, false, true }),
    case_name<ForeignCase>);
// clang-format on

} // namespace
} // namespace domino::testing
