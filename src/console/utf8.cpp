// The UTF-8 decoder and encoder of the console: the one place that decides
// which bytes make a character, for the screen and for the status panel alike.
#include "console/utf8.h"

#include <cstdint>

namespace domino {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0u) == 0x80u;
}

} // namespace

// The lead byte fixes the length and the second byte's range; each failure gives the same one-byte
// result, so a caller stepping by byte_count resumes at the very next byte.
Utf8Character decode_character(std::string_view text, std::size_t position)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass
    // for ASCII.
    const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const Utf8Character malformed{};
    const unsigned char lead = byte_at(position);
    if (lead < 0x80u)
        return Utf8Character{ lead, 1 };
    std::size_t length = 0;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    char32_t value = 0;
    // 0xC0 and 0xC1 are left out: they could only start overlong forms of values below 0x80.
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0u)
            low = 0xA0; // no overlong forms
        if (lead == 0xEDu)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0u)
            low = 0x90;
        if (lead == 0xF4u)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return malformed;
    }
    // Must come before the reads below; as position lies inside the text, the subtraction cannot
    // wrap.
    if (text.size() - position < length)
        return malformed;
    const unsigned char second = byte_at(position + 1);
    if (second < low || second > high)
        return malformed;
    // Starts at the second byte again, since its six bits are still to be added: E2 82 AC goes
    // 0x2, 0x82, 0x20AC.
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte_at(position + i);
        if (!is_continuation(next))
            return malformed;
        value = (value << 6) | (next & 0x3Fu);
    }
    return Utf8Character{ value, length };
}

void append_utf8(std::string& out, char32_t code_point)
{
    const auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    const auto value = static_cast<std::uint32_t>(code_point);
    if (value < 0x80u) {
        put(value);
    } else if (value < 0x800u) {
        put(0xC0u | (value >> 6));
        put(0x80u | (value & 0x3Fu));
    } else if (value < 0x10000u) {
        // For 0x20AC the three bytes are E2, 82, AC.
        put(0xE0u | (value >> 12));
        put(0x80u | ((value >> 6) & 0x3Fu));
        put(0x80u | (value & 0x3Fu));
    } else {
        // Below U+110000 the shift leaves at most 4, so the lead never passes 0xF4.
        put(0xF0u | (value >> 18));
        put(0x80u | ((value >> 12) & 0x3Fu));
        put(0x80u | ((value >> 6) & 0x3Fu));
        put(0x80u | (value & 0x3Fu));
    }
}

} // namespace domino
