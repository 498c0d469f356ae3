// The two number formats: the plain format of the settings file and the
// bitmap-size line (writing and reading), and the "####.##" field of the
// parameter list. Both writers start from the exact decimal value of the
// single, never from a value already rounded by a printing routine, so that
// every digit they show is rounded once, half up. Calls only the standard
// library and base/numeric.h.
#include "params/number_format.h"

#include "base/numeric.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace domino {

namespace {

constexpr int significant_digits = 7;

// The magnitude rounded to seven significant digits, half up on the exact
// value: `digits` is d1...dn with trailing zeros dropped, and the magnitude
// is that integer times 10 to `exponent` (the power of the last digit).
struct RoundedDecimal {
    std::string digits;
    int exponent = 0;
};

// A finite single widened to double is exact, and its exact decimal expansion
// has at most 112 significant digits (the smallest denormal has 105), so 120
// digits after the first are every digit there is: no rounding happens here.
constexpr int exact_precision = 120;

RoundedDecimal round_to_seven_digits(float magnitude)
{
    RoundedDecimal result;
    if (magnitude == 0.0f) {
        result.digits = "0";
        return result;
    }

    // "d.ddd...e+XX": the first digit, the point, exact_precision digits, the exponent.
    std::array<char, exact_precision + 16> text{};
    const auto printed = std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(magnitude),
                                       std::chars_format::scientific, exact_precision);
    const char* exponent_begin = text.data() + 2 + exact_precision + 1; // past the 'e'
    if (*exponent_begin == '+')
        ++exponent_begin;
    int leading_power = 0;
    std::from_chars(exponent_begin, printed.ptr, leading_power);

    std::uint32_t kept = static_cast<std::uint32_t>(text[0] - '0');
    for (int i = 1; i < significant_digits; ++i)
        kept = kept * 10 + static_cast<std::uint32_t>(text[static_cast<std::size_t>(i) + 1] - '0');
    const char eighth = text[significant_digits + 1];
    if (eighth >= '5')
        ++kept;
    if (kept == 10'000'000) { // the carry made an eighth digit
        kept = 1'000'000;
        ++leading_power;
    }

    int dropped_zeros = 0;
    while (kept % 10 == 0) {
        kept /= 10;
        ++dropped_zeros;
    }
    result.digits = std::to_string(kept);
    result.exponent = leading_power - (significant_digits - 1) + dropped_zeros;
    return result;
}

std::string plain_digits(const RoundedDecimal& decimal)
{
    const std::string& digits = decimal.digits;
    const int n = static_cast<int>(digits.size());
    const int e = decimal.exponent;
    if (e >= -significant_digits && n + e <= significant_digits) {
        const int before_point = n + e;
        if (before_point <= 0)
            return "." + std::string(static_cast<std::size_t>(-before_point), '0') + digits;
        if (e >= 0)
            return digits + std::string(static_cast<std::size_t>(e), '0');
        const auto split = static_cast<std::size_t>(before_point);
        return digits.substr(0, split) + "." + digits.substr(split);
    }

    std::string text(1, digits[0]);
    if (n > 1)
        text += "." + digits.substr(1);
    const int power = e + n - 1;
    text += power < 0 ? "E-" : "E+";
    const int power_magnitude = power < 0 ? -power : power;
    if (power_magnitude < 10)
        text += '0';
    text += std::to_string(power_magnitude);
    return text;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool ends_field(char c)
{
    return is_blank(c) || c == ',' || c == '\r' || c == '\n';
}

// The longest prefix of a field of the form
// [sign] digits [. digits] [(e|E) [sign] digits], as scan_number finds it.
struct NumberText {
    std::string_view unsigned_text; // the prefix without its sign
    bool negative = false;
    bool nonzero = false; // a digit other than 0 stands in the mantissa
    // The power of ten just above the leading non-zero digit, so that the
    // magnitude lies in [10^(power-1), 10^power); it tells an overflow from an
    // underflow when the conversion reports the result out of range.
    std::int64_t leading_power = 0;
};

// Reads an exponent "e" or "E" [sign] digits at `i`, adds it to
// `leading_power` and moves `i` past it; an "e" without digits is not part of
// the number and leaves both as they are.
void scan_exponent(std::string_view field, std::size_t& i, std::int64_t& leading_power)
{
    if (i >= field.size() || (field[i] != 'e' && field[i] != 'E'))
        return;
    std::size_t j = i + 1;
    bool negative = false;
    if (j < field.size() && (field[j] == '+' || field[j] == '-')) {
        negative = field[j] == '-';
        ++j;
    }
    if (j >= field.size() || !is_digit(field[j]))
        return;
    // Saturates far beyond any meaningful exponent, so an exponent of any
    // length costs nothing but the scan.
    constexpr std::int64_t exponent_cap = 1'000'000'000'000;
    std::int64_t exponent = 0;
    while (j < field.size() && is_digit(field[j])) {
        if (exponent < exponent_cap)
            exponent = exponent * 10 + (field[j] - '0');
        ++j;
    }
    leading_power += negative ? -exponent : exponent;
    i = j;
}

// The number at the start of a field; nothing when the field does not begin
// like one ("", ".", "-", "abc").
std::optional<NumberText> scan_number(std::string_view field)
{
    NumberText number;
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        number.negative = field[i] == '-';
        ++i;
    }
    const std::size_t mantissa_begin = i;
    std::size_t digit_count = 0;
    while (i < field.size() && is_digit(field[i])) {
        if (number.nonzero)
            ++number.leading_power;
        else if (field[i] != '0') {
            number.nonzero = true;
            number.leading_power = 1;
        }
        ++digit_count;
        ++i;
    }
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && is_digit(field[i])) {
            if (!number.nonzero) {
                if (field[i] != '0')
                    number.nonzero = true;
                else
                    --number.leading_power;
            }
            ++digit_count;
            ++i;
        }
    }
    if (digit_count == 0)
        return std::nullopt;
    scan_exponent(field, i, number.leading_power);
    number.unsigned_text = field.substr(mantissa_begin, i - mantissa_begin);
    return number;
}

// The value of a scanned number, in double and rounded once to single. The
// sign is applied afterwards: from_chars takes no "+", and negation is exact.
void convert_number(const NumberText& number, ReadNumber& result)
{
    const double sign = number.negative ? -1.0 : 1.0;
    if (!number.nonzero) {
        result.value = sign * 0.0;
        result.single = static_cast<float>(result.value);
        return;
    }
    const char* begin = number.unsigned_text.data();
    const char* end = begin + number.unsigned_text.size();
    const bool large = number.leading_power > 0;

    double as_double = 0;
    const auto double_read = std::from_chars(begin, end, as_double);
    if (double_read.ec == std::errc{})
        result.value = sign * as_double;
    else
        result.value = sign * (large ? std::numeric_limits<double>::infinity() : 0.0);

    float as_single = 0;
    const auto single_read = std::from_chars(begin, end, as_single);
    if (single_read.ec == std::errc{}) {
        result.single = static_cast<float>(sign) * as_single;
    } else if (large) {
        result.too_large = true;
        result.single = static_cast<float>(sign) * std::numeric_limits<float>::infinity();
    } else {
        // Below the denormals: a single underflows to zero (or, at the very
        // edge, to the smallest denormal the double still rounds to).
        result.single = to_single(result.value);
    }
}

// The number at the start of one field, or 0 when the field does not begin
// like a number: only the longest prefix that reads as one counts.
void read_field(std::string_view field, ReadNumber& result)
{
    if (const std::optional<NumberText> number = scan_number(field))
        convert_number(*number, result);
}

} // namespace

std::string format_plain_number(float value)
{
    if (std::isnan(value))
        return " NAN ";
    const bool negative = value < 0.0f;
    std::string text(1, negative ? '-' : ' ');
    if (std::isinf(value))
        text += "INF";
    else
        text += plain_digits(round_to_seven_digits(std::fabs(value)));
    text += ' ';
    return text;
}

ReadNumber read_plain_number(std::string_view text, std::size_t& position)
{
    ReadNumber result;
    std::size_t p = position < text.size() ? position : text.size();
    while (p < text.size() && is_blank(text[p]))
        ++p;
    if (p == text.size()) {
        position = p;
        return result;
    }
    result.found = true;

    const std::size_t field_begin = p;
    while (p < text.size() && !ends_field(text[p]))
        ++p;
    read_field(text.substr(field_begin, p - field_begin), result);

    // The separator: blanks, then one comma or one line end (CR LF, CR or LF).
    while (p < text.size() && is_blank(text[p]))
        ++p;
    if (p < text.size()) {
        if (text[p] == ',' || text[p] == '\n') {
            ++p;
        } else if (text[p] == '\r') {
            ++p;
            if (p < text.size() && text[p] == '\n')
                ++p;
        }
    }
    position = p;
    return result;
}

std::string format_field(float value)
{
    const bool negative = value < 0.0f;
    const double magnitude = std::fabs(static_cast<double>(value));

    // 10^9 and up always needs more than eight positions before the point;
    // below it the thousandths fit an int64 and magnitude * 1000 is exact in
    // double (24 + 10 bits), so the floor sees the exact third decimal.
    std::optional<std::int64_t> thousandths;
    if (std::isfinite(magnitude) && magnitude < 1e9)
        thousandths = checked_floor(magnitude * 1000.0);
    if (thousandths) {
        std::int64_t hundredths = *thousandths / 10;
        if (*thousandths % 10 >= 5)
            ++hundredths;
        const std::int64_t whole = hundredths / 100;
        const std::int64_t fraction = hundredths % 100;
        std::string body = negative ? "-" : "";
        body += std::to_string(whole);
        body += '.';
        body += static_cast<char>('0' + fraction / 10);
        body += static_cast<char>('0' + fraction % 10);

        constexpr std::size_t decimals_with_point = 3;
        const std::size_t positions = body.size() - decimals_with_point;
        constexpr std::size_t field_width = 7;
        if (positions <= 4)
            return std::string(field_width - body.size(), ' ') + body;
        if (positions <= 8)
            return "%" + body;
    }

    std::string plain = format_plain_number(value);
    if (plain.front() == ' ')
        plain.erase(0, 1);
    return "%" + plain;
}

} // namespace domino
