// What must hold for any input to the settings reader and the number formats.
// Shared by the fuzz targets (which abort on a broken property) and by the
// regression test that replays every stored fuzz input. Each check returns an
// empty text when everything holds, else what went wrong.
#pragma once

#include "base/numeric.h"
#include "params/number_format.h"
#include "params/settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace domino::fuzz {

// How far a single may move through seven digits: one part in a million of
// its magnitude, and at least one denormal step.
inline bool close_enough(float read_back, float written)
{
    const double tolerance = std::fmax(std::fabs(static_cast<double>(written)) * 1e-6, 1.5e-45);
    return std::fabs(static_cast<double>(read_back) - static_cast<double>(written)) <= tolerance;
}

// Reads numbers until the text ends: every read stays inside the text and
// every number found consumes at least one character, so the loop ends.
inline std::string check_reading(std::string_view text)
{
    std::size_t position = 0;
    for (;;) {
        const std::size_t before = position;
        const ReadNumber read = read_plain_number(text, position);
        if (position > text.size())
            return "read past the end of the text";
        if (!read.found)
            return position == text.size() ? "" : "no number found before the end of the text";
        if (position <= before)
            return "a number found without consuming text";
        if (read.too_large != std::isinf(read.single))
            return "too_large disagrees with the single";
        if (std::isnan(read.single) || std::isnan(read.value))
            return "NaN read from text";
    }
}

// The plain format and the list field of one single: well formed, and the
// plain text of a finite value reads back, never too large, close to it.
inline std::string check_formats(float value)
{
    const std::string plain = format_plain_number(value);
    if (plain.size() < 3 || plain.size() > 15 || plain.back() != ' ')
        return "plain text malformed: \"" + plain + "\"";
    if (plain.front() != (value < 0 ? '-' : ' '))
        return "plain text has the wrong sign: \"" + plain + "\"";
    const std::string field = format_field(value);
    if (field.size() != 7 && field.front() != '%')
        return "field neither seven characters nor a % form: \"" + field + "\"";
    if (!std::isfinite(value))
        return "";

    std::size_t position = 0;
    const ReadNumber read = read_plain_number(plain, position);
    if (!read.found || read.too_large || position != plain.size())
        return "plain text does not read back: \"" + plain + "\"";
    if (!close_enough(read.single, value))
        return "plain text reads back too far off: \"" + plain + "\"";
    return "";
}

// Bytes as the fuzzers hand them over: the first four are a single's bit
// pattern, all of them also a text to read numbers from.
inline std::string check_number_format_input(std::string_view bytes)
{
    if (bytes.size() >= 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes.data(), sizeof bits);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::string failure = check_formats(value); !failure.empty())
            return failure;
    }
    return check_reading(bytes);
}

// Any bytes as a settings file: an accepted file holds finite values whose
// width can be doubled, and saving what was accepted gives a file that is
// accepted again with the same values to seven digits.
inline std::string check_settings_input(std::string_view bytes)
{
    const auto values = parse_settings(bytes);
    if (!values)
        return "";
    ParameterState state;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (!std::isfinite((*values)[i]))
            return "accepted a value that is not finite";
        state.parameter_table[i].value = (*values)[i];
    }
    if (overflows_single(2.0 * static_cast<double>((*values)[row::width_mm])))
        return "accepted a width that cannot be doubled";

    const auto again = parse_settings(settings_text(state));
    if (!again)
        return "the saved form of an accepted file is refused";
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (!close_enough((*again)[i], (*values)[i]))
            return "a value moved too far through saving: row " + std::to_string(i);
    }
    return "";
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size);
}

} // namespace domino::fuzz
