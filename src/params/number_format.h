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
// " 1.000001E-02 ". -0.0f is not negative and gives " 0 ". A valid settings
// file never holds a non-finite value, but a screen line may show one; they
// are written " INF ", "-INF " and " NAN ".
std::string format_plain_number(float value);

// The outcome of reading one number of a text.
struct ReadNumber {
    double value = 0;       // the number read, before rounding to single
    float single = 0;       // the text rounded once, directly, to single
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
//
// Details: a blank is a space or a tab. After the number's text, further
// blanks and then one comma or one line end are consumed as its separator,
// so " 3 \r\n" is one number and "5,6" and "5 6" are two. The accepted text
// is an optional sign, digits with an optional point (at least one digit in
// all), and an optional exponent "e" or "E" with optional sign and at least
// one digit ("1.5e" reads as 1.5). There is no syntax for infinities or NaN.
// `too_large` is set when the value rounds to an infinity as a single; a
// value too small for a single reads as 0 (or a denormal), never as a failure.
// The cost is linear in the length of the text consumed.
ReadNumber read_plain_number(std::string_view text, std::size_t& position);

// The parameter list field: seven characters "####.##", or the "%" forms for
// values that need more than four positions before the point.
//
// The exact value is rounded to two decimals by its third decimal alone (5 to
// 9 round the magnitude up). A negative value's "-" takes one of the positions
// before the point (-0.0f counts as not negative; -0.001f shows "  -0.00").
// Up to four positions: right-aligned in seven characters. Five to eight:
// "%" and the digits ("%12345.00", "%-1234.50"). More than eight, and the
// non-finite values: "%" followed by the plain format without its leading
// blank but with its trailing blank ("%1.234568E+08 ", "%-1.234568E+08 ",
// "%INF ").
std::string format_field(float value);

} // namespace domino
