// Mapped files created at full size, whose bytes are changed in place by
// stores into one whole mapping: stores end as if applied in their order,
// reach the file whichever way it closes, and every failure of the creation
// removes the half-made file.
#include "base/file_descriptor.h"
#include "base/mapped_file.h"
#include "base/text_files.h"
#include "file_test_support.h"
#include "support/file_size_limit.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace domino::testing {
namespace {

// --- Mapped files ------------------------------------------------------------------

using MappedFileTest = FilesTest;

// The byte at `offset` of the mapping as the stores so far leave it; 0 at or
// past the end (every offset while no file is open).
std::uint8_t mapped_byte(MappedFile& file, std::uint64_t offset)
{
    return offset < file.size() ? file.bytes()[offset] : 0;
}

// The bits of `mask` set in the byte at `offset`, as a one-bit plot sets them.
void or_mapped_byte(MappedFile& file, std::uint64_t offset, std::uint8_t mask)
{
    file.set_byte(offset, static_cast<std::uint8_t>(mapped_byte(file, offset) | mask));
}

const SpaceReservation both_reservations[] = { SpaceReservation::reserve, SpaceReservation::write_zeros };

TEST_F(MappedFileTest, CreateGivesExactLengthAllZeroWithSpaceAllocated)
{
    const std::uint64_t sizes[] = { 1, 3, 4095, 4097, 100003 };
    for (const SpaceReservation how : both_reservations) {
        for (const std::uint64_t size : sizes) {
            SCOPED_TRACE(::testing::Message()
                         << "size " << size << " write_zeros " << (how == SpaceReservation::write_zeros));
            // An older, longer file of the same name is replaced.
            write_text("dom1_34.bmp", std::string(static_cast<std::size_t>(size) + 5000, '\xab'));
            MappedFile file;
            file.create("dom1_34.bmp", size, how);
            EXPECT_TRUE(file.is_open());
            EXPECT_EQ(file.size(), size);
            EXPECT_EQ(mapped_byte(file, size - 1), 0);
            file.close();
            EXPECT_FALSE(file.is_open());
            EXPECT_EQ(read_text("dom1_34.bmp"), std::string(static_cast<std::size_t>(size), '\0'));
            struct stat info {};
            ASSERT_EQ(::stat("dom1_34.bmp", &info), 0);
            EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512u, size) << "space not reserved";
        }
    }
}

TEST_F(MappedFileTest, EmptyFileIsCreatedButNeverMapped)
{
    write_text("dom4_00.bmp", "old content");
    MappedFile file;
    file.create("dom4_00.bmp", 0);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(mapped_byte(file, 0), 0);
    file.set_byte(0, 9);
    file.close();
    EXPECT_EQ(fs::file_size("dom4_00.bmp"), 0u);
}

TEST_F(MappedFileTest, BytesFarApartInALargeFileKeepTheirValues)
{
    // Offsets 8 MiB apart in a file of 40 MiB (plus an odd tail), read back
    // in falling order and alternating between the far ends.
    const std::uint64_t window = 8 * mib;
    const std::uint64_t size = 5 * window + 123;
    const std::uint64_t offsets[] = { 0,
                                      1,
                                      window - 1,
                                      window,
                                      window + 1,
                                      2 * window - 1,
                                      2 * window,
                                      3 * window + 7,
                                      4 * window - 1,
                                      4 * window,
                                      5 * window,
                                      size - 1 };
    auto value_at = [](std::size_t index) { return static_cast<std::uint8_t>(37 * index + 11); };

    MappedFile file;
    file.create("dom4_34.bmp", size);
    for (std::size_t i = 0; i < std::size(offsets); ++i)
        file.set_byte(offsets[i], value_at(i));
    for (std::size_t i = std::size(offsets); i-- > 0;)
        EXPECT_EQ(mapped_byte(file, offsets[i]), value_at(i)) << "descending, offset " << offsets[i];
    // Alternating between the far ends keeps replacing windows.
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const std::size_t far = std::size(offsets) - 1 - i;
        EXPECT_EQ(mapped_byte(file, offsets[i]), value_at(i)) << "offset " << offsets[i];
        EXPECT_EQ(mapped_byte(file, offsets[far]), value_at(far)) << "offset " << offsets[far];
    }
    EXPECT_EQ(mapped_byte(file, window + 2), 0);
    // A read-modify-write as a plot does it, after the window has gone.
    file.set_byte(0, static_cast<std::uint8_t>(mapped_byte(file, 0) | 0x80));
    file.close();

    EXPECT_EQ(fs::file_size("dom4_34.bmp"), size);
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const int expected = i == 0 ? (value_at(0) | 0x80) : value_at(i);
        EXPECT_EQ(byte_on_disk("dom4_34.bmp", offsets[i]), expected) << "offset " << offsets[i];
    }
    const std::uint64_t untouched[] = { 2, window - 2, window + 2, 2 * window + 1, size - 2 };
    for (const std::uint64_t offset : untouched)
        EXPECT_EQ(byte_on_disk("dom4_34.bmp", offset), 0) << "offset " << offset;
}

TEST_F(MappedFileTest, OffsetsAtOrPastTheEndReadZeroAndWriteNothing)
{
    MappedFile file;
    file.create("dom1_12.bmp", 10);
    file.set_byte(9, 0x5a);
    const std::uint64_t outside[] = { 10, 11, 4096, std::uint64_t{ 1 } << 40,
                                      std::numeric_limits<std::uint64_t>::max() };
    for (const std::uint64_t offset : outside) {
        file.set_byte(offset, 0x77);
        or_mapped_byte(file, offset, 0x01);
        EXPECT_EQ(mapped_byte(file, offset), 0) << "offset " << offset;
        EXPECT_EQ(mapped_byte(file, 9), 0x5a);
    }
    file.close();
    std::string expected(10, '\0');
    expected[9] = '\x5a';
    EXPECT_EQ(read_text("dom1_12.bmp"), expected);
}

TEST_F(MappedFileTest, ClosedFileReadsZeroAndWritesNothing)
{
    MappedFile never_opened;
    EXPECT_FALSE(never_opened.is_open());
    EXPECT_EQ(mapped_byte(never_opened, 0), 0);
    never_opened.set_byte(0, 1);
    never_opened.close();

    // After close the mapping is gone; no access may reach it.
    MappedFile file;
    file.create("dom1_34.bmp", 64);
    file.set_byte(5, 0x11);
    file.close();
    file.set_byte(5, 0x22);
    EXPECT_EQ(mapped_byte(file, 5), 0);
    EXPECT_EQ(file.size(), 0u);
    file.close(); // a second close does nothing
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 5), 0x11);
}

TEST_F(MappedFileTest, WrittenBytesReachTheFileWhicheverWayItCloses)
{
    const struct {
        bool call_close; // false: the destructor alone
        SpaceReservation how;
    } cases[] = { { true, SpaceReservation::reserve },
                  { false, SpaceReservation::reserve },
                  { true, SpaceReservation::write_zeros } };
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
        EXPECT_EQ(read_text("dom4_56.bmp"), expected) << "close " << c.call_close;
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
    EXPECT_EQ(mapped_byte(file, 3), 0);
    file.close();
    EXPECT_EQ(read_text("dom1_22.bmp"), std::string(8, '\0'));
}

TEST_F(MappedFileTest, CreateFailuresCarryTheirTextAndLeaveOtherFilesAlone)
{
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    write_text("kept.bmp", "kept");
    const struct {
        const char* name;
        std::uint64_t size;
        std::string_view text;
    } cases[] = {
        { "folder", 10, "Path/File access error" },
        { "missing/dom1_34.bmp", 10, "Path not found" },
        { "pipe", 10, "Path/File access error" },
        { "kept.bmp", std::numeric_limits<std::uint64_t>::max(), "Overflow" },
        { "kept.bmp", MappedFile::max_size_bytes + 1, "Overflow" },
    };
    for (const auto& c : cases) {
        MappedFile file;
        EXPECT_EQ(failure_of([&] { file.create(c.name, c.size); }), c.text) << c.name;
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(mapped_byte(file, 0), 0);
    }
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{ "folder", "kept.bmp", "pipe" }));
    EXPECT_EQ(read_text("kept.bmp"), "kept");
}

TEST_F(MappedFileTest, CreationThatCannotReserveRemovesTheHalfMadeFile)
{
    for (const SpaceReservation how : both_reservations) {
        write_text("dom1_34.bmp", "old");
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

// --- Many stores ----------------------------------------------------------------

enum class Change { set, bit_or };

struct ChangeStep {
    Change kind;
    std::uint64_t offset;
    std::uint8_t value;
};

// Applies the steps one by one to a copy of the file held in memory: the
// result a MappedFile must give.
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
    return "offset " + std::to_string(offset) + ": " + std::to_string(static_cast<unsigned char>(got[offset])) +
           " instead of " + std::to_string(static_cast<unsigned char>(expected[offset]));
}

void queue_steps(MappedFile& file, const std::vector<ChangeStep>& steps)
{
    for (const ChangeStep& step : steps) {
        if (step.kind == Change::set)
            file.set_byte(step.offset, step.value);
        else
            or_mapped_byte(file, step.offset, step.value);
    }
}

TEST_F(MappedFileTest, ChangesEndAsIfAppliedInTheirOrder)
{
    // Changes of one byte with others far away between them.
    const std::uint64_t size = 6 * mib + 5;
    const std::uint64_t far = 5 * mib + 3;
    const struct {
        const char* name;
        std::vector<ChangeStep> steps;
        std::map<std::uint64_t, std::uint8_t> expected; // every non-zero byte
    } cases[] = {
        { "a later set wins", { { Change::set, 5, 1 }, { Change::set, 5, 2 } }, { { 5, 2 } } },
        { "ors combine their bits",
          { { Change::bit_or, 5, 0x01 }, { Change::bit_or, 5, 0x80 }, { Change::bit_or, 5, 0x01 } },
          { { 5, 0x81 } } },
        { "a set replaces earlier bits", { { Change::bit_or, 5, 0x0f }, { Change::set, 5, 0x30 } }, { { 5, 0x30 } } },
        { "an or keeps a set's bits", { { Change::set, 5, 0x30 }, { Change::bit_or, 5, 0x01 } }, { { 5, 0x31 } } },
        { "a zero set over a value", { { Change::set, 7, 5 }, { Change::set, 7, 0 } }, {} },
        { "the order of one byte is kept while others come between",
          { { Change::set, far, 1 },
            { Change::set, 0, 9 },
            { Change::set, far, 2 },
            { Change::bit_or, 0, 0x10 },
            { Change::set, far - 1, 7 },
            { Change::set, 2 * mib, 4 },
            { Change::set, far, 3 },
            { Change::set, 2 * mib - 1, 6 } },
          { { 0, 0x19 }, { 2 * mib - 1, 6 }, { 2 * mib, 4 }, { far - 1, 7 }, { far, 3 } } },
        { "changes in falling order",
          { { Change::set, size - 1, 1 }, { Change::set, 4 * mib, 2 }, { Change::set, 0, 3 } },
          { { 0, 3 }, { 4 * mib, 2 }, { size - 1, 1 } } },
        { "past the end nothing is written",
          { { Change::set, size, 1 }, { Change::bit_or, size + 1, 1 }, { Change::set, size - 1, 4 } },
          { { size - 1, 4 } } },
    };
    for (const auto& c : cases) {
        std::string expected(static_cast<std::size_t>(size), '\0');
        for (const auto& [offset, value] : c.expected)
            expected[static_cast<std::size_t>(offset)] = static_cast<char>(value);
        ASSERT_EQ(apply_to_model(std::string(static_cast<std::size_t>(size), '\0'), c.steps), expected)
            << c.name << ": the table itself is wrong";
        SCOPED_TRACE(c.name);
        MappedFile file;
        file.create("dom4_34.bmp", size);
        queue_steps(file, c.steps);
        file.close();
        EXPECT_EQ(first_difference(read_text("dom4_34.bmp"), expected), "none");
        for (const auto& [offset, value] : c.expected)
            EXPECT_EQ(byte_on_disk("dom4_34.bmp", offset), value) << "offset " << offset;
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
            steps.push_back({ kind, row * row_stride + column, value });
    }
    const std::string expected = apply_to_model(std::string(static_cast<std::size_t>(size), '\0'), steps);
    ASSERT_GT(steps.size(), 5000u);

    for (const bool call_close : { true, false }) {
        SCOPED_TRACE(::testing::Message() << "close " << call_close);
        {
            MappedFile file;
            file.create("dom4_66.bmp", size);
            queue_steps(file, steps);
            if (call_close)
                file.close();
        }
        EXPECT_EQ(first_difference(read_text("dom4_66.bmp"), expected), "none");
    }
}

// The mapping is shared with the page cache: a store is in the file at once,
// before any close, as a read of the file itself shows.
TEST_F(MappedFileTest, StoresAreInTheFileAtOnceAndReadsSeeThem)
{
    MappedFile file;
    file.create("dom1_34.bmp", 3 * mib);
    file.set_byte(10, 0x40);
    or_mapped_byte(file, 10, 0x02);
    file.set_byte(3 * mib - 1, 9);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 10), 0x42);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 3 * mib - 1), 9);
    EXPECT_EQ(mapped_byte(file, 10), 0x42);
    or_mapped_byte(file, 3 * mib - 1, 0x80);
    EXPECT_EQ(mapped_byte(file, 3 * mib - 1), 0x89);
    EXPECT_EQ(mapped_byte(file, 11), 0);
    ASSERT_NE(file.bytes(), nullptr);
    file.bytes()[12] = 0x33; // the whole mapping, as the export writes it
    EXPECT_EQ(mapped_byte(file, 12), 0x33);
    file.close();
    EXPECT_EQ(file.bytes(), nullptr);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 10), 0x42);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 12), 0x33);
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 3 * mib - 1), 0x89);
}

// While it lives, the process may map no more than about 1 MiB beyond what it
// has mapped now, so that a large file cannot be mapped. For a child process
// only.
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

// A file whose mapping is refused (here by the address space limit) is not
// left behind half made, and an older file of the same name that the
// creation already replaced is gone too; a file created before stays open.
TEST_F(MappedFileTest, CreationThatCannotMapRemovesTheHalfMadeFile)
{
    const std::uint64_t size = 64 * mib;
    const std::string report = report_from_child([&] {
        write_text("dom4_34.bmp", "old");
        MappedFile small;
        small.create("dom1_34.bmp", 100);
        small.set_byte(5, 7);
        MappedFile file;
        AddressSpaceLimit limit;
        if (!limit.active())
            return std::string("skip");
        const std::string failure = failure_of([&] { file.create("dom4_34.bmp", size); });
        limit.lift();
        std::string out = "create: " + failure + ", open " + std::to_string(file.is_open()) + "\n";
        for (const auto& name : directory_listing())
            out += "left: " + name + "\n";
        small.close();
        return out;
    });
    if (report == "skip")
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot limit the address space here");
    EXPECT_EQ(report, "create: Path/File access error, open 0\n"
                      "left: dom1_34.bmp\n");
    EXPECT_EQ(byte_on_disk("dom1_34.bmp", 5), 7);
}

TEST(WriteZerosTest, FullDeviceIsDiskFull)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        DOMINO_SKIP_OR_FAIL_IN_CI("no /dev/full here");
    EXPECT_EQ(failure_of([&] { ::domino::file_detail::write_zeros(fd, 0, mib); }), "Disk full");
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
        lines +=
            "write_zeros: " + failure_of([&] { written.create("dom4_34.bmp", mib, SpaceReservation::write_zeros); }) +
            "\n";
        write_text("domino.set", " 3 \r\n");
        lines += "replace: " + failure_of([] { replace_file_atomically("domino.set", std::string(mib, ' ')); }) + "\n";
        lines += "old: " + read_text("domino.set");
        for (const auto& name : directory_listing())
            lines += "left: " + name + "\n";
        return lines;
    });
    if (report == "skip")
        DOMINO_SKIP_OR_FAIL_IN_CI("cannot mount a small file system here");
    EXPECT_EQ(report, "reserve: Disk full\n"
                      "write_zeros: Disk full\n"
                      "replace: Disk full\n"
                      "old:  3 \r\n"
                      "left: domino.set\n");
}

} // namespace
} // namespace domino::testing
