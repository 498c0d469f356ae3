// The two number formats: the plain format written and read back, and the
// "####.##" field of the parameter list. Expected texts were worked out from
// the exact decimal value of each single.
#include "params/number_format.h"

#include "params/float_bits.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace domino {
namespace {

using test::bits_of;
using test::from_bits;

constexpr float inf = std::numeric_limits<float>::infinity();

// The text is the whole output, blanks included: a blank or the minus sign in front, and one blank
// behind.
struct PlainCase {
    float value;
    const char* text;
    const char* why;
};

// In the notes a value is its n significant digits, trailing zeros removed, times ten to the power
// e, and p is n + e. The cases stay fixed while e is at least -7 and n + e at most 7. 12345678
// becomes 1234568 * 10^1, so n + e = 8 and it takes the exponent form; 0.010000015 becomes 1000001
// * 10^-8 and takes it because of e.
const PlainCase plain_cases[] = {
    { 3.0f, " 3 ", "integer" },
    { 15.0f, " 15 ", "integer" },
    { 0.0f, " 0 ", "zero is the digit 0" },
    { -0.0f, " 0 ", "negative zero is not negative" },
    { 1000.0f, " 1000 ", "trailing zeros of an integer stay" },
    { 0.9f, " .9 ", "0.89999998 rounds up to .9, no 0 before the point" },
    { 0.15f, " .15 ", "0.150000006" },
    { 0.14999984f, " .1499998 ", "seven digits, e = -7" },
    { 1.999999f, " 1.999999 ", "1.99999905" },
    { 0.010000015f, " 1.000001E-02 ", "e = -8: exponent form" },
    { 12345678.0f, " 1.234568E+07 ", "n + e = 8: exponent form" },
    { -2.5f, "-2.5 ", "minus sign takes the blank's place" },
    { 1234567.0f, " 1234567 ", "n + e = 7: still fixed" },
    { 1000000.0f, " 1000000 ", "one digit, e = 6" },
    { 10000000.0f, " 1E+07 ", "one digit, e = 7: exponent form" },
    { 9999999.5f, " 1E+07 ", "the single of 9999999.5 is 1e7" },
    { 12345670.0f, " 1.234567E+07 ", "exponent with seven digits" },
    { 1234567.5f, " 1234568 ", "eighth digit 5 rounds up into a whole number" },
    { 0.1234567f, " .1234567 ", "n = 7, e = -7: fixed, p = 0" },
    { 1e-7f, " .0000001 ", "9.99999997e-8 rounds to one digit, e = -7" },
    { 1e-8f, " 1E-08 ", "e = -8" },
    { 1.5e-7f, " 1.5E-07 ", "e = -8 with two digits" },
    { 0.000001f, " .000001 ", "p = -5" },
    { 0.0001234567f, " 1.234567E-04 ", "e = -10" },
    { 9.9999999f, " 10 ", "the single is 10" },
    { 1.29999995f, " 1.3 ", "1.29999995: the carry runs through six digits" },
    { 12345685.0f, " 1.234569E+07 ", "exact tie rounds half up, not to even" },
    { 10000005.0f, " 1.000001E+07 ", "exact tie rounds up, not down to 1E+07" },
    { 1.0078125f, " 1.007813 ", "binary fraction with a tie in the eighth digit" },
    { from_bits(0x3f809ec7), " 1.004845 ", "1.00484549999...: no double rounding via 8 digits" },
    { FLT_MAX, " 3.402823E+38 ", "largest single" },
    { -FLT_MAX, "-3.402823E+38 ", "most negative single" },
    { FLT_MIN, " 1.175494E-38 ", "smallest normal" },
    { from_bits(1), " 1.401298E-45 ", "smallest denormal, two-digit exponent" },
    { -0.001f, "-.001 ", "negative below one" },
    { inf, " INF ", "infinity" },
    { -inf, "-INF ", "negative infinity" },
    { std::numeric_limits<float>::quiet_NaN(), " NAN ", "not a number" },
    { -std::numeric_limits<float>::quiet_NaN(), " NAN ", "NaN has no sign in text" },
};

// Rounding must happen once, from the exact value. 1.00484549999... cut to eight digits first
// would become 1.0048455 and then 1.004846 instead of 1.004845.
TEST(PlainNumberFormat, WritesTheExactValueRoundedToSevenDigits)
{
    for (const PlainCase& c : plain_cases)
        EXPECT_EQ(format_plain_number(c.value), c.text) << c.why << " (bits " << std::hex << bits_of(c.value) << ")";
}

// Every finite text the writer produces reads back as a number, without
// failure, and lands within one part in a million of the single written.
TEST(PlainNumberFormat, ReadsBackWhatItWrites)
{
    for (const PlainCase& c : plain_cases) {
        // The reader has no syntax for INF or NAN and would read either text as 0.
        if (!std::isfinite(c.value))
            continue;
        const std::string text = format_plain_number(c.value);
        std::size_t position = 0;
        const ReadNumber read = read_plain_number(text, position);
        EXPECT_TRUE(read.found) << text;
        EXPECT_FALSE(read.too_large) << text;
        // The blank behind the number must be consumed too, or the next read would start on it.
        EXPECT_EQ(position, text.size()) << text;
        // Seven digits are off by at most half a unit in the last one, a relative error of 5e-7 at
        // worst, when the leading digits are 1.000000. For zero the tolerance is 0, so it must
        // come back as zero.
        EXPECT_NEAR(read.single, c.value, std::fabs(c.value) * 1e-6) << text;
    }
}

// A value typed with up to six significant digits survives writing and
// reading bit for bit. Seven digits cannot hold every single, so a value
// reached by stepping (0.14999984f) comes back as the single nearest to its
// seven digits; its text, and so the file, stays the same from then on.
TEST(PlainNumberFormat, ShortDecimalsRoundTripExactly)
{
    // Six significant digits are what a single is certain to hold (FLT_DIG), and the seven written
    // ones leave room for them.
    const float exact[] = { 3.0f, 0.9f, 0.15f, -2.5f, 12.5f, 0.05f, 0.01f, 1e-5f, 123456.0f, 0.123456f, 3.40282e38f };
    for (float value : exact) {
        const std::string text = format_plain_number(value);
        std::size_t position = 0;
        EXPECT_EQ(bits_of(read_plain_number(text, position).single), bits_of(value)) << text;
    }
    // Around 0.15 singles are about 1.5e-8 apart and seven-digit texts 1e-7, so roughly seven
    // singles share a text. Only the text can be expected to stay the same, not the bits.
    const float stepped[] = { 0.14999984f, 1.999999f, 0.010000015f, 12345678.0f };
    for (float value : stepped) {
        const std::string text = format_plain_number(value);
        std::size_t position = 0;
        EXPECT_EQ(format_plain_number(read_plain_number(text, position).single), text);
    }
}

struct ReadCase {
    const char* text;
    std::vector<float> numbers; // every number read until the text ends
    const char* why;
};

// A comma or a line end closes a field, and a field closed while empty counts as 0; blanks next to
// a comma do not add a field. CR LF is one line end, but LF CR is two, with an empty line between.
// A separator at the very end opens no further field, so "1\n2\n" holds two numbers. After a bad
// character the field's number stands as read so far, and the rest up to the next separator is
// dropped.
const ReadCase read_cases[] = {
    { "", {}, "empty text has no number" },
    { "   \t ", {}, "blanks only" },
    { " 3 \r\n 4 \r\n", { 3, 4 }, "the file's own lines" },
    { "5,6", { 5, 6 }, "a comma separates" },
    { "5 , 6", { 5, 6 }, "blanks around a comma" },
    { "5 6", { 5, 6 }, "a blank separates" },
    { "\t7\t8", { 7, 8 }, "a tab is a blank" },
    { "1,,2", { 1, 0, 2 }, "an empty field between commas reads as 0" },
    { "1\r\n\r\n2", { 1, 0, 2 }, "an empty line reads as 0" },
    { "1\r\n \r\n2", { 1, 0, 2 }, "a line of blanks reads as 0" },
    { "1\n2\n", { 1, 2 }, "LF line ends" },
    { "1\r2\r", { 1, 2 }, "CR line ends" },
    { "1\n\r2", { 1, 0, 2 }, "LF CR is two line ends" },
    { "12abc", { 12 }, "reading stops at the letter" },
    { "12abc 4", { 12, 4 }, "the rest of the field is skipped" },
    { "1.5e", { 1.5f }, "an E without digits is no exponent" },
    { "1.5e+", { 1.5f }, "an E with a sign but no digits" },
    { "1.5E3", { 1500 }, "exponent" },
    { "2e-1", { 0.2f }, "negative exponent" },
    { "-.5", { -0.5f }, "no digit before the point" },
    { "5.", { 5 }, "no digit after the point" },
    { "+3", { 3 }, "explicit plus" },
    { ".", { 0 }, "a point alone" },
    { "-", { 0 }, "a sign alone" },
    { "+-3", { 0 }, "two signs" },
    { "1.2.3", { 1.2f }, "a second point stops the number" },
    { "abc\r\n7", { 0, 7 }, "text reads as 0" },
    { "inf nan", { 0, 0 }, "no syntax for infinity or NaN" },
    { "0x10", { 0 }, "no hexadecimal" },
    { "1e-50", { 0 }, "underflow reads as zero" },
    { "1e-99999999999999999999", { 0 }, "exponent far beyond the double range" },
    { "0e99999999999", { 0 }, "zero with a huge exponent is zero" },
    { "00000000000000000000000000000000000000000000000000123", { 123 }, "leading zeros" },
    { "1.0000000000000000000000000000000000000000000000000000001", { 1 }, "long fraction" },
    { "3.4028235e38", { FLT_MAX }, "largest single" },
    { "3.4028235677973366163753939545814256844e38",
      { FLT_MAX },
      "just below the overflow threshold: the single is rounded once, from the text" },
    { "-3.4028235e38", { -FLT_MAX }, "most negative single" },
    { "1e-45", { from_bits(1) }, "smallest denormal" },
};

// The reader is called until it reports found as false, with position carrying the place from one
// call to the next, the way a list of values is read.
TEST(ReadPlainNumber, ReadsEveryNumberOfAText)
{
    for (const ReadCase& c : read_cases) {
        const std::string_view text = c.text;
        std::vector<float> numbers;
        std::size_t position = 0;
        for (;;) {
            const std::size_t before = position;
            const ReadNumber read = read_plain_number(text, position);
            ASSERT_LE(position, text.size()) << c.why;
            if (!read.found)
                break;
            // A number found without moving position would be found again forever; the ASSERT ends
            // the test instead.
            ASSERT_GT(position, before) << c.why << ": a found number must consume text";
            EXPECT_FALSE(read.too_large) << c.why;
            numbers.push_back(read.single);
        }
        ASSERT_EQ(numbers.size(), c.numbers.size()) << c.why << ": \"" << c.text << "\"";
        // Comparing bits tells 0 from -0, which == does not: a lone "-" has to give +0. It also
        // pins the denormal and the neighbours of FLT_MAX exactly.
        for (std::size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(bits_of(numbers[i]), bits_of(c.numbers[i])) << c.why << ", number " << i;
    }
}

// value must be the double read from the text, not the single widened: 0.1f as a double is
// 0.10000000149, which would fail the first check.
TEST(ReadPlainNumber, KeepsTheDoubleValueAndTheSignOfZero)
{
    std::size_t position = 0;
    const ReadNumber tenth = read_plain_number("0.1", position);
    EXPECT_EQ(tenth.value, 0.1);
    EXPECT_EQ(bits_of(tenth.single), 0x3DCCCCCDu);

    // position is both input and output, so it has to be reset before another text is read.
    position = 0;
    const ReadNumber negative_zero = read_plain_number("-0", position);
    // signbit is used because -0 == 0 holds. The reader keeps this sign, although the writer
    // prints -0 as a plain 0.
    EXPECT_TRUE(std::signbit(negative_zero.single));
}

// The limit is FLT_MAX plus half an ulp: from that value on, rounding to nearest gives infinity.
// Text just below it must still read as FLT_MAX, as in the table above, so the single cannot be
// made by way of a double: the nearest double is the limit itself. What counts is the whole
// number, not its exponent: 1e-41 times 1e78 is 1e37 and fits, times 1e80 it is 1e39 and does not.
TEST(ReadPlainNumber, FlagsNumbersTooLargeForASingle)
{
    const struct {
        const char* text;
        bool too_large;
    } cases[] = {
        { "1e39", true },
        { "3.5e38", true },
        { "-1e39", true },
        { "3.40282356779733661637539395458142568448e38", true }, // exactly half an ulp above FLT_MAX
        { "1e400", true },                                       // beyond the double range too
        { "-1e400", true },
        { "1e99999999999999999999999", true },
        { "0.00000000000000000000000000000000000000001e80", true }, // leading zeros count against the exponent
        { "3.4028235e38", false },
        { "0.00000000000000000000000000000000000000001e78", false }, // 1e37
        { "1e-400", false },
    };
    for (const auto& c : cases) {
        std::size_t position = 0;
        const ReadNumber read = read_plain_number(c.text, position);
        EXPECT_TRUE(read.found) << c.text;
        EXPECT_EQ(read.too_large, c.too_large) << c.text;
        // Too large is reported next to found, with infinity in single. Underflow is no error:
        // 1e-400 stays finite and unflagged.
        if (c.too_large)
            EXPECT_TRUE(std::isinf(read.single)) << c.text;
        else
            EXPECT_TRUE(std::isfinite(read.single)) << c.text;
        // The text is consumed even when the number is refused, so a caller can go on with the
        // next one.
        EXPECT_EQ(position, std::string_view(c.text).size()) << c.text;
    }
}

TEST(ReadPlainNumber, StartsAtThePositionGiven)
{
    const std::string_view text = "1,2,3";
    std::size_t position = 2;
    EXPECT_EQ(read_plain_number(text, position).single, 2.0f);
    // Index 2 is the digit 2. The comma behind it at index 3 is consumed with the number, which
    // leaves position on the 3.
    EXPECT_EQ(position, 4u);

    position = 99; // beyond the text: nothing to read, no access past the end
    const ReadNumber read = read_plain_number(text, position);
    EXPECT_FALSE(read.found);
    // The position is also brought back from 99 to the text's size of 5.
    EXPECT_EQ(position, text.size());
}

// A number only ends at a separator: the text view is not read past its end
// even when the characters beyond it would continue the number.
TEST(ReadPlainNumber, StaysInsideTheView)
{
    // A view has no terminating zero. A conversion that runs until a character stops it, as strtof
    // does, would go on into the backing string and return 12345.
    const std::string backing = "12345";
    const std::string_view text(backing.data(), 2);
    std::size_t position = 0;
    EXPECT_EQ(read_plain_number(text, position).single, 12.0f);
    EXPECT_EQ(position, 2u);
}

struct FieldCase {
    float value;
    const char* text;
    const char* why;
};

// The field has four positions before the point, and a minus sign takes one of them. Positions are
// counted after rounding: 9999.995 becomes 10000.00, needs five and gets a percent sign in front.
// Up to eight positions keep two decimals; from nine on, the plain format follows the percent sign
// without its leading blank, as it does for infinity and NaN.
const FieldCase field_cases[] = {
    { 0.0f, "   0.00", "zero" },
    { -0.0f, "   0.00", "negative zero is not negative" },
    { 15.0f, "  15.00", "factory width" },
    { 30.0f, "  30.00", "factory height" },
    { 2000.0f, "2000.00", "fills the seven characters" },
    { 0.14999984f, "   0.15", "third decimal 9 rounds up" },
    { 1.999999f, "   2.00", "the carry reaches the units" },
    { -1.5f, "  -1.50", "minus before the first digit" },
    { 0.125f, "   0.13", "exact half rounds up" },
    { 2.675f, "   2.67", "2.67499995: the third decimal alone decides" },
    { -0.001f, "  -0.00", "a negative value that rounds to zero" },
    { -0.005f, "  -0.00", "-0.00499999989 rounds down" },
    { 0.995f, "   1.00", "0.99500000477 rounds up" },
    { 0.01f, "   0.01", "smallest tool diameter" },
    { 0.010000015f, "   0.01", "stepped tool diameter" },
    { 9999.99f, "9999.99", "largest four-digit value" },
    { 9999.994f, "9999.99", "9999.99414 rounds down" },
    { 9999.995f, "%10000.00", "9999.99512 rounds into a fifth position" },
    { 12345.0f, "%12345.00", "five positions" },
    { -999.99f, "-999.99", "four positions with the sign" },
    { -999.995f, "-999.99", "the single -999.994995 still fits" },
    { from_bits(0xC479FFAF), "%-1000.00", "-999.995056 needs five positions" },
    { -1234.5f, "%-1234.50", "negative with five positions" },
    { 12345678.0f, "%12345678.00", "eight positions" },
    { -1234567.0f, "%-1234567.00", "eight positions with the sign" },
    { 100000000.0f, "%1E+08 ", "nine positions: exponent form" },
    { 123456789.0f, "%1.234568E+08 ", "nine positions" },
    { -12345678.0f, "%-1.234568E+07 ", "nine positions with the sign" },
    { FLT_MAX, "%3.402823E+38 ", "largest single" },
    { from_bits(1), "   0.00", "smallest denormal" },
    { inf, "%INF ", "infinity" },
    { -inf, "%-INF ", "negative infinity" },
    { std::numeric_limits<float>::quiet_NaN(), "%NAN ", "not a number" },
};

// Rounding looks at the third decimal digit alone and acts on the magnitude: 5 or more raises the
// second decimal, so 0.125 gives 0.13, while 2.67499995 has a 4 there and gives 2.67. The sign
// comes from the value before rounding, which is why -0.001 prints as -0.00 but negative zero does
// not.
TEST(FieldFormat, RoundsByTheThirdDecimalAndOverflowsWithPercent)
{
    for (const FieldCase& c : field_cases)
        EXPECT_EQ(format_field(c.value), c.text) << c.why << " (bits " << std::hex << bits_of(c.value) << ")";
}

} // namespace
} // namespace domino
