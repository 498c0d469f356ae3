// Shared helpers of the bitmap tests: a fresh temporary working directory per
// test, whole-file reads, and little-endian byte builders for expected headers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace domino::testing {

using Bytes = std::vector<std::uint8_t>;

// Runs each test in a new empty directory and returns to the old one after.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "domino_bitmap_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
        std::filesystem::current_path(m_directory);
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    const std::filesystem::path& directory() const { return m_directory; }

    // The names of the files in the directory, sorted.
    std::vector<std::string> file_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_directory;
};

inline Bytes read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t le32_at(const Bytes& bytes, std::size_t offset)
{
    return std::uint32_t{ bytes.at(offset) } | std::uint32_t{ bytes.at(offset + 1) } << 8 |
           std::uint32_t{ bytes.at(offset + 2) } << 16 | std::uint32_t{ bytes.at(offset + 3) } << 24;
}

} // namespace domino::testing
