// Decimal numbers as the written files hold them: fixed notation through
// std::to_chars, so the same in every locale and never with an exponent, and
// without the trailing zeros that only lengthen the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace domino {

// The digits of a number in fixed notation without the zeros after its point
// that end it, nor a point left last; "-0" and nothing become "0".
std::string without_trailing_zeros(std::string_view digits);

// `value` rounded to `decimals` decimals (0 to 9) in fixed notation, then
// without trailing zeros; nothing for a value that is not finite.
std::optional<std::string> fixed_decimals(double value, int decimals);

} // namespace domino
