// UTF-8 as the console shows it: where each character of a text begins and
// ends and which code point it is, and the encoding of a code point. The
// screen's printing and every count of characters on the screen read text
// through here, so that they agree on what one character is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace domino {

constexpr char32_t replacement_character = U'\uFFFD';

// One character of a text: its code point and how many bytes it takes.
struct Utf8Character {
    char32_t code_point = replacement_character;
    std::size_t byte_count = 1;
};

// The character that starts at `position` (which lies inside `text`). A
// well-formed sequence is one character; a byte that does not start one (a
// stray continuation byte, a cut-off, overlong or surrogate sequence, a value
// past U+10FFFF, a Latin-1 letter) is a character of its own: one byte
// showing U+FFFD.
Utf8Character decode_character(std::string_view text, std::size_t position);

// Appends the UTF-8 bytes of a code point below U+110000.
void append_utf8(std::string& out, char32_t code_point);

} // namespace domino
