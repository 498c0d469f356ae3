// Decimal numbers as the written files hold them. Calls only the C++ library.
#include "writers/decimal_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace domino {

std::string without_trailing_zeros(std::string_view digits)
{
    if (digits.find('.') != std::string_view::npos) {
        while (digits.ends_with('0'))
            digits.remove_suffix(1);
        if (digits.ends_with('.'))
            digits.remove_suffix(1);
    }
    if (digits == "-0" || digits.empty())
        return "0";
    return std::string(digits);
}

std::optional<std::string> fixed_decimals(double value, int decimals)
{
    if (!std::isfinite(value) || decimals < 0 || decimals > 9)
        return std::nullopt;
    // Fixed notation of any finite double fits: at most 309 digits before
    // the point, the sign, the point and nine decimals.
    std::array<char, 330> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc{})
        return std::nullopt;
    return without_trailing_zeros(std::string_view(text.data(), static_cast<std::size_t>(written.ptr - text.data())));
}

} // namespace domino
