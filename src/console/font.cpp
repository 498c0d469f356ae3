// The 8 x 16 font lookup: finds a code point's glyph in the generated, sorted
// table and answers a hollow box for anything the table lacks. Every printed
// character passes through here, so the first 256 code points are answered
// from a small direct table instead of a search.
#include "console/font.h"

#include "console/font_data.h"

#include <algorithm>
#include <array>

namespace domino {

namespace {

// A hollow box, so that a missing character is visible as one.
constexpr Glyph placeholder_glyph = {
    0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00,
};

const FontEntry* find_entry(char32_t code_point)
{
    const FontEntry* const first = font_glyphs;
    const FontEntry* const last = font_glyphs + font_glyph_count;
    const FontEntry* found = std::lower_bound(
        first, last, code_point, [](const FontEntry& entry, char32_t wanted) { return entry.code_point < wanted; });
    if (found == last || found->code_point != code_point)
        return nullptr;
    return found;
}

constexpr std::size_t direct_count = 256;

// Glyph addresses of the code points below direct_count; nullptr where the
// font has none.
const std::array<const FontEntry*, direct_count>& direct_table()
{
    static const std::array<const FontEntry*, direct_count> table = [] {
        std::array<const FontEntry*, direct_count> entries{};
        for (std::size_t i = 0; i < direct_count; ++i)
            entries[i] = find_entry(static_cast<char32_t>(i));
        return entries;
    }();
    return table;
}

const FontEntry* entry_for(char32_t code_point)
{
    if (code_point < direct_count)
        return direct_table()[code_point];
    return find_entry(code_point);
}

} // namespace

const Glyph& glyph_for(char32_t code_point)
{
    const FontEntry* entry = entry_for(code_point);
    return entry != nullptr ? entry->rows : placeholder_glyph;
}

} // namespace domino
