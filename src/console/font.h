// The 8 x 16 font. The glyph table is generated at build time from the
// Unifont hex file of Debian's unifont package and compiled into the program.
#pragma once

#include <array>
#include <cstdint>

namespace domino {

// Sixteen rows of eight pixels, the most significant bit leftmost.
using Glyph = std::array<std::uint8_t, 16>;

// The glyph of a code point; a single placeholder glyph for any code point the
// font lacks (and for wide glyphs, which do not fit a cell).
const Glyph& glyph_for(char32_t code_point);

} // namespace domino
