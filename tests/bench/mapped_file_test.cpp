// Mapped files created at full size, whose bytes are changed in place by
// stores into one whole mapping: stores are in the file at once, reach it
// whichever way it closes, and every failure of the creation removes the
// half-made file.
#include "bench/mapped_file.h"

#include "base/file_descriptor.h"
#include "base/file_test_support.h"
#include "base/text_files.h"
#include "support/file_size_limit.h"

#include <cerrno>
#include <fstream>
#include <limits>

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
