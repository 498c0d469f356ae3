// Text files: reads of a file's start, and the atomic replacement that keeps
// the old file when a save fails.
#include "base/text_files.h"

#include "file_test_support.h"
#include "support/file_size_limit.h"
#include "support/lock_holder.h"

#include <cerrno>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace domino::testing {
namespace {

// --- Reads of a file's start ---------------------------------------------------------

// Far more than any file of these tests holds.
constexpr std::uint64_t large_limit = 16 * mib;

using ReadFileStartTest = FilesTest;

TEST_F(ReadFileStartTest, ReturnsEveryByteUnchanged)
{
    std::string large(200 * 1024 + 7, '\0'); // more than one read buffer
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131u) % 251u);
    // clang-format off
    const std::string contents[] = {
        "",
        " 3 \r\n 4 \r\n",
        std::string("a\0b\r\n\xff\r", 7),
        "\n\r\r\n no line end",
        large,
    };
    // clang-format on
    for (const auto& content : contents) {
        write_text("domino.set", content);
        EXPECT_EQ(read_file_start("domino.set", large_limit), content) << "length " << content.size();
    }
}

TEST_F(ReadFileStartTest, FailuresCarryTheirReportText)
{
    write_text("plain", "x");
    fs::create_directory("folder");
    write_text("folder/inside", "x");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // clang-format off
    const struct {
        const char* name;
        std::string_view text;
    } cases[] = {
        {"domino.set", "Path not found"},
        {"missing/domino.set", "Path not found"},
        {"plain/domino.set", "Path not found"},
        {"folder", "Path/File access error"},
        {"pipe", "Path/File access error"}, // refused at once, never waits for a writer
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(failure_of([&] { read_file_start(c.name, large_limit); }), c.text) << c.name;
}

TEST_F(ReadFileStartTest, StartOfAFileIsCutAtItsLimit)
{
    write_text("small", "abc\r\ndef");
    EXPECT_EQ(read_file_start("small", 100), "abc\r\ndef");
    EXPECT_EQ(read_file_start("small", 8), "abc\r\ndef");
    EXPECT_EQ(read_file_start("small", 4), "abc\r");
    EXPECT_EQ(read_file_start("small", 0), "");
    {
        // Sparse, so it costs no disk space.
        write_text("huge", "");
        fs::resize_file("huge", large_limit + 1);
    }
    EXPECT_EQ(read_file_start("huge", large_limit).size(), large_limit);
}

// --- Atomic replacement ---------------------------------------------------------------

using ReplaceFileTest = FilesTest;

TEST_F(ReplaceFileTest, WritesExactlyTheContentAndLeavesNothingElse)
{
    const std::string settings = " 3 \r\n 4 \r\n 15 \r\n-2.5 \r\n";
    const struct {
        const char* old_content; // nullptr: no file before
        std::string content;
    } cases[] = {
        { nullptr, settings },
        { "a much longer old file than the new content, which must not survive", settings },
        { "old", "" },
        { "", std::string("\0\xff\r\n", 4) },
    };
    for (const auto& c : cases) {
        fs::remove("domino.set");
        if (c.old_content != nullptr)
            write_text("domino.set", c.old_content);
        replace_file_atomically("domino.set", c.content);
        EXPECT_EQ(read_text("domino.set"), c.content);
        EXPECT_EQ(directory_listing(), std::vector<std::string>{ "domino.set" });
    }
}

TEST_F(ReplaceFileTest, NewFileTakesTheUmaskAndReplacedFileKeepsItsMode)
{
    // clang-format off
    const struct {
        mode_t umask_bits;
        int old_mode; // -1: no file before
        fs::perms expected;
    } cases[] = {
        {022, -1, static_cast<fs::perms>(0644)},
        {077, -1, static_cast<fs::perms>(0600)},
        {0, -1, static_cast<fs::perms>(0666)},
        {022, 0600, static_cast<fs::perms>(0600)},
        {0, 0640, static_cast<fs::perms>(0640)},
    };
    // clang-format on
    for (const auto& c : cases) {
        fs::remove("domino.set");
        if (c.old_mode >= 0) {
            write_text("domino.set", "old");
            ASSERT_EQ(::chmod("domino.set", static_cast<mode_t>(c.old_mode)), 0);
        }
        const mode_t saved = ::umask(c.umask_bits);
        replace_file_atomically("domino.set", " 1 \r\n");
        ::umask(saved);
        EXPECT_EQ(fs::status("domino.set").permissions(), c.expected)
            << "umask " << c.umask_bits << " old mode " << c.old_mode;
    }
}

TEST_F(ReplaceFileTest, WorksInASubdirectory)
{
    fs::create_directory("sub");
    replace_file_atomically("sub/domino.set", "abc\r\n");
    EXPECT_EQ(read_text("sub/domino.set"), "abc\r\n");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "sub" });
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}), 1);
}

TEST_F(ReplaceFileTest, SymbolicLinkStaysAndItsTargetIsReplaced)
{
    fs::create_directory("sub");
    write_text("sub/real.set", " 5 \r\n");
    fs::create_symlink("sub/real.set", "domino.set");
    replace_file_atomically("domino.set", " 6 \r\n");
    EXPECT_TRUE(fs::is_symlink("domino.set"));
    EXPECT_EQ(read_text("sub/real.set"), " 6 \r\n");
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "domino.set", "sub" }));
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}), 1);
}

TEST_F(ReplaceFileTest, LinkToAMissingFileStaysAndTheFileIsMade)
{
    // Two links, the second relative to its own folder, ending at no file.
    fs::create_directory("sub");
    fs::create_symlink("sub/link.set", "domino.set");
    fs::create_symlink("real.set", "sub/link.set");
    replace_file_atomically("domino.set", " 6 \r\n");
    EXPECT_TRUE(fs::is_symlink("domino.set"));
    EXPECT_TRUE(fs::is_symlink("sub/link.set"));
    EXPECT_EQ(read_text("sub/real.set"), " 6 \r\n");
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "domino.set", "sub" }));

    // A link into a folder that does not exist cannot be followed: the save
    // fails and the link stays.
    fs::create_symlink("missing/real.set", "other.set");
    EXPECT_EQ(failure_of([] { replace_file_atomically("other.set", "x"); }), "Path not found");
    EXPECT_TRUE(fs::is_symlink("other.set"));
}

TEST_F(ReplaceFileTest, WriteProtectedFileIsNotReplaced)
{
    write_text("domino.set", "old");
    ASSERT_EQ(::chmod("domino.set", 0444), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(failure_of([] { replace_file_atomically("domino.set", "new"); }), "Permission denied");
    } else {
        // Root may write any file: the attempt is made by an ordinary user, in a
        // directory that user may write, so only the file's own mode forbids it.
        ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
        const std::string report = report_from_child([] {
            constexpr uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return std::string("could not become an ordinary user");
            return failure_of([] { replace_file_atomically("domino.set", "new"); });
        });
        EXPECT_EQ(report, "Permission denied");
    }
    EXPECT_EQ(read_text("domino.set"), "old");
}

TEST_F(ReplaceFileTest, MissingDirectoryIsPathNotFound)
{
    EXPECT_EQ(failure_of([] { replace_file_atomically("missing/domino.set", "x"); }), "Path not found");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{});
}

TEST_F(ReplaceFileTest, FailedSaveKeepsTheOldFileWholeAndRemovesTheTemporary)
{
    // The name a non-empty directory: the rename fails after everything else.
    fs::create_directory("domino.set");
    write_text("domino.set/keep", "kept");
    EXPECT_EQ(failure_of([] { replace_file_atomically("domino.set", " 3 \r\n"); }), "Path/File access error");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{ "domino.set" });
    EXPECT_EQ(read_text("domino.set/keep"), "kept");

    // A write that fails part of the way through: the content is larger than
    // the process may write.
    const std::string old_content = " 3 \r\n 4 \r\n 15 \r\n";
    write_text("other.set", old_content);
    const std::string content(256 * 1024, 'x');
    std::string failure;
    {
        FileSizeLimit limit(64 * 1024);
        failure = failure_of([&] { replace_file_atomically("other.set", content); });
    }
    EXPECT_EQ(failure, "Overflow");
    EXPECT_EQ(read_text("other.set"), old_content);
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "domino.set", "other.set" }));
}

TEST_F(ReplaceFileTest, TemporaryNameInTheWayIsPassedOver)
{
    // Anything of a temporary's name, even a directory, does not stop the
    // save with a named temporary: the next name is taken.
    const NamedTemporaries named;
    const std::string blocked = "domino.set.tmp1";
    fs::create_directory(blocked);
    write_text(blocked + "/x", "x");
    write_text("domino.set", "old");
    replace_file_atomically("domino.set", "new\r\n");
    EXPECT_EQ(read_text("domino.set"), "new\r\n");
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "domino.set", blocked }));
    EXPECT_EQ(read_text(blocked + "/x"), "x");
}

// Before the save, the leftovers of killed saves of the same file go (marked
// as this program's, held by nobody); a user's file of a temporary's name, a
// running save's temporary and anything of another name stay.
TEST_F(ReplaceFileTest, LeftoversOfKilledSavesGoAndEverythingElseStays)
{
    const std::vector<std::string> gone = { marked_leftover("domino.set.tmp1"), marked_leftover("domino.set.tmp16") };
    // The temporaries of a save still running: its process holds them locked.
    const std::string running = marked_leftover("domino.set.tmp3");
    const std::vector<std::string> kept = {
        "domino.set.tmp2", // the user's own, without the mark
        "domino.set.tmp",  "domino.set.tmp12a", "domino.set.tmp17", "other.set.tmp4", "xdomino.set.tmp5",
    };
    for (const auto& name : kept)
        write_text(name, "keep");
    for (const auto& name : { "other.set.tmp4", "xdomino.set.tmp5", "domino.set.tmp17" })
        ASSERT_TRUE(set_temporary_mark(name));
    // A directory of a leftover's name is no file of a save: it stays too.
    fs::create_directory("domino.set.tmp5");

    const LockHolder running_save({ running });
    {
        // The named temporary too: it takes the first name free.
        const NamedTemporaries named;
        replace_file_atomically("domino.set", "new\r\n");
    }

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), { "domino.set", "domino.set.tmp3", "domino.set.tmp5" });
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_listing(), expected);
    EXPECT_EQ(read_text("domino.set"), "new\r\n");
    EXPECT_EQ(read_text("domino.set.tmp2"), "keep");
}

} // namespace
} // namespace domino::testing
