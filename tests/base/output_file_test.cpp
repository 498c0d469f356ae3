// Output files: the bytes reach the final name at the commit and not before,
// every other end leaves the earlier file and no temporary, a full disk or a
// size limit fails before any byte, the mode and owner of the file replaced
// are kept, and every failure names the final name. Also the resolution of
// the name a save writes.
#include "base/output_file.h"

#include "base/text_files.h"
#include "file_test_support.h"
#include "support/case_name.h"
#include "support/file_size_limit.h"

#include <cerrno>
#include <optional>
#include <tuple>
#include <utility>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace domino::testing {
namespace {

// "text (file name)" of the FileError that `action` throws, or "no failure".
std::string named_failure_of(const std::function<void()>& action)
{
    // Only a FileError becomes text; an exception of another type passes through and fails the
    // test that called.
    try {
        action();
    } catch (const FileError& failure) {
        return failure.text + " (" + failure.file_name + ")";
    }
    // Every real failure ends in a name in parentheses, so this text cannot be mistaken for one.
    return "no failure";
}

// The content of the open file, named or not.
std::string open_content(const OutputFile& file)
{
    return read_text("/proc/self/fd/" + std::to_string(file.descriptor()));
}

// --- The commit ----------------------------------------------------------------------

struct Write {
    // Counted from the start of the file. Writes are carried out in the order listed, not by
    // offset, so of two that overlap the later one wins.
    std::uint64_t offset;
    std::string bytes;
};

struct CommitCase {
    const char* name;
    std::string final_name;
    std::optional<std::string> old_content; // the earlier file, if any
    // Handed to create(). It may exceed what is written: 6 reserved with "ab" written at offset 1
    // still commits 6 bytes, the other four zero. With 0 the file is as long as its furthest
    // write.
    std::uint64_t reserve_bytes;
    std::vector<Write> writes;
    // The whole file, so a wrong length fails as well as a wrong byte.
    std::string expected;
};

// GoogleTest finds this overload by the type of its argument and prints a failing case by name;
// without it the parameter would appear as raw bytes.
void PrintTo(const CommitCase& c, std::ostream* out)
{
    *out << c.name;
}

// Bytes that no two offsets share by accident.
std::string lopsided_bytes(std::size_t size)
{
    // The values repeat only every 251 offsets, since 251 is prime and 131 is no multiple of it:
    // offsets 0, 1 and 2 give 7, 138 and 18. A piece boundary at 65536 falls 25 into a period,
    // where the byte is 19, so a second piece put at offset 0 by mistake would show.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131u + 7u) % 251u);
    return bytes;
}

// Each case with an unnamed temporary (this machine's file systems have
// them) and with a named one.
class CommitTest : public FilesTest, public ::testing::WithParamInterface<std::tuple<CommitCase, bool>> {};

TEST_P(CommitTest, FinalNameHasTheOldFileUntilTheCommitThenExactlyTheNewBytes)
{
    const CommitCase& c = std::get<0>(GetParam());
    const bool named = std::get<1>(GetParam());
    std::optional<NamedTemporaries> named_only;
    if (named)
        named_only.emplace();
    fs::create_directory("sub");
    if (c.old_content)
        write_text(c.final_name, *c.old_content);
    const std::string temporary = c.final_name + ".tmp1";
    {
        OutputFile file;
        file.create(c.final_name, c.reserve_bytes);
        EXPECT_TRUE(file.is_open());
        EXPECT_EQ(file.final_name(), c.final_name);
        EXPECT_EQ(file.unnamed(), !named);
        EXPECT_EQ(file.temporary_name(), named ? temporary : "") << "beside the final name, the first free one";
        EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}),
                  (c.old_content ? 1 : 0) + (named ? 1 : 0))
            << "an unnamed temporary is seen by nobody";
        for (const Write& w : c.writes) {
            file.write_at(w.offset, w.bytes.data(), w.bytes.size());
            file.start_writeback(w.offset, w.bytes.size());
        }
        file.flush();
        EXPECT_EQ(open_content(file), c.expected);
        if (c.old_content) {
            EXPECT_EQ(read_text(c.final_name), *c.old_content) << "replaced before the commit";
        } else {
            EXPECT_FALSE(fs::exists(c.final_name)) << "made before the commit";
        }
        file.commit();
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(read_text(c.final_name), c.expected);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "sub" });
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, CommitTest, ::testing::Combine(
    ::testing::Values(
        CommitCase{ "new_file", "sub/dom1_34.bmp", std::nullopt, 3, { { 0, "abc" } }, "abc" },
        CommitCase{ "longer_old_file_replaced", "sub/dom1_34.bmp", std::string(5000, 'x'), 3, { { 0, "abc" } },
                    "abc" },
        CommitCase{ "writes_out_of_file_order", "sub/dom4_34.bmp", "old", 10,
                    { { 5, "fghij" }, { 0, "abcde" } }, "abcdefghij" },
        CommitCase{ "later_write_over_earlier_bytes_wins", "sub/dom4_34.bmp", std::nullopt, 8,
                    { { 0, "abcdefgh" }, { 2, "XYZ" }, { 3, "q" } }, "abXqZfgh" },
        CommitCase{ "reserved_bytes_never_written_are_zeros", "sub/dom4_34.bmp", std::nullopt, 6, { { 1, "ab" } },
                    std::string("\0ab\0\0\0", 6) },
        CommitCase{ "unreserved_gap_is_zeros", "sub/dom4_34.bmp", std::nullopt, 0, { { 4, "x" } },
                    std::string("\0\0\0\0x", 5) },
        CommitCase{ "empty_file_replaces_one", "sub/domino.set", "old", 0, {}, "" },
        CommitCase{ "large_file_in_pieces", "sub/dom4_00.bmp", "old", 300001,
                    { { 0, lopsided_bytes(300001).substr(0, 65536) },
                      { 65536, lopsided_bytes(300001).substr(65536) } },
                    lopsided_bytes(300001) }),
    ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<CommitCase, bool>>& param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "_named" : "_unnamed");
    });
// clang-format on

// Two files of one name open at once in one process: the second's sweep
// leaves the first's temporary alone (it is locked and marked), and the last
// commit wins.
TEST_F(NamedFilesTest, SecondFileOfTheSameNameDoesNotSweepTheFirst)
{
    OutputFile first;
    OutputFile second;
    first.create("dom1_34.bmp");
    second.create("dom1_34.bmp");
    EXPECT_EQ(first.temporary_name(), "dom1_34.bmp.tmp1");
    EXPECT_EQ(second.temporary_name(), "dom1_34.bmp.tmp2");
    first.write_at(0, "first", 5);
    second.write_at(0, "second", 6);
    first.flush();
    first.commit();
    EXPECT_EQ(read_text("dom1_34.bmp"), "first");
    ASSERT_TRUE(fs::exists(second.temporary_name()));
    second.flush();
    second.commit();
    EXPECT_EQ(read_text("dom1_34.bmp"), "second");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "dom1_34.bmp" });
}

// A commit after writes that were never flushed flushes them itself.
TEST_F(FilesTest, CommitWithoutAFlushStillGivesTheBytes)
{
    OutputFile file;
    // Nothing is reserved, so the three bytes can come only from the write.
    file.create("domino.set", 0);
    file.write_at(0, "abc", 3);
    file.commit();
    EXPECT_EQ(read_text("domino.set"), "abc");
}

// --- Every other end ------------------------------------------------------------------

struct EndCase {
    const char* name;
    // Ends the open file some way other than a commit; the failure it meets.
    std::function<std::string(std::optional<OutputFile>& file)> end;
    // What `end` must return: "none" from an end that meets no failure, else the text and name of
    // the FileError.
    std::string failure;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtherEndTest : public FilesTest, public ::testing::WithParamInterface<EndCase> {};

// Each case starts from the same state, an earlier file and an open one with a reservation and two
// bytes written. It then ends the open file its own way, and the same checks follow.
TEST_P(OtherEndTest, LeavesTheEarlierFileAndNoTemporary)
{
    const std::string old_content = "BM an earlier file";
    write_text("dom1_34.bmp", old_content);
    // Held in an optional so that a case can destroy the object by a reset and the test can still
    // look at the files afterwards.
    std::optional<OutputFile> file(std::in_place);
    file->create("dom1_34.bmp", 64);
    file->write_at(0, "BM", 2);
    EXPECT_EQ(GetParam().end(file), GetParam().failure);
    EXPECT_EQ(read_text("dom1_34.bmp"), old_content);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "dom1_34.bmp" });
    // Nothing more reaches any file.
    if (file) {
        // Passed over only in the destructor case, where no object is left. An ended file still
        // knows its final name, which is why the failures below can carry it.
        EXPECT_FALSE(file->is_open());
        EXPECT_EQ(named_failure_of([&] { file->write_at(0, "x", 1); }), "Path/File access error (dom1_34.bmp)");
        EXPECT_EQ(named_failure_of([&] { file->flush(); }), "Path/File access error (dom1_34.bmp)");
        EXPECT_EQ(named_failure_of([&] { file->commit(); }), "Path/File access error (dom1_34.bmp)");
        file->abandon(); // a second end does nothing
    }
    // Listed a second time because the refused calls above must not have made a temporary again.
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "dom1_34.bmp" });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ends, OtherEndTest,
    ::testing::Values(
        EndCase{ "abandon", [](std::optional<OutputFile>& file) { file->abandon(); return std::string("none"); },
                 "none" },
        EndCase{ "destructor", [](std::optional<OutputFile>& file) { file.reset(); return std::string("none"); },
                 "none" },
        // The process may write no more than 1 KiB to a file.
        EndCase{ "failed_write",
                 [](std::optional<OutputFile>& file) {
                     const std::string large(4096, 'x');
                     const FileSizeLimit limit(1024);
                     return named_failure_of([&] { file->write_at(0, large.data(), large.size()); });
                 },
                 "Overflow (dom1_34.bmp)" },
        EndCase{ "failed_write_far_past_the_largest_offset",
                 [](std::optional<OutputFile>& file) {
                     return named_failure_of([&] { file->write_at(~std::uint64_t{ 0 } - 1, "xy", 2); });
                 },
                 "Overflow (dom1_34.bmp)" },
        // A new file of the same name abandons the open one first.
        EndCase{ "created_again",
                 [](std::optional<OutputFile>& file) {
                     file->create("dom1_34.bmp");
                     EXPECT_EQ(directory_listing().size(), file->unnamed() ? 1u : 2u);
                     file->abandon();
                     return std::string("none");
                 },
                 "none" }),
    case_name<EndCase>);
// clang-format on

TEST_F(FilesTest, FailedRenameKeepsWhatStandsAtTheFinalNameAndRemovesTheTemporary)
{
    // A directory that is not empty cannot be replaced by renaming a file over it. Create, write
    // and flush all succeed, and only the last step of the commit fails.
    fs::create_directory("dom1_34.bmp");
    write_text("dom1_34.bmp/keep", "kept");
    OutputFile file;
    file.create("dom1_34.bmp");
    file.write_at(0, "BM", 2);
    file.flush();
    EXPECT_EQ(named_failure_of([&] { file.commit(); }), "Path/File access error (dom1_34.bmp)");
    // A failed commit is an end too: the file is closed and cannot be committed again.
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "dom1_34.bmp" });
    EXPECT_EQ(read_text("dom1_34.bmp/keep"), "kept");
}

TEST_F(FilesTest, CreateInAMissingFolderIsPathNotFound)
{
    OutputFile file;
    // The failure names the file the caller asked for, not the temporary beside it.
    EXPECT_EQ(named_failure_of([&] { file.create("missing/dom1_34.bmp", 10); }),
              "Path not found (missing/dom1_34.bmp)");
    EXPECT_FALSE(file.is_open());
}

// --- Failures before any byte ---------------------------------------------------------

struct LimitCase {
    const char* name;
    bool small_file_system; // else a limit on the size of a file
    std::uint64_t reserve_bytes;
    std::uint64_t write_bytes;
    // Only the line for the step that fails. The lines about the old file and what is left are the
    // same in every case, and the test adds them.
    std::string report;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class LimitTest : public FilesTest, public ::testing::WithParamInterface<LimitCase> {};

// In a child of its own: the small file system is mounted in a private
// mount namespace, the size limit stays with the child.
TEST_P(LimitTest, FailsAtTheReservationOrTheWriteAndLeavesTheEarlierFile)
{
    const LimitCase& c = GetParam();
    // Taken before the child starts, since the child mounts over this very path.
    const std::string target = directory().string();
    const std::string report = report_from_child([&] {
        std::optional<FileSizeLimit> limit;
        if (c.small_file_system) {
            // The order matters. The child first gets its own mount namespace and makes every
            // mount in it private, or the new one could spread to the rest of the system. It then
            // mounts 64 KiB over the test's directory, and must change into it again, because its
            // working directory is still the one underneath.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64k") != 0 || ::chdir(target.c_str()) != 0)
                return std::string("skip");
            // Written after the mount, which would hide a file made before it.
            write_text("dom1_34.bmp", "old");
        } else {
            write_text("dom1_34.bmp", "old");
            limit.emplace(64 * 1024);
        }
        std::string lines;
        OutputFile file;
        const std::string created = named_failure_of([&] { file.create("dom1_34.bmp", c.reserve_bytes); });
        // The write is tried only after a successful create, so the report also shows at which of
        // the two steps the space or the limit was met.
        if (created != "no failure") {
            lines += "create: " + created + "\n";
        } else {
            const std::string bytes(static_cast<std::size_t>(c.write_bytes), 'x');
            lines += "write: " + named_failure_of([&] { file.write_at(0, bytes.data(), bytes.size()); }) + "\n";
        }
        limit.reset();
        lines += "old: " + read_text("dom1_34.bmp") + "\n";
        // The file object is still alive here, so a temporary missing from this list was removed
        // by the failure itself and not by the destructor.
        for (const auto& name : directory_listing())
            lines += "left: " + name + "\n";
        return lines;
    });
    if (report == "skip")
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot mount a small file system here");
    // For a full disk at the reservation the whole report is "create: Disk full (dom1_34.bmp)",
    // "old: old" and "left: dom1_34.bmp", a line each.
    EXPECT_EQ(report, c.report + "old: old\nleft: dom1_34.bmp\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, LimitTest,
    ::testing::Values(
        LimitCase{ "full_disk_at_the_reservation", true, mib, 0, "create: Disk full (dom1_34.bmp)\n" },
        LimitCase{ "full_disk_at_a_write_where_nothing_was_reserved", true, 0, mib,
                   "write: Disk full (dom1_34.bmp)\n" },
        LimitCase{ "size_limit_at_the_reservation", false, mib, 0, "create: Overflow (dom1_34.bmp)\n" },
        LimitCase{ "size_limit_at_a_write_where_nothing_was_reserved", false, 0, mib,
                   "write: Overflow (dom1_34.bmp)\n" },
        LimitCase{ "reservation_beyond_any_file", false, ~std::uint64_t{ 0 }, 0,
                   "create: Overflow (dom1_34.bmp)\n" }),
    case_name<LimitCase>);
// clang-format on

// --- Mode, owner and group --------------------------------------------------------------

struct KeptCase {
    const char* name;
    mode_t umask_bits;
    // An int and not a mode_t, which is unsigned and could not hold the -1.
    int old_mode; // -1: no file before
    // This and the group count only where needs_root is set; the other cases use the ids of the
    // running process.
    uid_t old_owner;
    gid_t old_group;
    mode_t expected_mode;
    bool needs_root; // the old file belongs to another user
};

void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptTest : public FilesTest, public ::testing::WithParamInterface<KeptCase> {};

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

TEST_P(KeptTest, NewFileTakesTheUmaskAndAReplacedOneKeepsModeOwnerAndGroup)
{
    const KeptCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("only root can give a file to another user");
    const uid_t owner = c.needs_root ? c.old_owner : ::geteuid();
    const gid_t group = c.needs_root ? c.old_group : ::getegid();
    if (c.old_mode >= 0) {
        write_text("dom1_34.bmp", "old");
        // Before the chmod, because a change of owner can clear the setuid and setgid bits that
        // the 07755 case needs on the old file.
        ASSERT_EQ(::chown("dom1_34.bmp", owner, group), 0);
        ASSERT_EQ(::chmod("dom1_34.bmp", static_cast<mode_t>(c.old_mode)), 0);
    }
    // The umask belongs to the whole process, so it is changed only around the save and put back
    // before the checks.
    const mode_t saved = ::umask(c.umask_bits);
    {
        OutputFile file;
        file.create("dom1_34.bmp", 3);
        file.write_at(0, "new", 3);
        file.flush();
        file.commit();
    }
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat("dom1_34.bmp", &info), 0);
    // The mask takes in setuid, setgid and sticky, so a special bit that was kept would show. A
    // new file starts from 0666 less the umask: 022 gives 0644 and 077 gives 0600.
    EXPECT_EQ(info.st_mode & 07777, c.expected_mode);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(read_text("dom1_34.bmp"), "new");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, KeptTest,
    ::testing::Values(
        KeptCase{ "new_file_umask_022", 022, -1, 0, 0, 0644, false },
        KeptCase{ "new_file_umask_077", 077, -1, 0, 0, 0600, false },
        KeptCase{ "new_file_umask_0", 0, -1, 0, 0, 0666, false },
        KeptCase{ "mode_0600_kept_over_umask_022", 022, 0600, 0, 0, 0600, false },
        KeptCase{ "mode_0640_kept_over_umask_0", 0, 0640, 0, 0, 0640, false },
        KeptCase{ "mode_0400_kept", 022, 0400, 0, 0, 0400, false },
        // No save makes a file setuid, setgid or sticky.
        KeptCase{ "special_bits_dropped", 022, 07755, 0, 0, 0755, false },
        KeptCase{ "another_users_file_as_root", 022, 0640, nobody, nogroup, 0640, true },
        KeptCase{ "another_group_as_root", 077, 0664, 0, nogroup, 0664, true },
        KeptCase{ "another_users_unreadable_file_as_root", 022, 0, nobody, nogroup, 0, true }),
    case_name<KeptCase>);
// clang-format on

// --- The name a save writes -------------------------------------------------------------

struct ResolveCase {
    const char* name;
    // Runs inside the test's directory once "sub" exists, so links and files can be put there by
    // relative name.
    std::function<void()> make;
    std::string given;
    std::string outcome; // the file reached, or the failure and the name it names
};

void PrintTo(const ResolveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResolveTest : public FilesTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, FollowsLinksAndRefusesWhatIsNoFileToReplace)
{
    const ResolveCase& c = GetParam();
    fs::create_directory("sub");
    c.make();
    std::string outcome;
    try {
        const fs::path reached = resolve_output_name(c.given);
        // Both paths are made absolute and free of links before they are compared, so the outcome
        // does not depend on where the test's directory lies. The weak form is needed because the
        // file reached may not exist yet.
        outcome =
            fs::weakly_canonical(fs::absolute(reached)).lexically_relative(fs::weakly_canonical(directory())).string();
    } catch (const FileError& failure) {
        // The same form as named_failure_of, which cannot serve here because it drops the name
        // returned on success.
        outcome = failure.text + " (" + failure.file_name + ")";
    }
    EXPECT_EQ(outcome, c.outcome);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, ResolveTest,
    ::testing::Values(
        ResolveCase{ "missing_file", [] {}, "domino.set", "domino.set" },
        ResolveCase{ "regular_file", [] { write_text("domino.set", "x"); }, "domino.set", "domino.set" },
        ResolveCase{ "link_to_a_file", [] { write_text("sub/real.set", "x"); fs::create_symlink("sub/real.set", "domino.set"); },
                     "domino.set", "sub/real.set" },
        ResolveCase{ "chain_to_a_missing_file",
                     [] { fs::create_symlink("sub/link.set", "domino.set"); fs::create_symlink("real.set", "sub/link.set"); },
                     "domino.set", "sub/real.set" },
        ResolveCase{ "directory", [] { fs::create_directory("domino.set"); }, "domino.set",
                     "Path/File access error (domino.set)" },
        ResolveCase{ "link_to_a_directory", [] { fs::create_symlink("sub", "domino.set"); }, "domino.set",
                     "Path/File access error (domino.set)" },
        ResolveCase{ "pipe", [] { ::mkfifo("domino.set", 0644); }, "domino.set",
                     "Path/File access error (domino.set)" },
        ResolveCase{ "link_to_a_pipe", [] { ::mkfifo("sub/pipe", 0644); fs::create_symlink("sub/pipe", "domino.set"); },
                     "domino.set", "Path/File access error (domino.set)" },
        ResolveCase{ "link_to_a_device", [] { fs::create_symlink("/dev/null", "domino.set"); }, "domino.set",
                     "Path/File access error (domino.set)" },
        ResolveCase{ "link_loop", [] { fs::create_symlink("b.set", "domino.set"); fs::create_symlink("domino.set", "b.set"); },
                     "domino.set", "Path/File access error (domino.set)" },
        ResolveCase{ "below_a_file", [] { write_text("plain", "x"); }, "plain/domino.set",
                     "Path not found (plain/domino.set)" }),
    case_name<ResolveCase>);
// clang-format on

// Root may write any file, so an ordinary user meets the file's own mode.
TEST_F(FilesTest, FileThisUserMayNotWriteIsRefused)
{
    write_text("domino.set", "old");
    ASSERT_EQ(::chmod("domino.set", 0444), 0);
    // Anyone may now make and rename files in this directory, which is all a replacement by rename
    // needs. Only the file's own mode 0444 is left to forbid the save.
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    const std::string report = report_from_child([] {
        // The group goes first, since a process that has given up root may no longer change it.
        // This happens in a child because the step cannot be taken back. If it fails, the text
        // returned does not match the expected report and the test fails.
        if (::geteuid() == 0 && (::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
            return std::string("could not become an ordinary user");
        return named_failure_of([] { resolve_output_name("domino.set"); });
    });
    EXPECT_EQ(report, "Permission denied (domino.set)");
}

// An ordinary user's save keeps the group of the file it replaces wherever
// the user may give a file to it (a member of it), as a rewrite in place
// would; else the file takes the user's own group.
TEST_F(FilesTest, OrdinaryUsersSaveKeepsTheGroupItBelongsTo)
{
    if (::geteuid() != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("only root can set up another user's file");
    constexpr gid_t users = 100;
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    for (const bool member : { true, false }) {
        SCOPED_TRACE(member ? "a member of the group" : "no member");
        write_text("domino.set", "old");
        ASSERT_EQ(::chown("domino.set", nobody, users), 0);
        ASSERT_EQ(::chmod("domino.set", 0664), 0);
        const std::string report = report_from_child([member] {
            const gid_t groups[] = { users };
            if (::setgroups(member ? 1 : 0, groups) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
                return std::string("could not become an ordinary user");
            return failure_of([] {
                OutputFile file;
                file.create("domino.set", 3);
                file.write_at(0, "new", 3);
                file.commit();
            });
        });
        EXPECT_EQ(report, "no failure");
        struct stat info {};
        ASSERT_EQ(::stat("domino.set", &info), 0);
        EXPECT_EQ(info.st_uid, nobody);
        EXPECT_EQ(info.st_gid, member ? users : nogroup);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        EXPECT_EQ(read_text("domino.set"), "new");
    }
}

// --- The earlier file of a file left out --------------------------------------------------

// What a save would replace goes: the file, or the end of a link (the link
// stays, as a save keeps it); nothing where there is no file; refused where
// a save would be refused.
TEST_F(FilesTest, EarlierFileGoesWhereASaveWouldReplaceIt)
{
    write_text("dom1_34.nc", "earlier");
    EXPECT_TRUE(remove_earlier_file("dom1_34.nc"));
    EXPECT_FALSE(fs::exists("dom1_34.nc"));
    EXPECT_FALSE(remove_earlier_file("dom1_34.nc")) << "none is there any more";

    fs::create_directory("sub");
    write_text("sub/real.nc", "earlier");
    fs::create_symlink("sub/real.nc", "dom1_34.nc");
    EXPECT_TRUE(remove_earlier_file("dom1_34.nc"));
    EXPECT_FALSE(fs::exists("sub/real.nc"));
    EXPECT_TRUE(fs::is_symlink("dom1_34.nc"));
    EXPECT_FALSE(remove_earlier_file("dom1_34.nc")) << "a link to a missing file";

    fs::create_directory("dom1_34.dxf");
    EXPECT_EQ(named_failure_of([] { remove_earlier_file("dom1_34.dxf"); }), "Path/File access error (dom1_34.dxf)");
    EXPECT_TRUE(fs::is_directory("dom1_34.dxf"));
}

// --- Links in shared folders ------------------------------------------------------------

struct SharedLinkCase {
    const char* name;
    mode_t folder_mode;  // of "shared", owned by root unless...
    uid_t folder_owner;  // ...another owner is given
    uid_t link_owner;    // of the link shared/domino.set (or shared/sub)
    bool through_folder; // the link is a folder on the way: shared/sub -> ../private
    bool refused;
};

void PrintTo(const SharedLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedLinkTest : public FilesTest, public ::testing::WithParamInterface<SharedLinkCase> {};

// Root writes through a link another user made in a folder every user may
// write, to a file in a folder only root may enter: refused as the kernel's
// own rule for such links refuses it, whatever the system's setting says, and
// the target stays untouched.
TEST_P(SharedLinkTest, LinkIsFollowedOnlyWhereTheKernelWould)
{
    const SharedLinkCase& c = GetParam();
    if (::geteuid() != 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("only root can make another user's link");
    fs::create_directory("private");
    ASSERT_EQ(::chmod("private", 0700), 0);
    write_text("private/domino.set", "root's");
    fs::create_directory("shared");
    ASSERT_EQ(::chown("shared", c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod("shared", c.folder_mode), 0);
    const std::string link = c.through_folder ? "shared/sub" : "shared/domino.set";
    fs::create_symlink(c.through_folder ? "../private" : "../private/domino.set", link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const std::string given = c.through_folder ? "shared/sub/domino.set" : "shared/domino.set";

    const std::string failure = failure_of([&] { replace_file_atomically(given, "new"); });
    EXPECT_EQ(failure, c.refused ? "Permission denied" : "no failure");
    EXPECT_EQ(read_text("private/domino.set"), c.refused ? "root's" : "new");
    if (c.refused) {
        // Nor does a file left out remove it.
        EXPECT_EQ(failure_of([&] { remove_earlier_file(given); }), "Permission denied");
        EXPECT_EQ(read_text("private/domino.set"), "root's");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(std::distance(fs::directory_iterator("private"), fs::directory_iterator{}), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, SharedLinkTest,
    ::testing::Values(
        SharedLinkCase{ "another_users_link_in_a_sticky_shared_folder", 01777, 0, nobody, false, true },
        SharedLinkCase{ "another_users_link_to_a_folder_on_the_way", 01777, 0, nobody, true, true },
        SharedLinkCase{ "own_link_in_a_sticky_shared_folder", 01777, 0, 0, false, false },
        SharedLinkCase{ "folder_owners_link_in_its_sticky_shared_folder", 01777, nobody, nobody, false, false },
        SharedLinkCase{ "another_users_link_in_a_shared_folder_without_the_sticky_bit", 0777, 0, nobody, false, false },
        SharedLinkCase{ "another_users_link_in_a_sticky_folder_only_its_owner_writes", 01755, 0, nobody, false, false }),
    case_name<SharedLinkCase>);
// clang-format on

} // namespace
} // namespace domino::testing
