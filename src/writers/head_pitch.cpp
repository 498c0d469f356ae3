// The head diameter as a decimal and the true resolution of the headers.
#include "writers/head_pitch.h"

#include "base/numeric.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace domino {

double head_diameter_mm(float tool_diameter_mm)
{
    if (!std::isfinite(tool_diameter_mm))
        return double{ tool_diameter_mm };
    // The shortest round-trip form of a single is at most 15 characters.
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), tool_diameter_mm);
    double decimal = 0;
    const auto read = std::from_chars(text.data(), written.ptr, decimal);
    if (written.ec != std::errc{} || read.ec != std::errc{})
        return double{ tool_diameter_mm };
    return decimal;
}

std::uint32_t true_resolution_px_per_m(float tool_diameter_mm)
{
    const double d = head_diameter_mm(tool_diameter_mm);
    if (!(d > 0) || !std::isfinite(d))
        return default_resolution_px_per_m;
    constexpr double largest = 4294967295.0;
    const double per_metre = round_half_even(1000 / d);
    if (!(per_metre <= largest))
        return static_cast<std::uint32_t>(largest);
    return static_cast<std::uint32_t>(per_metre);
}

} // namespace domino
