// The palette generator of the element files: one pseudo-random sequence for
// the whole run of the program. Calls nothing.
#include "writers/palette.h"

namespace domino {

namespace {

constexpr std::uint64_t rng_modulus = 16777216; // 2^24
constexpr std::uint64_t rng_multiplier = 16598013;
constexpr std::uint64_t rng_increment = 12820163;

} // namespace

float PaletteGenerator::next_random()
{
    // 64 bits hold the product of any 32-bit state with the multiplier.
    rng_state = static_cast<std::uint32_t>((std::uint64_t{ rng_state } * rng_multiplier + rng_increment) % rng_modulus);
    // A 24-bit value divided by 2^24 is exact in single precision.
    return static_cast<float>(rng_state) / static_cast<float>(rng_modulus);
}

std::uint8_t PaletteGenerator::next_palette_byte()
{
    next_random();
    // floor(next_random * 256) is the top eight of the 24 state bits.
    return static_cast<std::uint8_t>(rng_state >> 16);
}

} // namespace domino
