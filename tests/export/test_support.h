// Shared helpers of the bitmap tests: the temporary working directory, whole-file reads, and little-endian byte
// builders for expected headers.
#pragma once

#include "support/temp_directory.h"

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
