// The guard of every float that becomes an integer: the single rounding at
// the edges of the single range, the checked conversions at the edges of the
// 64-bit range, ties to even, and the IEEE division by zero spelt out.
#include "base/numeric.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace domino {
namespace {

// Tables of named edge values are run through the conversion and division helpers, and each row's
// name is printed when its check fails. Results that become singles are compared as bit patterns,
// those that become 64-bit integers as optionals, and quotients as doubles, with NaN tested apart.
// The tests share only the two constants and the bit helper below, so they can run in any order.
constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so an expected NaN has to be checked with std::isnan;
// EXPECT_EQ would fail on a right answer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Comparing bits tells -0.0 (0x80000000) from 0.0 (0x00000000), which == on floats treats as
// equal.
std::uint32_t bits_of(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// Neighbouring singles just above 1 are 2^-23 apart, so 1 + 2^-24 is a tie and goes to the even
// 0x3F800000; adding 2^-50 breaks the tie upwards. At the top, 0x1.ffffffp127 lies halfway between
// FLT_MAX, whose last bit is odd, and 2^128, so the tie goes up to infinity.
TEST(NumericTest, ToSingleRoundsToNearestAndOverflowsToInfinityAtTheEdge)
{
    struct Case {
        const char* name;
        double value;
        std::uint32_t bits;
    };
    // clang-format off
    const Case cases[] = {
        { "0.1 to its nearest single",             0.1,                    0x3DCCCCCDu },
        { "0.15",                                   0.15,                   0x3E19999Au },
        { "a tie rounds to even (1 + 2^-24)",       1.0 + 0x1p-24,          0x3F800000u },
        { "above the tie rounds up",                1.0 + 0x1p-24 + 0x1p-50, 0x3F800001u },
        { "FLT_MAX itself",                         0x1.fffffep127,         0x7F7FFFFFu },
        { "just below the overflow threshold",      0x1.fffffefffffffp127,  0x7F7FFFFFu },
        { "the overflow threshold is infinity",     0x1.ffffffp127,         0x7F800000u },
        { "the negative threshold",                 -0x1.ffffffp127,        0xFF800000u },
        { "a double far beyond",                    1e300,                  0x7F800000u },
        { "infinity stays",                         inf,                    0x7F800000u },
        { "minus zero keeps its sign",              -0.0,                   0x80000000u },
        { "below the smallest subnormal half",      0x1p-151,               0x00000000u },
        { "the smallest subnormal",                 0x1p-149,               0x00000001u },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(bits_of(to_single(c.value)), c.bits) << c.name;
    // NaN stays out of the table because many bit patterns are NaN, and no single one is required.
    EXPECT_TRUE(std::isnan(to_single(nan)));
    EXPECT_FALSE(overflows_single(inf)) << "already infinite, not an overflow";
    // Overflow means a finite double whose single is infinite: the threshold counts, FLT_MAX does
    // not.
    EXPECT_TRUE(overflows_single(0x1.ffffffp127));
    EXPECT_FALSE(overflows_single(0x1.fffffep127));
    EXPECT_FALSE(overflows_single(nan));
}

TEST(NumericTest, CheckedConversionsRefuseWhatNoInt64Holds)
{
    struct Case {
        const char* name;
        double value;
        // An empty optional is the expected refusal; it differs from a held 0.
        std::optional<std::int64_t> floor;
        std::optional<std::int64_t> round;
    };
    // Doubles between 2^62 and 2^63 are 1024 apart, so the last one before 2^63 is 2^63 - 1024.
    constexpr std::int64_t largest_below_2_63 = 0x7FFFFFFFFFFFFC00;
    // clang-format off
    const Case cases[] = {
        { "-2.7",                    -2.7,        -3,                  -3 },
        { "0.5 rounds to 0",          0.5,         0,                   0 },
        { "1.5 rounds to 2",          1.5,         1,                   2 },
        { "2.5 rounds to 2",          2.5,         2,                   2 },
        { "-0.5 rounds to -0",       -0.5,        -1,                   0 },
        { "-2^63 is the lowest",     -0x1p63,      INT64_MIN,           INT64_MIN },
        { "below -2^63",             -0x1.0000000000001p63, std::nullopt, std::nullopt },
        { "the largest below 2^63",   0x1.fffffffffffffp62, largest_below_2_63, largest_below_2_63 },
        { "2^63 itself",              0x1p63,      std::nullopt,        std::nullopt },
        { "infinity",                 inf,         std::nullopt,        std::nullopt },
        { "minus infinity",          -inf,         std::nullopt,        std::nullopt },
        { "NaN",                      nan,         std::nullopt,        std::nullopt },
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(checked_floor(c.value), c.floor) << c.name;
        EXPECT_EQ(checked_round(c.value), c.round) << c.name;
    }
    // Floor and rounding would both give -8 here, so -7 shows that the fraction is simply dropped.
    EXPECT_EQ(checked_int64(-7.9), -7) << "a value that is not whole is truncated towards zero";
}

// The sign of a zero divisor matters although 0.0 == -0.0: 1 / -0 is minus infinity, and -1 / -0
// is plus infinity again.
TEST(NumericTest, IeeeDivideGivesTheIeeeAnswerForEveryZeroDivisor)
{
    struct Case {
        const char* name;
        double a;
        double b;
        double expected; // NaN: a NaN is expected
    };
    // clang-format off
    const Case cases[] = {
        { "an ordinary quotient",   1.0,  4.0,  0.25 },
        { "1 / +0",                 1.0,  0.0,  inf },
        { "1 / -0",                 1.0, -0.0, -inf },
        { "-1 / +0",               -1.0,  0.0, -inf },
        { "-1 / -0",               -1.0, -0.0,  inf },
        { "0 / 0",                  0.0,  0.0,  nan },
        { "NaN / 0",                nan,  0.0,  nan },
        { "infinity / 0",           inf,  0.0,  inf },
        { "1 / infinity",           1.0,  inf,  0.0 },
    };
    // clang-format on
    for (const Case& c : cases) {
        const double got = ieee_divide(c.a, c.b);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.name;
        else
            EXPECT_EQ(got, c.expected) << c.name;
    }
}

} // namespace
} // namespace domino
