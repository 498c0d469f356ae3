// The palette generator of the element files: one pseudo-random sequence for
// the whole run of the program.
#pragma once

#include <cstdint>

namespace domino {

// The palette's pseudo-random sequence. It lives outside the program state, so
// it survives every restart and is never reseeded.
class PaletteGenerator {
public:
    // rng_state <- (rng_state * 16598013 + 12820163) mod 2^24; returns rng_state / 2^24.
    float next_random();
    // floor(next_random() * 256).
    std::uint8_t next_palette_byte();
    std::uint32_t rng_state = 327680; // 24-bit state
};

} // namespace domino
