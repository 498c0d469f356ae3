// The tests' own whole-file reads and writes (support/files.h), which every
// file test compares through: the bytes come back exactly, an empty file is
// told apart from a missing one, and what cannot be read or written fails the
// test that asked, naming the file and why, without hanging on a pipe.
#include "support/files.h"
#include "support/temp_directory.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace domino {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// The failures `action` reports to the test, each as its message ("Failed"
// and the text the helper gave); they are kept from the test itself.
std::vector<std::string> failures_of(const std::function<void()>& action)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        action();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        messages.push_back(std::string(result.nonfatally_failed() ? "" : "fatal: ") + result.message());
    }
    return messages;
}

// A pattern with every byte value, NUL and CR LF among them.
std::string every_byte(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131u + 7u) % 256u);
    return bytes;
}

class WholeTestFilesTest : public testing::TempDirTest {};

TEST_F(WholeTestFilesTest, WhatIsWrittenReadsBackExactlyOverALongerEarlierFile)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        { "empty", "" },
        { "line_ends_and_nul", std::string("a\r\n\0\xff\n", 6) },
        // Longer than one read of the helper, and not a multiple of it.
        { "several_reads", every_byte(3 * 64 * 1024 + 17) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_text("text", every_byte(4 * 64 * 1024));
        testing::write_bytes("bytes", Bytes(4 * 64 * 1024, 0xAB));
        const std::vector<std::string> failures = failures_of([&] {
            testing::write_text("text", c.content);
            testing::write_bytes("bytes", Bytes(c.content.begin(), c.content.end()));
            EXPECT_EQ(testing::read_text("text"), c.content);
            EXPECT_EQ(testing::read_bytes("bytes"), Bytes(c.content.begin(), c.content.end()));
            EXPECT_EQ(testing::try_read_text("bytes"), std::optional<std::string>(c.content));
        });
        EXPECT_EQ(failures, std::vector<std::string>{});
    }
}

TEST_F(WholeTestFilesTest, WhatCannotBeReadFailsTheTestAndReadsAsNothing)
{
    const struct {
        const char* name;
        std::function<void()> make; // what stands at "target"
        const char* reason;
    } cases[] = {
        { "missing", [] {}, "No such file or directory" },
        { "directory", [] { fs::create_directory("target"); }, "not a regular file" },
        // Opened without a writer, a pipe would block the read for ever.
        { "pipe", [] { ASSERT_EQ(::mkfifo("target", 0644), 0); }, "not a regular file" },
    };
    // Traced by name in each check: a scoped trace would join the messages.
    for (const auto& c : cases) {
        fs::remove_all("target");
        c.make();
        const std::string expected = std::string("Failed\ncannot read \"target\": ") + c.reason;
        std::string text = "unchanged";
        EXPECT_EQ(failures_of([&] { text = testing::read_text("target"); }), std::vector<std::string>{ expected })
            << c.name;
        EXPECT_EQ(text, "") << c.name;
        Bytes bytes{ 1 };
        EXPECT_EQ(failures_of([&] { bytes = testing::read_bytes("target"); }), std::vector<std::string>{ expected })
            << c.name;
        EXPECT_EQ(bytes, Bytes{}) << c.name;
        std::optional<std::string> maybe = "unchanged";
        EXPECT_EQ(failures_of([&] { maybe = testing::try_read_text("target"); }), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(maybe, std::nullopt) << c.name << ": told apart from an empty file";
    }
}

TEST_F(WholeTestFilesTest, WhatCannotBeWrittenFailsTheTest)
{
    fs::create_directory("folder");
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        { "absent/file", "No such file or directory" },
        { "folder", "Is a directory" },
    };
    for (const auto& c : cases) {
        const std::string expected = std::string("Failed\ncannot write \"") + c.path + "\": " + c.reason;
        EXPECT_EQ(failures_of([&] { testing::write_text(c.path, "x"); }), std::vector<std::string>{ expected });
        EXPECT_EQ(failures_of([&] { testing::write_bytes(c.path, Bytes{ 1 }); }), std::vector<std::string>{ expected });
    }
    EXPECT_FALSE(fs::exists("absent"));
    EXPECT_TRUE(fs::is_empty("folder"));
}

} // namespace
} // namespace domino
