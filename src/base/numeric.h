// Number conversions shared by every module: rounding to single precision,
// checked conversions from floating point to integers, and the one degree in
// radians that every angle is a multiple of. Every place where a
// float becomes an integer (a pixel, an index, a loop count, a file size) goes
// through these helpers, so no input can cause undefined behaviour.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

namespace domino {

// One degree in radians, held as a single (the one nearest pi / 180); the
// circle table and the icon of the lying layout take their angles as its
// multiples, computed in double.
constexpr float degree_single = std::bit_cast<float>(std::uint32_t{ 0x3C8EFA35u });
static_assert(degree_single == static_cast<float>(std::numbers::pi / 180));

// Rounds a double to the nearest IEEE single. Values beyond the single range
// become an infinity of the same sign (what IEEE rounding gives), without the
// undefined behaviour of a plain cast.
inline float to_single(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    // Largest double that still rounds to FLT_MAX: FLT_MAX plus half an ulp, exclusive.
    constexpr double overflow_threshold = 0x1.ffffffp127;
    if (value >= overflow_threshold)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflow_threshold)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// True when a double, rounded to single, would overflow to an infinity.
inline bool overflows_single(double value)
{
    return std::isfinite(value) && std::isinf(to_single(value));
}

// Nearest integer, ties to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
inline double round_half_even(double value)
{
    // nearbyint follows the current rounding mode, which the program never changes
    // from round-to-nearest-even.
    return std::nearbyint(value);
}

// The whole-number double as a 64-bit integer, or nothing when it is NaN,
// infinite or outside the int64 range. The value must already be whole or is
// truncated towards zero by the cast.
inline std::optional<std::int64_t> checked_int64(double value)
{
    if (!(value >= -0x1p63 && value < 0x1p63))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// floor() as a 64-bit integer, or nothing when out of range.
inline std::optional<std::int64_t> checked_floor(double value)
{
    return checked_int64(std::floor(value));
}

// Rounded half to even as a 64-bit integer, or nothing when out of range.
inline std::optional<std::int64_t> checked_round(double value)
{
    return checked_int64(round_half_even(value));
}

// a / b with the IEEE answer for a zero divisor (an infinity, or NaN for 0 / 0),
// spelt out so that no division by zero is ever evaluated.
inline double ieee_divide(double a, double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            return std::numeric_limits<double>::quiet_NaN();
        const bool negative = std::signbit(a) != std::signbit(b);
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return a / b;
}

} // namespace domino
