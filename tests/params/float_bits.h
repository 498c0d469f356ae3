// Bit patterns of singles for the parameter tests: constants are compared bit
// for bit, and odd singles (denormals, neighbours of a boundary) are built
// from their bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace domino::test {

inline std::uint32_t bits_of(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float from_bits(std::uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace domino::test
