// File access: the report text of each errno, whole-file reads, the atomic
// replacement that keeps the old file when a save fails, and mapped files
// created at full size whose bytes are changed in place across windows: the
// queued changes end as if applied in their order, whatever the list's bound,
// a read sees them, and a failure to apply them is reported at the close and
// keeps what was applied before.
#include "base/files.h"
#include "support/child_report.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace domino {
namespace {

using testing::FileSizeLimit;
using testing::report_from_child;

namespace fs = std::filesystem;

constexpr std::uint64_t mib = 1024u * 1024u;

void write_raw(const std::string& name, const std::string& content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << name;
}

std::string read_raw(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in the current directory, sorted.
std::vector<std::string> directory_listing()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The text of the FileError that `action` throws, or "no failure".
std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& failure) {
        return failure.text;
    }
    return "no failure";
}

// One byte read straight from the file, bypassing MappedFile.
int byte_on_disk(const std::string& name, std::uint64_t offset)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    unsigned char value = 0;
    const ssize_t got = ::pread(fd, &value, 1, static_cast<off_t>(offset));
    ::close(fd);
    return got == 1 ? value : -1;
}

// Each test runs in a fresh directory of its own.
class FilesTest : public testing::TempDirTest {};

// --- Report texts ---------------------------------------------------------------

TEST(FailureTextTest, EveryErrnoGetsItsReportText)
{
    const struct {
        int errno_value;
        std::string_view text;
    } cases[] = {
        {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},
        {EMFILE, "Too many files"},     {ENFILE, "Too many files"},
        {ENOENT, "Path not found"},     {ENOTDIR, "Path not found"},
        {EACCES, "Permission denied"},  {EPERM, "Permission denied"},
        {EROFS, "Permission denied"},   {EIO, "Device I/O error"},
        {EOVERFLOW, "Overflow"},        {EFBIG, "Overflow"},
        {ERANGE, "Overflow"},           {EISDIR, "Path/File access error"},
        {EEXIST, "Path/File access error"}, {ENOMEM, "Path/File access error"},
        {EINVAL, "Path/File access error"}, {0, "Path/File access error"},
        {-1, "Path/File access error"},     {100000, "Path/File access error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_text(c.errno_value), c.text) << "errno " << c.errno_value;
}

TEST(FailureTextTest, ThrownErrorCarriesTheText)
{
    EXPECT_EQ(failure_of([] { throw_file_error(ENOSPC); }), "Disk full");
    EXPECT_EQ(failure_of([] { throw_file_error(EBADF); }), "Path/File access error");
}

// --- Whole-file reads -------------------------------------------------------------

using ReadWholeFileTest = FilesTest;

TEST_F(ReadWholeFileTest, ReturnsEveryByteUnchanged)
{
    std::string large(200 * 1024 + 7, '\0'); // more than one read buffer
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131u) % 251u);
    const std::string contents[] = {
        "",
        " 3 \r\n 4 \r\n",
        std::string("a\0b\r\n\xff\r", 7),
        "\n\r\r\n no line end",
        large,
    };
    for (const auto& content : contents) {
        write_raw("domino.set", content);
        EXPECT_EQ(read_whole_file("domino.set"), content) << "length " << content.size();
    }
}

TEST_F(ReadWholeFileTest, FailuresCarryTheirReportText)
{
    write_raw("plain", "x");
    fs::create_directory("folder");
    write_raw("folder/inside", "x");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    {
        // Sparse, so it costs no disk space.
        std::ofstream("huge").close();
        fs::resize_file("huge", max_whole_file_bytes + 1);
    }
    const struct {
        const char* name;
        std::string_view text;
    } cases[] = {
        {"domino.set", "Path not found"},
        {"missing/domino.set", "Path not found"},
        {"plain/domino.set", "Path not found"},
        {"folder", "Path/File access error"},
        {"pipe", "Path/File access error"}, // refused at once, never waits for a writer
        {"huge", "Overflow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of([&] { read_whole_file(c.name); }), c.text) << c.name;
}

TEST_F(ReadWholeFileTest, StartOfAFileIsCutAtItsLimit)
{
    write_raw("small", "abc\r\ndef");
    EXPECT_EQ(read_file_start("small", 100), "abc\r\ndef");
    EXPECT_EQ(read_file_start("small", 4), "abc\r");
    {
        std::ofstream("huge").close();
        fs::resize_file("huge", max_whole_file_bytes + 1);
    }
    EXPECT_EQ(read_file_start("huge", max_whole_file_bytes).size(), max_whole_file_bytes);
    EXPECT_EQ(failure_of([&] { read_file_start("missing", 10); }), "Path not found");
    fs::create_directory("folder");
    EXPECT_EQ(failure_of([&] { read_file_start("folder", 10); }), "Path/File access error");
}

TEST_F(ReadWholeFileTest, FileAtTheSizeLimitIsRead)
{
    std::ofstream("big").close();
    fs::resize_file("big", max_whole_file_bytes);
    EXPECT_EQ(read_whole_file("big").size(), max_whole_file_bytes);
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
        {nullptr, settings},
        {"a much longer old file than the new content, which must not survive", settings},
        {"old", ""},
        {"", std::string("\0\xff\r\n", 4)},
    };
    for (const auto& c : cases) {
        fs::remove("domino.set");
        if (c.old_content != nullptr)
            write_raw("domino.set", c.old_content);
        replace_file_atomically("domino.set", c.content);
        EXPECT_EQ(read_raw("domino.set"), c.content);
        EXPECT_EQ(directory_listing(), std::vector<std::string>{"domino.set"});
    }
}

TEST_F(ReplaceFileTest, NewFileTakesTheUmaskAndReplacedFileKeepsItsMode)
{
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
    for (const auto& c : cases) {
        fs::remove("domino.set");
        if (c.old_mode >= 0) {
            write_raw("domino.set", "old");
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
    EXPECT_EQ(read_raw("sub/domino.set"), "abc\r\n");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"sub"});
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}), 1);
}

TEST_F(ReplaceFileTest, SymbolicLinkStaysAndItsTargetIsReplaced)
{
    fs::create_directory("sub");
    write_raw("sub/real.set", " 5 \r\n");
    fs::create_symlink("sub/real.set", "domino.set");
    replace_file_atomically("domino.set", " 6 \r\n");
    EXPECT_TRUE(fs::is_symlink("domino.set"));
    EXPECT_EQ(read_raw("sub/real.set"), " 6 \r\n");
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
    EXPECT_EQ(read_raw("sub/real.set"), " 6 \r\n");
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "domino.set", "sub" }));

    // A link into a folder that does not exist cannot be followed: the save
    // fails and the link stays.
    fs::create_symlink("missing/real.set", "other.set");
    EXPECT_EQ(failure_of([] { replace_file_atomically("other.set", "x"); }), "Path not found");
    EXPECT_TRUE(fs::is_symlink("other.set"));
}

TEST_F(ReplaceFileTest, WriteProtectedFileIsNotReplaced)
{
    write_raw("domino.set", "old");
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
    EXPECT_EQ(read_raw("domino.set"), "old");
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
    write_raw("domino.set/keep", "kept");
    EXPECT_EQ(failure_of([] { replace_file_atomically("domino.set", " 3 \r\n"); }),
              "Path/File access error");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"domino.set"});
    EXPECT_EQ(read_raw("domino.set/keep"), "kept");

    // A write that fails part of the way through: the content is larger than
    // the process may write.
    const std::string old_content = " 3 \r\n 4 \r\n 15 \r\n";
    write_raw("other.set", old_content);
    const std::string content(256 * 1024, 'x');
    std::string failure;
    {
        FileSizeLimit limit(64 * 1024);
        failure = failure_of([&] { replace_file_atomically("other.set", content); });
    }
    EXPECT_EQ(failure, "Overflow");
    EXPECT_EQ(read_raw("other.set"), old_content);
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{"domino.set", "other.set"}));
}

TEST_F(ReplaceFileTest, TemporaryNameInTheWayIsPassedOver)
{
    // A leftover of the same name, even a directory, does not stop the save.
    const std::string blocked = "domino.set.tmp" + std::to_string(::getpid());
    fs::create_directory(blocked);
    write_raw(blocked + "/x", "x");
    write_raw("domino.set", "old");
    replace_file_atomically("domino.set", "new\r\n");
    EXPECT_EQ(read_raw("domino.set"), "new\r\n");
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{"domino.set", blocked}));
    EXPECT_EQ(read_raw(blocked + "/x"), "x");
}

TEST_F(ReplaceFileTest, LeftoversOfEndedSavesGoAndEverythingElseStays)
{
    // A process that has ended: its id names no process any more.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string gone = "domino.set.tmp" + std::to_string(ended);
    const std::string running = "domino.set.tmp" + std::to_string(::getppid());
    const std::vector<std::string> kept = {
        "domino.set.tmp",  "domino.set.tmp12a",           "domino.set.tmp" + std::to_string(ended) + ".x",
        "other.set.tmp" + std::to_string(ended), "xdomino.set.tmp" + std::to_string(ended), running,
        running + ".2",
    };
    write_raw(gone, "half");
    write_raw(gone + ".3", "half");
    for (const auto& name : kept)
        write_raw(name, "keep");
    // A directory of a leftover's name is no file of a save: it stays too.
    const std::string gone_directory = "domino.set.tmp" + std::to_string(ended) + ".4";
    fs::create_directory(gone_directory);

    replace_file_atomically("domino.set", "new\r\n");

    std::vector<std::string> expected = kept;
    expected.push_back("domino.set");
    expected.push_back(gone_directory);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_listing(), expected);
    EXPECT_EQ(read_raw("domino.set"), "new\r\n");
}

// --- Mapped files ------------------------------------------------------------------

using MappedFileTest = FilesTest;

const SpaceReservation both_reservations[] = {SpaceReservation::reserve, SpaceReservation::write_zeros};

TEST_F(MappedFileTest, CreateGivesExactLengthAllZeroWithSpaceAllocated)
{
    const std::uint64_t sizes[] = {1, 3, 4095, 4097, 100003};
    for (const SpaceReservation how : both_reservations) {
        for (const std::uint64_t size : sizes) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " write_zeros "
                                            << (how == SpaceReservation::write_zeros));
            // An older, longer file of the same name is replaced.
            write_raw("dom1_34.bmp", std::string(static_cast<std::size_t>(size) + 5000, '\xab'));
            MappedFile file;
            file.create("dom1_34.bmp", size, how);
            EXPECT_TRUE(file.is_open());
            EXPECT_EQ(file.size(), size);
            EXPECT_EQ(file.get_byte(size - 1), 0);
            file.close();
            EXPECT_FALSE(file.is_open());
            EXPECT_EQ(read_raw("dom1_34.bmp"), std::string(static_cast<std::size_t>(size), '\0'));
            struct stat info {};
            ASSERT_EQ(::stat("dom1_34.bmp", &info), 0);
            EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512u, size) << "space not reserved";
        }
    }
}

TEST_F(MappedFileTest, EmptyFileIsCreatedButNeverMapped)
{
    write_raw("dom4_00.bmp", "old content");
    MappedFile file;
    file.create("dom4_00.bmp", 0);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.get_byte(0), 0);
    file.set_byte(0, 9);
    file.close();
    EXPECT_EQ(fs::file_size("dom4_00.bmp"), 0u);
}

TEST_F(MappedFileTest, BytesAcrossWindowBoundariesSurviveEviction)
{
    // Offsets 8 MiB apart and a file of 40 MiB (plus an odd tail), larger
    // than the windows of the cache together, so that windows are given up
    // and mapped again.
    const std::uint64_t window = 8 * mib;
    const std::uint64_t size = 5 * window + 123;
    const std::uint64_t offsets[] = {0,          1,          window - 1,     window,
                                     window + 1, 2 * window - 1, 2 * window, 3 * window + 7,
                                     4 * window - 1, 4 * window, 5 * window,  size - 1};
    auto value_at = [](std::size_t index) { return static_cast<std::uint8_t>(37 * index + 11); };

    MappedFile file;
    file.create("dom4_34.bmp", size);
    for (std::size_t i = 0; i < std::size(offsets); ++i)
        file.set_byte(offsets[i], value_at(i));
    for (std::size_t i = std::size(offsets); i-- > 0;)
        EXPECT_EQ(file.get_byte(offsets[i]), value_at(i)) << "descending, offset " << offsets[i];
    // Alternating between the far ends keeps replacing windows.
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const std::size_t far = std::size(offsets) - 1 - i;
        EXPECT_EQ(file.get_byte(offsets[i]), value_at(i)) << "offset " << offsets[i];
        EXPECT_EQ(file.get_byte(offsets[far]), value_at(far)) << "offset " << offsets[far];
    }
    EXPECT_EQ(file.get_byte(window + 2), 0);
    // A read-modify-write as a plot does it, after the window has gone.
    file.set_byte(0, static_cast<std::uint8_t>(file.get_byte(0) | 0x80));
    file.close();

    EXPECT_EQ(fs::file_size("dom4_34.bmp"), size);
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const int expected = i == 0 ? (value_at(0) | 0x80) : value_at(i);
        EXPECT_EQ(byte_on_disk("dom4_34.bmp", offsets[i]), expected) << "offset " << offsets[i];
    }
    const std::uint64_t untouched[] = {2, window - 2, window + 2, 2 * window + 1, size - 2};
    for (const std::uint64_t offset : untouched)
        EXPECT_EQ(byte_on_disk("dom4_34.bmp", offset), 0) << "offset " << offset;
}

TEST_F(MappedFileTest, OffsetsAtOrPastTheEndReadZeroAndWriteNothing)
{
    MappedFile file;
    file.create("dom1_12.bmp", 10);
    file.set_byte(9, 0x5a);
    const std::uint64_t outside[] = {10, 11, 4096, std::uint64_t{1} << 40,
                                     std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t offset : outside) {
        file.set_byte(offset, 0x77);
        file.or_byte(offset, 0x01);
        EXPECT_EQ(file.get_byte(offset), 0) << "offset " << offset;
        EXPECT_EQ(file.get_byte(9), 0x5a);
    }
    file.close();
    std::string expected(10, '\0');
    expected[9] = '\x5a';
    EXPECT_EQ(read_raw("dom1_12.bmp"), expected);
}

TEST_F(MappedFileTest, ClosedFileReadsZeroAndWritesNothing)
{
    MappedFile never_opened;
    EXPECT_FALSE(never_opened.is_open());
    EXPECT_EQ(never_opened.get_byte(0), 0);
    never_opened.set_byte(0, 1);
    never_opened.close();

    // After close the window last used is gone; no access may reach it.
    MappedFile file;
    file.create("dom1_34.bmp", 64);
    file.set_byte(5, 0x11);
    file.close();
    file.set_byte(5, 0x22);
    EXPECT_EQ(file.get_byte(5), 0);
    EXPECT_EQ(file.size(), 0u);
    file.close(); // a second close does nothing
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 5), 0x11);
}

TEST_F(MappedFileTest, WrittenBytesReachTheFileWhicheverWayItCloses)
{
    const struct {
        bool call_close; // false: the destructor alone
        SpaceReservation how;
    } cases[] = {{true, SpaceReservation::reserve},
                 {false, SpaceReservation::reserve},
                 {true, SpaceReservation::write_zeros}};
    for (const auto& c : cases) {
        {
            MappedFile file;
            file.create("dom4_56.bmp", 3000, c.how);
            file.set_byte(0, 'B');
            file.set_byte(1, 'M');
            file.set_byte(2999, 0xff);
            if (c.call_close)
                file.close();
        }
        std::string expected(3000, '\0');
        expected[0] = 'B';
        expected[1] = 'M';
        expected[2999] = '\xff';
        EXPECT_EQ(read_raw("dom4_56.bmp"), expected) << "close " << c.call_close;
    }
}

TEST_F(MappedFileTest, CreatingAgainClosesTheFileBefore)
{
    MappedFile file;
    file.create("dom1_11.bmp", 16);
    file.set_byte(3, 3);
    file.create("dom1_22.bmp", 8);
    file.set_byte(3, 4);
    EXPECT_EQ(byte_on_disk("dom1_11.bmp", 3), 3);
    file.create("dom1_22.bmp", 8); // the same name again: a fresh file of zeros
    EXPECT_EQ(file.get_byte(3), 0);
    file.close();
    EXPECT_EQ(read_raw("dom1_22.bmp"), std::string(8, '\0'));
}

TEST_F(MappedFileTest, CreateFailuresCarryTheirTextAndLeaveOtherFilesAlone)
{
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    write_raw("kept.bmp", "kept");
    const struct {
        const char* name;
        std::uint64_t size;
        std::string_view text;
    } cases[] = {
        {"folder", 10, "Path/File access error"},
        {"missing/dom1_34.bmp", 10, "Path not found"},
        {"pipe", 10, "Path/File access error"},
        {"kept.bmp", std::numeric_limits<std::uint64_t>::max(), "Overflow"},
        {"kept.bmp", MappedFile::max_size_bytes + 1, "Overflow"},
    };
    for (const auto& c : cases) {
        MappedFile file;
        EXPECT_EQ(failure_of([&] { file.create(c.name, c.size); }), c.text) << c.name;
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(file.get_byte(0), 0);
    }
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{"folder", "kept.bmp", "pipe"}));
    EXPECT_EQ(read_raw("kept.bmp"), "kept");
}

TEST_F(MappedFileTest, CreationThatCannotReserveRemovesTheHalfMadeFile)
{
    for (const SpaceReservation how : both_reservations) {
        write_raw("dom1_34.bmp", "old");
        MappedFile file;
        std::string failure;
        {
            FileSizeLimit limit(64 * 1024);
            failure = failure_of([&] { file.create("dom1_34.bmp", mib, how); });
        }
        EXPECT_EQ(failure, "Overflow") << "write_zeros " << (how == SpaceReservation::write_zeros);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(directory_listing(), std::vector<std::string>{});
    }
}

// --- Queued changes -------------------------------------------------------------

enum class Change { set, bit_or };

struct ChangeStep {
    Change kind;
    std::uint64_t offset;
    std::uint8_t value;
};

// Applies the steps one by one to a copy of the file held in memory: the
// result a MappedFile must give, however it queues and sorts.
std::string apply_to_model(std::string bytes, const std::vector<ChangeStep>& steps)
{
    for (const ChangeStep& step : steps) {
        if (step.offset >= bytes.size())
            continue;
        auto& byte = reinterpret_cast<unsigned char&>(bytes[static_cast<std::size_t>(step.offset)]);
        byte = step.kind == Change::set ? step.value : static_cast<unsigned char>(byte | step.value);
    }
    return bytes;
}

// "none", or where two file contents first differ (too long to print whole).
std::string first_difference(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return "none";
    if (got.size() != expected.size())
        return "length " + std::to_string(got.size()) + " instead of " + std::to_string(expected.size());
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin()).first;
    const auto offset = static_cast<std::size_t>(at - got.begin());
    return "offset " + std::to_string(offset) + ": " +
           std::to_string(static_cast<unsigned char>(got[offset])) + " instead of " +
           std::to_string(static_cast<unsigned char>(expected[offset]));
}

void queue_steps(MappedFile& file, const std::vector<ChangeStep>& steps)
{
    for (const ChangeStep& step : steps) {
        if (step.kind == Change::set)
            file.set_byte(step.offset, step.value);
        else
            file.or_byte(step.offset, step.value);
    }
}

TEST_F(MappedFileTest, ChangesEndAsIfAppliedInTheirOrder)
{
    // Over three windows of any size up to 2 MiB, so that changes far apart
    // are sorted into different windows and the cache has to give one up.
    const std::uint64_t size = 6 * mib + 5;
    const std::uint64_t far = 5 * mib + 3;
    const struct {
        const char* name;
        std::vector<ChangeStep> steps;
        std::map<std::uint64_t, std::uint8_t> expected; // every non-zero byte
    } cases[] = {
        {"a later set wins", {{Change::set, 5, 1}, {Change::set, 5, 2}}, {{5, 2}}},
        {"ors combine their bits",
         {{Change::bit_or, 5, 0x01}, {Change::bit_or, 5, 0x80}, {Change::bit_or, 5, 0x01}},
         {{5, 0x81}}},
        {"a set replaces earlier bits", {{Change::bit_or, 5, 0x0f}, {Change::set, 5, 0x30}}, {{5, 0x30}}},
        {"an or keeps a set's bits", {{Change::set, 5, 0x30}, {Change::bit_or, 5, 0x01}}, {{5, 0x31}}},
        {"a zero set over a value", {{Change::set, 7, 5}, {Change::set, 7, 0}}, {}},
        {"the order of one byte is kept while others come between",
         {{Change::set, far, 1}, {Change::set, 0, 9}, {Change::set, far, 2}, {Change::bit_or, 0, 0x10},
          {Change::set, far - 1, 7}, {Change::set, 2 * mib, 4}, {Change::set, far, 3},
          {Change::set, 2 * mib - 1, 6}},
         {{0, 0x19}, {2 * mib - 1, 6}, {2 * mib, 4}, {far - 1, 7}, {far, 3}}},
        {"changes in falling order", {{Change::set, size - 1, 1}, {Change::set, 4 * mib, 2}, {Change::set, 0, 3}},
         {{0, 3}, {4 * mib, 2}, {size - 1, 1}}},
        {"past the end nothing is written",
         {{Change::set, size, 1}, {Change::bit_or, size + 1, 1}, {Change::set, size - 1, 4}}, {{size - 1, 4}}},
    };
    for (const auto& c : cases) {
        std::string expected(static_cast<std::size_t>(size), '\0');
        for (const auto& [offset, value] : c.expected)
            expected[static_cast<std::size_t>(offset)] = static_cast<char>(value);
        ASSERT_EQ(apply_to_model(std::string(static_cast<std::size_t>(size), '\0'), c.steps), expected)
            << c.name << ": the table itself is wrong";
        // Lists of one change, of a few, and of the default length.
        for (const std::size_t limit : {std::size_t{1}, std::size_t{3}, MappedFile::default_pending_limit}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", list of " << limit);
            MappedFile file(limit);
            file.create("dom4_34.bmp", size);
            queue_steps(file, c.steps);
            file.close();
            EXPECT_EQ(first_difference(read_raw("dom4_34.bmp"), expected), "none");
            for (const auto& [offset, value] : c.expected)
                EXPECT_EQ(byte_on_disk("dom4_34.bmp", offset), value) << "offset " << offset;
        }
    }
}

// Many changes of few bytes, as overlapping tool paths make them: columns of
// a wide picture, one row stride apart, with sets and ors mixed, against the
// model. The bytes reach the file through close() or, after a failure
// elsewhere, through the destructor alone.
TEST_F(MappedFileTest, LongMixedSequenceMatchesTheModel)
{
    const std::uint64_t size = 5 * mib + 1234;
    const std::uint64_t row_stride = 40000;
    std::vector<ChangeStep> steps;
    std::uint64_t state = 12345;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    for (int pass = 0; pass < 60; ++pass) {
        const std::uint64_t column = next(24);
        const std::uint64_t first_row = next(40);
        const std::uint64_t rows = 40 + next(100);
        const Change kind = next(3) == 0 ? Change::bit_or : Change::set;
        const auto value = static_cast<std::uint8_t>(kind == Change::set ? next(256) : 1u << next(8));
        for (std::uint64_t row = first_row; row < first_row + rows; ++row)
            steps.push_back({kind, row * row_stride + column, value});
    }
    const std::string expected = apply_to_model(std::string(static_cast<std::size_t>(size), '\0'), steps);
    ASSERT_GT(steps.size(), 5000u);

    for (const std::size_t limit : {std::size_t{1}, std::size_t{977}, MappedFile::default_pending_limit}) {
        for (const bool call_close : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "list of " << limit << ", close " << call_close);
            {
                MappedFile file(limit);
                file.create("dom4_66.bmp", size);
                queue_steps(file, steps);
                if (call_close)
                    file.close();
            }
            EXPECT_EQ(first_difference(read_raw("dom4_66.bmp"), expected), "none");
        }
    }
}

TEST_F(MappedFileTest, ReadsSeeThePendingChanges)
{
    MappedFile file;
    file.create("dom1_34.bmp", 3 * mib);
    file.set_byte(10, 0x40);
    file.or_byte(10, 0x02);
    file.set_byte(3 * mib - 1, 9);
    EXPECT_EQ(file.pending_changes(), 3u);
    EXPECT_EQ(file.get_byte(10), 0x42);
    EXPECT_EQ(file.pending_changes(), 0u) << "a read applies the list";
    EXPECT_EQ(file.get_byte(3 * mib - 1), 9);
    file.or_byte(3 * mib - 1, 0x80);
    EXPECT_EQ(file.get_byte(3 * mib - 1), 0x89);
    EXPECT_EQ(file.get_byte(11), 0);
    file.close();
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 10), 0x42);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 3 * mib - 1), 0x89);
}

TEST_F(MappedFileTest, FullListIsAppliedAtItsBound)
{
    const struct {
        std::size_t limit;
        std::uint64_t size;
        std::size_t capacity; // the list a file of this size gets
    } cases[] = {
        {4, 100, 4},
        {4, 3 * mib, 4},
        {1, 100, 1},
        // A file shorter than 4096 bytes still gets a list of 4096.
        {MappedFile::default_pending_limit, 100, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", size " << c.size);
        MappedFile file(c.limit);
        file.create("dom4_12.bmp", c.size);
        // The last 50 bytes over and over; the last byte gets every 50th value.
        std::uint8_t last_byte = 0;
        for (std::size_t i = 0; i < c.capacity; ++i) {
            const auto value = static_cast<std::uint8_t>(i + 1);
            file.set_byte(c.size - 1 - i % 50, value);
            if (i % 50 == 0)
                last_byte = value;
        }
        EXPECT_EQ(file.pending_changes(), c.capacity);
        EXPECT_EQ(byte_on_disk("dom4_12.bmp", c.size - 1), 0) << "applied before the list was full";
        file.set_byte(0, 0xEE); // one more: the full list goes to the file first
        EXPECT_EQ(file.pending_changes(), 1u);
        EXPECT_EQ(byte_on_disk("dom4_12.bmp", c.size - 1), last_byte) << "the last set of the list wins";
        EXPECT_EQ(byte_on_disk("dom4_12.bmp", 0), 0);
        file.close();
        EXPECT_EQ(file.pending_changes(), 0u);
        EXPECT_EQ(byte_on_disk("dom4_12.bmp", 0), 0xEE);
    }
}

// While it lives, the process may map no more than about 1 MiB beyond what it
// has mapped now, so that a window of the file cannot be mapped. For a child
// process only.
class AddressSpaceLimit {
public:
    AddressSpaceLimit()
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        std::ifstream status("/proc/self/status");
        std::string line;
        std::uint64_t size_kib = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                size_kib = std::strtoull(line.c_str() + 7, nullptr, 10);
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>((size_kib + 1024) * 1024);
        m_active = size_kib > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { lift(); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool active() const { return m_active; }
    void lift()
    {
        if (m_active)
            ::setrlimit(RLIMIT_AS, &m_old);
        m_active = false;
    }

private:
    rlimit m_old{};
    bool m_active = false;
};

TEST_F(MappedFileTest, ChangesThatCannotBeAppliedAreReportedAndTheRestStays)
{
    const std::uint64_t size = 8 * mib;
    const std::uint64_t far = 7 * mib; // a window other than the one mapped first
    const std::string report = report_from_child([&] {
        std::string out;
        // The close reports the failure, and the file is closed all the same.
        {
            MappedFile file;
            file.create("close.bmp", size);
            file.set_byte(10, 1);
            out += "read " + std::to_string(file.get_byte(10)) + "\n"; // applied, its window mapped
            file.set_byte(far, 2);
            AddressSpaceLimit limit;
            if (!limit.active())
                return std::string("skip");
            const std::string failure = failure_of([&] { file.close(); });
            limit.lift();
            out += "close: " + failure + ", open " + std::to_string(file.is_open()) + "\n";
        }
        // A full list that cannot be applied stays whole, and a later attempt
        // applies all of it.
        {
            MappedFile file(4);
            file.create("retry.bmp", size);
            for (std::uint8_t value = 1; value <= 4; ++value)
                file.set_byte(far + value, value);
            AddressSpaceLimit limit;
            const std::string failure = failure_of([&] { file.set_byte(far + 5, 5); });
            limit.lift();
            out += "full list: " + failure + ", pending " + std::to_string(file.pending_changes()) + "\n";
            file.set_byte(far + 6, 6);
            file.close();
        }
        // The destructor alone, after a failure: nothing thrown, nothing lost
        // that was applied before.
        {
            AddressSpaceLimit* limit = nullptr;
            {
                MappedFile file;
                file.create("abandoned.bmp", size);
                file.set_byte(20, 3);
                file.apply_pending_changes();
                file.set_byte(far, 4);
                limit = new AddressSpaceLimit;
            }
            delete limit;
            out += "abandoned\n";
        }
        return out;
    });
    if (report == "skip")
        GTEST_SKIP() << "cannot limit the address space here";
    EXPECT_EQ(report, "read 1\n"
                      "close: Path/File access error, open 0\n"
                      "full list: Path/File access error, pending 4\n"
                      "abandoned\n");
    EXPECT_EQ(fs::file_size("close.bmp"), size);
    EXPECT_EQ(byte_on_disk("close.bmp", 10), 1) << "what was applied before the failure stays";
    EXPECT_EQ(byte_on_disk("close.bmp", far), 0);
    for (int value = 1; value <= 6; ++value)
        EXPECT_EQ(byte_on_disk("retry.bmp", far + static_cast<std::uint64_t>(value)), value == 5 ? 0 : value);
    EXPECT_EQ(byte_on_disk("abandoned.bmp", 20), 3);
    EXPECT_EQ(byte_on_disk("abandoned.bmp", far), 0);
}

TEST(WriteZerosTest, FullDeviceIsDiskFull)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(failure_of([&] { file_detail::write_zeros(fd, 0, mib); }), "Disk full");
    ::close(fd);
}

// A small file system of its own, mounted in a child process with a private
// mount namespace, so that nothing is left mounted whatever happens. Needs
// the right to mount; skipped where it is missing.
TEST_F(FilesTest, FullFileSystemIsDiskFullAndKeepsTheOldSettings)
{
    const std::string target = directory().string();
    const std::string report = report_from_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=64k") != 0 || ::chdir(target.c_str()) != 0)
            return std::string("skip");
        std::string lines;
        MappedFile reserved;
        lines += "reserve: " + failure_of([&] { reserved.create("dom1_34.bmp", mib); }) + "\n";
        MappedFile written;
        lines += "write_zeros: " +
                 failure_of([&] { written.create("dom4_34.bmp", mib, SpaceReservation::write_zeros); }) + "\n";
        write_raw("domino.set", " 3 \r\n");
        lines += "replace: " + failure_of([] { replace_file_atomically("domino.set", std::string(mib, ' ')); }) +
                 "\n";
        lines += "old: " + read_raw("domino.set");
        for (const auto& name : directory_listing())
            lines += "left: " + name + "\n";
        return lines;
    });
    if (report == "skip")
        GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(report, "reserve: Disk full\n"
                      "write_zeros: Disk full\n"
                      "replace: Disk full\n"
                      "old:  3 \r\n"
                      "left: domino.set\n");
}

} // namespace
} // namespace domino
