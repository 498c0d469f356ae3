// The two number formats: the plain format of the settings file (also used for
// the bitmap size line) and the fixed-width "####.##" field of the parameter list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace domino {

// Plain format: "-" or a blank, up to 7 significant digits of the exact value
// (an eighth digit of 5 or more rounds up), trailing zeros dropped, fixed or
// exponent notation, then one blank. 0.9f gives " .9 ", 0.010000015f gives
// " 1.000001E-02 ". Non-finite values are written as the platform has no
// digits for them: " INF ", "-INF ", " NAN ".
std::string format_plain_number(float value);

// The outcome of reading one number of a text.
struct ReadNumber {
    double value = 0;       // the number read, before rounding to single
    bool too_large = false; // beyond the single range
    bool found = false;     // false when the text ended before any number
};

// Reads the next number from `text` starting at `position` and moves
// `position` past it: blanks are skipped; the number's text runs to the next
// blank, comma or line end (CR, LF, or CR LF, consumed with it); the text is
// read as a decimal number with optional sign, point and exponent, stopping at
// the first character that does not fit; a text that does not begin like a
// number, or an empty line, reads as 0. `found` is false only at the end of
// the text.
ReadNumber read_plain_number(std::string_view text, std::size_t& position);

// The parameter list field: seven characters "####.##", or the "%" forms for
// values that need more than four positions before the point.
std::string format_field(float value);

} // namespace domino
