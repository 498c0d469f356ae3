// The generated glyph table behind font.h: sorted by code point.
#pragma once

#include "console/font.h"

#include <cstddef>

namespace domino {

struct FontEntry {
    char32_t code_point;
    Glyph rows;
};

extern const std::size_t font_glyph_count;
extern const FontEntry font_glyphs[];

} // namespace domino
